/*
 * Decides from an executable's real path whether the program runs from an installed layout.
 * `current` finds the process's own file and hands it to `of`, which fills the result step by step
 * and returns at the first failed check, leaving the paths set so far but no bundleId.
 */
#include "platform/AppIdentity.h"

#include "platform/FileFacts.h"
#include "platform/PathText.h"

#include <sys/stat.h>

namespace kestrova {

namespace {
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

AppIdentity AppIdentity::current(const std::string& home) {
    const auto exe = FileFacts::ownExecutable();
    return of(exe.value_or(""), home);
}

AppIdentity AppIdentity::of(const std::string& executablePath, const std::string& home) {
    AppIdentity id;
    if (executablePath.empty()) return id;
    // Judge where the file really is: a link in ~/bin to a build tree is
    // still a build.
    id.executablePath = FileFacts::resolveExisting(executablePath).value_or(executablePath);
    const std::string folder = PathText::parent(id.executablePath);
    id.bundlePath = folder;
    if (PathText::lastComponent(id.executablePath) != executableName ||
        PathText::lastComponent(folder) != "bin")
        return id;
    const std::string prefix = PathText::parent(folder);
    // A prefix of "/" becomes empty, so the path below starts "/share" and not "//share".
    const std::string root = prefix == "/" ? "" : prefix;
    if (!isRegularFile(root + "/share/applications/" + identifier + ".desktop")) return id;
    id.bundleId = identifier;
    id.bundlePath = prefix;
    id.installed = isInstallPrefix(prefix, home);
    return id;
}

bool AppIdentity::isInstallPrefix(const std::string& prefix, const std::string& home) {
    if (prefix == "/usr" || prefix == "/usr/local" || PathText::isInside(prefix, "/opt")) return true;
    if (home.empty() || home.front() != '/') return false;
    auto local = [](const std::string& folder) { return (folder == "/" ? "" : folder) + "/.local"; };
    const std::string trimmed = PathText::withoutTrailingSlashes(home);
    // `prefix` comes from a resolved path: with /home/u linking to /data/u it reads
    // /data/u/.local, which only the resolved home matches.
    const std::string resolved = FileFacts::resolveExisting(trimmed).value_or(trimmed);
    return prefix == local(trimmed) || prefix == local(resolved);
}

}  // namespace kestrova
