/*
 * Sorts processes into applications and adds up what each application uses. First keys() gives
 * every process a group key, then usage() takes that map with the same snapshot and an earlier one
 * to sum memory and work out processor load. A key is a bundle path, the services key, or "proc:"
 * and a program name, and its form decides how the group is named and filled. Names and
 * identifiers read from bundles are shared by all callers behind one mutex.
 */
#include "engine/monitor/Grouping.h"

#include "core/PlatformWords.h"
#include "platform/Bundles.h"
#include "platform/PathText.h"
#include "platform/Plist.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kestrova::Grouping {

namespace {

// Ends the recursion when processes name each other in a circle, which the resolver doesn't
// otherwise detect.
constexpr int maxDepth = 40;
constexpr double minElapsed = 0.2;  // seconds; shorter intervals measure nothing
constexpr double nanosPerSecond = 1e9;

bool startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix is compared whole and so fails; an empty prefix matches
    // everything.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Walks one process's chain: its application, its bundle, the System
// Settings helpers, its responsible process, then its parent.
class Resolver {
public:
    // Keeps references to the snapshot and the applications, so both must outlive the resolver;
    // the paths are copied.
    Resolver(const Snapshot& snapshot, const std::map<std::int32_t, RunningApp>& apps,
             const SystemPaths& paths)
        : snapshot_(snapshot), apps_(apps), settingsPath_(paths.systemSettings) {
        // A default that holds until a running application with the matching identifier supplies
        // its real path; the first one with a path wins.
        claudePath_ = paths.applications + "/Claude.app";
        bool claudeFound = false;
        for (const auto& [pid, app] : apps) {
            if (!app.bundlePath.empty() && app.bundlePath == settingsPath_) settingsRunning_ = true;
            // emplace keeps the first entry, so when two applications share a unit, the one with
            // the lowest pid gives the key.
            if (!app.unit.empty() && !app.bundlePath.empty()) unitKeys_.emplace(app.unit, app.bundlePath);
            if (!claudeFound && app.bundleIdentifier == claudeIdentifier && !app.bundlePath.empty()) {
                claudePath_ = app.bundlePath;
                claudeFound = true;
            }
        }
    }

