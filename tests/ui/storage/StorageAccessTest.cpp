#include "ui/design/RevealText.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/HeardEvents.h"
#include "ui/storage/CategoryList.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StoragePanels.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

namespace kestrova {
namespace {

class StorageAccessTest : public test::CleanModelTest {
protected:
    void SetUp() override {
        test::designApp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StorageActions::revealer() = [this](const std::vector<std::string>& p) { revealed.push_back(p); };
    }
    void TearDown() override {
        StorageActions::revealer() = {};
        test::flushDeletes();
    }
    std::vector<std::vector<std::string>> revealed;

    static StorageReport report() {
        StorageReport r;
        r.made = t0 - 60;
        r.diskTotal = 500 * GB;
        r.complete = true;
        StorageItem iso{"a.iso", FS::home() + "/Downloads/a.iso", 3 * GB, false, "~/Downloads", std::nullopt};
        r.categories = {{StorageKind::downloads, 4 * GB, {iso}, 0}, {StorageKind::apps, 2 * GB, {}, 0}};
        return r;
    }
    static QAccessibleInterface* named(QWidget& w, const QString& start) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&w);
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->text(QAccessible::Name).startsWith(start)) return list->child(i);
        return nullptr;
    }
};

// Folders of the home the measurement could not read are named in the
// list's header, the first by its place and the rest counted; a
// measurement that read them all says nothing there.
TEST_F(StorageAccessTest, TheHeaderNamesTheFoldersThatCouldNotBeRead) {
    auto& m = make();
    const struct {
        UnreadableFolders folders;
        const char* said;
    } cases[] = {
        {{{FS::home() + "/.cache/pip"}, 1}, "Kestrova cannot read ~/.cache/pip."},
        {{{FS::home() + "/.cache/pip", FS::home() + "/Downloads"}, 2}, "Kestrova cannot read ~/.cache/pip and one more folder."},
        {{{FS::home() + "/.cache/pip", FS::home() + "/Downloads", FS::home() + "/Music"}, 14},
         "Kestrova cannot read ~/.cache/pip and 13 more folders."},
        // Past the folders a walk tells apart, only those are sure.
        {{{FS::home() + "/.cache/pip", FS::home() + "/Downloads", FS::home() + "/Music"}, 9'000, true},
         "Kestrova cannot read ~/.cache/pip and at least 4095 more folders."},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders.count);
        StorageReport r = report();
        r.unreadableFolders = c.folders;
        CategoryList list(m, [](StorageKind) {});
        list.set(r, 10 * GB, 0, {});
        list.resize(900, list.heightForWidth(900));
        list.show();
        QApplication::processEvents();
        QAccessibleInterface* said = named(list, "Kestrova cannot read");
        if (!c.said) {
            EXPECT_EQ(said, nullptr);
            continue;
        }
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->text(QAccessible::Name), c.said);
    }
}

// A FUSE or network mount in the home that did not answer was left out:
// the header names it, the first by its place and the rest counted.
TEST_F(StorageAccessTest, TheHeaderNamesTheMountsLeftOut) {
    auto& m = make();
    const struct {
        std::vector<std::string> mounts;
        const char* said;
    } cases[] = {
        {{FS::home() + "/remote"}, "~/remote did not answer; left out."},
        {{FS::home() + "/remote", FS::home() + "/nas"}, "~/remote and one more mount did not answer; left out."},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mounts.size());
        StorageReport r = report();
        r.leftOut = c.mounts;
        CategoryList list(m, [](StorageKind) {});
        list.set(r, 10 * GB, 0, {});
        list.resize(900, list.heightForWidth(900));
        list.show();
        QApplication::processEvents();
        QAccessibleInterface* said = named(list, "~/remote");
        if (!c.said) {
            EXPECT_EQ(said, nullptr);
            continue;
        }
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->text(QAccessible::Name), c.said);
    }
}

