/*
 * Replaces, reads, appends to and sets aside files with plain system calls. A replacing write
 * makes the missing folders, opens the last one and lets writeAt fill a temporary file there, sync
 * it, close it and rename it over the name, so a reader finds the old content or the new, never a
 * part. Both `write` and writeAt keep the failing call's errno across their cleanup, and put a
 * text in `why` if the caller gave one.
 */
#include "platform/AtomicFile.h"

#include "platform/Folder.h"
#include "platform/NoReplaceRename.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <random>

namespace kestrova::AtomicFile {

// An O_PATH handle is enough as the base for further *at calls and needs no read permission on the
// folder. Without `followLink`, a link at the name is refused.
Folder openFolderIn(int at, const std::string& name, bool make, mode_t mode, bool followLink) {
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int fd = ::openat(at, name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && make) {
        // EEXIST means another process made the name first; the second open then decides whether
        // it is a folder.
        if (::mkdirat(at, name.c_str(), mode) != 0 && errno != EEXIST) return Folder();
        fd = ::openat(at, name.c_str(), flags);
    }
    return Folder(fd);
}

// Goes down one component at a time, each opened relative to the one before. Empty names are
// skipped, so "a//b/" makes a and a/b. A failed step leaves `here` empty, which ends the loop and
// gives false.
bool makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    Folder here(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string_view rest = path;
    while (here && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!name.empty()) here = openFolderIn(here.fd(), name, true, mode, true);
    }
    return static_cast<bool>(here);
}

namespace {

// Reads errno, so it must come right after the failing call. It always returns false, so callers
// can assign or return it directly.
bool fail(std::string* why, const std::string& what) {
    if (why) *why = what + ": " + std::strerror(errno);
    return false;
}

bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    // A write may take only part of the data; the loop goes on from where it stopped.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A zero return sets no errno and could repeat forever, so it is turned into an error the
        // caller can report.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The write itself, in the open folder `dir`: everything happens relative to
// it, so the temporary file and the rename land in the same place whatever
// any path does meanwhile.
bool writeAt(int dir, const std::string& name, std::string_view content, std::string* why) {
    // A slash would lead out of `dir`, and "." and ".." name folders that a rename cannot replace
    // with a file.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EISDIR;
        return fail(why, "not a file name");
    }
    // One generator per thread, as the engine must not be shared without a lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // Short enough for any name the folder can hold.
    const std::string temp =
        ".kestrova-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1'000'000'000) + ".tmp";
    // O_EXCL makes a clash of temporary names fail instead of letting two writers share one file.
    const int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fail(why, "could not create a temporary file");
    bool ok = writeAll(fd, content) || fail(why, "could not write");
    // The content must reach the disk before the rename; otherwise a crash could leave the name on
    // a file whose data was lost.
    if (ok && ::fsync(fd) != 0) ok = fail(why, "could not sync");
    // A close error is a lost write too (NFS, quotas).
    if (::close(fd) != 0 && ok) ok = fail(why, "could not close");
    // rename replaces a link at the name itself; it never writes through it.
    if (ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) ok = fail(why, "could not rename");
    if (!ok) {
        // unlinkat may change errno, which the caller still needs.
        const int saved = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        errno = saved;
    } else {
        ::fsync(dir);  // the rename itself reaches the disk
    }
    return ok;
}

}  // namespace

bool write(const std::string& path, std::string_view content, std::string* why) {
    // "/a/b.txt" splits into "/a" and "b.txt", "/b.txt" into "/" and "b.txt", and a bare "b.txt"
    // gets the folder ".".
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Tested before makeFolders, so a path such as "a/b/" fails without creating any folder.
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return fail(why, "not a file name");
    }
    if (!makeFolders(folder)) return fail(why, "could not make the folder");
    // Opened for reading, not with O_PATH, because writeAt syncs this descriptor and fsync refuses
    // an O_PATH one.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(why, "could not open the folder");
    const bool ok = writeAt(dir, name, content, why);
    const int saved = errno;
    ::close(dir);
    errno = saved;
    return ok;
}

bool writeIn(const Folder& folder, const std::string& name, std::string_view content, std::string* why) {
    return writeAt(folder.fd(), name, content, why);
}

bool setAsideIn(const Folder& folder, const std::string& name, long long seconds) {
    const std::string base = name + ".corrupt-" + std::to_string(seconds);
    // Tries the plain name, then "-1" to "-99": with 1700 seconds, "x.corrupt-1700", then
    // "x.corrupt-1700-1". Only a taken name is worth another try; other errors end it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string target = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (moveIntoReserved(folder.fd(), name.c_str(), folder.fd(), target.c_str()) == 0) return true;
        if (errno == ENOENT) return true;  // gone meanwhile: nothing left to keep
        if (errno != EEXIST) return false;
    }
    return false;
}

bool setAside(const std::string& path, long long seconds) {
    const Folder folder(::open(PathText::parent(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return errno == ENOENT;  // gone with its folder: nothing left to keep
    return setAsideIn(folder, PathText::lastComponent(path), seconds);
}

// `out` stays as it was if the open fails, but holds the part read so far if a later read fails.
bool read(const std::string& path, std::string& out) {
    int fd = openKeepingAccessTime(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// O_APPEND puts each write at the file's current end. A missing file is created, a missing folder
// is not. On false, part of the text may already be in the file.
bool append(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return left == 0;
}

}  // namespace kestrova::AtomicFile
