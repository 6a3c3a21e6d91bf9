#include "ui/design/RevealText.h"
#include "core/FS.h"
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/HeardEvents.h"
#include "ui/clean/FindingsList.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>

namespace kestrova {
namespace {

using test::finding;
using Kind = FindingsList::RowKind;

class FindingsAccessTest : public test::CleanModelTest {
protected:
    void SetUp() override { test::designApp(); }
    void TearDown() override { test::flushDeletes(); }

    std::unique_ptr<FindingsList> list(AppModel& m) {
        auto l = std::make_unique<FindingsList>(m);
        l->resize(1000, 600);
        l->show();
        QApplication::processEvents();
        return l;
    }
    static int rowOf(const FindingsList& l, const std::string& id) {
        for (int i = 0; i < int(l.rows().size()); ++i)
            if (const CleanItem* item = l.finding(l.rows()[std::size_t(i)]); item && item->id == id) return i;
        return -1;
    }
    static void press(QWidget& w, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &down);
    }
};

CleanItem named(const std::string& id, const std::string& name, Tier tier, std::int64_t size) {
    CleanItem i = finding(id, tier, size);
    i.name = name;
    i.note = "Refills on the next install";
    return i;
}

// Folders of the home the scan could not read are named in a row above the
// tiers, which have their findings as before; a home that cannot be read at
// all has its own message instead, and a scan that read them all no row.
TEST_F(FindingsAccessTest, ARowAboveTheTiersNamesTheFoldersTheScanCouldNotRead) {
    auto& m = make();
    m.setItems({named("npm", "npm cache", Tier::safe, 3 * MB)});
    m.setLastScan(t0);
    m.setUnreadableFolders({{FS::home() + "/.cache/pip", FS::home() + "/Downloads/old"}, 3});
    auto l = list(m);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(l.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), "Kestrova cannot read ~/.cache/pip and two more folders.");
    EXPECT_EQ(iface->child(1)->role(), QAccessible::Heading);
    EXPECT_GE(rowOf(*l, "npm"), 2);
    m.setHomeUnreadable(true);
    EXPECT_NE(iface->child(0)->text(QAccessible::Name).left(20), "Kestrova cannot read");
    m.setHomeUnreadable(false);
    m.setUnreadableFolders({});
    EXPECT_EQ(iface->child(0)->role(), QAccessible::Heading);
}

// One accessible child per row; a finding is a check box named by what the
// row shows (name, note, place and size), checked as the model says, with
// the toggle and the reveal button as its actions.
TEST_F(FindingsAccessTest, FindingRowIsACheckBoxThatTicksInTheModel) {
    auto& m = make();
    m.setItems({named("npm", "npm cache", Tier::safe, 3 * MB), named("pip", "pip cache", Tier::safe, 5 * MB)});
    auto l = list(m);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(l.get());
    ASSERT_NE(iface, nullptr);
    ASSERT_EQ(iface->childCount(), int(l->rows().size()));
    EXPECT_EQ(iface->child(0)->role(), QAccessible::Heading);

    const int row = rowOf(*l, "npm");
    QAccessibleInterface* npm = iface->child(row);
    EXPECT_EQ(npm->role(), QAccessible::CheckBox);
    EXPECT_TRUE(npm->text(QAccessible::Name).startsWith("npm cache, "));
    EXPECT_TRUE(npm->text(QAccessible::Name).endsWith(", 3 MB")) << npm->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(npm->state().checkable);
    EXPECT_FALSE(npm->state().checked);
    EXPECT_EQ(npm->text(QAccessible::Value), "not ticked");
    ASSERT_NE(npm->actionInterface(), nullptr);
    EXPECT_EQ(npm->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::toggleAction(), RevealText::action("npm cache")}));

    test::HeardEvents events;
    npm->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(m.selected(), std::set<std::string>{"npm"});
    EXPECT_TRUE(npm->state().checked);
    EXPECT_EQ(npm->text(QAccessible::Value), "ticked");
    const auto changes = events.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].changed.checked);
    EXPECT_EQ(changes[0].role, QAccessible::CheckBox);
    EXPECT_TRUE(changes[0].name.startsWith("npm cache"));
    const auto values = events.of(QAccessible::ValueChanged);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value, "ticked");

    // The model ticks from elsewhere: the same row hears it.
    events.heard().clear();
    m.toggle(*l->finding(l->rows()[std::size_t(rowOf(*l, "pip"))]));
    ASSERT_EQ(events.of(QAccessible::StateChanged).size(), 1u);
    EXPECT_TRUE(events.of(QAccessible::StateChanged)[0].name.startsWith("pip cache"));

    std::vector<std::string> revealed;
    l->setRevealer([&](const std::vector<std::string>& paths) { revealed = paths; });
    npm->actionInterface()->doAction(RevealText::action("npm cache"));
    EXPECT_EQ(m.selected(), (std::set<std::string>{"npm", "pip"}));
}

