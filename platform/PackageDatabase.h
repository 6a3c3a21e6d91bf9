#pragma once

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
// changed, so asking often is cheap. Safe to share between threads.
class PackageDatabase {
public:
    explicit PackageDatabase(std::string root = "/var/lib/dpkg");

    // The shared database of the live system.
    static PackageDatabase& live();

    const std::string& root() const { return root_; }

    // The installed package that lists `path` (without ":arch"). A path
    // through the merged /usr is also found under its /bin, /sbin or /lib
    // name, as older packages list it.
    std::optional<std::string> ownerOf(const std::string& path);
    // The Version: of an installed package ("libc6" or "libc6:amd64").
    std::optional<std::string> versionOf(const std::string& package);
    // The paths a package's list names (folders included), in its order;
    // empty when it has none.
    std::vector<std::string> pathsOf(const std::string& package);

private:
    struct Stamp {
        bool present = false;
        struct timespec mtime {};
        off_t size = 0;
        bool operator==(const Stamp& o) const {
            return present == o.present && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
                   size == o.size;
        }
    };
    static Stamp stampOf(const std::string& path);
    static std::string bareName(const std::string& package);
    void loadStatus();
    void loadLists();
    std::string listFileOf(const std::string& package) const;

    std::string root_;
    std::mutex lock_;
    Stamp statusStamp_;
    bool statusRead_ = false;
    std::unordered_map<std::string, std::string> versions_;  // name and name:arch -> Version
    Stamp infoStamp_;
    bool listsRead_ = false;
    std::vector<std::string> listFiles_;                      // "libc6:amd64.list"
    std::unordered_map<std::string, std::uint32_t> owners_;  // path -> index into listFiles_
    std::unordered_map<std::string, std::vector<std::string>> paths_;  // package -> its list, as asked
};

}  // namespace kestrova
