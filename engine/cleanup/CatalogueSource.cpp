/*
 * Turns the scan's context into the input that the catalogue sources share, and holds the rules by
 * which they judge age and ownership. The constructor does the preparing once: it cleans the home
 * path, sorts out the processes and notes the npx folders in use. The sources then call the
 * methods, which look up applications through the optional functions of `machine` and fall back to
 * file dates. Ages are measured from the fixed `now`, while `currentTime` asks the clock anew.
 */
#include "engine/cleanup/CatalogueSource.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/VendorNames.h"
#include "platform/Bundles.h"
#include "platform/PathText.h"

#include <algorithm>
#include <string_view>

namespace kestrova {

SourceInput::SourceInput(ScanContext context) : machine(std::move(context)) {
    home = PathText::withoutTrailingSlashes(machine.home);
    // `currentTime` dereferences the clock without a test, so one must be set here.
    if (!machine.clock) machine.clock = &SystemClock::shared();
    now = machine.now;

    allProcs = machine.processes;
    for (const auto& p : allProcs)
        if (!shells().count(p.name)) procs.push_back(p);

    // npx folders some process (shells included) is running from.
    static constexpr std::string_view marker = "/.npm/_npx/";
    if (machine.arguments) {
        for (const auto& p : allProcs) {
            for (const auto& arg : machine.arguments(p.pid)) {
                // An argument such as "/Users/a/.npm/_npx/ab12/node_modules/.bin/tool" yields
                // "ab12", the piece right after the marker.
                const auto at = arg.find(marker);
                if (at == std::string::npos) continue;
                const auto pieces = Text::split(std::string_view(arg).substr(at + marker.size()), '/');
                if (!pieces.empty()) busyNpx.insert(pieces.front());
            }
        }
    }

    running = appsOf(machine.running);
    brew = machine.brew;
}

// Matched by exact name, which is why login shells are listed again with their leading dash.
const std::set<std::string>& SourceInput::shells() {
    static const std::set<std::string> names{"zsh",    "-zsh", "bash", "-bash", "sh",    "fish",
                                             "tcsh",   "csh",  "dash", "nu",    "login", "tmux",
                                             "screen", "less", "man",  "sudo",  "ssh"};
    return names;
}

std::vector<ScanApp> SourceInput::appsOf(const std::vector<RunningApp>& running) {
    std::vector<ScanApp> apps;
    for (const auto& r : running)
        if (!r.bundleIdentifier.empty()) apps.push_back({r.bundleIdentifier, r.name});
    return apps;
}

std::optional<Date> SourceInput::touched(const std::string& folder) {
    std::optional<Date> newest;
    auto take = [&](const std::string& path) {
        if (auto t = FS::mtime(path)) {
            const Date d = static_cast<Date>(*t);
            if (!newest || d > *newest) newest = d;
        }
    };
    take(folder);
    const auto names = FS::children(folder);
    // The cap bounds the work in huge folders. Entries past the first 300 of the listing are not
    // looked at, nor is anything deeper.
    const std::size_t n = std::min<std::size_t>(names.size(), 300);
    for (std::size_t i = 0; i < n; ++i) take(folder + "/" + names[i]);
    return newest;
}

std::vector<std::string> SourceInput::children(const std::string& folder) const {
    auto names = FS::children(folder);
    // An empty list can mean an empty folder or a refused one, so the extra checks run in that
    // case alone.
    if (names.empty() && unreadable && FS::isDir(folder) && !FS::canList(folder)) unreadable->add(folder);
    return names;
}

std::string SourceInput::tilde(const std::string& path) const { return FS::tilde(path, home); }

Date SourceInput::currentTime() const { return machine.clock->now(); }

std::pair<CacheKind, std::optional<Date>> SourceInput::kind(const std::optional<std::string>& bundleID,
                                                            const std::string& folder) const {
    // The strongest evidence comes first: a running application is active, and one that is not
    // installed leaves an orphan. An installed one is judged by its last use, say 45 days ago for
    // idle. Without that date, or without an identifier, the folder's age decides.
    if (bundleID) {
        for (const auto& app : running)
            if (app.id == *bundleID) return {CacheKind::active, now};
        const auto path = machine.appPath ? machine.appPath(*bundleID) : std::nullopt;
        if (!path) return {CacheKind::orphan, std::nullopt};
        if (const auto used = machine.lastUsed ? machine.lastUsed(*path) : std::nullopt)
            return {now - *used > kThirtyDays ? CacheKind::idle : CacheKind::active, used};
    }
    const auto t = touched(folder);
    if (t && now - *t > kThirtyDays) return {CacheKind::idle, t};
    return {CacheKind::active, t};
}

std::pair<CacheKind, std::optional<Date>> SourceInput::ageRule(const std::string& folder) const {
    const auto t = touched(folder);
    // An unknown age counts as active, and so does an age of exactly 30 days.
    if (!t || now - *t <= kThirtyDays) return {CacheKind::active, t};
    return {CacheKind::idle, t};
}

std::optional<std::string> SourceInput::appName(const std::string& bundleID) const {
    // Each step is tried only when the one before gave no name; reading the installed bundle comes
    // last.
    if (auto known = VendorNames::applicationOf(bundleID, VendorNames::byIdentifier))
        return std::string(*known);
    if (machine.catalogueName)
        if (auto name = machine.catalogueName(bundleID)) return name;
    const auto path = machine.appPath ? machine.appPath(bundleID) : std::nullopt;
    if (!path) return std::nullopt;
    return bundleDisplayName(*path);
}

// A folder with no known desktop ids gives false, as there is nothing to match.
bool SourceInput::ownerRuns(std::string_view folder) const {
    const auto owners = VendorNames::desktopIDsOf(folder);
    return std::any_of(running.begin(), running.end(), [&](const ScanApp& app) {
        return std::find(owners.begin(), owners.end(), app.id) != owners.end();
    });
}

}  // namespace kestrova
