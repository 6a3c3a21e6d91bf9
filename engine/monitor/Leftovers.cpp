/*
 * Finds old developer process trees that lost their parent and describes each one as a Leftover.
 * The search indexes the snapshot by parent, tests possible roots on snapshot data first, and
 * turns to the slower readers in Facts only for those that remain. It then gathers the
 * descendants, drops a tree that listens on a port, and fills the record, with the label made from
 * the root's arguments. Facts carries the readers as functions, and the search copes with an empty
 * one.
 */
#include "engine/monitor/Leftovers.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/cleanup/ProjectNaming.h"
#include "platform/PathText.h"
#include "platform/ProcTable.h"
#include "platform/SystemPaths.h"

#include <algorithm>

namespace kestrova::Leftovers {

namespace {
// The last component without trailing slashes, then without its extension;
// a leading dot does not start an extension.
std::string baseName(const std::string& path) {
    std::string last = PathText::lastComponent(PathText::withoutTrailingSlashes(path));
    const auto dot = last.rfind('.');
    // Only the last extension goes: server.test.js becomes server.test, while .eslintrc, whose
    // only dot is at 0, stays whole.
    if (dot != std::string::npos && dot > 0) last.erase(dot);
    return last;
}

// Characters, not bytes: a label argument is judged by what the user reads.
std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte é counts
    // as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Precondition: `script` contains the marker. Otherwise find returns npos, and adding the marker's
// 13 characters wraps to 12, an unrelated cutting point.
std::string packageName(const std::string& script, const std::string& fallback) {
    const std::string marker = "node_modules/";
    const std::string after = script.substr(script.find(marker) + marker.size());
    std::vector<std::string> parts;
    for (auto& part : Text::split(after, '/'))
        if (part != ".bin" && part != "..") parts.push_back(part);
    if (parts.empty()) return fallback;
    // A scoped package needs two parts to be named: @scope/tool/cli.js gives @scope/tool.
    if (Text::startsWith(parts[0], "@") && parts.size() > 1) return parts[0] + "/" + parts[1];
    return parts[0];
}
}  // namespace

// For node --inspect /p/server.js 3000, the loop skips the option, the script gives server, and
// 3000 is the first plain argument, so the result is "server 3000".
std::string label(const std::vector<std::string>& args, const std::string& fallback) {
    if (args.size() < 2) return fallback;
    std::size_t i = 1;
    for (; i < args.size() && Text::startsWith(args[i], "-"); ++i) {
        // The module name is the whole label, with no argument added. A trailing -m has no module
        // and ends in the fallback.
        if (args[i] == "-m" && i + 1 < args.size()) return args[i + 1];
    }
    if (i >= args.size()) return fallback;
    const std::string& script = args[i];
    std::string name =
        Text::contains(script, "node_modules/") ? packageName(script, fallback) : baseName(script);
    if (name.empty()) name = fallback;
    for (std::size_t j = i + 1; j < args.size(); ++j) {
        const std::string& a = args[j];
        // At most 23 characters pass, which keeps paths, options and long values out of the label.
        if (!Text::startsWith(a, "-") && !Text::contains(a, "/") && charCount(a) < 24) return name + " " + a;
    }
    return name;
}

const std::set<std::string>& runtimes() {
    static const std::set<std::string> names{
        "node",        "bun",   "deno",    "python", "python3", "Python", "ruby",   "php",      "java",
        "esbuild",     "tsx",   "ts-node", "npm",    "npx",     "pnpm",   "yarn",   "wrangler", "vite",
        "next-server", "turbo", "uv",      "go",     "cargo",   "air",    "nodemon"};
    return names;
}

bool isRuntime(const ProcRecord& process) { return isRuntime(process, FS::home(), SystemPaths::current()); }

bool isRuntime(const ProcRecord& process, const std::string& home, const SystemPaths& paths) {
    // Versioned names such as python3.12 cannot all be listed, hence the prefix.
    if (runtimes().count(process.name) || Text::startsWith(process.name, "python3.")) return true;
    if (process.exe.empty()) return false;
    // With an empty home the prefixes would shrink to /.nvm/ and the like, directly under the
    // root.
    if (!home.empty()) {
        for (const char* folder :
             {"/.nvm/", "/.bun/", "/.deno/", "/.cargo/", "/.local/bin/", "/.volta/", "/Library/pnpm/"})
            if (Text::startsWith(process.exe, home + folder)) return true;
    }
    // No slash follows node, so versioned kegs such as node@20 match too.
    return Text::startsWith(process.exe, paths.homebrewCellar + "/node") ||
           Text::startsWith(process.exe, paths.localCellar + "/node");
}

Facts Facts::from(const ProcTable& table, std::optional<std::int32_t> manager, const std::string& home) {
    Facts facts;
    facts.cwd = [&table](std::int32_t pid) { return table.cwd(pid); };
    facts.listeningPorts = [&table](std::int32_t pid) { return table.listeningPorts(pid); };
    facts.arguments = [&table](std::int32_t pid) {
        auto arguments = table.arguments(pid);
        // Arguments may hold arbitrary bytes, while charCount and the label expect UTF-8.
        for (auto& a : arguments) a = Text::sanitizeUtf8(a);
        return arguments;
    };
    facts.startTicks = [&table](std::int32_t pid) { return table.startTicks(pid); };
    facts.manager = manager;
    facts.home = home;
    facts.projectName = [home](const std::string& path) { return Projects::rootName(path, home); };
    return facts;
}

Facts Facts::live(std::optional<std::int32_t> manager) {
    return from(ProcTable::live(), manager, FS::home());
}

std::vector<Leftover> find(const Snapshot& snapshot, const std::map<std::int32_t, RunningApp>& apps,
                           const std::set<std::int32_t>& launchd, const Facts& facts, double minAge) {
    // Built once, so collecting a tree does not rescan the whole snapshot for each member.
    std::map<std::int32_t, std::vector<std::int32_t>> children;
    for (const auto& [pid, p] : snapshot.procs) children[p.ppid].push_back(pid);

    // A GUI program started from a dev server (a browser through xdg-open)
    // stays in its tree; stopping the tree must never take it along.
    auto isApplication = [&](std::int32_t pid) {
        if (apps.count(pid)) return true;
        const auto it = snapshot.procs.find(pid);
        return it != snapshot.procs.end() && Text::contains(it->second.exe, ".app/");
    };
    // The closing slash keeps /home/dev2/x from counting as inside /home/dev. The home folder
    // itself does not count either.
    const std::string inHome = facts.home.empty() ? std::string() : facts.home + "/";

    std::vector<Leftover> found;
    for (const auto& [pid, p] : snapshot.procs) {
        const bool adopted = p.ppid == 1 || (facts.manager && p.ppid == *facts.manager);
        if (!adopted || launchd.count(pid) || isApplication(pid)) continue;
        if (!isRuntime(p, facts.home, SystemPaths::current())) continue;
        if (snapshot.date - p.start < minAge) continue;
        const auto cwd = facts.cwd ? facts.cwd(pid) : std::nullopt;
        // An unreadable working folder or an unknown home rules the process out.
        if (!cwd || inHome.empty() || !Text::startsWith(*cwd, inHome)) continue;

        std::vector<std::int32_t> pids{pid};
        std::vector<std::int32_t> stack;
        if (auto it = children.find(pid); it != children.end()) stack = it->second;
        std::size_t descendants = 0;
        while (!stack.empty()) {
            const std::int32_t next = stack.back();
            stack.pop_back();
            // The list is cut at 200 descendants, 201 pids with the root; the port test and the
            // sums below cover just those.
            if (descendants == maxDescendants) break;
            // Its children are not pushed either, so the application's whole subtree stays out.
            if (isApplication(next)) continue;
            pids.push_back(next);
            ++descendants;
            if (auto it = children.find(next); it != children.end())
                stack.insert(stack.end(), it->second.begin(), it->second.end());
        }

        // One listening member is enough to drop the whole tree.
        const bool serving = std::any_of(pids.begin(), pids.end(), [&](std::int32_t member) {
            return facts.listeningPorts && !facts.listeningPorts(member).empty();
        });
        if (serving) continue;

        Leftover leftover;
        leftover.id = pid;
        leftover.pids = pids;
        for (auto member : pids) {
            std::uint64_t start = 0;
            if (auto it = snapshot.procs.find(member); it != snapshot.procs.end()) {
                leftover.memory += it->second.footprint;
                start = it->second.startTicks;  // as the snapshot saw it: a reused pid cannot slip in
            }
            // Falls back to the reader when the snapshot has no start. A 0 is still pushed when
            // that fails too, because `starts` must stay parallel to `pids`.
            if (start == 0 && facts.startTicks) start = facts.startTicks(member).value_or(0);
            leftover.starts.push_back(start);
        }
        leftover.label = label(facts.arguments ? facts.arguments(pid) : std::vector<std::string>{}, p.name);
        leftover.project = facts.projectName ? facts.projectName(*cwd) : PathText::lastComponent(*cwd);
        leftover.started = p.start;
        leftover.cwd = *cwd;
        found.push_back(std::move(leftover));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Leftover& a, const Leftover& b) { return a.started < b.started; });
    return found;
}

}  // namespace kestrova::Leftovers
