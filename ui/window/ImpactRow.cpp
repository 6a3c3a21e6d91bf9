/*
 * Turns one recommendation into a label, a proportional bar and an amount, and keeps the last two
 * in step with live readings. The static functions do the arithmetic from plain arguments, while
 * sync() feeds them the stored recommendation and current values from the model and the monitor.
 * The constructor picks the bar's widget type once, by impact kind, and sync() casts back by the
 * same kind, so the two must agree. A refresh runs at the end of construction, on setRec() and on
 * three monitor signals.
 */
#include "ui/window/ImpactRow.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Typeset.h"
#include "ui/window/ProcessorBar.h"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

const QString minus = QString(QChar(0x2212));

}  // namespace

QString ImpactRow::kindLabel(RecImpact::Kind kind) {
    switch (kind) {
    case RecImpact::Kind::cpu: return "Processor now";
    case RecImpact::Kind::memory: return "Memory in use";
    case RecImpact::Kind::disk: return "Free space";
    case RecImpact::Kind::swap: return "Swap in use";
    }
    return {};
}

QString ImpactRow::amount(const Rec& rec, std::int64_t swapUsed) {
    switch (rec.impact.kind) {
    case RecImpact::Kind::cpu: {
        // A share that is not a number counts as 0 before the conversion.
        const double share = std::isfinite(rec.cpuShare) ? std::trunc(rec.cpuShare) : 0;
        // The clamp keeps the value inside the range of long long, since converting a larger
        // double would be undefined. A share of 37.9 has been cut to 37, not rounded to 38.
        return minus + QString::number(static_cast<long long>(std::clamp(share, -1e15, 1e15))) + "%";
    }
    case RecImpact::Kind::memory: {
        const QString bytes = QString::fromStdString(Fmt::bytes(rec.memory));
        // Only stopping leftovers shows the memory as going away; for other actions the figure is
        // the present use, without a sign.
        return rec.action.kind == RecAction::Kind::stopLeftovers ? minus + bytes : bytes;
    }
    case RecImpact::Kind::disk: return "+" + QString::fromStdString(Fmt::bytes(rec.impact.bytes));
    case RecImpact::Kind::swap: return QString::fromStdString(Fmt::bytes(swapUsed));
    }
    return {};
}

std::vector<BarSegment> ImpactRow::memorySegments(const std::string& app, const QColor& tint,
                                                  const std::vector<AppUsage>& apps,
                                                  const std::vector<Leftover>& leftovers, std::int64_t counted) {
    // The floor of 1 avoids dividing by zero when nothing has been counted yet.
    const double total = static_cast<double>(std::max<std::int64_t>(counted, 1));
    std::vector<AppUsage> sorted = apps;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AppUsage& a, const AppUsage& b) { return a.memory > b.memory; });
    // An application ranked seventh or lower gets no segment of its own, even if it is `app`; its
    // memory falls into the rest.
    if (sorted.size() > 6) sorted.resize(6);
    const QColor dim = Colors::q(Palette::dim);
    std::vector<BarSegment> out;
    for (const auto& a : sorted)
        out.push_back({QString::fromStdString(a.id), static_cast<double>(a.memory) / total, a.id == app ? tint : dim});
    std::int64_t left = 0;
    for (const auto& tree : leftovers) left += tree.memory;
    if (left >= 1) out.push_back({"leftovers", static_cast<double>(left) / total, app == "leftovers" ? tint : dim});
    double sum = 0;
    for (const auto& s : out) sum += s.fraction;
    // With 16 counted, applications of 8 and 4 and leftovers of 1 give 0.5, 0.25 and 0.0625, so
    // the rest is 0.1875. When the parts already reach 1 there is no rest, and they are not scaled
    // down.
    if (sum < 1) out.push_back({"rest", 1 - sum, Colors::hex(0x2F3138)});
    return out;
}

std::vector<BarSegment> ImpactRow::diskSegments(std::int64_t gain, std::int64_t available) {
    // Both are converted before adding, so the sum cannot overflow an integer. A gain of 20 with
    // 60 available gives 0.25 amber after 0.75 green.
    const double total = std::max(static_cast<double>(gain) + static_cast<double>(available), 1.0);
    return {{"free", static_cast<double>(available) / total, Colors::q(Palette::green)},
            {"gain", static_cast<double>(gain) / total, Colors::q(Palette::amber)}};
}

std::vector<BarSegment> ImpactRow::swapSegments(std::int64_t used, std::int64_t total) {
    // A machine without swap has a total of 0 and gets an empty share instead of a division by
    // zero.
    const double f = total >= 1 ? static_cast<double>(used) / static_cast<double>(total) : 0;
    return {{"swap", f, Colors::q(Palette::orange), false, true}};
}

ImpactRow::ImpactRow(const Rec& rec, AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), rec_(rec), model_(model), monitor_(monitor) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto* label = new Label(kindLabel(rec.impact.kind), textStyle(11.5, Weight::regular, Colors::q(Palette::text3)));
    label->setFixedWidth(118);
    h->addWidget(label);
    // The processor bar is handed the monitor itself, whereas the stacked bar starts empty and
    // gets its segments from sync().
    if (rec.impact.kind == RecImpact::Kind::cpu)
        bar_ = new ProcessorBar(&monitor, 8, rec.impact.id, Colors::q(rec.tint), clock);
    else
        bar_ = new StackedBar({}, 8);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(bar_, 1, Qt::AlignVCenter);
    amount_ = new Label({}, textStyle(12.5, Weight::bold, Colors::q(rec.tint), true));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setMinimumWidth(64);
    h->addWidget(amount_);
    connect(&monitor, &Monitor::vitalsChanged, this, &ImpactRow::sync);
    connect(&monitor, &Monitor::appsChanged, this, &ImpactRow::sync);
    connect(&monitor, &Monitor::leftoversChanged, this, &ImpactRow::sync);
    sync();
}

// The new recommendation must suit the bar built in the constructor: cpu cannot be exchanged for
// another kind. The label and the amount's colour also stay as first set.
void ImpactRow::setRec(const Rec& rec) {
    rec_ = rec;
    sync();
}

QString ImpactRow::amountText() const { return amount_->text(); }

void ImpactRow::sync() {
    amount_->setText(amount(rec_, monitor_.vitals().swapUsed));
    // Measured after the text is set, so a long amount widens its column instead of being cut, and
    // a shorter one lets it fall back towards 64.
    amount_->setMinimumWidth(std::max(64, amount_->sizeHint().width()));
    switch (rec_.impact.kind) {
    case RecImpact::Kind::cpu: static_cast<ProcessorBar*>(bar_)->setRecentlyFreed(model_.recentlyFreed()); break;
    case RecImpact::Kind::memory:
        static_cast<StackedBar*>(bar_)->setSegments(memorySegments(rec_.impact.id, Colors::q(rec_.tint),
                                                                   monitor_.apps(), monitor_.leftovers(),
                                                                   monitor_.memoryCounted()));
        break;
    case RecImpact::Kind::disk:
        static_cast<StackedBar*>(bar_)->setSegments(diskSegments(rec_.impact.bytes, model_.disk().available));
        break;
    case RecImpact::Kind::swap:
        static_cast<StackedBar*>(bar_)->setSegments(
            swapSegments(monitor_.vitals().swapUsed, monitor_.vitals().swapTotal));
        break;
    }
}

}  // namespace kestrova
