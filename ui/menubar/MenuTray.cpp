#include "ui/menubar/MenuTray.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

QPoint PanelPlacement::place(QSize size, std::optional<QRect> icon, QPoint cursor, QRect screen) {
    const QRect anchor = icon && icon->isValid() && !icon->isEmpty() ? *icon : QRect(cursor, QSize(1, 1));
    int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    const bool upper = anchor.top() + anchor.height() / 2 < screen.top() + screen.height() / 2;
    int y = upper ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

MenuPanelWindow::MenuPanelWindow(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("menu");
    setWindowTitle("Kestrova");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new MenuBarView(model, monitor, prefs, clock);
    box->addWidget(view_);
    // The window's settings shortcut works here too.
    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(settings, &QShortcut::activated, this, [&model] { model.openSettings(); });
    // It holds the focus itself each time it opens, so the first Tab always
    // lands on its first button (activation would otherwise hand that button
    // the focus, and Tab would skip it).
    setFocusPolicy(Qt::StrongFocus);
}

void MenuPanelWindow::fit(QRect screen) {
    // The view's own height for its width: a layout asks a child's layout,
    // not the child, and the view's column reports none, so the window
    // came out 0 high and was never mapped.
    view_->setFixedHeight(std::min(view_->heightForWidth(MenuBarView::panelWidth), screen.height()));
    adjustSize();
}

bool MenuPanelWindow::event(QEvent* e) {
    // A click anywhere else closes it, as a menu would.
    // Hiding an active window deactivates it first: Escape's own hiding is
    // no click elsewhere.
    if (e->type() == QEvent::WindowDeactivate && isVisible() && !closingByKey_) {
        hide();
        closedByFocus_.start();
    }
    // Hidden while focused, the panel can stay the focus window for the
    // toolkit when the next focus-in comes soon: shown again, it is never
    // made active, so no deactivation would close it. The widget layer is
    // told what the toolkit already holds.
    if (e->type() == QEvent::Show && windowHandle() && QGuiApplication::focusWindow() == windowHandle() &&
        QApplication::activeWindow() != this) {
        QApplication::setActiveWindow(this);
    }
    return QWidget::event(e);
}

void MenuPanelWindow::keyPressEvent(QKeyEvent* e) {
    // Escape closes it, as it closes a menu.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        closingByKey_ = true;
        hide();
        closingByKey_ = false;
        return;
    }
    QWidget::keyPressEvent(e);
}

bool MenuPanelWindow::justClosedByFocus() const {
    return closedByFocus_.isValid() && closedByFocus_.elapsed() < 300;
}

MenuTray::MenuTray(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, bool trayAvailable)
    : model_(model), monitor_(monitor), prefs_(prefs), clock_(clock), available_(trayAvailable) {
    // exit(), not quit(): Qt's quit first asks every window to close, and
    // the main window only hides, so an open window or panel made it a no-op.
    quit = [] { QCoreApplication::exit(0); };
}

MenuTray::~MenuTray() = default;

MenuLabel MenuTray::label() const {
    return MenuLabel::of(model_.disk().available, !monitor_.slowApps().empty(), monitor_.vitals().freePercent,
                         prefs_.labelStyle(), model_.diskAway());
}

void MenuTray::start() {
    if (!available_) {
        model_.showWindow();
        return;
    }
    // Neither the scheme nor the kind of tray changes while we run often
    // enough to ask the bus at every new label.
    const std::optional<TrayShade> scheme = shades.colorScheme ? shades.colorScheme() : std::nullopt;
    shades.colorScheme = [scheme] { return scheme; };
    const bool overBus = shades.notifierHost && shades.notifierHost();
    shades.notifierHost = [overBus] { return overBus; };
    tray_ = std::make_unique<QSystemTrayIcon>();
    menu_ = std::make_unique<QMenu>();
    QObject::connect(menu_->addAction("Open Kestrova"), &QAction::triggered, this, [this] { model_.showWindow(); });
    QObject::connect(menu_->addAction(QString::fromUtf8("Customize\u2026")), &QAction::triggered, this,
                     [this] { model_.openSettings(); });
    menu_->addSeparator();
    QObject::connect(menu_->addAction("Quit"), &QAction::triggered, this, [this] {
        if (quit) quit();
    });
    tray_->setContextMenu(menu_.get());
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Context) return;
        if (panel_ && panel_->justClosedByFocus()) return;
        toggle(tray_->geometry(), QCursor::pos());
    });
    QObject::connect(&model_, &AppModel::diskChanged, this, &MenuTray::syncLabel);
    QObject::connect(&monitor_, &Monitor::vitalsChanged, this, &MenuTray::syncLabel);
    QObject::connect(&monitor_, &Monitor::appsChanged, this, &MenuTray::syncLabel);
    QObject::connect(&prefs_, &Prefs::labelStyleChanged, this, &MenuTray::syncLabel);
    syncLabel();
    tray_->show();
    // An XEmbed tray takes the icon in a moment after show(); only then can
    // the panel behind it be looked at.
    auto* settle = new QTimer(this);
    settle->setInterval(500);
    connect(settle, &QTimer::timeout, this, [this, settle, tries = 0]() mutable {
        const QRect at = tray_->geometry();
        const bool placed = at.isValid() && !at.isEmpty();
        if (placed) {
            lookedAt_.reset();
            syncLabel();
        }
        if (!placed && ++tries < 40) return;
        settle->stop();
        settle->deleteLater();
    });
    settle->start();
}

void MenuTray::syncLabel() {
    if (!tray_) return;
    const MenuLabel l = label();
    // Asking the tray where the icon sits is a round trip to the X server:
    // with the label unchanged, the panel behind it is looked at again only
    // once a minute.
    const Date now = clock_.now();
    if (shown_ && shown_->first == l && lookedAt_ && now - *lookedAt_ < 60) return;
    lookedAt_ = now;
    // The panel behind the icon is known once the tray has taken it in.
    const QRect at = tray_->geometry();
    shade_ = shades.decide(at.isValid() && !at.isEmpty() ? std::optional(at) : std::nullopt);
    // Most samples leave the label as it is: the icons are drawn and handed
    // to the tray only when what they show changes.
    if (shown_ && shown_->first == l && shown_->second == shade_) return;
    shown_ = {l, shade_};
    ++iconsDrawn_;
    QIcon icon;
    for (int px : {16, 22, 24, 32, 44, 48, 64}) icon.addPixmap(QPixmap::fromImage(trayIcon(l, px, shade_)));
    tray_->setIcon(icon);
    tray_->setToolTip(l.toolTip());
}

void MenuTray::toggle(std::optional<QRect> icon, QPoint cursor) {
    if (!panel_) {
        panel_ = std::make_unique<MenuPanelWindow>(model_, monitor_, prefs_, clock_);
        MenuBarView::Steps s;
        s.live = [this](bool on) { monitor_.setLive(MenuBarView::liveName, on); };
        s.refreshDisk = [this] { model_.refreshDisk(); };
        s.scanIfStale = [this] { model_.scanIfStale(); };
        s.quit = [this] {
            if (quit) quit();
        };
        panel_->view().setSteps(std::move(s));
    }
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(icon && icon->isValid() ? icon->center() : cursor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    panel_->fit(area);
    panel_->move(PanelPlacement::place(panel_->size(), icon, cursor, area));
    panel_->setFocus();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

}  // namespace kestrova
