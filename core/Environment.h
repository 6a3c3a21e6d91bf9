#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// Everything the program takes from its environment, read once on first use
// (thread-safe) and never again: changing a variable later has no effect. A
// forked child reads its own on its first use.
struct Environment {
    std::string home;                            // $HOME when set and absolute, else the password database
    std::string xdgDataHome;                     // $XDG_DATA_HOME when absolute, else ~/.local/share
    std::string xdgConfigHome;                   // $XDG_CONFIG_HOME when absolute, else ~/.config
    std::string xdgCacheHome;                    // $XDG_CACHE_HOME when absolute, else ~/.cache
    std::optional<std::string> runtimeDir;       // $XDG_RUNTIME_DIR
    std::optional<std::string> dryRun;           // KESTROVA_DRYRUN
    std::optional<std::string> logPath;          // BRUSHWHEEL_LOG
    std::optional<std::string> supportOverride;  // KESTROVA_SUPPORT; empty counts as unset
    std::optional<std::string> slowMotion;       // KESTROVA_SLOWMO
    std::optional<std::string> snapshotPath;     // BRUSHWHEEL_SNAPSHOT
    bool debug = false;                          // BW_DEBUG present
    std::optional<std::string> path;             // PATH
    std::string xdgDataDirs;                     // $XDG_DATA_DIRS as set (empty: unset)
    std::string xdgConfigDirs;                   // $XDG_CONFIG_DIRS as set (empty: unset)
    std::string currentDesktop;                  // $XDG_CURRENT_DESKTOP as set
    std::string messagesLocale;                  // LC_ALL, else LC_MESSAGES, else LANG

    static const Environment& current();
    // Reads the live process environment now (current() keeps one of these).
    static Environment read();
    // The desktops an XDG_CURRENT_DESKTOP value names, lower case and
    // without "X-", in its order.
    static std::vector<std::string> desktopsIn(const std::string& current);
};

}  // namespace kestrova
