#include "platform/Trash.h"

#include "platform/PathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrova {

namespace {

std::string errorText(int err) { return std::error_code(err, std::generic_category()).message(); }

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The trash's own folders must be real folders; the folders above it may
// be links (a linked home or data folder is common and harmless).
bool makeFolder(const std::string& path, bool mustBeReal) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    return (mustBeReal ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p of `path`, whose first `realFrom` bytes may pass through links.
bool makeFolders(const std::string& path, std::size_t realFrom) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            if (!makeFolder(path.substr(0, at), at >= realFrom)) return false;
        }
    }
    return true;
}

// The Path= value: RFC 3986 unreserved bytes and "/" stay, the rest is %XX.
std::string percentEncode(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string localDeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[64];
    // strftime: digits only, no locale-dependent text in this format.
    if (std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm) == 0) return "1970-01-01T00:00:00";
    return buf;
}

// "name", "name.2", "name.3", ... keeping a final extension last
// ("report.pdf" -> "report.2.pdf").
std::string candidateName(const std::string& base, int n) {
    if (n == 1) return base;
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return base + "." + std::to_string(n);
    return base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Removes every entry of the open folder `dirFd` without following links:
// each subfolder is opened relative to its parent with O_NOFOLLOW, so a link
// swapped in for a folder is removed as a link, never entered. A folder on
// another device (a mount that moved into the trash with its parent) is not
// entered either, nor any mount point (a bind mount of the same disk). Gives
// the first error (0 when everything went).
int clearFolder(int dirFd, dev_t dev, std::string& failedName, const std::string& prefix) {
    int firstError = 0;
    int dupFd = ::dup(dirFd);
    if (dupFd < 0) return errno;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        int err = errno;
        ::close(dupFd);
        return err;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    auto note = [&](int err, const std::string& name) {
        if (!firstError) {
            firstError = err;
            failedName = prefix + name;
        }
    };
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) note(errno, name);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev != dev) {
                note(EXDEV, name);
                continue;
            }
            int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 && errno == EACCES && st.st_uid == ::geteuid()) {
                // Our own read-only folder (module caches make these); never
                // through a link swapped in since the fstatat.
                ::fchmodat(dirFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
                sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (sub < 0) {
                note(errno, name);
                continue;
            }
            struct stat subSt {};
            struct statx mountSt {};
            const bool mountPoint = ::statx(sub, "", AT_EMPTY_PATH, STATX_TYPE, &mountSt) == 0 &&
                                    (mountSt.stx_attributes & STATX_ATTR_MOUNT_ROOT);
            if (::fstat(sub, &subSt) != 0 || subSt.st_dev != dev || mountPoint) {
                note(EXDEV, name);
                ::close(sub);
                continue;
            }
            if (subSt.st_uid == ::geteuid() && (subSt.st_mode & S_IRWXU) != S_IRWXU)
                ::fchmod(sub, (subSt.st_mode & 07777) | S_IRWXU);
            int err = clearFolder(sub, dev, failedName, prefix + name + "/");
            ::close(sub);
            if (err) {
                if (!firstError) firstError = err;
                continue;
            }
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) note(errno, name);
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            note(errno, name);
        }
    }
    return firstError;
}

}  // namespace

Trash::Trash(std::string trashFolder) : folder_(PathText::withoutTrailingSlashes(std::move(trashFolder))) {}

std::optional<std::string> Trash::moveToTrash(const std::string& path, std::string* error) {
    if (path.empty() || path.front() != '/') {
        setError(error, "Only absolute paths can be moved to the Trash.");
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        setError(error, "It is not there any more.");
        return std::nullopt;
    }
    if (!makeFolders(filesFolder(), folder_.size()) || !makeFolders(infoFolder(), folder_.size())) {
        setError(error, "The Trash folder " + folder_ + " could not be made: " + errorText(errno) + ".");
        return std::nullopt;
    }
    const std::string stored = PathText::withoutTrailingSlashes(path);
    const std::string base = PathText::lastComponent(stored);
    std::string info =
        "[Trash Info]\nPath=" + percentEncode(stored) + "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int n = 1; n < 100000; ++n) {
        std::string name = candidateName(base, n);
        std::string infoPath = infoFolder() + "/" + name + ".trashinfo";
        std::string target = filesFolder() + "/" + name;
        // The .trashinfo made with O_EXCL reserves the name against other
        // programs trashing at the same time.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            setError(error, "The Trash could not be written: " + errorText(errno) + ".");
            return std::nullopt;
        }
        bool written = writeAll(fd, info);
        written = (::close(fd) == 0) && written;
        if (!written) {
            int err = errno;
            ::unlink(infoPath.c_str());
            setError(error, "The Trash could not be written: " + errorText(err) + ".");
            return std::nullopt;
        }
        if (::renameat2(AT_FDCWD, stored.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        int err = errno;
        ::unlink(infoPath.c_str());
        if (err == EEXIST) continue;  // an entry without .trashinfo holds the name
        if (err == EXDEV)
            setError(error, "\xE2\x80\x9C" + base + "\xE2\x80\x9D is on another volume than the Trash.");
        else
            setError(error, "\xE2\x80\x9C" + base +
                                "\xE2\x80\x9D could not be moved to the Trash: " + errorText(err) + ".");
        return std::nullopt;
    }
    setError(error, "The Trash has no free name for \xE2\x80\x9C" + base + "\xE2\x80\x9D.");
    return std::nullopt;
}

bool Trash::putBack(const std::string& trashedPath, const std::string& originalPath, std::string* error) {
    struct stat st {};
    if (::lstat(originalPath.c_str(), &st) == 0) {
        setError(error, "Something new is already where it was.");
        return false;
    }
    // NOREPLACE closes the gap between the test above and the move.
    if (::renameat2(AT_FDCWD, trashedPath.c_str(), AT_FDCWD, originalPath.c_str(), RENAME_NOREPLACE) != 0) {
        int err = errno;
        setError(error, err == EEXIST ? std::string("Something new is already where it was.")
                                      : "It could not be put back: " + errorText(err) + ".");
        return false;
    }
    const std::string name(PathText::below(trashedPath, filesFolder()));
    if (!name.empty() && name.find('/') == std::string::npos)
        ::unlink((infoFolder() + "/" + name + ".trashinfo").c_str());
    return true;
}

bool Trash::empty(std::string* error) {
    bool ok = true;
    for (const std::string& part : {filesFolder(), infoFolder(), folder_ + "/expunged"}) {
        int fd = ::open(part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            if (ok) setError(error, part + ": " + errorText(errno) + ".");
            ok = false;
            continue;
        }
        std::string failed;
        struct stat st {};
        int err = ::fstat(fd, &st) != 0 ? errno : clearFolder(fd, st.st_dev, failed, part + "/");
        ::close(fd);
        if (err) {
            if (ok) setError(error, failed + ": " + errorText(err) + ".");
            ok = false;
        }
    }
    // Cached folder sizes describe entries that are gone now.
    ::unlink((folder_ + "/directorysizes").c_str());
    return ok;
}

}  // namespace kestrova
