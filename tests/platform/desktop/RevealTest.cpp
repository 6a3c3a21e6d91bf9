#include "platform/desktop/Reveal.h"

#include "core/FileManagerName.h"
#include "platform/MimeApps.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

// A file manager's org.freedesktop.FileManager1, owned by this process: the
// program it runs is the test's own.
class FakeFileManager final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message.member().toStdString());
        uris = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<std::string> calls;
    QStringList uris;
};

// Thunar is the mime-apps default and Nautilus is installed beside it, its
// copy running and owning the file manager service (this process plays it).
struct Machine {
    test::FakeTree t{"reveal-manager"};
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string folder = t.folder("work/cache");
    std::string item = t.file("work/cache/report.pdf", 0, "%PDF");

    Machine() {
        t.file("share/applications/thunar.desktop", 0,
               "[Desktop Entry]\nType=Application\nName=Thunar File Manager\nGenericName=File Manager\n"
               "Exec=/bin/true %F\nMimeType=inode/directory;\nCategories=System;FileManager;\n");
        t.file("share/applications/org.gnome.Nautilus.desktop", 0,
               "[Desktop Entry]\nType=Application\nName=Files\nExec=" + self +
                   " --new-window %U\nMimeType=inode/directory;\nCategories=GNOME;GTK;FileManager;\n");
    }
    // The handler the texts name, by the lists of the config folder.
    std::optional<DesktopEntry> manager(const std::string& defaultId) {
        t.file("config/mimeapps.list", 0, "[Default Applications]\ninode/directory=" + defaultId + ".desktop\n");
        const DesktopEntries catalogue({{t.path("share")}, "", "/usr/bin:/bin"});
        const auto files = MimeApps::listFiles(t.path("config"), t.path("none"), t.path("none"), t.path("none"), "");
        const DesktopEntry* e = FileManagerName::handler(catalogue, files, "GNOME");
        name = FileManagerName::forEntry(e);
        return e ? std::optional<DesktopEntry>(*e) : std::nullopt;
    }
    std::string name;
};

struct Revealed {
    std::vector<std::vector<std::string>> launched;
    std::vector<std::string> calls;
    QStringList uris;
};

Revealed revealWith(Machine& m, const std::optional<DesktopEntry>& manager, bool serviceRuns = true) {
    Revealed out;
    QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    FakeFileManager service;
    EXPECT_TRUE(owner.registerVirtualObject("/org/freedesktop/FileManager1", &service));
    if (serviceRuns) {
        EXPECT_TRUE(owner.registerService("org.freedesktop.FileManager1"));
    }
    bool finished = false;
    auto actions = Desktop::desktopActions(QDBusConnection::sessionBus(), manager,
                                           [&](const std::vector<std::string>& argv) {
                                               out.launched.push_back(argv);
                                               finished = true;
                                               return true;
                                           });
    const auto show = actions.showItems;
    actions.showItems = [&](const QStringList& uris, std::function<void(bool)> done) {
        show(uris, [&, done](bool shown) {
            finished = shown;
            done(shown);
        });
    };
    Desktop::reveal({m.item}, actions);
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!finished && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    out.calls = service.calls;
    out.uris = service.uris;
    owner.unregisterService("org.freedesktop.FileManager1");
    owner.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
    return out;
}

void revealOnThePrivateBus() {
    int argc = 1;
    char name[] = "reveal-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    Machine m;

    // "Show in Thunar" opens Thunar: Nautilus owns the service, so it is
    // never asked; Thunar is started with the folder.
    const auto thunar = m.manager("thunar");
    EXPECT_EQ(m.name, "Thunar");
    auto shown = revealWith(m, thunar);
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_EQ(shown.launched, (std::vector<std::vector<std::string>>{{"/bin/true", m.folder}}));

    // "Show in Files" selects the item in the running Nautilus, which owns it.
    const auto nautilus = m.manager("org.gnome.Nautilus");
    EXPECT_EQ(m.name, "Files");
    shown = revealWith(m, nautilus);
    EXPECT_EQ(shown.calls, std::vector<std::string>{"ShowItems"});
    EXPECT_EQ(shown.uris, QStringList{uri(m.item)});
    EXPECT_TRUE(shown.launched.empty());

    // Nautilus not running: its own program opens the folder.
    shown = revealWith(m, nautilus, false);
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_EQ(shown.launched, (std::vector<std::vector<std::string>>{{m.self, "--new-window", m.folder}}));

    // No file manager known, named "File Manager": whichever owns the service selects.
    shown = revealWith(m, std::nullopt);
    EXPECT_EQ(shown.calls, std::vector<std::string>{"ShowItems"});
}

// The file manager a reveal opens is the one its text names. On a session
// bus of its own, so no real file manager is asked.
TEST(RevealManager, TheFileManagerNamedIsTheOneThatOpens) {
    if (std::getenv(privateBusMark)) return revealOnThePrivateBus();
    test::rerunOnPrivateBus("RevealManager.TheFileManagerNamedIsTheOneThatOpens", privateBusMark);
}

}  // namespace
}  // namespace kestrova
