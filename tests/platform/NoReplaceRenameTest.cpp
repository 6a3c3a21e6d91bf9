#include "platform/NoReplaceRename.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace kestrova {
namespace {

using test::FakeTree;
using test::slurp;

// Whether the file system takes the flagged rename and keeps hard links,
// as a test makes it.
struct Home {
    const char* name;
    bool refuses;
    bool noLinks = false;
};

constexpr Home kHomes[] = {
    {"takes the flag", false}, {"refuses the flag", true}, {"refuses the flag, no hard links", true, true}};

// Makes the test's home refuse the flag, if it does, for as long as it lives.
class Refusing {
public:
    explicit Refusing(const Home& home) {
        refuseRenameFlagsForTests(home.refuses);
        refuseHardLinksForTests(home.noLinks);
    }
    ~Refusing() {
        refuseRenameFlagsForTests(false);
        refuseHardLinksForTests(false);
    }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
};

// What lies at `rel`, as far as a move could change it: its kind and what it holds.
std::string shape(const FakeTree& t, const std::string& rel) {
    const std::string path = t.path(rel);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        return "link to " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(
                                                    0, ::readlink(path.c_str(), target, 255))));
    }
    if (S_ISDIR(st.st_mode)) {
        const std::string inside = path + "/inside";
        return ::access(inside.c_str(), F_OK) == 0 ? "folder holding " + slurp(inside) : "empty folder";
    }
    return "file " + slurp(path);
}

struct Made {
    const char* what;
    void (*make)(FakeTree& t, const std::string& rel, const std::string& text);
};

const Made kSources[] = {
    {"a file", [](FakeTree& t, const std::string& rel, const std::string& text) { t.file(rel, 0, text); }},
    {"a link", [](FakeTree& t, const std::string& rel, const std::string& text) { t.symlink(text, rel); }},
    {"a folder with something in it",
     [](FakeTree& t, const std::string& rel, const std::string& text) { t.file(rel + "/inside", 0, text); }},
};

const Made kTargets[] = {
    {"a free name", [](FakeTree&, const std::string&, const std::string&) {}},
    {"an empty file", [](FakeTree& t, const std::string& rel, const std::string&) { t.file(rel); }},
    {"a file", [](FakeTree& t, const std::string& rel, const std::string& text) { t.file(rel, 0, text); }},
    {"a link", [](FakeTree& t, const std::string& rel, const std::string& text) { t.symlink(text, rel); }},
    {"a folder with something in it",
     [](FakeTree& t, const std::string& rel, const std::string& text) { t.file(rel + "/inside", 0, text); }},
    {"an empty folder", [](FakeTree& t, const std::string& rel, const std::string&) { t.folder(rel); }},
};

// Both ways of moving: into a reserved name, and out to a user's folder.
struct Way {
    const char* name;
    int (*move)(int, const char*, int, const char*);
};
constexpr Way kWays[] = {{"into a reserved name", moveIntoReserved},
                         {"out to a user's folder", moveOutToUserFolder}};

// Whatever the file system refuses, a taken name stays as it was and so does
// what was to move; a free one gets what moved, which leaves its old name.
TEST(NoReplaceRename, MovesToAFreeNameAndNeverReplacesATakenOne) {
    for (const auto& way : kWays) {
        for (const auto& home : kHomes) {
            for (const auto& source : kSources) {
                for (const auto& target : kTargets) {
                    SCOPED_TRACE(::testing::Message() << way.name << ", home " << home.name << ": "
                                                      << source.what << " onto " << target.what);
                    FakeTree t("no-replace");
                    source.make(t, "from/entry", "moved");
                    target.make(t, "to/entry", "there");
                    t.folder("to");
                    const std::string before = shape(t, "from/entry"), there = shape(t, "to/entry");
                    const int from = ::open(t.path("from").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    const int to = ::open(t.path("to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    int result = 0, err = 0;
                    {
                        Refusing refusing(home);
                        result = way.move(from, "entry", to, "entry");
                        err = errno;
                    }
                    ::close(from);
                    ::close(to);
                    if (there == "nothing") {
                        EXPECT_EQ(result, 0) << std::strerror(err);
                        EXPECT_EQ(shape(t, "to/entry"), before);
                        EXPECT_EQ(shape(t, "from/entry"), "nothing");
                    } else {
                        EXPECT_EQ(result, -1);
                        EXPECT_EQ(err, EEXIST) << std::strerror(err);
                        EXPECT_EQ(shape(t, "to/entry"), there);
                        EXPECT_EQ(shape(t, "from/entry"), before);
                    }
                }
            }
        }
    }
}

// A move that fails, on a home that refuses the flag, leaves nothing at the
// new name and the source where it was.
TEST(NoReplaceRename, AMoveThatFailsLeavesTheNewNameFree) {
    const struct {
        const char* what;
        const char* from;
        const char* to;  // a folder, holding the new name
        int err;
    } cases[] = {
        {"a source that is gone", "gone", "to", ENOENT},
        {"a folder into itself", "tree", "tree/sub", EINVAL},
    };
    for (const auto& way : kWays) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.what);
            FakeTree t("no-replace-fails");
            t.file("tree/sub/inside", 0, "kept");
            t.folder("to");
            const int from = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int to = ::open(t.path(c.to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int result = 0, err = 0;
            {
                Refusing refusing(kHomes[1]);
                result = way.move(from, c.from, to, "moved");
                err = errno;
            }
            ::close(from);
            ::close(to);
            EXPECT_EQ(result, -1);
            EXPECT_EQ(err, c.err) << std::strerror(err);
            EXPECT_EQ(shape(t, std::string(c.to) + "/moved"), "nothing");
            EXPECT_EQ(slurp(t.path("tree/sub/inside")), "kept");
        }
    }
}

}  // namespace
}  // namespace kestrova
