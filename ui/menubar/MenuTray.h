#pragma once

#include "core/Clock.h"
#include "platform/desktop/TrayShade.h"
#include "ui/menubar/MenuLabel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QMenu;
class QSystemTrayIcon;

namespace kestrova {

class AppModel;
class Clock;
class MenuBarView;
class Monitor;
class Prefs;

namespace PanelPlacement {
constexpr int gap = 4;
// Where a panel of `size` opens: centred on the tray icon (or the cursor
// when the icon's place is unknown), below it in the screen's upper half
// and above it in the lower half, then kept inside `screen`.
QPoint place(QSize size, std::optional<QRect> icon, QPoint cursor, QRect screen);
}  // namespace PanelPlacement

// The frameless window the panel opens in; losing focus closes it.
class MenuPanelWindow final : public QWidget {
    Q_OBJECT
public:
    MenuPanelWindow(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock);
    MenuBarView& view() const { return *view_; }
    // Sized to the panel, at most the screen's height.
    void fit(QRect screen);
    // True right after losing focus closed it: the click on the tray icon
    // that took the focus away means "close", not "open again".
    bool justClosedByFocus() const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    MenuBarView* view_;
    QElapsedTimer closedByFocus_;
    bool closingByKey_ = false;
};

// The tray icon with its label, the panel it toggles and the menu for
// hosts that only show menus. Without a tray there is no way in but the
// window, so start() shows it.
class MenuTray final : public QObject {
    Q_OBJECT
public:
    MenuTray(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, bool trayAvailable);
    ~MenuTray() override;

    void start();
    // Opens the panel beside `icon` (or at `cursor`), or closes it when open.
    void toggle(std::optional<QRect> icon, QPoint cursor);
    MenuPanelWindow* panel() const { return panel_.get(); }
    QSystemTrayIcon* icon() const { return tray_.get(); }
    QMenu* menu() const { return menu_.get(); }
    MenuLabel label() const;
    // Quit from the panel and the menu; the application's quit by default.
    std::function<void()> quit;
    // Where the symbol's shade comes from; the live desktop by default. The
    // desktop's scheme and its kind of tray are asked once, at start().
    TrayShadeSource shades = TrayShadeSource::live();
    TrayShade shade() const { return shade_; }
    // How many times the icon's pictures were drawn and handed to the tray.
    int iconsDrawn() const { return iconsDrawn_; }

private:
    void syncLabel();
    AppModel& model_;
    Monitor& monitor_;
    Prefs& prefs_;
    const Clock& clock_;
    bool available_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<MenuPanelWindow> panel_;
    TrayShade shade_ = TrayShade::light;
    std::optional<std::pair<MenuLabel, TrayShade>> shown_;
    std::optional<Date> lookedAt_;  // when the panel behind the icon was last looked at
    int iconsDrawn_ = 0;
};

}  // namespace kestrova
