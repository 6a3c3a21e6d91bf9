/*
 * Builds the clickable tiles for speed, memory and disk, each with a status pill, a figure, a bar
 * and a sentence. A tile's sync() reads the model or the monitor, its lookOf() turns those
 * readings into a TileLook, and the shared setLook() puts that into the widgets; the bar is fed
 * separately. Each constructor syncs once, and later readings show only when sync() is called
 * again. A click sends the model to the tab that explains the figure.
 */
#include "ui/window/HealthTiles.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "app/SwapText.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "ui/design/Accessible.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Hover.h"
#include "ui/design/Icons.h"
#include "ui/design/Labels.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"
#include "ui/window/PressScale.h"
#include "ui/window/ProcessorBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A pill's word and its two colours, kept together so that one severity always brings its matching
// colours.
struct Status {
    QString text;
    QColor fg, bg;
};

Status fine() { return {"Fine", Colors::q(Palette::greenText), Colors::q(Palette::green, 0.12)}; }
Status amber(const QString& text) { return {text, Colors::q(Palette::amberText), Colors::q(Palette::amber, 0.12)}; }
Status red(const QString& text) { return {text, Colors::q(Palette::red), Colors::q(Palette::red, 0.14)}; }

// Sets the pill's word and colours only; `pulse` is left as it is, and a look that wants it sets
// it separately.
void apply(TileLook& t, const Status& s) {
    t.status = s.text;
    t.statusFg = s.fg;
    t.statusBg = s.bg;
}

// The figure and its unit share the figure's first baseline.
class FigureRow : public QWidget {
public:
    FigureRow(Label* value, Label* unit, QWidget* parent = nullptr) : QWidget(parent), value_(value), unit_(unit) {
        value->setParent(this);
        unit->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height is the figure's alone, as the unit is the smaller text and sits beside it. A
    // figure 60 wide and a unit 90 wide ask for 60 + 6 + 90 = 156.
    QSize sizeHint() const override {
        return {value_->sizeHint().width() + 6 + unit_->sizeHint().width(), value_->sizeHint().height()};
    }
    // A minimum width of 0 lets the tile get narrower than its text.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

public:
    // The figure gets its room first and the unit takes what is left. In a row 200 wide, a figure
    // of 60 puts the unit at 66 with 134 to use; in a row 50 wide the figure is cut to 50 and the
    // unit's width is held at 0 instead of going negative.
    void place() {
        const QSize v = value_->sizeHint();
        value_->setGeometry(0, 0, std::min(v.width(), width()), v.height());
        // The larger text has its baseline further down, so the unit is lowered by the difference
        // of the two ascents.
        const double shift = baseline(value_->style()) - baseline(unit_->style());
        const int x = value_->width() + 6;
        unit_->setGeometry(x, int(std::lround(shift)), std::max(0, width() - x), unit_->sizeHint().height());
        // The layout is asked again only when the row's size changes, not
        // for every new figure.
        if (sizeHint() == asked_) return;
        // Stored before the layout is asked: if that resizes the row, resizeEvent() calls place()
        // again, which then stops at the check above.
        asked_ = sizeHint();
        updateGeometry();
    }

private:
    // Within half a point of where Typeset puts the baseline in a line-high box.
    static double baseline(const TextStyle& s) { return Typeset::ascent(s); }
    Label* value_;
    Label* unit_;
    QSize asked_;
};

}  // namespace

// ---- the tile

HealthTile::HealthTile(QWidget* bar, QWidget* parent) : QAbstractButton(parent), bar_(bar) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Accessible::combine(this, QAccessible::Button);
    panel_ = panel(this, 14, Colors::q(Palette::panel), Colors::q(Palette::panelStroke));
    lift_ = hoverLift(this, 14);
    // The lift knows where the pointer really is (also after a window over
    // the tile closed); the panel's colours follow it.
    connect(lift_, &HoverLift::hoveredChanged, this, &HealthTile::setHovered);
    pressScale(this);
    hoverAnim_ = new Anim(0, this);
    connect(hoverAnim_, &Anim::changed, this, &HealthTile::applyHover);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 13, 14, 13);
    v->setSpacing(9);

    top_ = new QHBoxLayout;
    top_->setSpacing(9);
    label_ = new Label({}, textStyle(12.5, Weight::semibold, Palette::textChip));
    top_->addSpacing(24);  // the icon's place, filled by setLook
    top_->addWidget(label_);
    top_->addStretch(1);
    top_->addSpacing(4);
    v->addLayout(top_);

    value_ = new Label({}, textStyle(24, Weight::bold, Palette::text, true));
    value_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
    value_->setSampled(true);
    setBarSampled(bar);
    TextStyle unitStyle = textStyle(12.5, Weight::regular, Palette::text2);
    unit_ = new Label({}, unitStyle);
    v->addWidget(new FigureRow(value_, unit_));
    v->addWidget(bar);
    sub_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text3));
    v->addWidget(sub_);
    // These children let the mouse through, so hovering and clicking over them count for the tile.
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(sub_), bar})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    FocusRing::over(this, 14);
    fillUnder(Colors::q(Palette::panel));
}

