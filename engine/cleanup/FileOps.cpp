#include "engine/cleanup/FileOps.h"

#include "core/Shell.h"
#include "platform/SystemPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrova {

namespace {
constexpr double kRmLimit = 900;

void note(std::string* error, int err, const std::string& path) {
    if (error && error->empty()) *error = std::string(std::strerror(err)) + ": " + path;
}

// Removes `name` inside the open folder `dirFd`; a folder is emptied through
// descriptors opened with O_NOFOLLOW, so no link is ever followed out. A
// folder on another file system than the removed entry (`device`, none for
// the entry itself) is a mount and never entered, as with rm's
// --one-file-system.
bool removeAt(int dirFd, const std::string& name, const std::string& shown, std::optional<dev_t> device,
              std::string* error) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        note(error, errno, shown);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
        note(error, errno, shown);
        return false;
    }
    if (device && st.st_dev != *device) {
        note(error, EXDEV, shown);
        return false;
    }
    const dev_t own = device.value_or(st.st_dev);
    bool ok = true;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        note(error, errno, shown);
        ok = false;
    } else if (DIR* dir = ::fdopendir(fd)) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
        }
        for (const auto& n : names)
            if (!removeAt(::dirfd(dir), n, shown + "/" + n, own, error)) ok = false;
        ::closedir(dir);
    } else {
        note(error, errno, shown);
        ::close(fd);
        ok = false;
    }
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return ok;
    note(error, errno, shown);
    return false;
}
}  // namespace

RealFileOps::RealFileOps(const Environment& env) : trash_(Trash::home(env.xdgDataHome)) {}
RealFileOps::RealFileOps(Trash trash) : trash_(std::move(trash)) {}

bool RealFileOps::remove(const std::string& path, std::string* error) {
    const auto slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        note(error, EINVAL, path);
        return false;
    }
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        if (errno == ENOENT) return true;
        note(error, errno, parent);
        return false;
    }
    const bool ok = removeAt(dirFd, path.substr(slash + 1), path, std::nullopt, error);
    ::close(dirFd);
    return ok;
}

void RealFileOps::forceRemove(const std::string& path) {
    // Like remove(): a file system mounted below the path is left alone.
    Shell::run(SystemPaths::current().rm, {"-rf", "--one-file-system", path}, kRmLimit);
}

std::optional<std::string> RealFileOps::moveToTrash(const std::string& path, std::string* error) {
    return trash_.moveToTrash(path, error);
}

bool RealFileOps::putBack(const std::string& trashed, const std::string& original, std::string* error) {
    return trash_.putBack(trashed, original, error);
}

bool RealFileOps::emptyTrash(std::string* error) { return trash_.empty(error); }

RealFileOps& RealFileOps::shared() {
    static RealFileOps ops;
    return ops;
}

}  // namespace kestrova
