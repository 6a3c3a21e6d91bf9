#include "platform/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kestrova::FileFacts {

std::optional<std::string> resolveExisting(const std::string& path) {
    std::string head = path;
    std::string tail;
    while (true) {
        if (char* r = ::realpath(head.c_str(), nullptr)) {
            std::string out(r);
            std::free(r);
            if (out == "/") out.clear();
            return tail.empty() ? (out.empty() ? "/" : out) : out + tail;
        }
        struct stat st {};
        if (::lstat(head.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
        const auto slash = head.rfind('/');
        if (slash == std::string::npos || head == "/") return std::nullopt;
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
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

Renamed renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Renamed::done;
    if (errno == ENOENT) return Renamed::sourceGone;
    if (errno == EEXIST) return Renamed::targetTaken;
    if (errno != EINVAL) return Renamed::failed;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return Renamed::targetTaken;
    if (std::rename(from.c_str(), to.c_str()) == 0) return Renamed::done;
    return errno == ENOENT ? Renamed::sourceGone : Renamed::failed;
}

}  // namespace kestrova::FileFacts
