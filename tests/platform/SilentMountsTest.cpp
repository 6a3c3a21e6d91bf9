#include "platform/SilentMounts.h"

#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::inOwnMounts;

TEST(SilentMounts, OnlyFuseAndNetworkMountsAreAsked) {
    const struct {
        const char* fsType;
        bool asked;
    } cases[] = {{"fuse.sshfs", true}, {"fuse.bindfs", true}, {"fuse", true}, {"fuseblk", true},
                 {"nfs4", true},       {"nfs", true},         {"cifs", true}, {"smb3", true},
                 {"9p", true},         {"ext4", false},       {"xfs", false}, {"btrfs", false},
                 {"tmpfs", false},     {"overlay", false},    {"vfat", false}};
    for (const auto& c : cases) {
        MountEntry e;
        e.fsType = c.fsType;
        EXPECT_EQ(SilentMounts::mayStopAnswering(e), c.asked) << c.fsType;
    }
}

// Which mounts inside the home are asked, and which are left out: a mount
// inside one that did not answer is not asked (nothing below it is
// reached), nor one hidden under a later mount, nor one outside the home.
TEST(SilentMounts, LeavesOutWhatDidNotAnswerAndAsksNothingBelowIt) {
    const auto table = MountTable::parse(
        "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
        "30 22 0:40 / /h/remote rw - fuse.sshfs ada@far:/srv rw\n"
        "31 30 0:41 / /h/remote/inner rw - fuse.bindfs /srv/x rw\n"
        "32 22 0:42 / /h/share rw - nfs4 nas:/export rw\n"
        "33 22 254:2 / /h/disk rw - ext4 /dev/vdb1 rw\n"
        "34 22 0:43 / /h/cache rw - tmpfs tmpfs rw\n"
        "35 22 0:44 / /h/hidden rw - fuse.sshfs ada@old:/srv rw\n"
        "36 22 254:3 / /h/hidden rw - ext4 /dev/vdc1 rw\n"
        "37 22 0:45 / /elsewhere rw - fuse.sshfs ada@far:/srv rw\n"
        "38 22 0:46 / /h/vault rw - fuse.gocryptfs /h/.cipher rw\n");
    std::vector<std::string> asked;
    const auto silent = SilentMounts::inside("/h/", table, [&](const MountEntry& m) {
        asked.push_back(m.mountPoint);
        return m.mountPoint != "/h/remote" && m.mountPoint != "/h/vault";
    });
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/h/remote", "/h/share", "/h/vault"}));
    EXPECT_EQ(silent.paths(), (std::vector<std::string>{"/h/remote", "/h/vault"}));
    EXPECT_TRUE(silent.covers("/h/remote"));
    EXPECT_TRUE(silent.covers("/h/remote/inner/file"));
    EXPECT_FALSE(silent.covers("/h/remoteness"));
    EXPECT_FALSE(silent.covers("/h/share"));
    EXPECT_EQ(SilentMounts::leftOut("~/remote"), "~/remote did not answer; left out");
}

