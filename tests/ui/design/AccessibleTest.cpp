#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/HeardEvents.h"
#include "ui/design/Accessible.h"
#include "ui/design/Buttons.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Labels.h"
#include "ui/design/Tabs.h"
#include "ui/design/Typeset.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova {
namespace {

class AccessibleTest : public test::DesignTest {};

QAccessibleInterface* of(QWidget& w) { return QAccessible::queryAccessibleInterface(&w); }

void press(QWidget& w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &down);
    QCoreApplication::sendEvent(&w, &up);
}

// The window's tabs read as a page tab list, one page tab per segment, the
// selected one carrying the selected state; its action asks for the tab.
TEST_F(AccessibleTest, SegmentedTabsAreAPageTabListWithTheSelectedTab) {
    SegmentedTabs bar(0);
    QAccessibleInterface* list = of(bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 6);
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->parent(), list);
        EXPECT_EQ(list->indexOfChild(tab), i);
        EXPECT_EQ(tab->state().selected, i == 0) << i;
        names << tab->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"Home", "Storage", "Clean", "Projects", "Speed", "This week"}));
    // One interface per tab for as long as the tab lives, as the bus needs.
    EXPECT_EQ(list->child(2), list->child(2));

    std::vector<int> asked;
    QObject::connect(&bar, &SegmentedTabs::select, [&](int t) { asked.push_back(t); });
    QAccessibleInterface* clean = list->child(2);
    ASSERT_NE(clean->actionInterface(), nullptr);
    EXPECT_EQ(clean->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    clean->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(asked, std::vector<int>{2});

    test::HeardEvents events;
    bar.setSelection(2);
    EXPECT_TRUE(clean->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    const auto changes = events.of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].name, "Home");
    EXPECT_EQ(changes[1].name, "Clean");
    EXPECT_TRUE(changes[1].changed.selected);
}

// Tab lands on the selected segment; Left and Right move, Space and Return
// choose; the ends hold.
TEST_F(AccessibleTest, SegmentedTabsFromTheKeyboard) {
    SegmentedTabs bar(1);
    EXPECT_EQ(bar.focusPolicy(), Qt::TabFocus);
    bar.show();
    QApplication::setActiveWindow(&bar);
    bar.setFocus(Qt::TabFocusReason);
    std::vector<int> asked;
    QObject::connect(&bar, &SegmentedTabs::select, [&](int t) { asked.push_back(t); });
    EXPECT_EQ(bar.currentTab(), 1);
    press(bar, Qt::Key_Right);
    press(bar, Qt::Key_Right);
    press(bar, Qt::Key_Space);
    press(bar, Qt::Key_Left);
    press(bar, Qt::Key_Left);
    press(bar, Qt::Key_Left);
    press(bar, Qt::Key_Left);
    press(bar, Qt::Key_Return);
    EXPECT_EQ(asked, (std::vector<int>{3, 0}));
    EXPECT_EQ(of(bar)->focusChild(), of(bar)->child(0));
}

TEST_F(AccessibleTest, MiniTabsChooseThroughTheirAction) {
    MiniTabs tabs({{"a", "All", 40}, {"d", "Documents", 80}}, "a");
    QAccessibleInterface* list = of(tabs);
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_TRUE(list->child(0)->state().selected);
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.selection(), "d");
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
}

// Painted text reads as static text with its words; a change is heard.
TEST_F(AccessibleTest, PaintedTextIsStaticText) {
    Label label("42 GB free");
    EXPECT_EQ(of(label)->role(), QAccessible::StaticText);
    EXPECT_EQ(of(label)->text(QAccessible::Name), "42 GB free");
    label.setText("41 GB free");
    EXPECT_EQ(of(label)->text(QAccessible::Name), "41 GB free");

    Tag tag("In use", QString("lock.fill"));
    EXPECT_EQ(of(tag)->role(), QAccessible::StaticText);
    EXPECT_EQ(of(tag)->text(QAccessible::Name), "In use");

    // The pill and the badge are one element each: their inner label is not
    // read a second time.
    StatusPill pill("Busy", Qt::white, Qt::black, true);
    EXPECT_EQ(of(pill)->text(QAccessible::Name), "Busy");
    EXPECT_EQ(of(pill)->childCount(), 0);
    pill.setText("Calm");
    EXPECT_EQ(of(pill)->text(QAccessible::Name), "Calm");
    CountBadge badge(7);
    EXPECT_EQ(of(badge)->text(QAccessible::Name), "7");
    EXPECT_EQ(of(badge)->childCount(), 0);

    Chip chip("Scanned", std::nullopt, ChipStyle::ok, true, QString("2 min"));
    EXPECT_EQ(of(chip)->text(QAccessible::Name), "Scanned 2 min");
    EXPECT_EQ(of(chip)->childCount(), 0);
}

