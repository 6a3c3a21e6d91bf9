// The reports on a home holding a FUSE mount whose server stopped, as a
// dropped network leaves sshfs, in a private mount namespace: each ends and
// names the mount it left out. A server over a folder whose name holds a
// space lists no folder in the mount table, so telling what it shows would
// list it: that, too, waits for no answer.
#include "tests/support/OwnMounts.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::inOwnMounts;

class StoppedMount : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(StoppedMount, ReportEndsNamingTheMountLeftOut) {
    const std::string option = std::get<0>(GetParam());
    const std::string served = std::get<1>(GetParam());
    FakeTree tree("stopped-mount");
    tree.file("home/Downloads/kept.bin", 300 * 1024);
    tree.file(served + "/far/away.bin", 300 * 1024);
    tree.folder("home/remote");
    const std::string support = tree.folder("support");
    const std::string runtime = tree.folder("runtime", 0700);
    const std::string pidFile = tree.path("server.pid");
    auto r = inOwnMounts([&] {
        // Every look at its root asks the server, as one does once its
        // cached answer is a second old.
        test::BindfsMount mount(tree.path(served), tree.path("home/remote"), {"-o", "attr_timeout=0"});
        if (mount.problem()) return test::skipped(*mount.problem());
        const int server = mount.serverPid();
        if (server <= 0) return test::skipped("the bindfs server cannot be found");
        ChildChecks check;
        test::Outcome run;
        {
            test::StoppedServer stopped(server, pidFile);
            run = test::runKestrova(
                {.args = {option},
                 .env = {{"HOME", tree.path("home")},
                         {"TZ", "UTC"},
                         {"XDG_RUNTIME_DIR", runtime},
                         {"KESTROVA_SUPPORT", support}},
                 .unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"},
                 .deadline = std::chrono::seconds(25)});
        }
        check.expect(!run.timedOut, option + " still ran after 25 s");
        check.expect(run.status == 0, option + " ended with " + std::to_string(run.status) + ": " + run.err);
        check.expect(run.err.find("kestrova: ~/remote did not answer; left out\n") != std::string::npos,
                     option + " did not name the mount it left out: " + run.err);
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Reports, StoppedMount,
                         ::testing::Combine(::testing::Values("--storage", "--scan", "--growth",
                                                              "--projects"),
                                            ::testing::Values("served", "home/my served")),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
                             const std::string served = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param) + 2) +
                                    (served.find(' ') != std::string::npos ? "_OverANameWithASpace" : "");
                         });

}  // namespace
}  // namespace kestrova
