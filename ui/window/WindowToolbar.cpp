/*
 * Lays out the window's top strip and keeps it in step with the model and the monitor. Clicks go
 * straight to the model; its change signals come back to refresh(), which rereads all the state
 * and sets every changing part from it. The swap between rescan arrow and spinner runs on one
 * animation value, busy_, which showBusy() turns into opacity and scale. The tabs and the spinner
 * sit outside the layouts and are placed by hand in resizeEvent().
 */
#include "ui/window/WindowToolbar.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/design/ActivityPill.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Env.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Surface.h"
#include "ui/design/Tabs.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// The title and status line: one 200-point hit area that goes home.
class TitleButton final : public QAbstractButton {
public:
    explicit TitleButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName("Kestrova, go to Home");
        setCursor(Qt::ArrowCursor);
        setFixedWidth(200);
        FocusRing::over(this, 8);
    }

protected:
    // QAbstractButton leaves this pure virtual, so an override is required; it is empty because
    // the labels laid out inside the button do the drawing.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

QString WindowToolbar::subtitle(bool cleaning, bool scanning, std::optional<Date> lastScan, Date now) {
    // Order is priority: cleaning hides a scan, and a running scan hides the age of the last one.
    // "First scan" appears while scanning with no earlier scan on record.
    if (cleaning) return "Cleaning now";
    if (scanning) return lastScan ? "Scanning now" : "First scan";
    if (lastScan) return "Scanned " + QString::fromStdString(Fmt::ago(*lastScan, now));
    return "Not scanned yet";
}

QString WindowToolbar::rescanTip(bool cleaning, bool scanning, std::optional<int> lastScanSeconds) {
    // Checked first to match refresh(), which disables the button during a clean. The scan time is
    // mentioned only if one is known.
    if (cleaning) return "Scanning is back when the clean finishes.";
    if (scanning) return "Scanning. Click to stop and keep the last results.";
    if (!lastScanSeconds) return "Scan again.";
    return QString("Scan again. The last scan took %1 seconds.").arg(*lastScanSeconds);
}

WindowToolbar::WindowToolbar(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), clock_(clock) {
    setFixedHeight(stripHeight);
    setMinimumWidth(0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addSpacing(64);

    auto* title = new TitleButton(this);
    auto* label = new QHBoxLayout(title);
    label->setContentsMargins(6, 0, 0, 0);
    label->setSpacing(10);
    label->addWidget(new AppMark(26));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    TextStyle titleStyle;
    titleStyle.size = 13;
    titleStyle.weight = Weight::bold;
    titleStyle.color = Colors::q(Palette::text);
    texts->addStretch(1);
    texts->addWidget(new Label("Kestrova", titleStyle));
    TextStyle subStyle;
    subStyle.size = 11;
    subStyle.color = Colors::q(Palette::text3);
    subStyle.monoDigits = true;
    subtitle_ = new Label({}, subStyle);
    subtitle_->setContentTransition(ContentTransition::opacity, Curve::easeInOut(0.2));
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    label->addLayout(texts, 1);
    row->addWidget(title);
    connect(title, &QAbstractButton::clicked, &model, [&model] { model.go(Tab::home); });

    row->addStretch(1);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    trailing->addWidget(new ActivityPill(model));
    auto* settings = new IconButton("slider.horizontal.3", 13, Weight::semibold, 28);
    settings->setAccessibleName("Settings");
    tip(settings, QString("Settings: shape Kestrova's icon and panel in the ") + PlatformWords::tray,
        TipEdge::bottom);
    connect(settings, &QAbstractButton::clicked, &model, [&model] { model.openSettings(); });
    trailing->addWidget(settings);
    rescan_ = new IconButton("arrow.clockwise", 13, Weight::semibold, 28);
    // A child of the button, so it is drawn over the arrow in the same spot. It ignores the mouse
    // so that clicks still reach the button, which is how a scan is stopped.
    spinner_ = new Spinner(14, Colors::q(Palette::amber), std::nullopt, rescan_);
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts at the model's present state, so a toolbar created during a scan shows the spinner at
    // once and does not animate towards it.
    busy_ = new Anim(model.isScanning() ? 1 : 0, this);
    connect(busy_, &Anim::changed, this, &WindowToolbar::showBusy);
    rescanTip_ = tip(rescan_, {}, TipEdge::bottom);
    // The same call serves both meanings of the button, scan again and stop; the model tells them
    // apart.
    connect(rescan_, &QAbstractButton::clicked, &model, [&model] { model.scanAgain(); });
    trailing->addWidget(rescan_);
    row->addLayout(trailing);

    // Kept out of the row so that it can be centred on the whole strip, whatever the widths of the
    // title and the trailing buttons. Tabs travel as ints in both directions, so the control's
    // indexes must match the values of Tab.
    tabs_ = new SegmentedTabs(static_cast<int>(model.tab()), {}, SegmentedTabs::defaultWidths(), this);
    connect(tabs_, &SegmentedTabs::select, &model, [&model](int tab) { model.go(static_cast<Tab>(tab)); });

    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        // Only these fields feed what refresh() shows. A new input to it needs its field added
        // here, or the strip goes stale.
        if (f == F::tab || f == F::scanProgress || f == F::cleanProgress || f == F::lastScan ||
            f == F::lastScanSeconds)
            refresh();
    });
    // Changes in the apps can move the dot on the speed tab; the refresh also brings the "Scanned
    // … ago" text up to date with the clock.
    connect(&monitor, &Monitor::appsChanged, this, &WindowToolbar::refresh);
    // Must stay last, as it uses the subtitle, tabs, button, animation and tip created above.
    refresh();
}

