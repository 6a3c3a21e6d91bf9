#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::FakeTree;
using test::RecordedDryRun;
using test::slurp;

class RemoverTrash : public ::testing::Test {
protected:
    void SetUp() override {
        home = tree.fakeHome("home");
        R = home.path;
        tree.file("home/Documents/report.txt", 0, "quarterly");
        tree.file("home/Library/Caches/AppX/blob", 0, "blob");
        trashFolder = R + "/.local/share/Trash";
    }
    Remover::Options options(bool dryOn = false, bool fails = false) {
        Remover::Options o;
        o.ops = &ops;
        o.dryRun = dry.setting(dryOn, fails);
        return o;
    }

    FakeTree tree{"remover-trash"};
    FakeTree::Home home;
    std::string R;
    std::string trashFolder;
    RealFileOps ops{Trash(tree.path("home/.local/share/Trash"))};
    RecordedDryRun dry;
};

TEST_F(RemoverTrash, MovesIntoTheTrashAndPutsBack) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    ASSERT_FALSE(out.problem) << *out.problem;
    ASSERT_TRUE(out.moved);
    EXPECT_EQ(out.moved->path.rfind(trashFolder + "/files/", 0), 0u) << out.moved->path;
    EXPECT_FALSE(FS::exists(file));
    EXPECT_EQ(slurp(out.moved->path), "quarterly");
    EXPECT_EQ(FS::children(trashFolder + "/info").size(), 1u);

    EXPECT_EQ(Remover::putBack(*out.moved, file, options()), std::nullopt);
    EXPECT_EQ(slurp(file), "quarterly");
    EXPECT_FALSE(FS::exists(out.moved->path));
    EXPECT_TRUE(FS::children(trashFolder + "/info").empty());
}

TEST_F(RemoverTrash, PutBackOntoAnOccupiedPathMovesNothing) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    ASSERT_TRUE(out.moved);
    tree.file("home/Documents/report.txt", 0, "a new one");
    EXPECT_EQ(Remover::putBack(*out.moved, file, options()), "Something new is already where it was.");
    EXPECT_EQ(slurp(file), "a new one");
    EXPECT_EQ(slurp(out.moved->path), "quarterly");
}

struct PutBackCase {
    const char* what;
    void (*change)(FakeTree& tree);  // done to the folder it came from while it is in the Trash
    const char* problem;
};

// Whoever may rename a folder on the way (a folder shared with a group)
// swaps it for a link while the Undo waits: putting back must not follow it.
TEST_F(RemoverTrash, PutBackNeverGoesThroughAFolderChangedSinceTheMove) {
    AllowedRoot only(R);
    const PutBackCase cases[] = {
        {"a link out of the home",
         [](FakeTree& t) {
             ::rename(t.path("home/shared").c_str(), t.path("home/shared.old").c_str());
             t.symlink(t.path("outside"), "home/shared");
         },
         "Kestrova only puts things back inside your own folders."},
        {"gone",
         [](FakeTree& t) { std::filesystem::remove_all(t.path("home/shared")); },
         "The folder it was in is not there any more."},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(tree.path("home/shared"));
        std::filesystem::remove_all(tree.path("home/shared.old"));
        const std::string file = tree.file("home/shared/group/report.txt", 0, "shared");
        tree.folder("outside/group");
        const auto out = Remover::trash(file, options());
        ASSERT_TRUE(out.moved) << out.problem.value_or("");
        c.change(tree);

        EXPECT_EQ(Remover::putBack(*out.moved, file, options()), c.problem) << c.what;
        EXPECT_TRUE(FS::children(tree.path("outside/group")).empty()) << c.what;
        EXPECT_EQ(slurp(out.moved->path), "shared") << c.what;
        EXPECT_EQ(FS::children(trashFolder + "/info").size(), 1u) << c.what;
        ASSERT_EQ(Remover::emptyTrash(options()), std::nullopt);
    }
}

