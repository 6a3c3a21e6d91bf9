#pragma once

#include <string>
#include <vector>

namespace kestrova {

// Absolute system locations the engine knows, with the values it was
// written for as defaults. Tests point them at fixture folders; fields are
// only ever added here, never renamed.
struct SystemPaths {
    std::vector<std::string> applicationFolders{"/Applications"};
    std::string applications = "/Applications";
    std::string dockerApp = "/Applications/Docker.app";
    std::string homebrewPrefix = "/opt/homebrew";
    std::string homebrewRepository = "/usr/local/Homebrew";
    std::string homebrewCellar = "/opt/homebrew/Cellar";
    std::string localCellar = "/usr/local/Cellar";
    // Homebrew's executable where it installs: macOS, then Linux's shared
    // prefix (a prefix in the home folder is tried after these).
    std::vector<std::string> brewCandidates{"/opt/homebrew/bin/brew", "/usr/local/bin/brew",
                                            "/home/linuxbrew/.linuxbrew/bin/brew"};
    std::string commandLineTools = "/Library/Developer/CommandLineTools";
    std::vector<std::string> assetFolders{"/System/Volumes/Data/System/Library/AssetsV2",
                                          "/System/Library/AssetsV2"};
    std::string rm = "/bin/rm";
    std::string osascript = "/usr/bin/osascript";
    std::string diskutil = "/usr/sbin/diskutil";
    std::string launchctl = "/bin/launchctl";
    std::string sh = "/bin/sh";
    std::vector<std::string> systemExecutablePrefixes{"/System/", "/usr/", "/bin", "/sbin",
                                                      "/Library/Apple/"};
    // Executables of macOS's own services, grouped as one by their folders. On
    // Linux a folder tells nothing (/usr/lib holds compilers and runtimes the
    // user runs): where systemd runs a process does.
    std::vector<std::string> serviceExecutablePrefixes{"/System/", "/Library/Apple/"};
    std::string systemSettings = "/System/Applications/System Settings.app";
    // The system-wide Flatpak applications, one folder per application id.
    std::string flatpakApps = "/var/lib/flatpak/app";

    // The process-wide value (defaults unless a test replaced it).
    static const SystemPaths& current();
    static void setCurrent(const SystemPaths& paths);
};

}  // namespace kestrova
