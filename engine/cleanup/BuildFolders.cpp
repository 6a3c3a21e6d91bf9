// The build-folder finder: one walk of the home folder for build and
// dependency folders, grouped into one row per project.
#include "engine/cleanup/Scanner.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Text.h"
#include "engine/cleanup/CatalogueSources.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/ScanText.h"
#include "platform/PathText.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace kestrova {

namespace {

// These names are taken as build folders wherever the walk meets them, with no look at what lies
// beside them. A name that people also use for their own folders belongs in `markerDirs` instead.
const std::set<std::string>& buildDirNames() {
    static const std::set<std::string> names{"node_modules", ".next",         ".turbo",     ".nuxt",
                                             ".svelte-kit",  ".parcel-cache", ".open-next", ".expo",
                                             ".angular",     ".docusaurus"};
    return names;
}

// Names too common to trust alone. Such a folder counts when at least one of the listed files lies
// next to it: "target" beside a Cargo.toml is a build folder, and any other "target" is walked
// like an ordinary folder.
const std::map<std::string, std::vector<std::string>>& markerDirs() {
    static const std::vector<std::string> python{"pyproject.toml", "requirements.txt", "setup.py", "uv.lock",
                                                 "Pipfile"};
    static const std::map<std::string, std::vector<std::string>> table{
        {"target", {"Cargo.toml"}},
        {".build", {"Package.swift"}},
        {"Pods", {"Podfile"}},
        {".venv", python},
        {"venv", python},
        {".gradle", {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}},
        {".dart_tool", {"pubspec.yaml"}},
    };
    return table;
}

// Skipped directly under the home folder only; a "Music" folder deeper down is walked.
const std::set<std::string>& skipTop() {
    static const std::set<std::string> names{"Library", "Applications", "Pictures",
                                             "Music",   "Movies",       "Public"};
    return names;
}

// Folders with these extensions are not entered. The entries must be in lower case, since the walk
// lowers the extension before looking it up: "App.dSYM" is found as "dsym".
const std::set<std::string>& bundleExts() {
    static const std::set<std::string> names{"app",       "photoslibrary", "photolibrary",  "musiclibrary",
                                             "tvlibrary", "fcpbundle",     "imovielibrary", "logicx",
                                             "band",      "xcarchive",     "framework",     "bundle",
                                             "xcodeproj", "xcworkspace",   "playground",    "pkg",
                                             "mpkg",      "lproj",         "dsym"};
    return names;
}

// When several programs work in one project, the first of these names among them appears in the
// lock text. The spelling must match the labels that `lockLabel` and `Projects::applicationLabel`
// give, or the entry has no effect.
constexpr std::array<const char*, 8> lockPriority{"Claude", "Cursor", "VS Code Insiders", "VS Code",
                                                  "node",   "bun",    "Python",           "esbuild"};

constexpr double kSevenDays = 604'800;
// The leading slash makes the suffix test match whole path components, so "my.vercel/output" does
// not pass.
const std::string vercelOutput = "/.vercel/output";

// Used for a process that no running application accounts for. Different process names of one
// program fold into one label, and a name that no rule knows is returned as it is.
std::string lockLabel(const std::string& name) {
    if (name == "claude" || name == "disclaimer") return "Claude";
    if (Text::startsWith(name, "Code - Insiders")) return "VS Code Insiders";
    if (Text::startsWith(name, "Code Helper") || name == "Code" || name == "Electron") return "VS Code";
    if (Text::startsWith(name, "Cursor")) return "Cursor";
    if (auto editor = Projects::editorOfProcessName(name)) return *editor;
    if (Text::startsWith(name, "mcp-server")) return "an MCP server";
    if (Text::startsWith(Text::lower(name), "python")) return "Python";
    return name;
}

}  // namespace

