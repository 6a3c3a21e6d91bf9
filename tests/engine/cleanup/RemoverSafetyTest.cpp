/*
 * Asks Remover::isSafe for its verdict on paths judged as text, through links and under several
 * allowed roots, then checks the results of Remover::order and Remover::dryRunPause. The fixture
 * builds a small tree with the allowed root in it and a folder beside that root for links to
 * escape to. The allowed roots are state shared by all tests, so a test narrows them through
 * AllowedRoot, which puts the old ones back at scope end. No removal is run here.
 */
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::FakeTree;

class RemoverSafety : public ::testing::Test {
protected:
    void SetUp() override {
        tree.folder("R/Library/Caches/AppX");
        tree.folder("R/Documents/proj");
        tree.folder("R/.nvm/versions/node/v20.1.0");
        tree.folder("elsewhere/precious");
        R = tree.path("R");
    }
    FakeTree tree{"remover-safety"};
    std::string R;
};

struct SafeCase {
    const char* path;  // "R" stands for the allowed root
    bool safe;
};

std::string expand(const std::string& pattern, const std::string& root) {
    // Only an R at the very start is replaced: "R/Library" becomes the root plus "/Library", while
    // "/tmp/a/b", "./Library/Caches/AppX" and "" stay as written.
    return pattern.rfind("R", 0) == 0 ? root + pattern.substr(1) : pattern;
}

TEST_F(RemoverSafety, TableOfPaths) {
    AllowedRoot only(R);
    // "R/outside" is refused though no rule names it, as it lies directly below the root.
    // "R/Documents/GitHub" is refused as a protected path, yet "site" in it passes. One trailing
    // slash is accepted, two are not.
    const SafeCase cases[] = {
        {"R", false},
        {"R/", false},
        {"R/Library", false},
        {"R/outside", false},
        {"R/Library/Caches", false},
        {"R/Library/Caches/", false},
        {"R/Documents", false},
        {"R/Documents/", false},
        {"R/Documents/GitHub", false},
        {"R/Library/Caches/AppX", true},
        {"R/Library/Caches/AppX/", true},
        {"R/Documents/proj", true},
        {"R/Documents/GitHub/site", true},
        {"R/.nvm/versions/node", false},
        {"R/.nvm/versions/node/v20.1.0", true},
        {"/tmp/a/b", false},
        {"/", false},
        {"", false},
        {"R/Library/Caches/../../x", false},
        {"R//Documents", false},
        {"R/Library//Caches/AppX", false},
        {"R/Library/Caches/AppX/..", false},
        {"Library/Caches/AppX", false},
        {"./Library/Caches/AppX", false},
        // A final "." names the folder itself and would slip past the text rules.
        {"R/Documents/.", false},
        {"R/Library/Caches/.", false},
        {"R/Library/.", false},
        {"R/./x", false},
        {"R/Library/Caches/AppX/.", false},
        {"R/Library/Caches/AppX/..", false},
        {"R/Library/Caches/AppX//", false},
        // Missing folders on the way cannot lead anywhere.
        {"R/Library/Caches/Nope", true},
        {"R/Library/Caches/Nope/deeper/still", true},
    };
    for (const auto& c : cases) {
        const std::string path = expand(c.path, R);
        EXPECT_EQ(Remover::isSafe(path), c.safe) << path;
    }
}

TEST_F(RemoverSafety, SiblingWithTheRootAsPrefixIsOutside) {
    AllowedRoot only(R);
    // The text of R begins this path too, so a prefix comparison that ignores the slash would let
    // it through.
    tree.folder("Rx/Library/Caches/AppX");
    EXPECT_FALSE(Remover::isSafe(tree.path("Rx/Library/Caches/AppX")));
}

TEST_F(RemoverSafety, LinkedParentLeadingOutsideIsRefused) {
    AllowedRoot only(R);
    tree.symlink(tree.path("elsewhere"), "R/Library/Caches/link");
    EXPECT_FALSE(Remover::isSafe(R + "/Library/Caches/link/precious"));
    // The link itself may go: it is removed as a link, never followed.
    EXPECT_TRUE(Remover::isSafe(R + "/Library/Caches/link"));
}

