/*
 * Draws the reading cards and keeps them in step with the monitor. VitalCard lays out the shared
 * parts: title row, large reading, bar and a sentence below. Each kind of card hands it a bar,
 * casts bar() back to the type it just made, connects to the monitor and calls its own refresh()
 * once to fill the blanks. A refresh reads the vitals, lets SpeedText choose words and fractions,
 * and pushes them through the base setters. Pills are replaced only when their text or level
 * changes, because setAccessory deletes the old widget.
 */
#include "ui/speed/VitalCard.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "engine/monitor/Probe.h"
#include "ui/design/Accessible.h"
#include "ui/design/Charts.h"
#include "ui/design/Icons.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/window/ProcessorBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Readings roll on the card's own spring, which the slow-motion factor leaves alone.
Curve readingSpring() { return Curve::spring(0.5, 0.825); }

}  // namespace

// ---- ReadingRow

ReadingRow::ReadingRow(QWidget* parent)
    : QWidget(parent),
      value_(new Label({}, textStyle(26, Weight::bold, Colors::q(Palette::text), true), this)),
      unit_(new Label({}, textStyle(12.5, Weight::regular, Colors::q(Palette::text2)), this)) {
    value_->setContentTransition(ContentTransition::numeric, readingSpring());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReadingRow::set(const QString& value, const QColor& color, const QString& unit) {
    // Measured before anything changes, so that the test further down can tell whether the new
    // text takes a different amount of room.
    const QSize valueWas = value_->sizeHint(), unitWas = unit_->sizeHint();
    if (value_->style().color != color) value_->setStyle(value_->style().with(color));
    value_->setText(value);
    unit_->setText(unit);
    unit_->setVisible(!unit.isEmpty());
    // A new figure of the same width (digits sit in equal cells) moves
    // nothing: no layout pass for it.
    if (value_->sizeHint() == valueWas && unit_->sizeHint() == unitWas) return;
    // Two separate needs: place() moves the labels inside this row, and updateGeometry() tells the
    // surrounding layout that the size hint has changed.
    place();
    updateGeometry();
}

// The gap of 6 counts only when there is a unit: a value 40 wide and a unit 28 wide ask for 74.
// The text is tested, not the visibility, since Qt reports a child as not visible until its window
// is shown.
QSize ReadingRow::sizeHint() const {
    const QSize v = value_->sizeHint();
    const double w = v.width() + (unit_->text().isEmpty() ? 0 : 6 + unit_->sizeHint().width());
    return {int(std::ceil(w)), v.height()};
}

// The labels sit in no layout, so a new size has to place them again.
void ReadingRow::resizeEvent(QResizeEvent*) { place(); }

// Puts both labels on one baseline. Each is placed by its top edge, so the smaller one moves down
// by the difference in ascent: 25 against 12 lowers the unit by 13.
void ReadingRow::place() {
    const QSize v = value_->sizeHint();
    value_->setGeometry(0, 0, v.width(), v.height());
    const QSize u = unit_->sizeHint();
    const double lift = Typeset::ascent(value_->style()) - Typeset::ascent(unit_->style());
    unit_->setGeometry(v.width() + 6, int(std::round(lift)), u.width(), u.height());
}

// ---- VitalCard

VitalCard::VitalCard(const Fields& f, QWidget* bar, QWidget* parent)
    : QWidget(parent), titleRow_(new QWidget), reading_(new ReadingRow), bar_(bar) {
    // The bar is used below without a null test, so a card cannot do without one. Adding it to the
    // layout makes the card its owner.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Read as one: title, reading and sentence.
    Accessible::combine(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(15, 14, 15, 13);
    v->setSpacing(9);

    auto* title = new QHBoxLayout(titleRow_);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(8);
    title->addWidget(new IconTile(f.symbol, f.tint, 24));
    title->addWidget(new Label(f.label, textStyle(12.5, Weight::semibold, Colors::q(Palette::textChip))));
    // An empty string still counts as info: Memory and Swap pass one so that the tip exists for
    // setInfo() to fill later. Uptime passes nullopt and gets no tip.
    if (f.info) {
        auto* info = new InfoTip(*f.info, TipEdge::bottom);
        infoHint_ = info->hint();
        title->addWidget(info);
    }
    // setAccessory() appends after this stretch, which is what pushes the pill to the far end of
    // the row.
    title->addStretch(1);
    // Fixed at the icon's height, so a pill that comes or goes cannot change the height of the
    // card.
    titleRow_->setFixedHeight(24);
    v->addWidget(titleRow_);

    reading_->set(f.value, f.valueColor, f.unit);
    v->addWidget(reading_);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    v->addWidget(bar_);
    TextStyle subStyle = textStyle(11.5, Weight::regular, f.subColor);
    sub_ = new Label(f.sub, subStyle);
    v->addWidget(sub_);
    panel(this);
    // The figure and the bar move with most samples and sit on the card's
    // plain fill: they paint it themselves, so their frames repaint them alone.
    reading_->value()->setBackdrop(PanelLook::standard().fill);
    setBarBackdrop(bar_, PanelLook::standard().fill);
    reading_->value()->setSampled(true);
    setBarSampled(bar_);
}

// Does nothing on a card built without info.
void VitalCard::setInfo(const QString& info) {
    if (infoHint_) infoHint_->setText(info);
}

void VitalCard::setReading(const QString& value, const QColor& color, const QString& unit) {
    reading_->set(value, color, unit);
}

void VitalCard::setSub(const QString& sub, const QColor& color) {
    // The style is replaced only for a new colour; most samples change just the text.
    if (sub_->style().color != color) sub_->setStyle(sub_->style().with(color));
    sub_->setText(sub);
}

// Takes over the widget through the layout, and null simply clears the place. Pass a newly made
// widget each time: handing in the current one again would hide it and mark it for deletion.
void VitalCard::setAccessory(QWidget* accessory) {
    if (accessory_) {
        // Hidden at once because the deletion waits for the event loop, and the old pill would
        // otherwise keep its room beside the new one.
        accessory_->hide();
        accessory_->deleteLater();
    }
    accessory_ = accessory;
    if (accessory) static_cast<QHBoxLayout*>(titleRow_->layout())->addWidget(accessory, 0, Qt::AlignVCenter);
}

// The pill comes back without a parent, so the caller has to put it in a layout, which then owns
// it. The symbol is converted on its own, because an optional std::string does not turn into an
// optional QString.
QWidget* makePill(const SpeedText::Pill& look, double height, double size) {
    std::optional<QString> symbol;
    if (look.symbol) symbol = q(*look.symbol);
    return new StatusPill(q(look.text), Colors::q(look.fg), Colors::q(look.bg), look.pulse, symbol, height, size);
}

// ---- Processor

ProcessorVital::ProcessorVital(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : VitalCard({.symbol = "cpu",
                 .tint = Colors::q(Palette::blueText),
                 .label = "Processor",
                 .info = q(SpeedText::processorInfo(Probe::cores())),
                 .value = {},
                 .unit = "busy",
                 .sub = q(SpeedText::processorSub(Probe::cores()))},
                new ProcessorBar(&monitor, 8, std::nullopt, {}, clock), parent),
      model_(model),
      monitor_(monitor),
      clock_(clock),
      processorBar_(static_cast<ProcessorBar*>(bar())) {
    // Two sources: the vitals bring the processor figure, while the list of freed shares can
    // change between samples.
    connect(&monitor, &Monitor::vitalsChanged, this, &ProcessorVital::refresh);
    connect(&model, &AppModel::recentlyFreedChanged, this, &ProcessorVital::refresh);
    refresh();
}

// The core count does not change here, so the info and the sentence below the bar stay as the
// constructor set them.
void ProcessorVital::refresh() {
    setReading(q(SpeedText::processorValue(monitor_.vitals().cpu)), Colors::q(Palette::text), "busy");
    processorBar_->setRecentlyFreed(model_.recentlyFreed());
    // The age of a freed share is judged against the clock on each call. No signal marks its
    // expiry, so the pill goes with the first refresh after the 180 seconds are up.
    const auto pill = SpeedText::freedPill(SpeedText::freedShare(model_.recentlyFreed(), clock_.now()));
    std::optional<std::string> text;
    if (pill) text = pill->text;
    // Compared by text, with no pill as a value of its own: going from none to none does no work,
    // and a share moving from 12.2 to 12.8 keeps the same widget.
    if (text == pillText_) return;
    pillText_ = text;
    setAccessory(pill ? makePill(*pill) : nullptr);
}

// ---- Memory

MemoryVital::MemoryVital(Monitor& monitor, QWidget* parent)
    : VitalCard({.symbol = "memorychip",
                 .tint = Colors::q(Palette::blueText),
                 .label = "Memory",
                 .info = QString(),
                 .value = {},
                 .unit = "free",
                 .sub = {}},
                new StackedBar({}, 8), parent),
      monitor_(monitor),
      stacked_(static_cast<StackedBar*>(bar())) {
    connect(&monitor, &Monitor::vitalsChanged, this, &MemoryVital::refresh);
    refresh();
}

// The info names the compressors and their present sizes, so unlike the processor card's it is
// written again on each sample.
void MemoryVital::refresh() {
    const Vitals& v = monitor_.vitals();
    const std::int64_t physical = Probe::physicalMemory();
    setInfo(q(SpeedText::memoryInfo(v.pressure, v.compressed, physical, v.swapPlaces)));
    setReading(q(SpeedText::memoryValue(v.freePercent)), Colors::q(Palette::text), "free");
    setSub(q(SpeedText::memorySub(v.compressed, physical, v.swapPlaces)));
    const auto [used, free] = SpeedText::memoryFractions(v.freePercent);
    stacked_->setSegments({{"used", used, Colors::q(Palette::blue)}, {"free", free, Colors::q(Palette::green)}});
    // Folds the pressure to one value per pill, at the limits memoryPill uses: 3 becomes 2, and 0
    // becomes 1. A move within the same band then leaves the pill alone.
    const std::int64_t level = v.pressure >= 4 ? 4 : v.pressure >= 2 ? 2 : 1;
    if (level_ == level) return;
    level_ = level;
    setAccessory(makePill(SpeedText::memoryPill(level)));
}

// ---- Swap

SwapVital::SwapVital(Monitor& monitor, const Clock& clock, QWidget* parent)
    : VitalCard({.symbol = "internaldrive",
                 .tint = Colors::q(Palette::orange),
                 .label = "Swap",
                 .info = QString(),
                 .value = {},
                 .unit = {},
                 .sub = {}},
                new StackedBar({}, 8), parent),
      monitor_(monitor),
      clock_(clock),
      stacked_(static_cast<StackedBar*>(bar())) {
    connect(&monitor, &Monitor::vitalsChanged, this, &SwapVital::refresh);
    refresh();
}

void SwapVital::refresh() {
    const Vitals& v = monitor_.vitals();
    // The machine's swap, partitions and zram included.
    setInfo(q(SpeedText::swapInfo(v.swappedOut, v.uptimeDays(clock_.now()), v.swapPlaces)));
    setReading(q(Fmt::bytes(v.swapUsed)), Colors::q(SpeedText::swapValueColor(v.swapUsed)), {});
    setSub(q(SpeedText::swapSub(v.swapTotal, v.swapPlaces)));
    // One segment is enough, as the unused part is simply left unfilled. A machine without swap
    // gets a fraction of 0.
    BarSegment swap{"swap", SpeedText::swapFraction(v.swapUsed, v.swapTotal), Colors::q(Palette::orange)};
    swap.striped = true;
    stacked_->setSegments({swap});
}

// ---- Uptime

UptimeBar::UptimeBar(QWidget* parent) : QWidget(parent), hours_(new StackedBar({}, 8, 1, Colors::q(Palette::track), this)) {
    // Within the first day the child bar shows the hours; from then on it is hidden and this
    // widget paints one cell per day itself.
    setFixedHeight(8);
}

void UptimeBar::set(std::int64_t days, std::int64_t hours) {
    const std::int64_t cells = days < 1 ? 0 : SpeedText::cellCount(days);
    hours_->setVisible(days < 1);
    // Must come before the early return below, because the hours move on while the cell count
    // stays at 0.
    if (days < 1) hours_->setSegments({{"h", SpeedText::hourFraction(hours), Colors::q(Palette::blueText)}});
    // The cells change once a day, not with every sample.
    if (cells == cells_) return;
    // The count stops at maxCells, so from day 30 on nothing is repainted.
    cells_ = cells;
    update();
}

// The child is in no layout and has to be stretched over this widget by hand.
void UptimeBar::resizeEvent(QResizeEvent*) { hours_->setGeometry(rect()); }

void UptimeBar::paintEvent(QPaintEvent*) {
    // On the first day the child bar does the drawing.
    if (cells_ < 1) return;
    QPainter p(this);
    const double gap = 2;
    // The gaps come off the width before it is divided: 3 cells in 148 give (148 - 4) / 3 = 48
    // each, starting at 0, 50 and 100.
    const double w = (width() - gap * double(cells_ - 1)) / double(cells_);
    for (std::int64_t i = 0; i < cells_; ++i)
        Shape::fill(p, QRectF(double(i) * (w + gap), 0, w, height()), 2,
                    Colors::q(Palette::blueText, SpeedText::cellOpacity(i, cells_)));
}

UptimeVital::UptimeVital(Monitor& monitor, const Clock& clock, QWidget* parent)
    : VitalCard({.symbol = "power",
                 .tint = Colors::q(Palette::blueText),
                 .label = "On for",
                 .info = std::nullopt,
                 .value = {},
                 .unit = {},
                 .sub = {}},
                new UptimeBar, parent),
      monitor_(monitor),
      clock_(clock),
      uptimeBar_(static_cast<UptimeBar*>(bar())) {
    // There is no timer of its own; the uptime moves on when the monitor reports a sample.
    connect(&monitor, &Monitor::vitalsChanged, this, &UptimeVital::refresh);
    refresh();
}

void UptimeVital::refresh() {
    const Vitals& v = monitor_.vitals();
    // Read once, so that days and hours are counted to the same moment and cannot fall on two
    // sides of midnight or of a full hour.
    const Date now = clock_.now();
    const std::int64_t days = v.uptimeDays(now);
    const std::int64_t hours = SpeedText::uptimeHours(v.boot, now);
    const auto reading = SpeedText::uptime(days, hours);
    setReading(q(reading.value), Colors::q(Palette::text), q(reading.unit));
    setSub(q(SpeedText::uptimeSub(v.boot)));
    uptimeBar_->set(days, hours);
    // Folds the level the way heatPill and heatTip tell it apart: 1 and below become 0, and 3 and
    // above become 3. The pill and its tip are rebuilt only when this value changes.
    const std::int64_t heat = v.thermal >= 3 ? 3 : v.thermal == 2 ? 2 : 0;
    if (heat_ == heat) return;
    heat_ = heat;
    QWidget* pill = makePill(SpeedText::heatPill(heat));
    // The tip hangs on the pill, so each new pill needs its own, and heatHint_ has to move on with
    // it before the old pill is deleted.
    heatHint_ = tip(pill, q(SpeedText::heatTip(heat)), TipEdge::bottom);
    setAccessory(pill);
}

}  // namespace kestrova