    // The order of the steps is the order of trust: what the process itself shows comes before
    // what it inherits. For a shell 300 started by application 200, the call for 300 finds nothing
    // of its own, asks 200, and both end up remembered with that application's path. Only found
    // keys are remembered, because an empty result may be due to the depth limit and a shorter
    // chain may still succeed.
    std::optional<std::string> resolve(std::int32_t pid, int depth) {
        if (auto m = memo_.find(pid); m != memo_.end()) return m->second;
        if (depth >= maxDepth) return std::nullopt;
        auto p = snapshot_.procs.find(pid);
        if (p == snapshot_.procs.end()) return std::nullopt;
        const ProcRecord& proc = p->second;

        auto remember = [&](std::string key) {
            // The key is copied into the memo before it is moved into the result; the other way
            // round would store an emptied text.
            memo_[pid] = key;
            return std::optional<std::string>(std::move(key));
        };
        if (auto a = apps_.find(pid); a != apps_.end() && !a->second.bundlePath.empty())
            return remember(a->second.bundlePath);
        // Everything in an application's unit is the application's.
        if (!proc.unit.empty())
            if (auto u = unitKeys_.find(proc.unit); u != unitKeys_.end()) return remember(u->second);
        if (auto outer = bundle(proc.exe)) {
            // A bundle inside the support folder isn't an application of its own, so its processes
            // are counted with the application it serves.
            if (contains(*outer, claudeSupportMarker)) return remember(claudePath_);
            return remember(*outer);
        }
        // Helpers join the settings application only while it runs; otherwise they are resolved
        // like other processes.
        if (settingsRunning_) {
            for (const char* helper : settingsHelpers) {
                if (contains(proc.exe, helper)) return remember(settingsPath_);
            }
        }
        // Following itself would only use up the depth, and pids 0 and 1 are left out because
        // nearly everything descends from them. When the responsible process leads nowhere, the
        // parent is still tried.
        if (proc.responsible != pid && proc.responsible >= 2) {
            if (auto key = resolve(proc.responsible, depth + 1)) return remember(*key);
        }
        if (proc.ppid >= 2) {
            if (auto key = resolve(proc.ppid, depth + 1)) return remember(*key);
        }
        // Nothing in the chain belongs to an application; keys() then chooses between service and
        // plain program.
        return std::nullopt;
    }

private:
    const Snapshot& snapshot_;
    const std::map<std::int32_t, RunningApp>& apps_;
    std::string settingsPath_;
    std::string claudePath_;
    bool settingsRunning_ = false;
    std::map<std::string, std::string> unitKeys_;  // application unit -> group key
    std::map<std::int32_t, std::string> memo_;
};

AppUsage newGroup(const std::string& key, const std::map<std::string, const RunningApp*>& byPath) {
    AppUsage group;
    group.id = key;
    if (key == servicesKey) {
        // The stored key keeps its first name; the group reads as this system's.
        group.name = PlatformWords::services;
        return group;
    }
    if (startsWith(key, "proc:")) {
        // Cuts the five characters of "proc:", so "proc:bash" reads "bash". Such a group gets no
        // bundle path or main process.
        group.name = key.substr(5);
        return group;
    }
    // Stays null when the bundle is known only from an executable's path. The group then has no
    // main pid, and usage() dates it by its oldest process.
    const RunningApp* app = nullptr;
    if (auto it = byPath.find(key); it != byPath.end()) app = it->second;
    if (app && !app->bundleIdentifier.empty())
        group.bundleID = app->bundleIdentifier;
    else
        group.bundleID = bundleIdentifier(key);
    // The name comes from the fixed table first, then from the running application, and only then
    // from the bundle on disk.
    const auto& names = friendly();
    if (auto f = group.bundleID ? names.find(*group.bundleID) : names.end(); f != names.end())
        group.name = f->second;
    else if (app && !app->name.empty())
        group.name = app->name;
    else
        group.name = displayName(key);
    group.bundlePath = key;
    if (app) {
        group.mainPID = app->pid;
        group.accessory = app->isAccessory;
        group.isFront = app->isActive;
        group.desktopPart = app->desktopPart;
        group.terminal = app->terminal;
        group.byWindow = app->byWindow;
    }
    return group;
}

// The bundle facts, kept for the life of the process.
struct BundleFacts {
    std::mutex lock;
    std::map<std::string, std::string> names;
    std::map<std::string, std::optional<std::string>> identifiers;
};

// One mutex guards both maps, so it must be held for any use of them. Entries aren't renewed: a
// bundle changed on disk keeps its first answer until the process ends.
BundleFacts& facts() {
    static BundleFacts f;
    return f;
}

// The last path component without its extension.
std::string baseName(const std::string& bundlePath) {
    std::string name = PathText::lastComponent(bundlePath);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

std::string settingsPath() { return SystemPaths::current().systemSettings; }

const std::map<std::string, std::string>& friendly() {
    static const std::map<std::string, std::string> names{
        {"com.microsoft.VSCodeInsiders", "VS Code Insiders"}, {"com.microsoft.VSCode", "VS Code"},
        {"com.todesktop.230313mzl4w4u92", "Cursor"},          {"com.github.GitHubClient", "GitHub Desktop"},
        {"com.apple.systempreferences", "System Settings"},
    };
    return names;
}

std::map<std::int32_t, std::string> keys(const Snapshot& snapshot,
                                         const std::map<std::int32_t, RunningApp>& apps,
                                         const SystemPaths& paths) {
    // One resolver serves all processes, so a chain walked for one is a lookup for its relatives.
    Resolver resolver(snapshot, apps, paths);
    std::map<std::int32_t, std::string> out;
    for (const auto& [pid, proc] : snapshot.procs) {
        if (auto key = resolver.resolve(pid, 0)) {
            out[pid] = std::move(*key);
            continue;
        }
        // Where systemd runs a process tells a service; what the user started
        // is named by its program, whatever folder that lies in.
        const auto& prefixes = paths.serviceExecutablePrefixes;
        const bool service =
            proc.service || std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
                return startsWith(proc.exe, prefix);
            });
        // The name is the whole key here, so separate processes of the same program share one
        // group.
        out[pid] = service ? std::string(servicesKey) : "proc:" + proc.name;
    }
    return out;
}

