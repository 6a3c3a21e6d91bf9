/*
 * Turns starting at login on and off by writing or deleting one desktop entry in the autostart
 * folder. The state is kept nowhere else: set changes the file, and isEnabled looks for it again
 * on each call. The text comes from entry, which puts the program path through execLine, while
 * executable supplies a path that is fit to be written there.
 */
#include "app/LoginItem.h"

#include "core/Support.h"
#include "platform/AppIdentity.h"
#include "platform/AtomicFile.h"
#include "platform/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace kestrova::LoginItem {

namespace {
std::string autostartFolder(const Environment& env) { return env.xdgConfigHome + "/autostart"; }
std::string entryName() { return std::string(kBundleIdentifier) + ".desktop"; }
}  // namespace

std::string path(const Environment& env) { return autostartFolder(env) + "/" + entryName(); }

bool isEnabled(const Environment& env) {
    const auto folder = Support::autostartFolder(env).open(false);
    struct stat st {};
    // A symbolic link at this name counts as enabled even when its target is gone, because the
    // link itself is examined. Without a folder the answer is false.
    return folder && ::fstatat(folder->fd(), entryName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string executable() { return executableFor(FileFacts::ownExecutable().value_or("")); }

std::string executableFor(const std::string& linkText) {
    constexpr std::string_view deleted = " (deleted)";
    std::string path = linkText;
    // "/opt/k (deleted)" has 16 characters and the suffix 10, so 6 remain: "/opt/k". Text that is
    // nothing but the suffix is left as it is.
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    if (path.empty()) return {};
    const AppIdentity identity = AppIdentity::of(path, "");
    // With a prefix of "/" the bundle path is dropped, so the result starts "/bin/" and not
    // "//bin/".
    if (identity.bundleId)
        return (identity.bundlePath == "/" ? "" : identity.bundlePath) + "/bin/" + AppIdentity::executableName;
    return path;
}

std::string execLine(const std::string& exe) {
    // Argument quoting first: inside double quotes, the four characters the
    // desktop would otherwise interpret get a backslash; "%" is a field code
    // unless doubled.
    std::string quoted = "\"";
    for (char c : exe) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += "\" --background";
    // Then the value is a string, whose own escapes come on top.
    std::string value;
    // Both passes add up: "$" leaves the first as "\$" and this one as "\\$", and a single
    // backslash ends as four. Swapping them would leave the quoting backslashes unescaped.
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

std::string entry(const std::string& exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrova\n"
           "Exec=" +
           execLine(exe) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool set(const Environment& env, bool on, const std::string& exe) {
    if (on && exe.empty()) return true;
    bool away = false;
    const auto folder = Support::autostartFolder(env).open(on, &away);
    // No folder with the home present still returns true; when turning off, there is then no entry
    // to delete.
    if (!folder) return !away;
    if (on)
        AtomicFile::writeIn(*folder, entryName(), entry(exe));
    else
        ::unlinkat(folder->fd(), entryName().c_str(), 0);
    return true;
}

void removeLegacy(const Environment& env) {
    if (const auto folder = Support::autostartFolder(env).open(false))
        ::unlinkat(folder->fd(), "com.velmarin.Brushwheel.desktop", 0);
    ::unlink((env.home + "/Library/LaunchAgents/com.velmarin.Brushwheel.plist").c_str());
}

}  // namespace kestrova::LoginItem
