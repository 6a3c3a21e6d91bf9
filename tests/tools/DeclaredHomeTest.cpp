// A command-line run while the home is the empty mount point of a FUSE
// home /etc/fstab mounts there (sshfs with noauto,user, before the user
// mounted it): the run says the home is away and makes nothing in it; once
// the home is mounted, it runs. In a private mount namespace, with its own
// /etc/fstab bound over the system's.
#include "tests/support/OwnMounts.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;

class DeclaredHome : public ::testing::TestWithParam<const char*> {};

TEST_P(DeclaredHome, AnEmptyMountPointAtTheHomeIsAwayAndNothingIsMadeInIt) {
    const std::string option = GetParam();
    FakeTree tree("declared-home");
    const std::string home = tree.folder("my home");
    tree.file("served/.cache/app/blob", 64 * 1024);
    const std::string runtime = tree.folder("runtime", 0700);
    const std::string fstab =
        tree.file("fstab", 0,
                  "UUID=ab12 / ext4 errors=remount-ro 0 1\n"
                  "ann@host: " +
                      tree.path("my\\040home") + " fuse.sshfs noauto,user,_netdev 0 0\n");
    auto r = test::inOwnMounts([&] {
        if (!std::filesystem::exists("/etc/fstab")) return test::skipped("no /etc/fstab to bind over");
        if (::mount(fstab.c_str(), "/etc/fstab", nullptr, MS_BIND, nullptr) != 0)
            return test::skipped("/etc/fstab cannot be bound over here");
        ChildChecks check;
        const test::Launch launch{.args = {option},
                                  .env = {{"HOME", home}, {"TZ", "UTC"}, {"XDG_RUNTIME_DIR", runtime}},
                                  .unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME", "KESTROVA_SUPPORT"}};
        const test::Outcome away = test::runKestrova(launch);
        check.expect(away.status != 0, option + " ended with 0 on an empty mount point");
        check.expect(away.err.find("is away") != std::string::npos,
                     option + " did not say the home is away: " + away.err);
        check.expect(std::filesystem::is_empty(home),
                     option + " made something in the home's empty mount point");
        // A mount point that is not empty makes this fail: the fault, no skip.
        test::BindfsMount mounted(tree.path("served"), home);
        if (mounted.problem()) {
            check.expect(false, "the home cannot be mounted: " + *mounted.problem());
            return check.status();
        }
        const test::Outcome back = test::runKestrova(launch);
        check.expect(back.status == 0, option + " on the home mounted ended with " +
                                           std::to_string(back.status) + ": " + back.err);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Reports, DeclaredHome,
                         ::testing::Values("--storage", "--scan", "--growth", "--projects"),
                         [](const auto& info) { return std::string(info.param + 2); });

}  // namespace
}  // namespace kestrova