// The figure and the bar move with most samples and sit on the tile's plain
// fill: they paint it themselves, so their frames repaint them alone.
void HealthTile::fillUnder(const QColor& fill) {
    value_->setBackdrop(fill);
    setBarBackdrop(bar_, fill);
}

void HealthTile::setLook(const TileLook& look) {
    // A missing icon marks the first look, when the top row still starts with the spacer put there
    // by the constructor.
    const bool first = !icon_;
    if (first || look.symbol != look_.symbol || look.tint != look_.tint) {
        // The icon is rebuilt only when its symbol or tint changes, not with every sample.
        // Deleting the old one also takes it out of the layout, so the new one can go in at index
        // 0.
        delete icon_;
        icon_ = new IconTile(look.symbol, look.tint, 24);
        icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // takeAt() hands over the spacer, which must then be deleted here. This may happen only
        // once, since later index 0 is no longer the spacer.
        if (first) delete top_->takeAt(0);
        top_->insertWidget(0, icon_);
    }
    label_->setText(look.label);
    if (!pill_) {
        // Made on the first look and added last, so the stretch before it pushes it to the
        // trailing edge.
        pill_ = new StatusPill(look.status, look.statusFg, look.statusBg, look.pulse);
        pill_->setAttribute(Qt::WA_TransparentForMouseEvents);
        top_->addWidget(pill_);
    } else if (look.status != look_.status || look.statusFg != look_.statusFg || look.statusBg != look_.statusBg ||
               look.pulse != look_.pulse) {
        // The same pill turns to its new word and colours.
        pill_->restyle(look.status, look.statusFg, look.statusBg, look.pulse, Curve::of(Motion::smooth()));
    }
    value_->setText(look.value);
    unit_->setText(look.unit);
    sub_->setText(look.sub);
    // The row must be placed again by hand, because new text does not resize it: when "9%" becomes
    // "10%" the unit has to move aside. The cast holds because the constructor put the figure into
    // a FigureRow.
    if (auto* row = static_cast<FigureRow*>(value_->parentWidget())) row->place();
    // Kept only after the comparisons above, which need the previous look.
    look_ = look;
    // One element, read as the tile reads: name, status, figure, sentence.
    QStringList spoken{look.label, look.status, (look.value + " " + look.unit).trimmed(), look.sub};
    // Empty parts are dropped so that no stray commas are read out. A full tile gives, for
    // example, "Memory, Fine, 62% free, Nothing swapped out".
    spoken.removeAll(QString());
    Accessible::combine(this, QAccessible::Button, spoken.join(", "));
}

void HealthTile::setHovered(bool on) {
    // The lift's signal calls this method and this method sets the lift, so the early return, with
    // hover_ stored first, ends the circle.
    if (on == hover_) return;
    hover_ = on;
    lift_->setHovered(on);
    hoverAnim_->to(on ? 1 : 0, Curve::of(Motion::hover()));
}

void HealthTile::applyHover() {
    // The value is clamped so that a curve running past its ends cannot push the colour mix
    // outside the two given colours.
    const double t = std::clamp(hoverAnim_->value(), 0.0, 1.0);
    const QColor fill = Colors::mix(Colors::q(Palette::panel), Colors::q(Palette::panelHover), t);
    panel_->setLook(PanelLook{14, fill,
                              Colors::mix(Colors::q(Palette::panelStroke), Colors::q(Palette::panelStrokeHover), t)});
    // The figure and the bar paint their own background, so they need the panel's new fill in the
    // same step or they would stand out as patches.
    fillUnder(fill);
}


// ---- speed

