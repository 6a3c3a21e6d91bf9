/*
 * Asks the kernel directly by path and keeps nothing between calls, so an answer holds only for
 * the moment it was given. Failure comes back in the result: an empty optional, false, the
 * unchanged path, or a Renamed value sorted out from errno. Of these functions, only resolvedOr
 * itself asks SilentMounts before touching the path.
 */
#include "platform/FileFacts.h"

#include "platform/NoReplaceRename.h"
#include "platform/SilentMounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestrova::FileFacts {

std::string resolvedOr(const std::string& path) {
    // Resolving reads every link on the way: none in a mount that did not answer.
    char buf[PATH_MAX];
    return !SilentMounts::passesOver(path) && ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::optional<std::string> resolveExisting(const std::string& path) {
    std::string head = path;
    std::string tail;
    while (true) {
        if (char* r = ::realpath(head.c_str(), nullptr)) {
            std::string out(r);
            std::free(r);
            // The tail starts with a slash, so a resolved root is emptied to give "/new", not
            // "//new".
            if (out == "/") out.clear();
            return tail.empty() ? (out.empty() ? "/" : out) : out + tail;
        }
        struct stat st {};
        if (::lstat(head.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
        const auto slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") return std::nullopt;
        // For "/a/b/c" where only "/a" exists, the tail grows from "/c" to "/b/c", then "/a"
        // resolves.
        tail = head.substr(slash) + tail;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> ownExecutable() {
    char buf[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the count it returns.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

Renamed renameNoReplace(const std::string& from, const std::string& to) {
    if (moveIntoReserved(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0) return Renamed::done;
    if (errno == ENOENT) return Renamed::sourceGone;
    return errno == EEXIST ? Renamed::targetTaken : Renamed::failed;
}

}  // namespace kestrova::FileFacts