// A category is a button read as its title and size, with the hint of what
// pressing it does; opening it is heard, and its biggest items follow as
// rows whose actions are the buttons' labels, the move to the Trash armed
// and then confirmed.
TEST_F(StorageAccessTest, CategoryHintFollowsItsOpeningAndItemsActAsTheirButtons) {
    auto& m = make();
    std::set<StorageKind> open;
    std::unique_ptr<CategoryList> list;
    list = std::make_unique<CategoryList>(m, [&](StorageKind k) {
        if (!open.erase(k)) open.insert(k);
        list->set(report(), 10 * GB, 0, open);
    });
    list->set(report(), 10 * GB, 0, open);
    list->resize(900, list->heightForWidth(900));
    list->show();
    QApplication::processEvents();

    QAccessibleInterface* downloads = named(*list, "Downloads, ");
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->role(), QAccessible::Button);
    // The Part's label first, then the line the row shows under it.
    EXPECT_EQ(downloads->text(QAccessible::Name),
              QString::fromStdString("Downloads, " + Fmt::bytes(4 * GB) + ", " +
                                     std::string(StorageKinds::blurb(StorageKind::downloads))));
    EXPECT_EQ(downloads->text(QAccessible::Description), "Shows its biggest items");
    EXPECT_TRUE(downloads->state().expandable);
    EXPECT_FALSE(downloads->state().expanded);
    EXPECT_EQ(named(*list, "a.iso"), nullptr);
    EXPECT_NE(named(*list, "System data, "), nullptr);

    test::HeardEvents events;
    list->repaint();  // what a screen reader last heard
    downloads->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    Timeline::shared().advance(3);  // the section has opened
    list->resize(900, list->heightForWidth(900));
    list->repaint();
    EXPECT_EQ(open, std::set<StorageKind>{StorageKind::downloads});
    EXPECT_TRUE(downloads->isValid());
    EXPECT_EQ(downloads->text(QAccessible::Description), "Hides its biggest items");
    EXPECT_TRUE(downloads->state().expanded);
    const auto changes = events.of(QAccessible::StateChanged);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.front().changed.expanded);
    EXPECT_TRUE(changes.front().name.startsWith("Downloads, "));

    QAccessibleInterface* iso = named(*list, "a.iso");
    ASSERT_NE(iso, nullptr);
    EXPECT_TRUE(iso->text(QAccessible::Name).endsWith(QString::fromStdString(", " + Fmt::bytes(3 * GB))));
    EXPECT_EQ(iso->actionInterface()->actionNames(),
              (QStringList{RevealText::action("a.iso"), "Move a.iso to the Trash"}));
    iso->actionInterface()->doAction(RevealText::action("a.iso"));
    EXPECT_EQ(revealed, (std::vector<std::vector<std::string>>{{FS::home() + "/Downloads/a.iso"}}));
    iso->actionInterface()->doAction("Move a.iso to the Trash");
    EXPECT_EQ(m.armed(), std::optional<std::string>("trash:" + FS::home() + "/Downloads/a.iso"));
    EXPECT_EQ(iso->actionInterface()->actionNames().value(1), "Click again to move a.iso to the Trash");
}

// An app's name comes from its desktop entry as written: it reaches a screen
// reader as a drawn line shows it, with no override reversing what is read
// and no escaped line break splitting it, in its name and in its action.
TEST_F(StorageAccessTest, AnAppsNameIsReadOnOneLineAsDrawn) {
    StorageReport r = report();
    r.apps = {{"Mail\u202Egpj.exe\nBeta", "/usr/share/applications/mail.desktop", std::nullopt, 300 * MB, 40 * MB,
               std::nullopt}};
    AppsPanel apps(clock);
    apps.setReport(r);
    apps.resize(400, apps.heightForWidth(400));
    apps.show();
    QApplication::processEvents();
    QAccessibleInterface* row = named(apps, "Mail");
    ASSERT_NE(row, nullptr);
    const QString name = row->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith("Mailgpj.exe Beta, ")) << name.toStdString();
    EXPECT_FALSE(name.contains(QChar(0x202E)));
    EXPECT_FALSE(name.contains('\n'));
    const QStringList actions = row->actionInterface()->actionNames();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0].startsWith("Show Mailgpj.exe Beta in ")) << actions[0].toStdString();
    row->actionInterface()->doAction(actions[0]);
    EXPECT_EQ(revealed, (std::vector<std::vector<std::string>>{{"/usr/share/applications/mail.desktop"}}));
}

// Tab reaches the list only when it has rows; Down and Space open a category.
TEST_F(StorageAccessTest, KeyboardOpensACategory) {
    auto& m = make();
    std::set<StorageKind> open;
    CategoryList list(m, [&](StorageKind k) { open.insert(k); });
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    list.set(report(), 10 * GB, 0, open);
    EXPECT_EQ(list.focusPolicy(), Qt::TabFocus);
    list.resize(900, list.heightForWidth(900));
    list.show();
    QApplication::setActiveWindow(&list);
    list.setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list.currentRow(), 0);  // the heading
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&list, &down);
    QApplication::sendEvent(&list, &space);
    EXPECT_EQ(open, std::set<StorageKind>{StorageKind::downloads});
}

}  // namespace
}  // namespace kestrova
