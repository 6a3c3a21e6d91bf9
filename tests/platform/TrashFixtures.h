#pragma once

#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
class Trash;
}

namespace kestrova::test {

bool isEmptyFolder(const std::string& folder);
bool present(const std::string& path);
// A folder's entry names, sorted.
std::vector<std::string> names(const std::string& folder);

// The names of files/ and those info/ holds a record for.
struct Contents {
    std::set<std::string> entries, records;
};
Contents contentsOf(const Trash& trash);

// Sets an inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL: chattr +i, +a) on what
// it is given and clears it again when it goes, so the fixture can remove it.
class InodeFlag {
public:
    explicit InodeFlag(int flag) : flag_(flag) {}
    ~InodeFlag();
    InodeFlag(const InodeFlag&) = delete;
    InodeFlag& operator=(const InodeFlag&) = delete;
    // False where the file system or the process cannot (it needs
    // CAP_LINUX_IMMUTABLE).
    bool set(const std::string& path);

private:
    int flag_;
    std::vector<std::string> paths_;
};

struct statx statxOf(const std::string& path);

// A file system whose copies share extents, as a test makes it.
struct CloningFileSystem {
    const char* name;
    const char* mkfs;
    std::vector<std::string> options;
    int megabytes;
};
void PrintTo(const CloningFileSystem& fs, std::ostream* out);
// XFS with reflinks, where unlinked files are freed later, in the background.
CloningFileSystem reflinkedXfs();
CloningFileSystem btrfs();

}  // namespace kestrova::test