// The walk's callback returns true to enter a folder and false to leave it closed. A found build
// folder is not entered, so a node_modules nested inside another adds no entry of its own. The
// order of the tests matters: hidden folders are turned away near the end, because many build
// folders, such as ".next" and ".venv", start with a dot themselves.
std::vector<std::string> Scanner::findBuildDirs() {
    std::vector<std::string> found;
    int counter = 0;
    auto progress = [&](bool force) { publish(force, [&](ScanProgress& p) { p.checked = counter; }); };
    FS::walk(
        home_, [&] { return cancelled(); },
        [&](const FS::WalkFolder& f) {
            if (f.level == 0) return true;
            ++counter;
            if (counter % 500 == 0) progress(false);
            const std::string& path = f.path;
            const std::string name(f.name);

            // Level 0 is the home folder, so a build folder is found down to level 9 and nothing
            // at level 10 is looked at.
            if (f.level >= 10) return false;
            if (f.level == 1 && skipTop().count(name)) return false;
            if (buildDirNames().count(name)) {
                found.push_back(path);
                return false;
            }
            if (auto m = markerDirs().find(name); m != markerDirs().end()) {
                const std::string parent = PathText::parent(path);
                for (const auto& marker : m->second) {
                    if (FS::exists(parent + "/" + marker)) {
                        found.push_back(path);
                        return false;
                    }
                }
            }
            // Just the "output" folder is taken; whatever else ".vercel" holds is neither offered
            // nor walked.
            if (name == ".vercel") {
                if (FS::isDir(path + "/output")) found.push_back(path + "/output");
                return false;
            }
            if (Text::startsWith(name, ".")) return false;
            return !bundleExts().count(Text::lower(ScanText::extensionOf(name)));
        },
        &unreadable_);
    // Forced, because the count seldom ends on a multiple of 500 and the last folders would go
    // unpublished.
    progress(true);
    return found;
}

namespace {

// The newest change of the project itself: its entries but the build
// folders, git's index and heads, and the build folders' own activity files.
std::optional<Date> lastActivity(const std::string& root, const std::vector<std::string>& dirs) {
    // A build writes into these folders, which would make an idle project look freshly changed.
    std::set<std::string> ignored{".DS_Store", ".vercel"};
    for (const auto& d : dirs) ignored.insert(PathText::lastComponent(d));

    std::optional<Date> newest;
    auto take = [&](const std::string& path) {
        if (auto t = FS::mtime(path)) {
            const Date d = static_cast<Date>(*t);
            if (!newest || d > *newest) newest = d;
        }
    };
    for (const auto& name : FS::children(root))
        if (!ignored.count(name)) take(root + "/" + name);

    const std::string git = root + "/.git";
    if (FS::isDir(git)) {
        for (const char* f : {"/index", "/HEAD", "/FETCH_HEAD"}) take(git + f);
    } else if (const auto text = FS::readUtf8(git); text && Text::startsWith(*text, "gitdir:")) {
        std::string dir = Text::trim(text->substr(7));
        // git writes relative links for worktrees and submodules; they are
        // relative to the project, not to wherever this process runs.
        if (!dir.empty() && dir.front() != '/') dir = root + "/" + dir;
        if (!dir.empty()) {
            take(dir + "/index");
            take(dir + "/HEAD");
        }
    }
    for (const auto& d : dirs) {
        take(d + "/trace");
        take(d + "/cache");
    }
    return newest;
}

}  // namespace

