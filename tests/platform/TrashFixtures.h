#pragma once

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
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

// What a child in its own mount namespace found wrong, one line each; it
// exits with 0 when nothing was, 77 (with the reason) when it could not make
// what the test needs, else 1.
class ChildChecks {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok) wrong_ << what << "\n";
    }
    int status();

private:
    std::ostringstream wrong_;
};

// Runs `body` in a child with a private mount namespace: whatever it mounts
// goes with it, loop devices included.
ChildResult inOwnMounts(const std::function<int()>& body);

// Makes an image of `megabytes` in `tree` with `mkfs` and `options`, and
// loop-mounts it on `tree`/`at`; called in a child of inOwnMounts. Gives why
// it could not (it needs root, the tool and a free loop device), else none.
std::optional<std::string> mountImage(const FakeTree& tree, const std::string& at, const char* mkfs,
                                      std::vector<std::string> options, int megabytes);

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
