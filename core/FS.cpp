#include "core/FS.h"

#include "core/Environment.h"
#include "core/Text.h"
#include "platform/FileClone.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace kestrova::FS {

namespace {

int byName(const FTSENT** a, const FTSENT** b) { return std::strcmp((*a)->fts_name, (*b)->fts_name); }

struct InodeKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const InodeKey&) const = default;
};
struct InodeHash {
    std::size_t operator()(const InodeKey& k) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.ino) * 0x9e3779b97f4a7c15ULL ^
                                          static_cast<std::uint64_t>(k.dev));
    }
};
struct Link {
    std::int64_t blocks = 0;
    nlink_t nlink = 0;
    nlink_t seen = 0;
};

std::optional<std::int64_t> privateSizeOf(const char* path) {
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto bytes = FileClone::privateBytes(fd);
    ::close(fd);
    return bytes;
}

}  // namespace

const std::string& home() { return Environment::current().home; }

std::string tilde(const std::string& path) { return tilde(path, home()); }

std::string tilde(const std::string& path, const std::string& homePath) {
    if (homePath.empty()) return path;
    if (path == homePath) return "~";
    if (path.size() > homePath.size() && path.compare(0, homePath.size(), homePath) == 0 &&
        path[homePath.size()] == '/')
        return std::string("~").append(path, homePath.size());  // not "~" + ...: GCC 12 -O3 -Wrestrict
    return path;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> children(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        names.emplace_back(n);
    }
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return {};
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::int64_t> mtime(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

std::optional<std::string> readUtf8(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (Text::sanitizeUtf8(text) != text) return std::nullopt;
    return text;
}

void walk(const std::string& root, int options, const std::function<bool()>& stop, const WalkVisitor& visit) {
    std::string copy = root;
    char* roots[] = {copy.data(), nullptr};
    // Never let fts change the working folder: it is shared by every thread.
    FTS* fts = ::fts_open(roots, options | FTS_NOCHDIR, byName);
    if (!fts) return;
    std::uint64_t count = 0;
    while (FTSENT* e = ::fts_read(fts)) {
        ++count;
        if (count % 256 == 0 && stop && stop()) break;
        if (visit) visit(fts, e);
    }
    ::fts_close(fts);
}

std::optional<std::int64_t> privateSize(const char* path) {
    if (!path || !FileClone::canShareExtents(path)) return std::nullopt;
    return privateSizeOf(path);
}

namespace {

// The walk behind measure: the same visits, kinds and numbering as an fts
// walk with FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV (children in directory
// order, a folder's post-order visit numbered too), but each entry is
// stat'ed relative to its open folder instead of by full path, and nothing
// is allocated per file. That is what keeps it level with du.
// getdents64 records; read straight into a buffer so no DIR is allocated
// per folder.
struct Dirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

class MeasureWalk {
public:
    MeasureWalk(Measured& result, std::unordered_map<InodeKey, Link, InodeHash>& links,
                const ScanToken* token)
        : result_(result), links_(links), token_(token) {}

    void root(const std::string& path) {
        struct stat st {};
        if (!visit()) return;
        if (::lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            result_.exclusive += static_cast<std::int64_t>(st.st_blocks) * 512;
            rootDev_ = st.st_dev;
            ancestors_.push_back(InodeKey{st.st_dev, st.st_ino});
            // XDEV keeps the walk on one file system, so one statfs decides
            // for all of it whether files can share extents.
            struct statfs fs {};
            clones_ =
                ::statfs(path.c_str(), &fs) == 0 && FileClone::sharesExtents(static_cast<long>(fs.f_type));
            folder(path);
            return;
        }
        std::int64_t size = static_cast<std::int64_t>(st.st_blocks) * 512;
        if (S_ISREG(st.st_mode) && size > 0 && FileClone::canShareExtents(path.c_str())) {
            if (auto priv = privateSizeOf(path.c_str()))
                size = std::min(size, std::max<std::int64_t>(*priv, 0));
        }
        Child c{st.st_mode, st.st_nlink, st.st_dev, st.st_ino, size, 0};
        linkRule(c);
    }

private:
    // What the walk keeps of a child between its stat and its visit.
    struct Child {
        mode_t mode;  // 0: no stat information
        nlink_t nlink;
        dev_t dev;
        ino_t ino;
        std::int64_t counted;
        std::uint32_t nameAt;  // offset of a folder's name in names
    };

    // A folder that is one of its own ancestors (a bind mount of a parent)
    // would close a cycle: fts reports it once and never enters it.
    bool closesCycle(const Child& c) const {
        for (const auto& a : ancestors_)
            if (a.ino == c.ino && a.dev == c.dev) return true;
        return false;
    }

    // One numbered entry; false once the token stopped the walk.
    bool visit() {
        if (stopped_) return false;
        ++count_;
        if (count_ % 256 == 0 && token_ && token_->isCancelled()) stopped_ = true;
        return !stopped_;
    }

    void linkRule(const Child& c) {
        if (c.nlink < 2) {
            result_.exclusive += c.counted;
            return;
        }
        auto [it, inserted] = links_.try_emplace(InodeKey{c.dev, c.ino});
        if (inserted) {
            it->second.blocks = c.counted;
            it->second.nlink = c.nlink;
        }
        ++it->second.seen;
    }

    // `path` is a folder already counted on its first visit.
    void folder(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            visit();  // unreadable: one more visit, nothing below it
            return;
        }
        // Read and stat every child first, as fts does, then visit them.
        std::vector<Child> kids;
        std::string names;
        // One buffer for the whole walk, off the stack: every folder is read
        // completely before the walk goes down, and a deep tree must not
        // exhaust a worker thread's stack.
        if (!buf_) buf_ = std::make_unique_for_overwrite<std::uint64_t[]>(bufBytes / sizeof(std::uint64_t));
        char* buf = reinterpret_cast<char*>(buf_.get());
        for (;;) {
            long got = ::syscall(SYS_getdents64, fd, buf, bufBytes);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                auto* e = reinterpret_cast<const Dirent64*>(buf + at);
                at += e->reclen;
                const char* n = e->name;
                if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
                struct stat st;
                Child c{};
                if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    kids.push_back(c);  // no stat information: an entry that counts nothing
                    continue;
                }
                c.mode = st.st_mode;
                c.nlink = st.st_nlink;
                c.dev = st.st_dev;
                c.ino = st.st_ino;
                c.counted = static_cast<std::int64_t>(st.st_blocks) * 512;
                if (S_ISDIR(st.st_mode)) {
                    c.nameAt = static_cast<std::uint32_t>(names.size());
                    names.append(n);
                    names.push_back('\0');
                } else if (clones_ && S_ISREG(st.st_mode) && c.counted > 0) {
                    int f = ::openat(fd, n, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                    if (f >= 0) {
                        if (auto priv = FileClone::privateBytes(f))
                            c.counted = std::min(c.counted, std::max<std::int64_t>(*priv, 0));
                        ::close(f);
                    }
                }
                kids.push_back(c);
            }
        }
        ::close(fd);
        for (const auto& c : kids) {
            if (!visit()) return;
            if (c.mode == 0) continue;
            if (S_ISDIR(c.mode)) {
                if (closesCycle(c)) continue;
                result_.exclusive += c.counted;
                if (c.dev != rootDev_) {
                    visit();  // another volume mounted here: not entered
                    continue;
                }
                ancestors_.push_back(InodeKey{c.dev, c.ino});
                folder(path + "/" + (names.c_str() + c.nameAt));
                ancestors_.pop_back();
                if (stopped_) return;
                continue;
            }
            linkRule(c);
        }
        visit();  // the folder's post-order visit
    }

    Measured& result_;
    std::unordered_map<InodeKey, Link, InodeHash>& links_;
    const ScanToken* token_;
    std::uint64_t count_ = 0;
    bool stopped_ = false;
    bool clones_ = false;
    dev_t rootDev_ = 0;
    std::vector<InodeKey> ancestors_;  // the folders from the root down to the one being read
    static constexpr std::size_t bufBytes = 32768;
    std::unique_ptr<std::uint64_t[]> buf_;
};

}  // namespace

Measured measure(const std::vector<std::string>& paths, const ScanToken* token) {
    Measured result;
    std::unordered_map<InodeKey, Link, InodeHash> links;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        MeasureWalk(result, links, token).root(path);
    }
    for (const auto& [key, link] : links) {
        if (link.seen < link.nlink)
            result.shared += link.blocks;
        else
            result.exclusive += link.blocks;
    }
    return result;
}

}  // namespace kestrova::FS