TileLook SpeedTile::lookOf(std::optional<double> cpu, std::size_t slowCount) {
    // A reading that is not a number counts as none.
    if (cpu && !std::isfinite(*cpu)) cpu = 0;
    // Slow background apps outrank a busy processor. A reading of 85 with no slow app gives
    // "Busy"; the same reading with 2 slow apps gives "Slow" and "2 apps busy in the background".
    const bool busy = cpu && *cpu >= 80 && slowCount == 0;
    TileLook t{"Speed", "gauge.with.needle", Colors::q(Palette::orangeText), {}, {}, {}, false, {}, {}, {}};
    if (slowCount > 0) {
        apply(t, {"Slow", Colors::q(Palette::orangeText), Colors::q(Palette::orange, 0.14)});
        t.pulse = true;
        t.sub = QString("%1 %2 busy in the background").arg(slowCount).arg(slowCount == 1 ? "app" : "apps");
    } else if (busy) {
        apply(t, amber("Busy"));
        t.sub = "Busy with apps you are using";
    } else {
        apply(t, fine());
        t.sub = "Nothing busy in the background";
    }
    // No reading yet shows an ellipsis instead of a number; otherwise the figure is rounded, so
    // 41.6 reads "42%".
    t.value = cpu ? QString::number(static_cast<long long>(std::round(*cpu))) + "%" : QString(QChar(0x2026));
    t.unit = "of the processor busy";
    return t;
}

