#pragma once

#include "core/Clock.h"
#include "core/Processes.h"
#include "engine/monitor/RunningApp.h"
#include "platform/DesktopEntries.h"
#include "platform/SystemPaths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// Everything a findings scan reads of the machine, taken once when the scan
// is made. Tests fill it by hand; a lookup left empty answers "none".
struct ScanContext {
    std::string home;                 // without a trailing "/"
    std::vector<ProcInfo> processes;  // every readable process but ours
    std::function<std::vector<std::string>(std::int32_t pid)> arguments;
    std::function<std::optional<std::vector<std::string>>(std::int32_t pid)> openPaths;
    std::vector<RunningApp> running;

    // The bundle catalogue: where the application with an identifier is
    // installed, and the identifier of a bundle.
    std::function<std::optional<std::string>(const std::string& identifier)> appPath;
    std::function<std::optional<std::string>(const std::string& bundlePath)> bundleIdentifier;
    // The name of the desktop catalogue's application with this desktop id
    // or Flatpak id.
    std::function<std::optional<std::string>(const std::string& id)> catalogueName;
    // The user's own Flatpak applications, one folder per application id.
    std::string flatpakUserApps;
    // The last time the file or application was opened: live() reads the
    // access time (Scanner::lastUsed).
    std::function<std::optional<Date>(const std::string& path)> lastUsed;
    // The day an entry arrived in its folder. Linux keeps no such date, so
    // live() leaves it empty and the modification time stands in.
    std::function<std::optional<Date>(const std::string& path)> dateAdded;

    std::optional<std::string> brew;         // the Homebrew executable, when one was found
    std::optional<std::string> ownBundleID;  // ours, when we run from an installed bundle
    SystemPaths paths;
    // The FUSE and network mounts in the home that did not answer when the
    // scan was made, as the home's paths read: passed over, and named.
    std::vector<std::string> leftOut;
    const Clock* clock = &SystemClock::shared();  // "the current moment" of notes and ticks
    Date now = 0;                                 // the scan's start time

    // The live machine: home, processes, running applications (listed now
    // unless given), the bundle catalogue of the installed applications.
    static ScanContext live();
    static ScanContext live(std::vector<RunningApp> running);

    // The bundle catalogue over the applications installed in `paths`'
    // application folders and in home + "/Applications", the folders the
    // storage plan lists applications from.
    void findInstalledApplications();
    // Also the desktop catalogue's applications: an application's path is
    // its program (or its entry's file), its name the entry's.
    void useDesktopCatalogue(std::shared_ptr<const DesktopEntries> catalogue);

    // The first candidate that is an executable regular file.
    static std::optional<std::string> findBrew(const std::vector<std::string>& candidates);
    // Where Homebrew may be: `paths`' candidates, then ~/.linuxbrew.
    static std::vector<std::string> brewCandidates(const SystemPaths& paths, const std::string& home);
};

}  // namespace kestrova