TEST_F(RemoverSafety, RelativeLinkUpwardsIsRefused) {
    AllowedRoot only(R);
    // Counted from R/Library/Caches, the three steps up reach R/Library, R and then the folder
    // that holds R, so the path below lands in "elsewhere" beside the root.
    tree.symlink("../../..", "R/Library/Caches/up");
    EXPECT_FALSE(Remover::isSafe(R + "/Library/Caches/up/elsewhere"));
}

TEST_F(RemoverSafety, LinkInsideTheRootOntoAProtectedFolderIsRefused) {
    AllowedRoot only(R);
    // As text, stuff/Caches is an ordinary folder two levels down; resolved, it is the protected
    // R/Library/Caches.
    tree.symlink(R + "/Library", "R/stuff");
    EXPECT_FALSE(Remover::isSafe(R + "/stuff/Caches"));
    EXPECT_TRUE(Remover::isSafe(R + "/stuff/Caches/AppX"));
    tree.symlink(R, "R/Documents/proj/self");
    EXPECT_FALSE(Remover::isSafe(R + "/Documents/proj/self/Documents"));
}

TEST_F(RemoverSafety, DanglingLinkOnTheWayIsRefused) {
    AllowedRoot only(R);
    // Missing plain folders pass in the table above; a link with a missing target does not, unless
    // it is itself the thing to remove.
    tree.symlink("/nonexistent-kestrova-target", "R/Library/Caches/dangling");
    EXPECT_FALSE(Remover::isSafe(R + "/Library/Caches/dangling/x"));
    EXPECT_TRUE(Remover::isSafe(R + "/Library/Caches/dangling"));
}

TEST_F(RemoverSafety, RootGivenThroughALinkStillWorks) {
    tree.symlink(R, "rootlink");
    AllowedRoot only(tree.path("rootlink"));
    EXPECT_TRUE(Remover::isSafe(tree.path("rootlink/Library/Caches/AppX")));
    EXPECT_FALSE(Remover::isSafe(tree.path("rootlink/Library/Caches")));
    EXPECT_FALSE(Remover::isSafe(R + "/Library/Caches/AppX"));  // not written below the root as given
}

TEST_F(RemoverSafety, ProtectedListHasItsThirtyPaths) {
    const auto& p = Remover::protectedPaths();
    EXPECT_EQ(p.size(), 30u);
    for (const char* path :
         {"/Library/Caches", "/.nvm/versions/node", "/.Trash", "/Documents/GitHub", "/.local/share"})
        EXPECT_TRUE(p.count(path)) << path;
}

TEST_F(RemoverSafety, FirstMatchingRootDecides) {
    tree.folder("R/Documents/proj/deep/er");
    AllowedRoot only(R);
    // This replaces the list AllowedRoot set, and its destructor still restores the roots from
    // before the test. Under R alone "deep" would be far enough down; the first root matches it
    // earlier and refuses it.
    Remover::setAllowedRoots({R + "/Documents/proj", R});
    EXPECT_TRUE(Remover::isSafe(R + "/Documents/proj/deep/er"));
    EXPECT_FALSE(Remover::isSafe(R + "/Documents/proj/deep"));  // one level below the first root
}

TEST(RemoverOrder, DeletionsThenTrashThenCommandsEachInInputOrder) {
    using test::finding;
    // The kinds are mixed so that both the grouping and the kept input order show. A command with
    // no arguments still sorts as a command.
    const std::vector<CleanItem> in{
        finding("t1", {}, Removal::trash()), finding("c1", {}, Removal::command({"/bin/true"})),
        finding("d1", {}, Removal::del()),   finding("t2", {}, Removal::trash()),
        finding("d2", {}, Removal::del()),   finding("c2", {}, Removal::command({})),
    };
    std::vector<std::string> ids;
    for (const auto& i : Remover::order(in)) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d1", "d2", "t1", "t2", "c1", "c2"}));
}

TEST(RemoverOrder, DryRunPauseGrowsWithSizeAndIsCapped) {
    EXPECT_DOUBLE_EQ(Remover::dryRunPause(0), 0.35);
    EXPECT_DOUBLE_EQ(Remover::dryRunPause(4'000'000'000), 0.85);
    // Growth at the rate of the first two values would give 2.35 here.
    EXPECT_DOUBLE_EQ(Remover::dryRunPause(16'000'000'000), 1.55);
}

}  // namespace
}  // namespace kestrova