// The base class holds the bar as a plain QWidget. The cast back is right because this same
// constructor made it a ProcessorBar; a different bar needs both places changed.
SpeedTile::SpeedTile(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : HealthTile(new ProcessorBar(&monitor, 6, std::nullopt, Colors::q(Palette::pink), clock), parent),
      model_(model),
      monitor_(monitor),
      bar_(static_cast<ProcessorBar*>(barWidget())) {
    connect(this, &QAbstractButton::clicked, &model, [&model] {
        // The mode is set before the tab changes, so the Speed tab is reached with the processor
        // view already chosen.
        model.setWhoMode(WhoMode::cpu);
        model.go(Tab::speed);
    });
    sync();
}

void SpeedTile::sync() {
    bar_->setRecentlyFreed(model_.recentlyFreed());
    setLook(lookOf(monitor_.vitals().cpu, monitor_.slowApps().size()));
}

// ---- memory

TileLook MemoryTile::lookOf(const Vitals& v) {
    TileLook t{"Memory", "memorychip", Colors::q(Palette::blueText), {}, {}, {}, false, {}, {}, {}};
    // Tested from the top down: above 3 is critical, 2 and 3 are tight, and anything lower is
    // fine.
    if (v.pressure > 3)
        apply(t, red("Critical"));
    else if (v.pressure >= 2)
        apply(t, amber("Tight"));
    else
        apply(t, fine());
    t.value = QString::number(static_cast<long long>(v.freePercent)) + "%";
    t.unit = "free";
    // Swap in zram is compressed memory, not the disk; without zram or zswap
    // nothing is said of compression.
    const Compressor compressor = v.swapPlaces.compressor;
    const bool disk = v.swapPlaces.disk, zram = v.swapPlaces.zram;
    // Names the places swap goes to: both, one of them, or just "out" when neither is known.
    const QString swapped = q(Fmt::bytes(v.swapUsed)) + " swapped" +
                            (zram && disk ? " to zram and your disk"
                             : zram       ? " to zram"
                             : disk       ? " to your disk"
                                          : " out");
    // Swap of a GB or more is always named. Below that a compressor's own sentence comes first,
    // and without one even a single swapped byte is mentioned. Half a GB therefore gives the
    // compression line with zram, and "swapped to your disk" with a plain disk swap.
    if (v.swapUsed >= GB)
        t.sub = swapped;
    else if (compressor != Compressor::none)
        t.sub = q(SwapText::takes(compressor, v.compressed));
    else
        t.sub = v.swapUsed >= 1 ? swapped : QString("Nothing swapped out");
    return t;
}

std::vector<BarSegment> MemoryTile::segments(std::int64_t freePercent) {
    // Turns the percentage into two shares that add up to 1: 37 gives 0.37 free and 0.63 used. It
    // expects 0 to 100, as nothing is clamped here.
    const double free = static_cast<double>(freePercent) / 100;
    return {{"used", 1 - free, Colors::q(Palette::blue)}, {"free", free, Colors::q(Palette::green)}};
}

MemoryTile::MemoryTile(AppModel& model, Monitor& monitor, QWidget* parent)
    : HealthTile(new StackedBar({}, 6), parent), monitor_(monitor), bar_(static_cast<StackedBar*>(barWidget())) {
    connect(this, &QAbstractButton::clicked, &model, [&model] {
        model.setWhoMode(WhoMode::memory);
        model.go(Tab::speed);
    });
    sync();
}

void MemoryTile::sync() {
    setLook(lookOf(monitor_.vitals()));
    bar_->setSegments(segments(monitor_.vitals().freePercent));
}

// ---- disk

TileLook DiskTile::lookOf(const DiskInfo& disk, bool scanned, std::int64_t cleanable,
                          const std::optional<Pace>& pace, bool homeUnreadable, bool away, bool upTo) {
    TileLook t{"Disk", "internaldrive", Colors::q(Palette::green), {}, {}, {}, false, {}, {}, {}};
    // The lowest limit is tested first, since a disk under 5 GB would otherwise be caught by the
    // milder warning. Exactly 5 GB is no longer "Very low".
    if (disk.available < 5 * GB)
        apply(t, red("Very low"));
    else if (disk.available < AppModel::warnBelow)
        apply(t, amber("Low"));
    else
        apply(t, {"OK", Colors::q(Palette::greenText), Colors::q(Palette::green, 0.12)});
    t.value = q(Fmt::bytes(disk.available));
    t.unit = "free of " + q(Fmt::bytes(disk.total));
    // Before a scan the amount counts as 0 and is not shown. The wording below follows a fixed
    // order: not scanned, then home unreadable, then "Up to", then the plain figure.
    const std::int64_t canGo = scanned ? cleanable : 0;
    // A home that could not be read holds an unknown amount that can go.
    const QString canText = !scanned         ? QString("Measuring what can go")
                            : homeUnreadable ? QString("Could not measure what can go")
                            : upTo           ? "Up to " + q(Fmt::bytes(canGo)) + " can go"
                                             : q(Fmt::bytes(canGo)) + " can go";
    if (pace && pace->filling()) {
        // The days are cut, not rounded, so the forecast does not promise more time than there is:
        // 30 GB free at 4 GB a day is 7.5 and counts as 7. A result that is not finite becomes 0
        // and reads as filling within a day.
        double days = static_cast<double>(disk.available) / pace->bytesPerDay;
        if (!std::isfinite(days)) days = 0;
        const QString forecast = days >= 1 ? "About " + q(Fmt::days(static_cast<long long>(days))) + " at your pace"
                                           : QString("Could fill within a day");
        QString rest = canText;
        // The sentence now follows a comma, so its first letter goes to lower case; a leading
        // digit stays the same. Each wording above has at least one character, which this access
        // needs.
        rest[0] = rest[0].toLower();
        t.sub = forecast + ", " + rest;
    } else {
        t.sub = canText;
    }
    // Figures of a disk that is not there now are no state of it.
    if (away) {
        // Comes last so that it replaces whatever status and sentence were chosen; the figure and
        // unit stay.
        apply(t, amber("Away"));
        t.sub = ModelRules::diskHomeAway;
    }
    return t;
}

std::vector<BarSegment> DiskTile::segments(const DiskInfo& disk, bool scanned, std::int64_t cleanable) {
    const std::int64_t canGo = scanned ? cleanable : 0;
    // A total of at least 1 keeps an unknown or empty disk from dividing by zero.
    const double total = static_cast<double>(std::max<std::int64_t>(disk.total, 1));
    // What can go is taken out of the used part so that it is not drawn twice, and never below 0
    // if it exceeds what is used. With a total of 100, 60 used, 40 available and 20 that can go,
    // the shares are 0.4, 0.2 and 0.4.
    const double other = static_cast<double>(std::max<std::int64_t>(disk.used() - canGo, 0));
    return {{"other", other / total, Colors::q(Palette::otherStroke)},
            {"can", static_cast<double>(canGo) / total, Colors::q(Palette::amber)},
            {"free", static_cast<double>(disk.available) / total, Colors::q(Palette::green)}};
}

DiskTile::DiskTile(AppModel& model, QWidget* parent)
    : HealthTile(new StackedBar({}, 6), parent), model_(model), bar_(static_cast<StackedBar*>(barWidget())) {
    connect(this, &QAbstractButton::clicked, &model, [&model] { model.go(Tab::storage); });
    sync();
}

void DiskTile::sync() {
    const bool scanned = model_.lastScan().has_value();
    const bool unread = scanned && model_.homeUnreadable();
    // Only a scan that could read the home gives an amount. In other cases it is 0, so the bar
    // shows no amber part while the sentence explains why.
    const std::int64_t cleanable = scanned && !unread ? model_.cleanable() : 0;
    setLook(lookOf(model_.disk(), scanned, cleanable, model_.pace(), unread, model_.diskAway(),
                   model_.compresses()));
    // Gets the same amount as the look above, so the bar and the words cannot disagree.
    bar_->setSegments(segments(model_.disk(), scanned, cleanable));
}

}  // namespace kestrova