QString WindowToolbar::subtitleText() const { return subtitle_->text(); }

QString WindowToolbar::rescanHint() const {
    return rescanTip(model_.isCleaning(), model_.isScanning(), model_.lastScanSeconds());
}

void WindowToolbar::refresh() {
    subtitle_->setText(subtitle(model_.isCleaning(), model_.isScanning(), model_.lastScan(), clock_.now()));
    tabs_->setSelection(static_cast<int>(model_.tab()));
    QSet<int> dot;
    // The set is rebuilt on each refresh, so the dot goes away once no app is slow.
    if (!monitor_.slowApps().empty()) dot.insert(static_cast<int>(Tab::speed));
    tabs_->setDot(dot);
    const bool scanning = model_.isScanning();
    // Disabled during a clean but not during a scan, when the click is needed to stop it.
    rescan_->setEnabled(!model_.isCleaning());
    rescan_->setAccessibleName(scanning ? "Stop scanning" : "Scan again");
    // Progress signals arrive repeatedly during a scan; comparing with the target keeps them from
    // restarting an animation already heading there. When rendering, the value jumps so that a
    // picture does not catch it halfway.
    if (busy_->target() != (scanning ? 1 : 0)) {
        if (Env::rendering())
            busy_->jump(scanning ? 1 : 0);
        else
            busy_->to(scanning ? 1 : 0, Curve::of(Motion::snappy()));
    }
    // Called directly too, because with an unchanged target, as in the first refresh, the
    // animation may have nothing to report.
    showBusy();
    rescanTip_->setText(rescanHint());
}

// The arrow and the spinner trade places, each scaling from 0.6 about the
// centre while it fades.
void WindowToolbar::showBusy() {
    // Clamped so that a value outside the range cannot give an invalid opacity. At 0.25 the arrow
    // has opacity 0.75 and scale 0.9, the spinner 0.25 and 0.7; at 0 the spinner is hidden
    // altogether.
    const double t = std::clamp(busy_->value(), 0.0, 1.0);
    rescan_->setLabelLook(1 - t, 1 - 0.4 * t);
    spinner_->setVisible(t > 0);
    VisualEffect::of(spinner_)->setLook("busy", {t, {}, 0.6 + 0.4 * t, {0.5, 0.5}});
}

void WindowToolbar::resizeEvent(QResizeEvent*) {
    const QSize t = tabs_->sizeHint();
    // Centred from the size hint: tabs 400 wide in a strip of 1000 start at x = 300. If the strip
    // is narrower than the tabs, x turns negative and both ends are cut equally.
    tabs_->setGeometry((width() - t.width()) / 2, (height() - t.height()) / 2, t.width(), t.height());
    const QSize s = spinner_->sizeHint();
    // These coordinates are relative to the rescan button, the spinner's parent, not to the strip.
    spinner_->setGeometry((rescan_->width() - s.width()) / 2, (rescan_->height() - s.height()) / 2, s.width(),
                          s.height());
}

void WindowToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::q(Palette::toolbar));
    Surface::paintHairline(p, QRectF(rect()), Qt::AlignBottom, Colors::q(Palette::toolbarLine));
}

}  // namespace kestrova