// A combined group reads its texts top to bottom, left to right, as one
// element, and offers the buttons inside it as its actions.
TEST_F(AccessibleTest, CombinedGroupReadsAsOne) {
    QWidget group;
    auto* v = new QVBoxLayout(&group);
    auto* top = new QHBoxLayout;
    top->addWidget(new Label("Memory"));
    top->addWidget(new StatusPill("Tight", Qt::white, Qt::black));
    v->addLayout(top);
    v->addWidget(new Label("7.1 GB used"));
    auto* button = new SecondaryButton("Quit");
    v->addWidget(button);
    Accessible::combine(&group);
    group.resize(300, 200);
    group.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* g = of(group);
    EXPECT_EQ(g->role(), QAccessible::StaticText);
    EXPECT_EQ(g->childCount(), 0);
    EXPECT_EQ(g->text(QAccessible::Name), "Memory, Tight, 7.1 GB used, Quit");
    int quits = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++quits; });
    ASSERT_NE(g->actionInterface(), nullptr);
    EXPECT_EQ(g->actionInterface()->actionNames(), QStringList{"Quit"});
    g->actionInterface()->doAction("Quit");
    EXPECT_EQ(quits, 1);
}

// A shown window of a primary and a secondary button.
struct TwoButtons {
    QWidget w;
    PrimaryButton* a = new PrimaryButton("Free");
    SecondaryButton* b = new SecondaryButton("Cancel");
    TwoButtons() {
        auto* v = new QVBoxLayout(&w);
        v->addWidget(a);
        v->addWidget(b);
        w.show();
    }
};

// Buttons are reached by Tab and ring only then: a click leaves no ring.
TEST_F(AccessibleTest, ButtonsTakeFocusFromTheKeyboardOnly) {
    TwoButtons two;
    auto [a, b] = std::pair{two.a, two.b};
    QApplication::setActiveWindow(&two.w);
    EXPECT_EQ(a->focusPolicy(), Qt::TabFocus);
    a->setFocus(Qt::TabFocusReason);
    int cancels = 0;
    QObject::connect(b, &QAbstractButton::clicked, [&] { ++cancels; });
    press(*a, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b->hasFocus());
    press(*b, Qt::Key_Space);
    EXPECT_EQ(cancels, 1);
}

// A window's activation hands the focus to its first button: no ring until
// the keyboard moves it, and one the keyboard put there stays ringed when the
// window is activated again.
TEST_F(AccessibleTest, ActivationAloneLeavesNoRing) {
    TwoButtons two;
    auto [a, b] = std::pair{two.a, two.b};
    a->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::setActiveWindow(&two.w);
    QCoreApplication::processEvents();
    ASSERT_TRUE(a->hasFocus());
    EXPECT_FALSE(FocusRing::shows(a));
    press(*a, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(b->hasFocus());
    EXPECT_TRUE(FocusRing::shows(b));
    b->clearFocus();
    b->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(FocusRing::shows(b));
    a->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(FocusRing::shows(a));
}

// A scroll area is a Tab stop that rings while the keyboard holds it and
// never after a click; the ring takes no clicks of its own.
TEST_F(AccessibleTest, ScrollAreaRingsOnKeyboardFocusOnly) {
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    auto* before = new SecondaryButton("Before");
    auto* area = new QScrollArea;
    area->setWidget(new QWidget);
    FocusRing::around(area);
    v->addWidget(before);
    v->addWidget(area);
    w.resize(300, 300);
    w.show();
    QApplication::setActiveWindow(&w);
    EXPECT_EQ(area->focusPolicy(), Qt::TabFocus);
    const auto ringShown = [&] {
        for (QWidget* k : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (k->testAttribute(Qt::WA_TransparentForMouseEvents) && k->isVisible()) return k->geometry() == area->rect();
        return false;
    };
    EXPECT_FALSE(ringShown());
    before->setFocus(Qt::TabFocusReason);
    press(*before, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_TRUE(area->hasFocus());
    EXPECT_TRUE(ringShown());
    before->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ringShown());
}

}  // namespace
}  // namespace kestrova
