// A home whose file system refuses rename flags (FUSE, NFS, CephFS, 9p):
// a clean to the Trash, Empty Trash and an Undo work there as anywhere.
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/NoReplaceRename.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace kestrova {
namespace {

using test::FakeTree;
using test::finding;
using test::slurp;

using Home = test::RenameFlagHome;

// An empty fixture whose only addition is the Home parameter, which the test body hands to onHome
// to choose the kind of home it runs on.
class RemoverWithoutRenameFlags : public ::testing::TestWithParam<Home> {};

TEST_P(RemoverWithoutRenameFlags, ACleanToTheTrashEmptyTrashAndAnUndoWork) {
    FakeTree tree("remover-noflags");
    const std::string home = tree.path("home");
    // The body reports through ChildChecks, and its return value comes back as r.status, so the
    // test outside judges the run by status and output alone.
    auto r = test::onHome(GetParam(), tree, refuseRenameFlagsForTests, [&] {
        test::ChildChecks check;
        test::AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        Remover::Options options;
        options.ops = &ops;
        options.dryRun = DryRunSetting{};
        const std::string iso = tree.file("home/Downloads/debian.iso", 0, "iso");
        const std::string project = tree.file("home/Projects/old/src/main.c", 0, "int main;");
        const std::string film = tree.file("home/Videos/film.mkv", 0, "film");

        // The second finding is the folder Projects/old, while `project` names a file deep inside
        // it: that file being gone shows the folder moved with its contents.
        const RemovalResult cleaned =
            Remover::run({finding("iso", {iso}, Removal::trash()),
                          finding("old", {home + "/Projects/old"}, Removal::trash())},
                         nullptr, options);
        // The message is built even when the check passes, so front() has to be guarded against an
        // empty list.
        check.expect(cleaned.removed == 2 && cleaned.failures.empty(),
                     "the clean failed: " + (cleaned.failures.empty() ? "" : cleaned.failures.front()));
        check.expect(cleaned.trashedTo.size() == 2,
                     "the clean moved " + std::to_string(cleaned.trashedTo.size()));
        check.expect(!std::filesystem::exists(iso) && !std::filesystem::exists(project),
                     "the clean left its findings");

        // This overload gets the paths the clean reported and has to remove exactly those two. The
        // one further down takes no paths and empties the whole Trash.
        const TrashEmptied emptied = Remover::emptyTrash(cleaned.trashedTo, options);
        check.expect(!emptied.problem, "Empty Trash failed: " + emptied.problem.value_or(""));
        check.expect(emptied.done.removed == 2,
                     "Empty Trash removed " + std::to_string(emptied.done.removed));

        const TrashOutcome moved = Remover::trash(film, options);
        check.expect(moved.moved.has_value(), "the film not moved: " + moved.problem.value_or(""));
        // putBack answers with a problem, so nullopt means success. A failed move gives nullopt
        // here too, but the check before it has already recorded that.
        const auto undone = moved.moved ? Remover::putBack(*moved.moved, film, options) : std::nullopt;
        check.expect(!undone && slurp(film) == "film", "the film not put back: " + undone.value_or(""));

        // The earlier items are gone from the Trash by now, so the film goes back in to give the
        // whole-Trash call something to remove.
        check.expect(Remover::trash(film, options).moved.has_value(), "the film not moved again");
        const auto whole = Remover::emptyTrash(options);
        check.expect(!whole, "the whole Trash not emptied: " + whole.value_or(""));
        check.expect(std::filesystem::is_empty(home + "/.local/share/Trash/files"), "the Trash is not empty");
        return check.status();
    });
    // Status 77 stands for a skip and has to be handled before the check for zero, which would
    // count it as a failure.
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, RemoverWithoutRenameFlags,
                         ::testing::Values(Home::refusesFlags, Home::bindfs), test::homeName);

}  // namespace
}  // namespace kestrova