std::vector<AppUsage> usage(const Snapshot& snapshot, const Snapshot* previous,
                            const std::map<std::int32_t, RunningApp>& apps,
                            const std::map<std::int32_t, std::string>& keys,
                            const std::set<std::int32_t>& skip) {
    // The pointers lead into `apps`, which has to stay unchanged while groups are made.
    std::map<std::string, const RunningApp*> byPath;
    for (const auto& [pid, app] : apps) {
        if (!app.bundlePath.empty()) byPath.emplace(app.bundlePath, &app);  // the first met wins
    }
    // Zero stands for no earlier snapshot. The minimum interval check in the loop then skips the
    // load and also keeps `previous` from being used when null.
    const double elapsed = previous ? snapshot.date - previous->date : 0;

    std::map<std::string, AppUsage> groups;
    for (const auto& [pid, proc] : snapshot.procs) {
        if (skip.count(pid)) continue;
        const auto k = keys.find(pid);
        const std::string key = k != keys.end() ? k->second : "proc:" + proc.name;
        auto g = groups.find(key);
        // newGroup runs only for a key not met before, as it may have to read the bundle from
        // disk.
        if (g == groups.end()) g = groups.emplace(key, newGroup(key, byPath)).first;
        AppUsage& group = g->second;

        group.pids.push_back(pid);
        group.memory += proc.footprint;
        group.cpuNanos += proc.cpuNanos;
        // A group with a main process takes that one's start, wherever it comes in the loop;
        // without one, the earliest start counts.
        if (group.mainPID) {
            if (*group.mainPID == pid) group.started = proc.start;
        } else if (!group.started || *group.started > proc.start) {
            group.started = proc.start;
        }

        if (elapsed <= minElapsed) continue;
        // Load is processor time gained over time passed. From 2e9 to 5e9 nanoseconds within 2
        // seconds is 3e9 / 2e9, or 1.5 cores.
        const auto before = previous->procs.find(pid);
        if (before != previous->procs.end()) {
            // A reused pid (another start) or a counter that went back says nothing.
            if (before->second.start == proc.start && before->second.cpuNanos <= proc.cpuNanos)
                group.cores +=
                    static_cast<double>(proc.cpuNanos - before->second.cpuNanos) / (elapsed * nanosPerSecond);
        } else {
            // A process missing from the earlier snapshot is measured over its own life: 0.25e9
            // nanoseconds at an age of 0.5 seconds is half a core. One older than the interval is
            // left out, because part of its time was spent before it.
            const double age = snapshot.date - proc.start;
            if (age > 0 && age < elapsed)
                group.cores += static_cast<double>(proc.cpuNanos) / (age * nanosPerSecond);
        }
    }

    std::vector<AppUsage> out;
    out.reserve(groups.size());
    // The map hands the groups over in key order, so the result's order doesn't depend on pids or
    // load.
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

std::optional<double> machineBusy(const Snapshot& snapshot, const Snapshot* previous) {
    // Equal totals mean no ticks passed between the snapshots, and the division below would have
    // zero under it.
    if (!previous || snapshot.system.cpuTotal == previous->system.cpuTotal) return std::nullopt;
    // Unsigned differences, so a counter that wrapped still gives its step.
    const std::uint64_t busy = snapshot.system.cpuBusy - previous->system.cpuBusy;
    // Busy going from 300 to 375 while the total goes from 1000 to 1100 gives 75 percent.
    const std::uint64_t total = snapshot.system.cpuTotal - previous->system.cpuTotal;
    const double percent = static_cast<double>(busy) / static_cast<double>(total) * 100.0;
    // Must come before the clamp, which would let a NaN through unchanged.
    if (std::isnan(percent)) return 0.0;
    return std::clamp(percent, 0.0, 100.0);
}

std::optional<std::string> bundleIdentifier(const std::string& bundlePath) {
    auto& f = facts();
    // Held while the file is read, so two callers never read the same bundle twice, though others
    // wait meanwhile.
    std::lock_guard guard(f.lock);
    if (auto it = f.identifiers.find(bundlePath); it != f.identifiers.end()) return it->second;
    std::optional<std::string> identifier;
    if (auto info = BundleInfo::read(bundlePath); info && !info->identifier.empty())
        identifier = info->identifier;
    // A missing identifier is stored too, so a bundle without one isn't read again.
    f.identifiers.emplace(bundlePath, identifier);
    return identifier;
}

std::string displayName(const std::string& bundlePath) {
    auto& f = facts();
    std::lock_guard guard(f.lock);
    if (auto it = f.names.find(bundlePath); it != f.names.end()) return it->second;
    const std::string base = baseName(bundlePath);
    std::string name = base;
    // An empty display name is taken as it is, so it falls to the file's
    // name and never to CFBundleName.
    if (const auto root =
            Plist::read(PathText::withoutTrailingSlashes(bundlePath) + "/Contents/Info.plist")) {
        // A key that is absent or isn't a string gives null, and the next source is tried; with
        // neither, the file's name stays.
        const Plist::Value* display = root->at("CFBundleDisplayName");
        const Plist::Value* bundleName = root->at("CFBundleName");
        if (const std::string* s = display ? display->as<std::string>() : nullptr)
            name = *s;
        else if (const std::string* s2 = bundleName ? bundleName->as<std::string>() : nullptr)
            name = *s2;
    }
    if (name.empty()) name = base;
    f.names.emplace(bundlePath, name);
    return name;
}

}  // namespace kestrova::Grouping
