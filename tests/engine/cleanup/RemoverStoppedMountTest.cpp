// A clean whose finding lies in a FUSE mount whose server stopped since the
// scan, as a dropped network leaves sshfs: that finding is left with the
// words why, the others are cleared, and the clean ends. Storage's move of
// a row there likewise. Should it wait on
// the server, the server goes on far past the bound, so the run fails
// instead of hanging.
#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/ForwardingOps.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::ChildChecks;
using test::FakeTree;
using test::finding;

TEST(RemoverStoppedMount, AFindingInAMountStoppedSinceTheScanIsLeftWithWordsAndTheRestCleared) {
    // `what` names the row in a failure; `measured` says which measurement took the home before
    // the stop, and thereby which way the removal is asked for.
    struct Row {
        const char* what;
        Removal removal;
        Remover::Measurement measured;
    };
    for (const Row& row : {Row{"deleted", Removal::del(), Remover::Measurement::findings},
                           Row{"to the Trash", Removal::trash(), Remover::Measurement::findings},
                           Row{"Storage's move", Removal::trash(), Remover::Measurement::storage}}) {
        SCOPED_TRACE(row.what);
        // Rows measured for findings go through Remover::run, the storage row through
        // Remover::trash; the expected words differ only in "scanned" and "measured".
        const bool clean = row.measured == Remover::Measurement::findings;
        FakeTree tree("remover-stopped-mount");
        const std::string home = tree.folder("home");
        // The mount shows this folder at home/.cache. Reading it under "served" goes round the
        // mount, so the checks can look at the files without needing the server.
        tree.file("served/pip/wheel", 0, "the user's wheel");
        tree.file("home/Documents/old/a.log", 0, "old");
        tree.folder("home/.cache");
        tree.folder("home/.local/share/Trash");
        const std::string cache = home + "/.cache";
        const std::string pidFile = tree.path("server.pid");
        auto r = test::inOwnMounts([&] {
            // With attr_timeout=0 the kernel keeps no file attributes, so each look at one has to
            // ask the server. Cached attributes could answer in its place and hide the stop.
            test::BindfsMount mount(tree.path("served"), cache, {"-o", "attr_timeout=0"});
            if (const auto why = mount.notStoppable()) return test::skipped(*why);
            const int server = mount.serverPid();
            // The body runs in a child, where a failed gtest expectation would not reach the
            // parent. The checks are gathered here instead and go back as the exit status with the
            // output.
            ChildChecks check;
            AllowedRoot only(home);
            RealFileOps ops{Trash(home + "/.local/share/Trash")};
            auto options = test::realOptions(ops);
            // Short, so that the remover gives up on the silent mount long before the server goes
            // on again.
            options.mountBound = std::chrono::milliseconds(200);
            // Stands for the scan, so it has to come before the stop: the home is taken while the
            // mount still answers.
            Remover::takeHome(row.measured);
            RemovalResult result;
            {
                test::StoppedServer stopped(server, pidFile);
                // Ending is not enough, as a call that hung until the server went on would end
                // too. What counts is that it ended while the server was still stopped.
                check.expect(stopped.endsWhileStopped([&] {
                    if (clean) {
                        // The old logs lie outside the mount and are asked for in the same run,
                        // which shows that one finding left behind does not end the clean.
                        result =
                            Remover::run({finding("pip", {cache + "/pip"}, row.removal),
                                          finding("old logs", {home + "/Documents/old"}, Removal::del())},
                                         nullptr, options);
                    } else if (const auto moved = Remover::trash(cache + "/pip", options); moved.problem) {
                        // Given the shape of a failure from Remover::run, the id before the
                        // problem, so that one comparison below serves all three rows.
                        result.failures = {"pip: " + *moved.problem};
                    } else {
                        // A move that went through must not pass unseen: this byte makes the check
                        // for zero trashed bytes fail.
                        result.trashedBytes = 1;
                    }
                }),
                             "the clean waited on the stopped mount until it went on");
            }
            // The words name the mount point, home/.cache, and not the finding's own path
            // home/.cache/pip.
            const std::string words =
                std::string("pip: The disk or mount Kestrova ") + (clean ? "scanned " : "measured ") + cache +
                " on does not answer now (its server or its connection stopped), so Kestrova "
                "touches nothing in it. Once it answers again, try again.";
            check.expect(result.failures == std::vector<std::string>{words},
                         "said: " + ::testing::PrintToString(result.failures));
            // The storage row asks for a single move and has no second finding, so this is checked
            // for the two cleans only.
            check.expect(!clean || (result.removedIDs == std::set<std::string>{"old logs"} &&
                                    !FS::exists(home + "/Documents/old")),
                         "the other finding was not cleared");
            check.expect(result.partIDs.empty() && result.trashedTo.empty() && result.trashedBytes == 0,
                         "something of the finding in the stopped mount counts as gone");
            check.expect(test::slurp(tree.path("served/pip/wheel")) == "the user's wheel",
                         "the finding in the stopped mount lost something");
            return check.status();
        });
        // Done before the skip and the check, whatever the child returned, so that a child that
        // ended early does not leave the server stopped.
        test::resumeStopped(pidFile);
        // Status 77 means the machine cannot provide the mount; the output then holds the reason.
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// What is left of a finding after a clean is measured again; its mount
// stopped since: the measurement is given up with the words why, and the
// clean's report ends.
TEST(RemoverStoppedMount, WhatIsLeftOfAFindingInAMountStoppedSinceTheCleanIsNotMeasuredAndSaysWhy) {
    FakeTree tree("remover-stopped-left");
    const std::string home = tree.folder("home");
    tree.file("served/pip/wheel", 0, "the user's wheel");
    // Two files, so that something is left: the clean deletes old.whl, and the wheel beside it is
    // what the later measurement would count.
    tree.file("served/pip/old.whl", 0, "old");
    tree.folder("home/.cache");
    const std::string cache = home + "/.cache";
    const std::string pidFile = tree.path("server.pid");
    auto r = test::inOwnMounts([&] {
        test::BindfsMount mount(tree.path("served"), cache, {"-o", "attr_timeout=0"});
        if (const auto why = mount.notStoppable()) return test::skipped(*why);
        const int server = mount.serverPid();
        ChildChecks check;
        AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        auto options = test::realOptions(ops);
        options.mountBound = std::chrono::milliseconds(200);
        // Kept from before the clean and handed to measureLeft, which is thus asked about the same
        // home the findings were measured in.
        const auto holding = Remover::takeHome(Remover::Measurement::findings);
        const auto cleared =
            Remover::run({finding("old wheel", {cache + "/pip/old.whl"}, Removal::del())}, nullptr, options);
        // The server still answers here. If this deletion failed, the measurement below would not
        // be one of a finding already cleaned in part.
        check.expect(cleared.removed == 1,
                     "the clean before did not go: " + ::testing::PrintToString(cleared.failures));
        // No value means the measurement was given up. A zero would be a different answer, that
        // nothing is left, which nobody could know while the mount is silent.
        std::optional<std::int64_t> left;
        std::string words;
        {
            test::StoppedServer stopped(server, pidFile);
            // The reason comes back through the pointer to `words`, beside the return value, so
            // both are looked at once the call has ended.
            check.expect(stopped.endsWhileStopped([&] {
                left = Remover::measureLeft(cache + "/pip", Remover::Measurement::findings, holding, nullptr,
                                            &words, options);
            }),
                         "the measurement waited on the stopped mount until it went on");
        }
        check.expect(!left, "what is left was measured as " + ::testing::PrintToString(left));
        check.expect(
            words == "The disk or mount at " + cache +
                         " does not answer now (its server or its connection stopped), so Kestrova did "
                         "not measure what is left of it. Once it answers again, scan again to see what "
                         "is left.",
            "said: " + words);
        check.expect(test::slurp(tree.path("served/pip/wheel")) == "the user's wheel",
                     "the finding in the stopped mount lost something");
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The real operations; a put-back goes on through them once `before` ran.
struct StoppingOps final : test::ForwardingOps {
    using ForwardingOps::ForwardingOps;
    // The hook runs when Remover::putBack has already come as far as the file operation, and
    // before the real one begins. A server stopped in it therefore stops under way, past whatever
    // was looked at earlier.
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) override {
        if (before) before();
        return real.putBack(trashed, original, error);
    }

    // May stay empty, and calling an empty std::function throws, hence the test above. Then the
    // put-back is simply passed on.
    std::function<void()> before;
};

// Storage's move to the Trash put back, where the Trash and the folder it
// came from lie in a FUSE mount whose server stopped: before the put-back,
// or once it is under way. It ends refused with the words why, and nothing
// of the entry is lost: it is still in the Trash with its record. While the
// mount answers, it goes back.
TEST(RemoverStoppedMount, APutBackInAMountThatStoppedEndsRefusedWithWordsAndTheEntryStaysInTheTrash) {
    struct Row {
        const char* what;
        // Without a stop the row is the control: it shows that the same setup puts the file back,
        // so the refusals come from the stop. `underWay` has no effect there.
        bool stops;
        bool underWay;  // stopped once the put-back is under way
    };
    for (const Row& row : {Row{"stopped before", true, false}, Row{"stopped under way", true, true},
                           Row{"answering", false, false}}) {
        SCOPED_TRACE(row.what);
        FakeTree tree("remover-stopped-putback");
        const std::string home = tree.folder("home");
        tree.file("served/junk/old.log", 0, "the user's log");
        // The Trash lies in the served folder together with the file's origin, so one mount holds
        // both ends of the move and of the put-back.
        tree.folder("served/Trash/files");
        tree.folder("served/Trash/info");
        tree.folder("home/.local/share");
        const std::string share = home + "/.local/share";
        const std::string pidFile = tree.path("server.pid");
        auto r = test::inOwnMounts([&] {
            test::BindfsMount mount(tree.path("served"), share, {"-o", "attr_timeout=0"});
            if (const auto why = mount.notStoppable()) return test::skipped(*why);
            const int server = mount.serverPid();
            ChildChecks check;
            AllowedRoot only(home);
            StoppingOps ops(Trash(share + "/Trash"));
            auto options = test::realOptions(ops);
            options.mountBound = std::chrono::milliseconds(200);
            const auto holding = Remover::takeHome(Remover::Measurement::storage);
            // Made while the server answers; the entry it returns is what each row then tries to
            // put back.
            const auto moved = Remover::trash(share + "/junk/old.log", options, holding);
            if (!moved.moved) {
                check.expect(false, "the move before did not go: " + moved.problem.value_or(""));
                // Without an entry there is nothing to put back, and reading moved.moved below
                // would not be allowed.
                return check.status();
            }
            const std::string trashed = tree.path("served/Trash/files/old.log");
            // Both are read beside the mount, and the record is kept from before the stop to be
            // compared with what is there afterwards.
            const std::string record = test::slurp(tree.path("served/Trash/info/old.log.trashinfo"));
            check.expect(test::slurp(trashed) == "the user's log" && !record.empty(),
                         "the move went elsewhere");
            std::optional<std::string> problem;
            if (!row.stops) {
                problem = Remover::putBack(*moved.moved, share + "/junk/old.log", options);
                check.expect(!problem, "not put back: " + problem.value_or(""));
                check.expect(test::slurp(tree.path("served/junk/old.log")) == "the user's log" &&
                                 !test::present(trashed) &&
                                 !test::present(tree.path("served/Trash/info/old.log.trashinfo")),
                             "the put-back through the mount did not go whole");
                return check.status();
            }
            {
                // An optional, because the stop starts either here or inside the hook, and ends
                // with this block in both cases. The hook refers to this variable, so no put-back
                // may go through `ops` after the block.
                std::optional<test::StoppedServer> stopped;
                if (row.underWay)
                    ops.before = [&] { stopped.emplace(server, pidFile); };
                else
                    stopped.emplace(server, pidFile);
                // The free function takes the server's pid, since in the row stopped under way
                // `stopped` is still empty when this call begins.
                check.expect(
                    test::endsWhileStopped(
                        server,
                        [&] { problem = Remover::putBack(*moved.moved, share + "/junk/old.log", options); }),
                    "the put-back waited on the stopped mount until it went on");
                // As it stands while the server is stopped, read beside the mount.
                check.expect(test::slurp(trashed) == "the user's log", "the entry left the Trash");
                check.expect(test::slurp(tree.path("served/Trash/info/old.log.trashinfo")) == record,
                             "the entry's record changed");
                check.expect(!test::present(tree.path("served/junk/old.log")), "something was put back");
            }
            // Stopped before, it is certain that nothing moved, and the words say so. Stopped
            // under way, the outcome cannot be known from this side, so the words name both places
            // to look.
            const std::string words =
                row.underWay
                    ? share +
                          " stopped answering while Kestrova put this back (its server or its connection "
                          "stopped), so Kestrova stopped there: it may be back already or still in the "
                          "Trash. Once it answers again, look where it was and in the Trash."
                    : "The disk or mount at " + share +
                          " does not answer now (its server or its connection stopped), so Kestrova put "
                          "nothing back: it is still in the Trash. Once it answers again, try again.";
            // An empty problem equals no text, so a put-back that reports success fails here as
            // well.
            check.expect(problem == words, "said: " + problem.value_or("nothing"));
            return check.status();
        });
        test::resumeStopped(pidFile);
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
