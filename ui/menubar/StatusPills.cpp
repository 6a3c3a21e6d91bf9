/*
 * Shows two pills side by side: when the disk will fill, and how the machine is running.
 * StatusPills::sync turns readings from the model, monitor and clock into two PillLook values
 * through StatusRules, and hands them to MenuPill::setLook, which ignores a look equal to the
 * current one. A pill paints its own background, symbol and text, shrinking the text and then
 * cutting it when room is short; the live dot is a child widget laid over the place the symbol
 * would take. Sync runs at construction, on four signals and at each show event.
 */
#include "ui/menubar/StatusPills.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "ui/design/Accessible.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

constexpr double inset = 10;
constexpr double between = 7;
constexpr double radius = 9;
constexpr double symbolPoints = 11.5;
constexpr double dotSize = 6;
constexpr double minScale = 0.75;
constexpr double day = 86'400;

QString q(const std::string& s) { return QString::fromStdString(s); }

TextStyle pillText(const PillLook& look) {
    // The dot's pill has no digits to keep in cells.
    return textStyle(12, Weight::semibold, look.fg, !look.liveDot);
}

double leadWidth(const PillLook& look) { return look.liveDot ? dotSize : symbolPoints / 0.82; }

}  // namespace

namespace StatusRules {

// Settles the cases in order: no pace yet, a pace that is not filling the disk, then a date. The
// rate must pass filling() before anything is divided by it.
PillLook forecast(const std::optional<Pace>& pace, std::int64_t available, Date now) {
    if (!pace)
        return {"hourglass", "Learning your pace", Colors::q(Palette::text2), Colors::hex(0x2A2C33),
                "Kestrova forecasts when your disk fills after a day of readings."};
    const double rate = std::isfinite(pace->bytesPerDay) ? pace->bytesPerDay : 0;
    if (!Pace{rate}.filling())
        return {"checkmark.circle", "Not filling up", Colors::q(Palette::greenText), Colors::q(Palette::green, 0.12),
                {}};
    // Available space below zero counts as none left, which gives 0 days and the text for today.
    const double days = double(std::max<std::int64_t>(available, 0)) / rate;
    // Whole days are cut, not rounded, and never shown as less than 1. With 50 GB left at 8 GB a
    // day, days is 6.25 and n is 6, which is red; 100 GB gives 12, which is amber. The date in the
    // text uses the uncut 6.25.
    const long long n = std::max<long long>(static_cast<long long>(days), 1);
    const Color color = n <= 7 ? Palette::red : n <= 14 ? Palette::amber : Palette::green;
    const QString text = days >= 1.0 ? "Full " + q(Fmt::dayMonth(now + days * day)) + ", " + q(Fmt::days(n))
                                     : QString("Could fill today");
    // Converting a double too large for the integer type is undefined, so the rate is capped
    // first. Half the maximum is used because the maximum itself rounds up to a double just out of
    // range.
    const double perDay = std::min(std::trunc(rate), double(std::numeric_limits<std::int64_t>::max() / 2));
    return {"calendar", text, Colors::q(color), Colors::q(color, 0.12),
            "Free space falls about " + q(Fmt::bytes(static_cast<std::int64_t>(perDay))) +
                " a day. Cleaning moves the date out."};
}

PillLook speed(bool slowApps, bool memoryTight) {
    // Slow applications win over tight memory when both hold. The symbol stays empty here, as the
    // live dot takes its place.
    if (slowApps) return {{}, "Slow now", Colors::q(Palette::orangeText), Colors::q(Palette::orange, 0.14), {}, true};
    if (memoryTight)
        return {"memorychip", "Memory tight", Colors::q(Palette::amberText), Colors::q(Palette::amber, 0.12), {}};
    return {"checkmark", "Running well", Colors::q(Palette::greenText), Colors::q(Palette::green, 0.12), {}};
}

double textScale(double textWidth, double room) {
    if (textWidth <= room || textWidth <= 0) return 1;
    // A text 100 wide in a room of 80 gets 0.8; in a room of 60 it would need 0.6, but stops at
    // 0.75 and is elided by shownText.
    return std::max(room / textWidth, minScale);
}

}  // namespace StatusRules

