#include "core/Rendering.h"
#include "tests/ui/window/SceneFixture.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Buttons.h"
#include "ui/menubar/Prefs.h"
#include "ui/menubar/SettingsSheet.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QKeyEvent>

#include <functional>

// What the window system's key delivery does first: the window's shortcuts
// get the key before any widget (exported by QtGui for its test library).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace kestrova {
namespace {

using test::flushDeletes;

// Return as typed: a shortcut takes it, or else the focused widget gets it.
void typeReturn(QWidget* window) {
    if (qt_sendShortcutOverrideEvent(window, 0, Qt::Key_Return, {}, "\r", false, 1)) return;
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(to, &press);
}

// The settings sheet in the window, on the shared preferences (kept in
// memory while rendering, and put back to the defaults around each test).
class SettingsLayerTest : public test::SceneTest {
public:  // the cases' steps reach in
    SettingsLayerTest() : SceneTest("settings-layer") {}
    void beforeScene() override { Prefs::shared().reset(); }
    void TearDown() override {
        // Still rendering: the reset stays in memory.
        scene.reset();
        Prefs::shared().reset();
        SceneTest::TearDown();
    }
    SettingsSheet* sheet() {
        ModalLayer* layer = view().layer(MainView::Layer::settings);
        return layer ? qobject_cast<SettingsSheet*>(layer->card()) : nullptr;
    }
    static void tapDim(ModalLayer* layer) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(4, 4), layer->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      Qt::LeftButton, {});
        QApplication::sendEvent(layer, &e);
        flushDeletes();
    }
};

TEST_F(SettingsLayerTest, ReturnPressesDoneOnlyWhileTheSheetIsOnTop) {
    ASSERT_TRUE(scene->apply("confirm"));
    MainView& v = view();
    model().setSettingsOpen(true);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(v.handleKey(Qt::Key_Return));
    EXPECT_FALSE(model().settingsOpen());
    EXPECT_TRUE(model().confirming()) << "the covered dialog never sees it";
    EXPECT_FALSE(model().isCleaning());
    flushDeletes();

    // Over the clean summary, also when the key comes as the window would get it.
    model().setConfirming(false);
    model().setCleanSummary(CleanSummary{});
    model().setSettingsOpen(true);
    QApplication::setActiveWindow(&v);
    typeReturn(&v);
    EXPECT_FALSE(model().settingsOpen());
    EXPECT_TRUE(model().cleanSummary().has_value());
    flushDeletes();

    // With the sheet gone Return is the summary's again.
    typeReturn(&v);
    EXPECT_FALSE(model().cleanSummary().has_value());
}

TEST_F(SettingsLayerTest, ReturnEscAndATapOutsideKeepEveryChange) {
    view();
    const struct {
        const char* what;
        std::function<void(SettingsLayerTest&)> close;
    } cases[] = {
        {"Return", [](SettingsLayerTest& t) { t.view().handleKey(Qt::Key_Return); }},
        {"Esc", [](SettingsLayerTest& t) { t.view().handleKey(Qt::Key_Escape); }},
        {"a tap outside", [](SettingsLayerTest& t) { tapDim(t.view().layer(MainView::Layer::settings)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::shared().reset();
        model().setSettingsOpen(true);
        SettingsSheet* s = sheet();
        ASSERT_NE(s, nullptr);
        s->card(MenuLabelStyle::iconOnly)->click();
        s->sectionList()->row(MenuSection::storage)->toggle()->click();
        c.close(*this);
        flushDeletes();
        EXPECT_FALSE(model().settingsOpen());
        EXPECT_EQ(Prefs::shared().labelStyle(), MenuLabelStyle::iconOnly);
        EXPECT_TRUE(Prefs::shared().isOn(MenuSection::storage));

        // Opened again, the sheet shows the shape as it was left.
        model().setSettingsOpen(true);
        ASSERT_NE(sheet(), nullptr);
        EXPECT_TRUE(sheet()->card(MenuLabelStyle::iconOnly)->isChecked());
        EXPECT_TRUE(sheet()->sectionList()->row(MenuSection::storage)->on());
        model().setSettingsOpen(false);
        flushDeletes();
    }
}

}  // namespace
}  // namespace kestrova
