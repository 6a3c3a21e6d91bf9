// A clean whose finding lies in a FUSE mount whose server stopped since the
// scan, as a dropped network leaves sshfs: that finding is left with the
// words why, the others are cleared, and the clean ends. Storage's move of
// a row there likewise. Should it wait on
// the server, the server goes on far past the bound, so the run fails
// instead of hanging.
#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::ChildChecks;
using test::FakeTree;
using test::finding;

TEST(RemoverStoppedMount, AFindingInAMountStoppedSinceTheScanIsLeftWithWordsAndTheRestCleared) {
    struct Row {
        const char* what;
        Removal removal;
        Remover::Measurement measured;
    };
    for (const Row& row : {Row{"deleted", Removal::del(), Remover::Measurement::findings},
                           Row{"to the Trash", Removal::trash(), Remover::Measurement::findings},
                           Row{"Storage's move", Removal::trash(), Remover::Measurement::storage}}) {
        SCOPED_TRACE(row.what);
        const bool clean = row.measured == Remover::Measurement::findings;
        FakeTree tree("remover-stopped-mount");
        const std::string home = tree.folder("home");
        tree.file("served/pip/wheel", 0, "the user's wheel");
        tree.file("home/Documents/old/a.log", 0, "old");
        tree.folder("home/.cache");
        tree.folder("home/.local/share/Trash");
        const std::string cache = home + "/.cache";
        const std::string pidFile = tree.path("server.pid");
        auto r = test::inOwnMounts([&] {
            test::BindfsMount mount(tree.path("served"), cache, {"-o", "attr_timeout=0"});
            if (mount.problem()) return test::skipped(*mount.problem());
            const int server = mount.serverPid();
            if (server <= 0) return test::skipped("the bindfs server cannot be found");
            ChildChecks check;
            AllowedRoot only(home);
            RealFileOps ops{Trash(home + "/.local/share/Trash")};
            auto options = test::realOptions(ops);
            options.mountBound = std::chrono::milliseconds(200);
            Remover::takeHome(row.measured);
            RemovalResult result;
            {
                test::StoppedServer stopped(server, pidFile);
                check.expect(stopped.endsWhileStopped([&] {
                    if (clean) {
                        result =
                            Remover::run({finding("pip", {cache + "/pip"}, row.removal),
                                          finding("old logs", {home + "/Documents/old"}, Removal::del())},
                                         nullptr, options);
                    } else if (const auto moved = Remover::trash(cache + "/pip", options); moved.problem) {
                        result.failures = {"pip: " + *moved.problem};
                    } else {
                        result.trashedBytes = 1;
                    }
                }),
                             "the clean waited on the stopped mount until it went on");
            }
            const std::string words =
                std::string("pip: The disk or mount Kestrova ") + (clean ? "scanned " : "measured ") + cache +
                " on does not answer now (its server or its connection stopped), so Kestrova "
                "touches nothing in it. Once it answers again, try again.";
            check.expect(result.failures == std::vector<std::string>{words},
                         "said: " + ::testing::PrintToString(result.failures));
            check.expect(!clean || (result.removedIDs == std::set<std::string>{"old logs"} &&
                                    !FS::exists(home + "/Documents/old")),
                         "the other finding was not cleared");
            check.expect(result.partIDs.empty() && result.trashedTo.empty() && result.trashedBytes == 0,
                         "something of the finding in the stopped mount counts as gone");
            check.expect(test::slurp(tree.path("served/pip/wheel")) == "the user's wheel",
                         "the finding in the stopped mount lost something");
            return check.status();
        });
        test::resumeStopped(pidFile);
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