// A real bindfs whose server is stopped does not answer within a short
// bound, and asking it holds nothing of ours: the call returns; the one
// beside it that runs answers. Asking lists nothing: a view's server would
// list the user's folder and move its access time.
TEST(SilentMounts, StoppedServerDoesNotAnswerWithinTheBound) {
    FakeTree tree("silent-mounts");
    tree.file("served/a", 4096);
    tree.folder("stopped");
    tree.folder("running");
    const std::string pidFile = tree.path("server.pid");
    auto r = inOwnMounts([&] {
        test::BindfsMount stoppedMount(tree.path("served"), tree.path("stopped"), {"-o", "attr_timeout=0"});
        test::BindfsMount runningMount(tree.path("served"), tree.path("running"));
        if (stoppedMount.problem()) return test::skipped(*stoppedMount.problem());
        if (runningMount.problem()) return test::skipped(*runningMount.problem());
        const int server = stoppedMount.serverPid();
        if (server <= 0) return test::skipped("the bindfs server cannot be found");
        ChildChecks check;
        // Read long before its last change: under relatime a listing moves it.
        tree.setTimes("served", 1'700'000'000, 1'600'000'000);
        std::vector<bool> answered;
        {
            test::StoppedServer stopped(server, pidFile);
            answered = SilentMounts::answer({tree.path("stopped"), tree.path("running")},
                                            std::chrono::milliseconds(1000));
        }
        check.expect(answered == std::vector<bool>{false, true},
                     "the stopped one answered, or the running one not");
        struct stat st {};
        check.expect(::lstat(tree.path("served").c_str(), &st) == 0 && st.st_atim.tv_sec == 1'600'000'000,
                     "asking moved the access time of the folder the view shows");
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The account behind every read by name: a stopped mount, reached by its
// path or through a link into it, is passed over without a look inside it
// (each call returns); a folder beside it is not. A running mount is read
// until it is told silent, as work given up inside it tells it.
TEST(SilentMounts, ReadsByNamePassOverAMountThatDidNotAnswer) {
    FakeTree tree("silent-account");
    tree.file("served/sub/a", 4096);
    tree.file("beside/b", 4096);
    tree.folder("stopped");
    tree.folder("running");
    tree.symlink(tree.path("stopped/sub"), "into");
    tree.symlink(tree.path(), "up");
    const std::string pidFile = tree.path("server.pid");
    auto r = inOwnMounts([&] {
        test::BindfsMount stoppedMount(tree.path("served"), tree.path("stopped"), {"-o", "attr_timeout=0"});
        test::BindfsMount runningMount(tree.path("served"), tree.path("running"));
        if (stoppedMount.problem()) return test::skipped(*stoppedMount.problem());
        if (runningMount.problem()) return test::skipped(*runningMount.problem());
        const int server = stoppedMount.serverPid();
        if (server <= 0) return test::skipped("the bindfs server cannot be found");
        ChildChecks check;
        test::StoppedServer stopped(server, pidFile);
        check.expect(stopped.endsWhileStopped([&] {
            // Never asked before: the first read asks it, in a child.
            check.expect(SilentMounts::passesOver(tree.path("stopped/sub/a")), "a path inside it was read");
            check.expect(SilentMounts::passesOver(tree.path("into/a")),
                         "a path through a link into it was read");
            check.expect(SilentMounts::passesOver(tree.path("into")), "a link into it was read");
            check.expect(SilentMounts::passesOver(tree.path("up/stopped/sub/a")),
                         "a path through a link above it was read");
            check.expect(SilentMounts::passesOver(tree.path("beside/../stopped/sub/a")),
                         "a path back up and into it was read");
            check.expect(SilentMounts::passesOver(tree.path("stopped")), "its root was read");
            check.expect(!Folder::statPath(tree.path("into/a")), "a read by name went into it");
            check.expect(!SilentMounts::passesOver(tree.path("beside/b")),
                         "a folder beside it was passed over");
            check.expect(!SilentMounts::passesOver(tree.path("running/sub/a")),
                         "a mount that answers was passed over");
            SilentMounts::noteSilent(tree.path("running"));
            check.expect(SilentMounts::passesOver(tree.path("running/sub/a")),
                         "a mount told silent was still read");
        }),
                     "a read waited on the stopped mount until it went on");
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// What the account knows of a mount stays with that mount: one made anew at
// the same place, which the kernel likely gives the old one's device number
// (it hands out the lowest free one), is asked for itself. A mount that
// answers there is read; a stopped one there is passed over, and no read by
// name waits on it, whatever stood there before.
TEST(SilentMounts, AMountMadeAnewAtTheSamePlaceIsAskedForItself) {
    enum class Stands { answering, stopped, tmpfs };
    struct Row {
        const char* what;
        Stands before, after;
    };
    for (const Row& row :
         {Row{"a stopped mount, then one that answers", Stands::stopped, Stands::answering},
          Row{"a mount that answers, then a stopped one", Stands::answering, Stands::stopped},
          Row{"a tmpfs, then a stopped mount", Stands::tmpfs, Stands::stopped},
          Row{"a stopped mount, then a tmpfs", Stands::stopped, Stands::tmpfs}}) {
        SCOPED_TRACE(row.what);
        FakeTree tree("silent-anew");
        tree.file("first/a", 4096);
        tree.file("second/a", 4096);
        const std::string at = tree.folder("at"), inside = at + "/a";
        const std::string pidFile = tree.path("server.pid");
        auto r = inOwnMounts([&] {
            std::optional<test::BindfsMount> fuse;
            std::optional<test::StoppedServer> stopped;
            // Stands `how` at `at`, showing `served`; why it cannot, or none.
            const auto make = [&](Stands how, const char* served) -> std::optional<std::string> {
                if (how == Stands::tmpfs) {
                    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, nullptr) != 0)
                        return "a tmpfs cannot be mounted here";
                    std::ofstream(inside) << "a";
                    return std::nullopt;
                }
                fuse.emplace(tree.path(served), at, std::vector<std::string>{"-o", "attr_timeout=0"});
                if (fuse->problem()) return fuse->problem();
                if (how == Stands::stopped) {
                    const int server = fuse->serverPid();
                    if (server <= 0) return "the bindfs server cannot be found";
                    stopped.emplace(server, pidFile);
                }
                return std::nullopt;
            };
            const auto unmake = [&](Stands how) {
                stopped.reset();
                if (how == Stands::tmpfs)
                    ::umount2(at.c_str(), 0);
                else
                    fuse.reset();
            };
            // As the mount table says: a look at a stopped mount's root could wait.
            const auto device = [&]() -> std::optional<std::pair<unsigned, unsigned>> {
                const auto mount = MountTable::read().mountOf(at);
                if (!mount || mount->mountPoint != at) return std::nullopt;
                return std::pair{mount->major, mount->minor};
            };
            ChildChecks check;
            if (const auto problem = make(row.before, "first")) return test::skipped(*problem);
            const auto first = device();
            check.expect(SilentMounts::passesOver(inside) == (row.before == Stands::stopped),
                         "the first mount was not taken as it stood");
            unmake(row.before);
            if (const auto problem = make(row.after, "second")) return test::skipped(*problem);
            const auto second = device();
            // Said with a failure: whether the kernel gave the number again.
            const std::string same = first && first == second ? " (it has the old one's device number)" : "";
            if (row.after == Stands::stopped) {
                check.expect(stopped->endsWhileStopped([&] {
                    check.expect(SilentMounts::passesOver(inside),
                                 "the stopped mount made anew was read" + same);
                    check.expect(!Folder::statPath(inside),
                                 "a read by name went into the stopped mount" + same);
                }),
                             "a read waited on the stopped mount made anew until it went on" + same);
            } else {
                check.expect(!SilentMounts::passesOver(inside), "the mount made anew was passed over" + same);
                check.expect(Folder::statPath(inside).has_value(), "the mount made anew was not read" + same);
            }
            unmake(row.after);
            return check.status();
        });
        test::resumeStopped(pidFile);
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
