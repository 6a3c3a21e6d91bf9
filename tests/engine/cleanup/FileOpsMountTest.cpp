// A mount inside a folder being cleared belongs to someone else: no pass of
// the removal may reach into it, even when it is a bind mount of the same
// disk (same device number).
#include "engine/cleanup/FileOps.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <sched.h>
#include <cstdio>
#include <sys/mount.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(FileOpsMounts, ABindMountInsideIsNeitherEnteredNorRemoved) {
    test::FakeTree t("mounts");
    t.file("cache/app/blob", 8192);
    t.folder("cache/app/shared");
    const std::string precious = t.file("elsewhere/precious", 4096);
    t.file("top-source/kept", 4096);
    t.folder("cache/bound-top");
    auto r = test::runInChild({}, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        if (::mount(t.path("elsewhere").c_str(), t.path("cache/app/shared").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(t.path("top-source").c_str(), t.path("cache/bound-top").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        RealFileOps ops{Trash(t.path("trash"))};
        const auto app = PinnedEntry::byPath(t.path("cache/app"));
        std::string error;
        TreeRemoval::Left left;
        if (ops.remove(app, &error, &left)) return 1;  // the mount point stays, so it fails
        if (error.find("shared") == std::string::npos) return 2;
        if (left.mount != TreeRemoval::MountKept::inside || !left.someWent) return 7;
        if (::access(t.path("cache/app/blob").c_str(), F_OK) == 0) return 3;  // the rest is gone
        ops.remove(app, nullptr, nullptr);
        if (::access(precious.c_str(), F_OK) != 0) return 4;
        // A folder that is itself a mount point is not emptied either.
        error.clear();
        const auto top = PinnedEntry::byPath(t.path("cache/bound-top"));
        if (ops.remove(top, &error, &left)) return 5;
        if (left.mount != TreeRemoval::MountKept::itself || left.someWent) return 8;
        ops.remove(top, nullptr, &left);
        if (::access(t.path("top-source/kept").c_str(), F_OK) != 0) return 6;
        return 0;
    });
    if (r.status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(::access(precious.c_str(), F_OK), 0);
}

// What stays is named by its whole path, however deep below the folder cleared.
TEST(FileOpsMounts, AMountDeepInsideIsNamedByItsWholePath) {
    test::FakeTree t("mounts");
    t.file("cache/app/x/y/blob", 0, "b");
    t.folder("cache/app/x/y/shared");
    t.file("elsewhere/precious", 0, "p");
    auto r = test::runInChild({}, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(t.path("elsewhere").c_str(), t.path("cache/app/x/y/shared").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        RealFileOps ops{Trash(t.path("trash"))};
        std::string error;
        if (ops.remove(PinnedEntry::byPath(t.path("cache/app")), &error, nullptr)) return 1;
        std::printf("%s\n", error.c_str());
        return error == "Invalid cross-device link: " + t.path("cache/app/x/y/shared") ? 0 : 2;
    });
    if (r.status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