// Groups the found folders by project, then makes one row for each. The map is ordered by root
// path, which fixes the order of the rows.
std::vector<Candidate> BuildFolderSource::rows(const SourceInput& in) const {
    std::map<std::string, std::vector<std::string>> byRoot;
    for (const auto& dir : in.buildDirs) {
        // Output of ".vercel" lies two levels below its project, the other build folders one: both
        // "app/.vercel/output" and "app/node_modules" start from "app".
        const std::string start = Text::endsWith(dir, vercelOutput) ? PathText::parent(PathText::parent(dir))
                                                                    : PathText::parent(dir);
        std::string root = start;
        std::string folder = start;
        // Climbs to the nearest folder with a ".git", so the packages of one repository share a
        // row. It checks the starting folder and at most four above it, and does not climb into
        // the home folder or a folder directly under it. If none has a ".git", the starting folder
        // stays the root.
        for (int check = 0; check < 5; ++check) {
            if (FS::exists(folder + "/.git")) {
                root = folder;
                break;
            }
            const std::string up = PathText::parent(folder);
            if (up == in.home || PathText::parent(up) == in.home || !PathText::isInside(up, in.home)) break;
            folder = up;
        }
        byRoot[root].push_back(dir);
    }

    // A helper of an application locks as that application, not by its own name.
    std::map<std::int32_t, Projects::ProcessLink> links;
    // Taken from `allProcs`, shells included, so that the chain of parents from a job to its
    // application is not cut at a shell.
    for (const auto& p : in.allProcs) links.emplace(p.pid, Projects::ProcessLink{p.ppid, p.name, p.exe});
    std::map<std::int32_t, RunningApp> running;
    for (const auto& app : in.machine.running) running.emplace(app.pid, app);
    const Projects::ProcessApps apps(std::move(links), std::move(running));

    const Date current = in.currentTime();
    std::vector<Candidate> rows;
    for (auto& [root, list] : byRoot) {
        std::vector<std::string> dirs = list;
        std::sort(dirs.begin(), dirs.end());

        std::map<std::string, int> counts;
        // The last component would be a bare "output", so this one is labelled by both parts.
        for (const auto& d : dirs)
            ++counts[Text::endsWith(d, vercelOutput) ? ".vercel/output" : PathText::lastComponent(d)];
        std::vector<std::string> labels;
        // The "node_modules" label goes first and the others follow in sorted order, as in
        // "node_modules ×3 + .next".
        if (auto nm = counts.find("node_modules"); nm != counts.end())
            labels.push_back(nm->second == 1 ? nm->first : nm->first + " ×" + std::to_string(nm->second));
        for (const auto& [label, count] : counts)
            if (label != "node_modules")
                labels.push_back(count == 1 ? label : label + " ×" + std::to_string(count));

        const auto last = lastActivity(root, dirs);
        std::string note = Text::join(labels, " + ");
        if (last) note += std::string(Text::noteSeparator) + "changed " + Fmt::day(*last, current);

        bool working = false;
        std::set<std::string> programs, terminals;
        // Shells are left out of `procs`, so a prompt merely sitting in the project does not lock
        // it.
        for (const auto& p : in.procs) {
            if (!PathText::isSameOrInside(p.cwd, root)) continue;
            working = true;
            const RunningApp* app = apps.of(p.pid);
            // A terminal is only where its job runs: the job names the lock.
            if (auto label = app ? Projects::applicationLabel(*app) : lockLabel(p.name); !label.empty())
                (app && app->terminal ? terminals : programs).insert(label);
        }
        // With no other program found, the terminal itself is named.
        if (programs.empty()) programs = std::move(terminals);

        Candidate c;
        c.id = "project:" + root;
        c.tier = Tier::rebuildable;
        c.name = PathText::lastComponent(root);
        c.location = in.tilde(root);
        c.note = note;
        c.paths = dirs;
        // On by default when the last change is unknown or at least seven days old. Eight days are
        // 691,200 seconds, above 604,800, so the row is on; a project changed yesterday starts
        // off.
        c.defaultOn = !last || current - *last >= kSevenDays;
        c.reveal = dirs;
        c.minSize = 20 * MB;
        if (working) {
            // A process may lock the project without giving a label, and then the text says "a
            // program". This also keeps `*programs.begin()` below from being reached with an empty
            // set.
            std::string named = programs.empty() ? "a program" : "";
            for (const char* label : lockPriority)
                if (programs.count(label)) {
                    named = label;
                    break;
                }
            if (named.empty()) named = *programs.begin();  // sorts first
            c.lockedReason = "In use by " + named + " · kept";
        }
        rows.push_back(std::move(c));
    }
    return rows;
}

}  // namespace kestrova
