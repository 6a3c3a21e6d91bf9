/*
 * Draws the disk's state as a button: a ring of shares beside two lines of text. The constructor
 * builds the child views empty, connects three model signals to sync and then calls sync itself
 * for the first reading. sync alone fills the views; it reads the model afresh each time and
 * passes the values through the static helpers, which keep no state.
 */
#include "ui/menubar/FreeSpaceHeader.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/window/PressScale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

// Shares are taken of the sum of the six values, not of disk.total, so they still add up to 1
// where the findings exceed the used space. With 100 used, findings of 10, 20 and 30, swap 5 and
// 60 available, other is 35, the sum 160 and the share of free 0.375.
std::vector<RingSegment> FreeSpaceHeader::ringSegments(const DiskInfo& disk, std::int64_t safe, std::int64_t rebuild,
                                                       std::int64_t yours) {
    const std::int64_t swap = std::max<std::int64_t>(disk.swapOnDisk, 0);
    const std::int64_t other = std::max<std::int64_t>(disk.used() - (safe + rebuild + yours) - swap, 0);
    const std::int64_t values[] = {other, swap, safe, rebuild, yours, std::max<std::int64_t>(disk.available, 0)};
    double sum = 0;
    for (auto v : values) sum += double(v);
    // When all six values are 0, dividing by at least 1 gives zero shares instead of NaN.
    const double whole = std::max(sum, 1.0);
    // Matched to values by index: a change of order in one needs the same change in the other.
    const struct {
        const char* id;
        Color color;
        bool hatched;
    } looks[] = {{"other", Palette::other, false}, {"swap", Palette::orange, true},
                 {"safe", Palette::amber, false},  {"rebuild", Palette::blue, false},
                 {"yours", Palette::purple, false}, {"free", Palette::green, false}};
    std::vector<RingSegment> out;
    for (int i = 0; i < 6; ++i)
        out.push_back({looks[i].id, double(values[i]) / whole, Colors::q(looks[i].color), looks[i].hatched});
    return out;
}

QString FreeSpaceHeader::freeText(const DiskInfo& disk) {
    return QString::fromStdString(Fmt::bytes(disk.available)) + " free";
}

QString FreeSpaceHeader::volumeLine(const DiskInfo& disk, bool scanning, bool away) {
    // Being away wins over scanning, and the disk's name and size are then not shown.
    if (away) return ModelRules::diskHomeAwayShort;
    const QString name = QString::fromStdString(disk.nameAtStart());
    return scanning ? name + ", scanning" : name + ", " + QString::fromStdString(Fmt::bytes(disk.total));
}

FreeSpaceHeader::FreeSpaceHeader(AppModel& model, QWidget* parent) : QAbstractButton(parent), model_(model) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName("See what takes your space");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    ring_ = new Ring({}, ringLine);
    ring_->setFixedSize(int(ringSize), int(ringSize));
    // The ring lets the mouse through so that hover and presses reach the button under it; the
    // labels below do the same.
    ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    free_ = new Label({}, textStyle(23, Weight::bold, Colors::q(Palette::text), true));
    free_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
    volume_ = new Label({}, textStyle(12, Weight::regular, Palette::text3));
    for (auto* l : {free_, volume_}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(l);
    }
    row->addLayout(column);
    row->addStretch(1);
    pressScale(this);
    tip(this, "See what takes your space", TipEdge::bottom);
    connect(this, &QAbstractButton::clicked, this, [this] { model_.showWindow(Tab::storage); });
    for (auto signal : {&AppModel::diskChanged, &AppModel::itemsChanged, &AppModel::scanProgressChanged})
        connect(&model_, signal, this, &FreeSpaceHeader::sync);
    sync();
}

void FreeSpaceHeader::sync() {
    const DiskInfo& disk = model_.disk();
    ring_->setSegments(ringSegments(disk, model_.total(Tier::safe), model_.total(Tier::rebuildable),
                                    model_.total(Tier::yourCall)));
    free_->setStyle(textStyle(23, Weight::bold, model_.freeColor(), true));
    free_->setText(freeText(disk));
    volume_->setText(volumeLine(disk, model_.isScanning(), model_.diskAway()));
}

}  // namespace kestrova