TEST_F(RemoverTrash, RefusesWhatItMayNotMoveAndWhatIsGone) {
    AllowedRoot only(R);
    EXPECT_EQ(Remover::trash(R + "/Documents", options()).problem,
              "Kestrova only moves things inside your own folders.");
    EXPECT_EQ(Remover::trash(R + "/Documents/.", options()).problem,
              "Kestrova only moves things inside your own folders.");
    EXPECT_EQ(Remover::trash("/etc/hostname", options()).problem,
              "Kestrova only moves things inside your own folders.");
    const auto gone = Remover::trash(R + "/Documents/never-there.txt", options());
    EXPECT_EQ(gone.problem, "It is not there any more.");
    EXPECT_FALSE(gone.moved);
    EXPECT_TRUE(FS::exists(R + "/Documents"));
}

TEST_F(RemoverTrash, EmptiesTheTrashWithoutFollowingLinksOut) {
    AllowedRoot only(R);
    tree.file("precious/keep.txt", 0, "keep");
    tree.symlink(tree.path("precious"), "home/Library/Caches/AppX/link");
    ASSERT_TRUE(Remover::trash(R + "/Library/Caches/AppX", options()).moved);
    ASSERT_TRUE(Remover::trash(R + "/Documents/report.txt", options()).moved);
    EXPECT_EQ(Remover::emptyTrash(options()), std::nullopt);
    EXPECT_TRUE(FS::children(trashFolder + "/files").empty());
    EXPECT_TRUE(FS::children(trashFolder + "/info").empty());
    EXPECT_EQ(slurp(tree.path("precious/keep.txt")), "keep");
}

TEST_F(RemoverTrash, ALinkedTrashIsRefusedAndNeverFollowed) {
    AllowedRoot only(R);
    std::filesystem::remove_all(trashFolder);
    tree.file("elsewhere/files/keep", 0, "precious");
    tree.file("elsewhere/info/keep.trashinfo", 0, "[Trash Info]\n");
    tree.symlink(tree.path("elsewhere"), "home/.local/share/Trash");
    const std::string refusal = "The Trash folder " + trashFolder + " is a link; Kestrova will not follow it.";

    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    EXPECT_EQ(out.problem, refusal);
    EXPECT_FALSE(out.moved);
    EXPECT_EQ(slurp(file), "quarterly");
    EXPECT_EQ(Remover::emptyTrash(options()), refusal);
    EXPECT_EQ(slurp(tree.path("elsewhere/files/keep")), "precious");
    EXPECT_EQ(FS::children(tree.path("elsewhere/files")), std::vector<std::string>{"keep"});
    EXPECT_EQ(FS::children(tree.path("elsewhere/info")), std::vector<std::string>{"keep.trashinfo"});
}

TEST_F(RemoverTrash, DryRunPretends) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";

    const auto ok = Remover::trash(file, options(true, false));
    EXPECT_EQ(ok.moved, TrashedEntry{file});
    EXPECT_FALSE(ok.problem);
    const auto failed = Remover::trash(file, options(true, true));
    EXPECT_EQ(failed.problem, "it pretended to fail (dry run)");
    EXPECT_FALSE(failed.moved);
    EXPECT_TRUE(FS::exists(file));

    EXPECT_EQ(Remover::putBack(TrashedEntry{trashFolder + "/files/nothing"}, R + "/Documents/other", options(true, true)),
              std::nullopt);
    EXPECT_FALSE(FS::exists(R + "/Documents/other"));

    EXPECT_EQ(Remover::emptyTrash(options(true, true)), "The Trash pretended not to empty (dry run).");
    EXPECT_EQ(Remover::emptyTrash(options(true, false)), std::nullopt);
    EXPECT_EQ(dry.pauses, (std::vector<double>{0.6, 0.6, 1.2, 1.2}));
    EXPECT_TRUE(FS::exists(file));
}

TEST_F(RemoverTrash, TheUsersTrashIsInTheDataHome) {
    AllowedRoot only(R);
    Environment env;
    env.xdgDataHome = tree.path("data");
    RealFileOps users(env);
    Remover::Options o;
    o.ops = &users;
    o.dryRun = DryRunSetting{};  // the real file operations, whatever the switch says
    const auto out = Remover::trash(R + "/Documents/report.txt", o);
    ASSERT_TRUE(out.moved) << out.problem.value_or("");
    EXPECT_EQ(out.moved->path.rfind(tree.path("data/Trash/files/"), 0), 0u) << out.moved->path;
    EXPECT_EQ(Remover::emptyTrash(o), std::nullopt);
    EXPECT_FALSE(FS::exists(out.moved->path));
}

}  // namespace
}  // namespace kestrova
