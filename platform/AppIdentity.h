#pragma once

#include <optional>
#include <string>

namespace kestrova {

// Who the running program is. It has an identity only when it runs from an
// installed prefix: <prefix>/bin/kestrova with
// <prefix>/share/applications/app.kestrova.Kestrova.desktop beside it. A
// binary started from the build tree has none, and so posts no
// notifications and takes no single-copy lock.
struct AppIdentity {
    static constexpr const char* identifier = "app.kestrova.Kestrova";
    static constexpr const char* executableName = "kestrova";

    std::optional<std::string> bundleId;  // `identifier` when installed in a prefix
    std::string bundlePath;               // the prefix; without identity the executable's folder
    std::string executablePath;           // resolved; empty when unknown
    bool installed = false;               // the prefix is a system or user install prefix

    // The running program (its /proc/self/exe) judged against `home`.
    static AppIdentity current(const std::string& home);
    static AppIdentity of(const std::string& executablePath, const std::string& home);

    // /usr, /usr/local, a folder below /opt, or `home`/.local (links in
    // `home` resolved, as `prefix` is).
    static bool isInstallPrefix(const std::string& prefix, const std::string& home);
};

}  // namespace kestrova