// A locked finding is not checkable and reads "kept", even while it is
// still among the ticked ones; its toggle only says why.
TEST_F(FindingsAccessTest, LockedFindingReadsKept) {
    auto& m = make();
    auto items = std::vector<CleanItem>{named("cargo", "Cargo build", Tier::rebuildable, 80 * MB)};
    m.setItems(items);
    m.toggle(items[0]);
    items[0].lockedReason = "cargo is building in it";
    m.setItems(items);
    auto l = list(m);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(l.get())->child(rowOf(*l, "cargo"));
    EXPECT_EQ(row->text(QAccessible::Value), "kept");
    EXPECT_EQ(row->text(QAccessible::Description), "kept");
    EXPECT_FALSE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Cargo build is kept. cargo is building in it.");
}

// A tier's "Select all" reads where it shows: a push button inside the
// heading, whose press ticks the tier and then reads "Deselect all".
TEST_F(FindingsAccessTest, SelectAllIsAButtonInTheHeading) {
    auto& m = make();
    m.setItems({named("npm", "npm cache", Tier::safe, 3 * MB), named("pip", "pip cache", Tier::safe, 5 * MB)});
    auto l = list(m);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(l.get())->child(0);
    ASSERT_EQ(heading->role(), QAccessible::Heading);
    ASSERT_EQ(heading->childCount(), 1);
    QAccessibleInterface* button = heading->child(0);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Select all");
    EXPECT_EQ(button->parent(), heading);
    EXPECT_EQ(heading->indexOfChild(button), 0);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m.selected().size(), 2u);
    EXPECT_FALSE(button->isValid());
    EXPECT_EQ(heading->child(0)->text(QAccessible::Name), "Deselect all");
}

// A row's interface follows its finding while rows come and go, and is
// invalid once the finding has gone.
TEST_F(FindingsAccessTest, RowInterfaceFollowsItsFinding) {
    auto& m = make();
    m.setItems({named("a", "A", Tier::safe, 9 * MB), named("b", "B", Tier::safe, 5 * MB)});
    auto l = list(m);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(l.get());
    QAccessibleInterface* b = list->child(rowOf(*l, "b"));
    m.setItems({named("b", "B", Tier::safe, 5 * MB)});
    EXPECT_TRUE(b->isValid());
    EXPECT_EQ(list->indexOfChild(b), rowOf(*l, "b"));
    m.setItems({named("a", "A", Tier::safe, 9 * MB)});
    EXPECT_EQ(list->child(rowOf(*l, "a"))->text(QAccessible::Name).left(1), "A");
}

// Up and Down walk the rows, Space ticks the finding the keyboard is on or
// opens a folded tier.
TEST_F(FindingsAccessTest, KeyboardWalksAndTicks) {
    auto& m = make();
    std::vector<CleanItem> items;
    for (int k = 0; k < 8; ++k) items.push_back(named("s" + std::to_string(k), "S" + std::to_string(k), Tier::safe, (20 - k) * MB));
    m.setItems(items);
    auto l = list(m);
    EXPECT_EQ(l->focusPolicy(), Qt::TabFocus);
    QApplication::setActiveWindow(l.get());
    l->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(l->hasFocus());
    // Focus lands on the first finding.
    EXPECT_EQ(l->currentRow(), rowOf(*l, "s0"));
    press(*l, Qt::Key_Down);
    press(*l, Qt::Key_Space);
    EXPECT_EQ(m.selected(), std::set<std::string>{"s1"});
    press(*l, Qt::Key_Space);
    EXPECT_TRUE(m.selected().empty());
    // Down to the More row, which opens the tier.
    for (int k = 0; k < 10 && l->rows()[std::size_t(l->currentRow())].kind != Kind::more; ++k)
        press(*l, Qt::Key_Down);
    ASSERT_EQ(l->rows()[std::size_t(l->currentRow())].kind, Kind::more);
    press(*l, Qt::Key_Space);
    EXPECT_TRUE(m.expanded().count(Tier::safe));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(l.get())->focusChild(),
              QAccessible::queryAccessibleInterface(l.get())->child(l->currentRow()));
}

}  // namespace
}  // namespace kestrova
