#include "core/Palette.h"
#include "tests/ui/design/HeardEvents.h"
#include "ui/design/Colors.h"
#include "tests/ui/window/SceneFixture.h"
#include "ui/clean/FindingsList.h"
#include "ui/window/ConfirmModal.h"
#include "ui/window/HealthTiles.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/ToastView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>

// Where a real key press goes first: the window's shortcuts, unless the
// focused widget keeps the key (QtGui's own entry, the one QtTest uses).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false,
                                               ushort count = 1);

namespace kestrova {
namespace {

class AccessWindowTest : public test::SceneTest {
protected:
    AccessWindowTest() : SceneTest("access") {}

    // One key as the keyboard sends it: to the shortcuts, else to the
    // focused widget (the window when none has focus).
    static void key(QWidget& window, int k) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        if (qt_sendShortcutOverrideEvent(to, 0, k, Qt::NoModifier)) return;
        QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &window, &up);
        QApplication::processEvents();
    }
    // Tab until `reached` holds; false when the whole window went by.
    template <typename F>
    static bool tabUntil(QWidget& window, F reached) {
        for (int k = 0; k < 60; ++k) {
            if (reached(QApplication::focusWidget())) return true;
            key(window, Qt::Key_Tab);
        }
        return reached(QApplication::focusWidget());
    }
};

// A toast is one static text whose name is its message, spoken once as it
// arrives.
TEST_F(AccessWindowTest, ToastIsOneStaticTextAnnouncedOnce) {
    test::HeardEvents events;
    MainView& v = view();
    model().say("Moved 2 files to the Trash", Toast::Kind::info);
    QApplication::processEvents();
    ToastView* toast = v.toast();
    ASSERT_NE(toast, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toast);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->childCount(), 0);
    EXPECT_EQ(iface->text(QAccessible::Name), "Moved 2 files to the Trash");
    toast->hide();
    toast->show();
    QApplication::processEvents();
    const auto alerts = events.of(QAccessible::Alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].name, "Moved 2 files to the Trash");
}

// Each health tile is one button read as the tile reads; pressing it
// through its action opens its tab.
TEST_F(AccessWindowTest, HealthTilesReadTheirCombinedLabels) {
    ASSERT_TRUE(scene->apply("home-hero-cpu"));
    MainView& v = view();
    QApplication::processEvents();
    const auto tiles = v.findChildren<HealthTile*>();
    ASSERT_EQ(tiles.size(), 3);
    for (HealthTile* tile : tiles) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tile);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        EXPECT_EQ(iface->childCount(), 0);
        const TileLook& look = tile->look();
        QString expected = look.label + ", " + look.status + ", " + (look.value + " " + look.unit).trimmed();
        if (!look.sub.isEmpty()) expected += ", " + look.sub;
        EXPECT_EQ(iface->text(QAccessible::Name), expected);
    }
    QAccessibleInterface* disk = QAccessible::queryAccessibleInterface(tiles.back());
    disk->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().tab(), Tab::storage);
}

// The health tiles and the toolbar's title button ring while the keyboard
// holds them, around their whole outline; a click never focuses them.
TEST_F(AccessWindowTest, TilesAndTitleRingOnKeyboardFocus) {
    ASSERT_TRUE(scene->apply("home-hero-cpu"));
    MainView& v = view();
    QApplication::setActiveWindow(&v);
    QApplication::processEvents();
    // The ring is the design system's amber along the inside of the outline.
    const auto ringOver = [](QWidget* w) {
        const QImage picture = w->grab().toImage();
        const QColor edge = picture.pixelColor(picture.width() / 2, 1), amber = Colors::q(Palette::amber);
        return std::abs(edge.red() - amber.red()) + std::abs(edge.green() - amber.green()) +
                   std::abs(edge.blue() - amber.blue()) < 60;
    };
    std::vector<QWidget*> controls;
    for (HealthTile* tile : v.findChildren<HealthTile*>()) controls.push_back(tile);
    for (QAbstractButton* b : v.findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Kestrova, go to Home") controls.push_back(b);
    ASSERT_EQ(controls.size(), 4u);
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->accessibleName().toStdString());
        EXPECT_EQ(c->focusPolicy(), Qt::TabFocus);
        EXPECT_TRUE(tabUntil(v, [c](QWidget* f) { return f == c; }));
        EXPECT_TRUE(ringOver(c));
        c->clearFocus();
        QApplication::processEvents();
        EXPECT_FALSE(ringOver(c));
    }
}

// From the Clean tab with the keyboard alone: Tab into the list, Down and
// Space tick a finding, Return opens the confirmation, Tab reaches Cancel
// inside it and Return there cancels (and never cleans).
TEST_F(AccessWindowTest, KeyboardTicksConfirmsAndCancels) {
    ASSERT_TRUE(scene->apply("clean-idle"));
    MainView& v = view();
    QApplication::setActiveWindow(&v);
    QApplication::processEvents();
    auto* list = v.findChild<FindingsList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tabUntil(v, [&](QWidget* w) { return w == list; })) << "Tab never reached the findings";

    // To an unticked finding, then tick it.
    const auto unticked = [&] {
        const CleanItem* item = list->finding(list->rows()[std::size_t(list->currentRow())]);
        return item && !item->isLocked() && !model().selected().count(item->id);
    };
    for (int k = 0; k < 40 && !unticked(); ++k) key(v, Qt::Key_Down);
    ASSERT_TRUE(unticked());
    const std::string id = list->finding(list->rows()[std::size_t(list->currentRow())])->id;
    key(v, Qt::Key_Space);
    EXPECT_TRUE(model().selected().count(id));

    key(v, Qt::Key_Return);
    ASSERT_TRUE(model().confirming());
    QApplication::processEvents();
    auto* confirm = qobject_cast<ConfirmModal*>(v.layer(MainView::Layer::confirm)->card());
    ASSERT_NE(confirm, nullptr);
    // Focus came into the dialog and Tab stays in it.
    ASSERT_TRUE(confirm->isAncestorOf(QApplication::focusWidget()));
    ASSERT_TRUE(tabUntil(v, [&](QWidget* w) { return w == confirm->cancelButton(); }));
    key(v, Qt::Key_Return);
    EXPECT_FALSE(model().confirming());
    EXPECT_FALSE(model().isCleaning());
    EXPECT_FALSE(model().cleanProgress().has_value());
    EXPECT_TRUE(model().selected().count(id));
}

}  // namespace
}  // namespace kestrova
