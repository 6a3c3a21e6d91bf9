/*
 * Shows memory and swap as two tiles, each with a header, a figure and a bar. On vitalsChanged,
 * VitalsTiles::sync passes the monitor's readings through the VitalsRules functions and gives each
 * tile the resulting VitalsLook. The tile splits the work: the figure and bar are child widgets
 * updated in setLook, while the box, symbol, label and status are painted by the tile itself, over
 * the place an empty header widget holds in the layout.
 */
#include "ui/menubar/VitalsTiles.h"

#include "app/Monitor.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "ui/design/Accessible.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr std::int64_t oneGB = 1'000'000'000;
constexpr double symbolPoints = 11;

TextStyle labelStyle() { return textStyle(11.5, Weight::regular, Palette::text2); }
TextStyle statusStyle(QColor c) { return textStyle(11.5, Weight::semibold, c); }

}  // namespace

namespace VitalsRules {

VitalsLook memory(const Vitals& v) {
    const bool fine = v.pressure < 2;
    // Clamped for the bar alone, which shows the used part: 30 percent free fills 0.7 of it. The
    // figure prints the reading as it came.
    const std::int64_t free = std::clamp<std::int64_t>(v.freePercent, 0, 100);
    return {"memorychip",
            Colors::q(Palette::blueText),
            "Memory",
            fine ? QString("Fine") : QString("Tight"),
            Colors::q(fine ? Palette::greenText : Palette::amberText),
            QString::number(v.freePercent) + "% free",
            Colors::q(Palette::text),
            {"u", double(100 - free) / 100.0, Colors::q(Palette::blue), false, false}};
}

VitalsLook swap(const Vitals& v) {
    // A total of 0 means there is nothing to divide by, so the bar stays empty. Otherwise 2 GB
    // used of 8 GB gives 0.25, a negative use counts as 0, and use above the total stops at 1.
    const double fraction =
        v.swapTotal >= 1 ? std::clamp(double(std::max<std::int64_t>(v.swapUsed, 0)) / double(v.swapTotal), 0.0, 1.0)
                         : 0.0;
    // Only partitions and files are on the disk; zram is compressed memory.
    const bool disk = v.swapPlaces.disk, zram = v.swapPlaces.zram;
    // Only swap held in zram alone gets the memory symbol. With both kinds, or neither, the label
    // is the plain one and the drive symbol stays.
    return {zram && !disk ? "memorychip" : "internaldrive",
            Colors::q(Palette::orange),
            disk && !zram   ? "Swap on disk"
            : zram && !disk ? "Swap in zram"
                            : "Swap",
            std::nullopt,
            QColor(Qt::transparent),
            QString::fromStdString(Fmt::bytes(v.swapUsed)),
            Colors::q(v.swapUsed >= oneGB ? Palette::orange : Palette::text),
            {"s", fraction, Colors::q(Palette::orange), false, true}};
}

}  // namespace VitalsRules

VitalsTile::VitalsTile(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // One text: the label, the painted status and the figure.
    Accessible::combine(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 9, 10, 9);
    column->setSpacing(6);
    header_ = new QWidget;
    header_->setFixedHeight(int(std::ceil(std::max(Typeset::lineHeight(labelStyle()), symbolPoints / 0.82))));
    // The header covers part of the tile without handling input, so mouse events pass through it
    // to the tile.
    header_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(header_);
    value_ = new Label({}, textStyle(15, Weight::semibold, Palette::text, true));
    value_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
    column->addWidget(value_);
    bar_ = new StackedBar({}, 4, 1, Colors::hex(0x2A2C33));
    column->addWidget(bar_);
}

void VitalsTile::setLook(const VitalsLook& look) {
    // Equal looks stop here, so a repeated reading touches neither the label nor the bar.
    if (look == look_) return;
    look_ = look;
    value_->setStyle(textStyle(15, Weight::semibold, look.valueColor, true));
    value_->setText(look.value);
    bar_->setSegments({look.bar});
    // The painted parts are no widgets a screen reader could find, so the name spells them out, as
    // in "Memory, Fine, 30% free". Without a status that part is left out with its comma.
    setAccessibleName(look.label + (look.status ? ", " + *look.status : QString()) + ", " + look.value);
    update();
}

bool VitalsTile::showsStatus() const { return look_.status.has_value(); }

void VitalsTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Shape::fill(p, QRectF(rect()), 10, Colors::hex(0x23252A));
    // The header is a direct child, so its geometry is already in the tile's coordinates.
    const QRectF h = header_->geometry();
    const double side = symbolPoints / 0.82;
    Glyphs::paint(p, QRectF(h.left(), h.center().y() - side / 2, side, side), look_.symbol, look_.tint,
                  Weight::semibold);
    double statusWidth = 0;
    if (look_.status) {
        // The status is measured first because it keeps its full width at the right, and the label
        // gets the rest. In a header from 10 to 140 with a status 30 wide, the label starts near
        // 29.4 and has about 74.6 points.
        statusWidth = Typeset::width(statusStyle(look_.statusColor), *look_.status);
        Typeset::draw(p, QRectF(h.right() - statusWidth, h.top(), statusWidth + 1, h.height()),
                      statusStyle(look_.statusColor), *look_.status);
    }
    const double x = h.left() + side + 6;
    Typeset::draw(p, QRectF(x, h.top(), std::max(h.right() - x - statusWidth - 6, 0.0), h.height()), labelStyle(),
                  look_.label);
}

VitalsTiles::VitalsTiles(Monitor& monitor, QWidget* parent) : QWidget(parent), monitor_(monitor) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    memory_ = new VitalsTile;
    memory_->setObjectName("memory");
    swap_ = new VitalsTile;
    swap_->setObjectName("swap");
    row->addWidget(memory_, 1, Qt::AlignVCenter);
    row->addWidget(swap_, 1, Qt::AlignVCenter);
    connect(&monitor_, &Monitor::vitalsChanged, this, &VitalsTiles::sync);
    // The signal only reports later changes, so the first looks are set here, once both tiles
    // exist.
    sync();
}

void VitalsTiles::sync() {
    memory_->setLook(VitalsRules::memory(monitor_.vitals()));
    swap_->setLook(VitalsRules::swap(monitor_.vitals()));
}

}  // namespace kestrova
