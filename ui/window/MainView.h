#pragma once

#include "app/ModelRecords.h"
#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Scheduler.h"
#include "ui/window/Modal.h"
#include "ui/window/ToastView.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace kestrova {

class AppModel;
class Monitor;
class WindowToolbar;

// The content of the main window, bottom to top: the toolbar strip, the
// selected tab's screen, the confirmation, clean sheet, restart and settings
// layers, and the toast above them all. Everything it shows comes from the
// model; it keeps no state of its own.
class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minWidth = 1000;
    static constexpr int minHeight = 700;  // the toolbar strip included

    enum class Layer { confirm = 0, cleanSheet, restart, settings };

    MainView(AppModel& model, Monitor& monitor, const Clock& clock = SystemClock::shared(),
             QWidget* parent = nullptr);

    // Screens are made per tab (by makeScreen unless set); one not built yet
    // leaves its place empty.
    using ScreenMaker = std::function<QWidget*(Tab)>;
    void setScreenMaker(ScreenMaker maker);

    static bool showsCleanSheet(const AppModel& model);
    // The toast's distance from the window's bottom edge.
    static int toastPadding(Tab tab);

    WindowToolbar* toolbar() const { return toolbar_; }
    QWidget* screen() const { return screen_; }
    ModalLayer* layer(Layer which) const { return layers_[static_cast<int>(which)]; }
    // The top-most modal layer shown, if any.
    ModalLayer* topLayer() const;
    ToastView* toast() const { return toast_; }
    // Esc and Return go to the top-most layer only. True when taken.
    bool handleKey(int key);

    // Brings every part in line with the model.
    void sync();

    // What opening and closing need beyond the model and the monitor: the
    // timer for the snapshot request and where the log lives.
    struct Life {
        Scheduler* scheduler = nullptr;
        Environment env;
    };
    void setLife(Life life) { life_ = std::move(life); }
    // The window came on screen (the shell has shown and raised it): the
    // application shows in the taskbar, comes forward, samples live, scans
    // when the last scan is old, rebuilds the projects and an old growth
    // report, and takes a snapshot when asked. Nothing while rendering.
    void opened();
    // The window left the screen: live sampling ends and the application
    // goes back to the tray. Nothing while rendering.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncScreen();
    void syncLayers();
    void rebuild(Layer which);
    void syncToast();
    void place();
    ModalLayer* makeLayer(Layer which);
    std::function<void()> dismissOf(Layer which) const;

    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    ScreenMaker makeScreen_;
    WindowToolbar* toolbar_;
    QWidget* stack_;
    QPointer<QWidget> screen_;
    Tab screenTab_ = Tab::home;
    std::array<QPointer<ModalLayer>, 4> layers_{};
    QPointer<ToastView> toast_;
    Life life_;
    bool rebuilding_ = false;
};

}  // namespace kestrova
