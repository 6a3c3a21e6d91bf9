// The real program's growth scan of a home on an overlay whose upper layer
// is hidden (as a container sees its host's upperdir path), which makes the
// scan ask the overlay whether its files clone, in a private mount namespace.
#include "tests/support/OverlayHome.h"
#include "tests/support/OwnMounts.h"
#include "tests/tools/ProgramRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::everythingBelow;
using test::FakeTree;
using test::inOwnMounts;
using test::mountOverlayHome;

constexpr uid_t kUser = 4242;

// The number of a process that has ended.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The user's home came with the overlay's lower layer, Kestrova's cache
// folder in it. The scan asks the overlay only in Kestrova's data folder,
// where it writes anyway: with that folder elsewhere, the upper layer gains
// nothing (no folder of the user's copied up); with it on the overlay, the
// upper layer gains only what lies in it, and the probe files that ended
// processes left there (one named by a number a live process has now) are
// gone, while the one a live probe holds stays.
TEST(OverlayProbe, GrowthScanCopiesUpNothingOfTheUsersAndRemovesLeftProbes) {
    struct Case {
        const char* name;
        bool dataOnOverlay;  // KESTROVA_SUPPORT lies on the overlay, else off it
    };
    const Case cases[] = {{"Kestrova's data folder off the overlay", false},
                          {"Kestrova's data folder on the overlay, holding probe files", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree("overlay-growth");
        auto r = inOwnMounts([&] {
            const auto why = mountOverlayHome(tree, kUser, "Downloads", [&] {
                tree.file("disk/lower/home/u/.cache/Kestrova/kept", 0, "x");
                tree.folder("disk/lower/home/u/.cache/thumbnails");
            });
            if (why) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string disk = tree.path("disk");
            ChildChecks check;
            const std::string data = "home/u/.local/share/Kestrova";
            const std::string support = c.dataOnOverlay ? tree.path("root/" + data) : tree.folder("support");
            const std::string ended = ".clone-probe-" + std::to_string(endedProcess()) + "-0";
            const std::string reused = ".clone-probe-1-0";  // pid 1 lives, its file has no lock
            const std::string live = ".clone-probe-" + std::to_string(::getpid()) + "-0";
            int held = -1;
            if (c.dataOnOverlay) {
                for (const std::string& name : {ended, reused, live}) tree.file("root/" + data + "/" + name);
                for (const std::string& f :
                     {std::string("home/u/.local"), std::string("home/u/.local/share"), data,
                      data + "/" + ended, data + "/" + reused, data + "/" + live})
                    ::lchown(tree.path("root/" + f).c_str(), kUser, kUser);
                held = ::open((support + "/" + live).c_str(), O_RDONLY | O_CLOEXEC);
                check.expect(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0,
                             "the live probe is not locked");
            } else {
                ::lchown(support.c_str(), kUser, kUser);
            }
            const auto before = everythingBelow(tree.path("disk/upper"));

            check.expect(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") == 0 &&
                             std::filesystem::create_directory(tree.path("disk/upper")),
                         "upperdir not hidden");
            const std::string runtime = tree.folder("runtime", 0700);
            ::lchown(runtime.c_str(), kUser, kUser);
            const test::Outcome run = test::runKestrova(
                {.args = {"--growth"},
                 .env = {{"HOME", tree.path("root/home/u")},
                         {"TZ", "UTC"},
                         {"XDG_RUNTIME_DIR", runtime},
                         {"KESTROVA_SUPPORT", support}},
                 .unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"},
                 .user = static_cast<int>(kUser)});
            check.expect(run.status == 0, "the growth scan failed: " + run.err);
            check.expect(::umount2(disk.c_str(), 0) == 0, "upperdir not shown again");

            for (const auto& path : everythingBelow(tree.path("disk/upper")))
                check.expect(before.count(path) == 1 || (c.dataOnOverlay && path.starts_with(data + "/")),
                             "the upper layer gained " + path);
            if (c.dataOnOverlay) {
                check.expect(::access((support + "/" + ended).c_str(), F_OK) != 0,
                             "the probe file of an ended process stays");
                check.expect(::access((support + "/" + reused).c_str(), F_OK) != 0,
                             "the probe file named by a live process's number stays");
                check.expect(::access((support + "/" + live).c_str(), F_OK) == 0,
                             "the probe file a live probe holds was removed");
            }
            if (held >= 0) ::close(held);
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
