#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cstdio>
#include <unistd.h>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::FakeTree;
using test::finding;

// A child's body: deletes the pip cache `cache` in `home` for real and
// prints what the clean said, "<not removed>|<first failure>".
int deleteAndSay(const std::string& home, const std::string& cache) {
    AllowedRoot only(home);
    RealFileOps ops{Trash(home + "/.local/share/Trash")};
    const auto options = test::realOptions(ops);
    const auto result = Remover::run({finding("pip", {cache}, Removal::del())}, nullptr, options);
    std::printf("%d|%s", result.notRemoved, result.failures.empty() ? "" : result.failures.front().c_str());
    return 0;
}

// A delete that fails says whether any of it went, and only one of which
// nothing went counts as not removed. The user is not root here: a cache
// folder sudo left to root holds what they may not remove.
TEST(RemoverWhatWent, AFailedDeleteSaysWhetherAnyOfItWent) {
    const struct {
        const char* what;
        bool usersFolder;  // the cache folder is the user's, one folder in it root's
        const char* failure;
        int notRemoved;
    } cases[] = {
        {"a cache folder owned by root", false, "pip: not cleared, you may not change it or what it holds", 1},
        {"a cache folder with a folder in it owned by root", true,
         "pip: partly cleared, you may not change it or what it holds", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree("remover-went");
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        const std::string home = tree.folder("home");
        const std::string cache = tree.folder("home/.cache/pip");
        tree.file("home/.cache/pip/wheels/one.whl", 0, "1");
        tree.file("home/.cache/pip/http/two", 0, "2");
        for (const char* mine : {"home", "home/.cache"}) ASSERT_EQ(::chown(tree.path(mine).c_str(), 65534, 65534), 0);
        if (c.usersFolder) {
            for (const char* mine : {"home/.cache/pip", "home/.cache/pip/http", "home/.cache/pip/http/two"})
                ASSERT_EQ(::chown(tree.path(mine).c_str(), 65534, 65534), 0);
        }

        const auto r = test::runInChild({}, [&] {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 9;
            return deleteAndSay(home, cache);
        });
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, std::to_string(c.notRemoved) + "|" + c.failure);
        EXPECT_TRUE(FS::exists(tree.path("home/.cache/pip/wheels/one.whl")));
        EXPECT_EQ(FS::exists(tree.path("home/.cache/pip/http")), !c.usersFolder);
    }
}

// A home mounted read-only (a disk the kernel remounted read-only after an
// error, say): a delete says the disk is read-only, not that something
// still writes to the folder.
TEST(RemoverWhatWent, ADeleteOnAReadOnlyHomeNamesTheReadOnlyDisk) {
    FakeTree tree("remover-read-only");
    const std::string home = tree.folder("home");
    const std::string cache = tree.folder("home/.cache/pip");
    tree.file("home/.cache/pip/wheels/one.whl", 0, "1");
    const auto r = test::inOwnMounts([&] {
        if (::mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            std::printf("the home cannot be made read-only here");
            return 77;
        }
        return deleteAndSay(home, cache);
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "1|pip: not cleared, the disk it is on is read-only. Once that disk can be written, try again.");
    EXPECT_TRUE(FS::exists(tree.path("home/.cache/pip/wheels/one.whl")));
}

}  // namespace
}  // namespace kestrova
