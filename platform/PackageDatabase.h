#pragma once

#include "platform/HeldFolder.h"

#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova {

// The Debian package database read as files: info/<package>[:<arch>].list
// for the paths each package installed, status for the installed versions.
// Each part is read on first use and again only when its file or folder
// changed, so asking often is cheap. Reading every list to find one owner
// takes a noticeable fraction of a second, so an owner is first looked for
// in the lists of its likely packages, and the index of all lists is kept
// in a file across runs, made again when the info folder's change time
// differs. Safe to share between threads.
class PackageDatabase {
public:
    explicit PackageDatabase(std::string root = "/var/lib/dpkg");

    // The shared database of the live system.
    static PackageDatabase& live();

    const std::string& root() const { return root_; }

    // Where the index of all lists is kept across runs: the file `name` of
    // a folder held, or a file whose folder is held as a root of its own.
    // Until set, while that folder is away, or when the file cannot be
    // written, it is kept in memory only.
    void keepIndexIn(HeldFolder folder, std::string name);
    void keepIndexIn(const std::string& file);

    // The installed package that lists `path` (without ":arch"): one of
    // `likely` when its list names the path, else the one the index of all
    // lists gives. A path through the merged /usr is also found under its
    // /bin, /sbin or /lib name, as older packages list it.
    std::optional<std::string> ownerOf(const std::string& path, const std::vector<std::string>& likely = {});
    // The Version: of an installed package ("libc6" or "libc6:amd64").
    std::optional<std::string> versionOf(const std::string& package);
    // The paths a package's list names (folders included), in its order;
    // empty when it has none.
    std::vector<std::string> pathsOf(const std::string& package);

    // Lets go of everything read so far (the status, the lists, the index
    // of all lists); the next question reads again what it needs. A long
    // running process calls it after each job that asked many questions.
    void release();

private:
    struct Stamp {
        bool present = false;
        struct timespec mtime {};
        struct timespec ctime {};
        off_t size = 0;
        bool operator==(const Stamp& o) const {
            return present == o.present && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
                   ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
        }
    };
    static Stamp stampOf(const std::string& path);
    static std::string bareName(const std::string& package);
    void loadStatus();
    void loadInfo();
    void loadIndex();
    std::string buildIndex() const;
    std::string indexHeader() const;
    std::string listFileOf(const std::string& package) const;
    const std::vector<std::string>& listOf(const std::string& package);

    std::string root_;
    std::mutex lock_;
    Stamp statusStamp_;
    bool statusRead_ = false;
    std::unordered_map<std::string, std::string> versions_;  // name and name:arch -> Version
    Stamp infoStamp_;
    bool infoRead_ = false;
    std::vector<std::string> listFiles_;                               // "libc6:amd64.list"
    std::unordered_map<std::string, std::vector<std::string>> paths_;  // package -> its list, as asked
    std::optional<HeldFolder> indexFolder_;
    std::string indexName_;
    bool indexRead_ = false;
    std::string indexText_;       // "<path>\t<package>\n" lines, by path, from indexStart_
    std::size_t indexStart_ = 0;  // past the stored header: not moved off, the text is megabytes
};

}  // namespace kestrova
