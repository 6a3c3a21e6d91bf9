/*
 * Gathers what a scan reads of the live machine into one ScanContext. live() fills plain values
 * such as the home and the processes at once, and sets lookups that answer later, when a source
 * asks. The application lookups are built in layers: findInstalledApplications() sets appPath from
 * bundles, then useDesktopCatalogue() wraps that answer with desktop entries. The steps in live()
 * must keep their order, as later ones read home, paths and clock set by earlier ones.
 */
#include "engine/cleanup/ScanContext.h"

#include "core/DesktopCatalogue.h"
#include "core/Environment.h"
#include "core/FS.h"
#include "core/Support.h"
#include "engine/cleanup/Scanner.h"
#include "platform/Bundles.h"
#include "platform/FileFacts.h"
#include "platform/InstalledApps.h"
#include "platform/MountTable.h"
#include "platform/SilentMounts.h"

#include <memory>

namespace kestrova {

namespace {

// We have an identity only when installed: <prefix>/bin/kestrova with our
// desktop entry in <prefix>/share/applications.
std::optional<std::string> installedIdentity() {
    const auto own = FileFacts::ownExecutable();
    if (!own) return std::nullopt;
    const std::string& exe = *own;
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string bin = exe.substr(0, slash);
    // The length test keeps compare() from starting before the string. "/opt/k/bin" leaves the
    // prefix "/opt/k"; "/bin" itself passes with an empty prefix, so the entry is sought under
    // "/share/applications/".
    if (bin.size() < 4 || bin.compare(bin.size() - 4, 4, "/bin") != 0) return std::nullopt;
    const std::string prefix = bin.substr(0, bin.size() - 4);
    const std::string entry = prefix + "/share/applications/" + kBundleIdentifier + ".desktop";
    if (!FS::exists(entry)) return std::nullopt;
    return std::string(kBundleIdentifier);
}

}  // namespace

std::optional<std::string> ScanContext::findBrew(const std::vector<std::string>& candidates) {
    for (const auto& c : candidates)
        if (FileFacts::isExecutableFile(c)) return c;
    return std::nullopt;
}

std::vector<std::string> ScanContext::brewCandidates(const SystemPaths& paths, const std::string& home) {
    std::vector<std::string> all = paths.brewCandidates;
    // Added last, so findBrew(), which takes the first match, prefers the system's candidates.
    all.push_back(home + "/.linuxbrew/bin/brew");
    return all;
}

ScanContext ScanContext::live() { return live(RunningApps::live()); }

void ScanContext::findInstalledApplications() {
    // Both lookups share ownership of the catalogue, so it lives as long as a copy of either one.
    auto catalog = std::make_shared<BundleCatalog>(applicationFolders(home, paths));
    appPath = [catalog](const std::string& id) { return catalog->pathOf(id); };
    bundleIdentifier = [catalog](const std::string& bundlePath) { return catalog->identifierOf(bundlePath); };
}

void ScanContext::useDesktopCatalogue(std::shared_ptr<const DesktopEntries> catalogue) {
    // Captures the lookup as it is now. Calling findInstalledApplications() afterwards would
    // replace the wrapper and lose the desktop entries.
    auto bundles = appPath;
    appPath = [bundles, catalogue](const std::string& id) -> std::optional<std::string> {
        if (bundles)
            if (auto path = bundles(id)) return path;
        const DesktopEntry* e = InstalledApps::entryOf(*catalogue, id);
        if (!e) return std::nullopt;
        // An entry whose program cannot be resolved still answers, with its own file.
        return InstalledApps::programOf(*e).value_or(e->file);
    };
    catalogueName = [catalogue](const std::string& id) -> std::optional<std::string> {
        if (const DesktopEntry* e = InstalledApps::entryOf(*catalogue, id)) return e->name;
        return std::nullopt;
    };
}

ScanContext ScanContext::live(std::vector<RunningApp> running) {
    ScanContext c;
    c.home = FS::home();
    // Asked first, so no rule below waits on a mount that stopped since it was last asked.
    c.leftOut = SilentMounts::inside(c.home, MountTable::read()).paths();
    c.processes = FS::processes();
    c.arguments = [](std::int32_t pid) { return FS::arguments(pid); };
    c.openPaths = [](std::int32_t pid) { return FS::openPaths(pid); };
    c.running = std::move(running);
    c.paths = SystemPaths::current();
    c.flatpakUserApps = Environment::current().xdgDataHome + "/flatpak/app";
    c.findInstalledApplications();
    c.useDesktopCatalogue(DesktopCatalogue::live());
    c.lastUsed = [](const std::string& path) { return Scanner::lastUsed(path); };
    c.brew = findBrew(brewCandidates(c.paths, c.home));
    c.ownBundleID = installedIdentity();
    c.clock = &SystemClock::shared();
    c.now = c.clock->now();
    return c;
}

}  // namespace kestrova