MenuPill::MenuPill(QWidget* parent) : QWidget(parent) {
    setFixedHeight(int(pillHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hint_ = tip(this, {}, TipEdge::bottom);
    // Painted: read as its text.
    Accessible::setRole(this, QAccessible::StaticText);
}

void MenuPill::setLook(const PillLook& look) {
    if (look == look_) return;
    look_ = look;
    hint_->setText(look.tip);
    // The dot exists only while the look asks for it. A child made after its parent is on screen
    // stays hidden until shown, hence the show() call.
    if (look.liveDot && !dot_) {
        dot_ = new LiveDot(Colors::q(Palette::orange), dotSize, this);
        dot_->show();
    } else if (!look.liveDot && dot_) {
        delete dot_;
        // placeDot runs next and takes a null pointer to mean there is no dot.
        dot_ = nullptr;
    }
    placeDot();
    setAccessibleName(look.text);
    updateGeometry();
    update();
}

double MenuPill::textRoom() const { return std::max(width() - 2 * inset - leadWidth(look_) - between, 0.0); }

double MenuPill::shownScale() const {
    const TextStyle style = pillText(look_);
    const double room = textRoom();
    double scale = StatusRules::textScale(Typeset::width(style, look_.text), room);
    // Glyph widths do not scale exactly with the size: step down until it fits.
    TextStyle scaled = style;
    // Each step measures the text at the reduced size and takes off 0.01 if it is still too wide.
    // The max lands the last step exactly on minScale, which ends the loop; the text may still be
    // too wide then.
    for (; scale > minScale; scale = std::max(scale - 0.01, minScale)) {
        scaled.size = style.size * scale;
        if (Typeset::width(scaled, look_.text) <= room) break;
    }
    return scale;
}

QString MenuPill::shownText() const {
    TextStyle s = pillText(look_);
    s.size *= shownScale();
    return Typeset::elided(s, look_.text, textRoom());
}

QSize MenuPill::sizeHint() const {
    const double w = 2 * inset + leadWidth(look_) + between + Typeset::width(pillText(look_), look_.text);
    return {int(std::ceil(w)), int(pillHeight)};
}

// Leaves no room for text, so a layout may squeeze a pill down to its symbol or dot.
QSize MenuPill::minimumSizeHint() const { return {int(2 * inset + leadWidth(look_)), int(pillHeight)}; }

void MenuPill::resizeEvent(QResizeEvent*) { placeDot(); }

void MenuPill::placeDot() {
    if (!dot_) return;
    const QSize hint = dot_->sizeHint();
    // Centers the dot on x = 13, the middle of the 6 points that leadWidth reserves, whatever size
    // the dot widget asks for. A widget 14 wide starts at x = 6.
    dot_->setGeometry(int(inset + dotSize / 2 - hint.width() / 2.0), int((height() - hint.height()) / 2.0),
                      hint.width(), hint.height());
}

void MenuPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Shape::fill(p, QRectF(rect()), radius, look_.bg);
    double x = inset;
    if (!look_.liveDot) {
        const double side = symbolPoints / 0.82;
        Glyphs::paint(p, QRectF(x, (height() - side) / 2, side, side), look_.symbol, look_.fg, Weight::semibold);
    }
    x += leadWidth(look_) + between;
    TextStyle s = pillText(look_);
    // Uses the same scale, room and cut text that shownScale and shownText report, so those
    // accessors match what is painted.
    s.size *= shownScale();
    Typeset::draw(p, QRectF(x, 0, textRoom(), height()), s, shownText());
}

StatusPills::StatusPills(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), clock_(clock) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    forecast_ = new MenuPill;
    forecast_->setObjectName("forecast");
    speed_ = new MenuPill;
    speed_->setObjectName("speed");
    // Equal shares whatever the texts ask for.
    row->addWidget(forecast_, 1, Qt::AlignVCenter);
    row->addWidget(speed_, 1, Qt::AlignVCenter);
    // Ignored replaces the Expanding policy from the pill's constructor, so the layout disregards
    // the width hints. With equal stretch, a row 308 wide gives each pill 150 after the gap of 8.
    for (MenuPill* pill : {forecast_, speed_}) pill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(&model_, &AppModel::diskChanged, this, &StatusPills::sync);
    connect(&model_, &AppModel::reportChanged, this, &StatusPills::sync);
    connect(&monitor_, &Monitor::vitalsChanged, this, &StatusPills::sync);
    connect(&monitor_, &Monitor::appsChanged, this, &StatusPills::sync);
    sync();
}

void StatusPills::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    sync();
}

void StatusPills::sync() {
    forecast_->setLook(StatusRules::forecast(model_.pace(), model_.disk().available, clock_.now()));
    speed_->setLook(StatusRules::speed(!monitor_.slowApps().empty(), monitor_.vitals().memoryTight()));
}

}  // namespace kestrova
