#include "platform/desktop/Reveal.h"

#include "tests/support/FakeTree.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Records what the desktop was asked; the file manager answers `shows`.
struct Recorder {
    bool shows = true;
    std::vector<QStringList> shown;
    std::vector<QString> opened;

    Desktop::RevealActions actions() {
        Desktop::RevealActions a;
        a.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            shown.push_back(uris);
            done(shows);
        };
        a.openFolder = [this](const QString& folder) { opened.push_back(folder); };
        return a;
    }
};

QString uri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
}

class RevealTest : public ::testing::Test {
protected:
    test::FakeTree tree{"reveal"};
    Recorder desk;
};

TEST_F(RevealTest, ExistingPathsSelectedInOrderMissingOnesSkipped) {
    const auto b = tree.file("cache/b");
    const auto a = tree.folder("cache/a dir");
    Desktop::reveal({b, tree.path("cache/gone"), a}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    EXPECT_EQ(desk.shown[0], (QStringList{uri(b), uri(a)}));
    EXPECT_TRUE(desk.shown[0][1].contains("a%20dir"));
    EXPECT_TRUE(desk.opened.empty());
}

TEST_F(RevealTest, FinalSymlinkCountsWithoutBeingFollowed) {
    tree.folder("real");
    const auto dangling = tree.symlink(tree.path("nowhere"), "links/dangling");
    const auto toFolder = tree.symlink(tree.path("real"), "links/folder");
    Desktop::reveal({dangling, toFolder}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    // The links themselves, not what they point at.
    EXPECT_EQ(desk.shown[0], (QStringList{uri(dangling), uri(toFolder)}));
}

TEST_F(RevealTest, NothingLeftOpensTheNearestExistingFolderAbove) {
    const auto keep = tree.folder("keep");
    Desktop::reveal({tree.path("keep/gone/item"), tree.path("other/item")}, desk.actions());
    EXPECT_TRUE(desk.shown.empty());
    EXPECT_EQ(desk.opened, std::vector<QString>{QString::fromStdString(keep)});
}

TEST_F(RevealTest, ParentRightAboveWhenItStillExists) {
    const auto folder = tree.folder("cache");
    Desktop::reveal({tree.path("cache/deleted")}, desk.actions());
    EXPECT_EQ(desk.opened, std::vector<QString>{QString::fromStdString(folder)});
}

TEST_F(RevealTest, NoFileManagerOpensTheFolderHoldingTheFirstExistingPath) {
    desk.shows = false;
    tree.folder("x");
    const auto file = tree.file("y/file.sh", 0, "#!/bin/sh\n");
    Desktop::reveal({tree.path("x/gone"), file}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    // Never the script itself.
    EXPECT_EQ(desk.opened, std::vector<QString>{QString::fromStdString(tree.path("y"))});
}

TEST_F(RevealTest, EmptyListAsksNothing) {
    Desktop::reveal({}, desk.actions());
    EXPECT_TRUE(desk.shown.empty());
    EXPECT_TRUE(desk.opened.empty());
    const auto plan = Desktop::planReveal({});
    EXPECT_TRUE(plan.uris.isEmpty());
    EXPECT_FALSE(plan.folder.has_value());
}

}  // namespace
}  // namespace kestrova
