/*
 * Turns the processor figures into coloured segments and shows them in a StackedBar that fills the
 * widget. The segments are worked out by a static function from its arguments, which the widget
 * gathers: the busy percentage and applications from the monitor, the freed shares from its own
 * map and the time from its clock. The monitor's signals and a new map of freed shares lead to the
 * same refresh, which builds the whole list anew.
 */
#include "ui/window/ProcessorBar.h"

#include "app/Monitor.h"
#include "engine/monitor/Probe.h"
#include "ui/design/Colors.h"
#include "ui/window/AppColor.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {
double finite(double v) { return std::isfinite(v) ? v : 0; }
}  // namespace

std::vector<BarSegment> ProcessorSegments::of(std::optional<double> cpu, const std::vector<AppUsage>& apps,
                                              std::int64_t cores, const std::map<std::string, FreedShare>& freed,
                                              Date now, const std::optional<std::string>& highlight,
                                              const QColor& highlightColor) {
    std::vector<BarSegment> out;
    const double busyShare = finite(cpu.value_or(0)) / 100;
    const QColor lit = highlightColor.isValid() ? highlightColor : Colors::q(Palette::pink);
    double taken = 0;
    std::size_t seen = 0;
    for (const auto& app : apps) {
        // The applications are taken in the order given, since nothing here sorts them; the limit
        // counts those that reach minCores, even when their segment then turns out too small to
        // show.
        if (seen == considered) break;
        double appCores = finite(app.cores);
        if (appCores < minCores) continue;
        ++seen;
        // With cpu at 50 and 8 cores, an application using 2 cores gets 2 / 8 = 0.25 of the bar. A
        // second one using 3 cores would get 0.375, but only 0.5 - 0.25 = 0.25 is left, so it is
        // cut to that.
        double remaining = std::max(busyShare - taken, 0.0);
        double appShare = cores >= 1 ? appCores / double(cores) : 0;
        double fraction = std::min(remaining, appShare);
        if (fraction <= minShare) continue;
        QColor c = highlight ? (app.id == *highlight ? lit : Colors::q(Palette::dim)) : Colors::q(AppColor::color(app));
        out.push_back({QString::fromStdString(app.id), fraction, c, false, false});
        taken += fraction;
    }
    double restShare = busyShare - taken;
    if (restShare > minShare)
        out.push_back({QStringLiteral("rest"), restShare, Colors::q(highlight ? Palette::dim : Palette::rest), false,
                       false});
    // Freed shares are added after the busy share and are not cut to the room left. An entry
    // exactly 180 seconds old is already out, but its segment goes only when the list is next
    // built.
    for (const auto& [id, share] : freed)
        if (now - share.at < freedFor)
            out.push_back({QStringLiteral("freed:") + QString::fromStdString(id), finite(share.share) / 100,
                           Colors::q(Palette::green), true, false});
    return out;
}

ProcessorBar::ProcessorBar(Monitor* monitor, double height, std::optional<std::string> highlight,
                           QColor highlightColor, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      monitor_(monitor),
      highlight_(std::move(highlight)),
      highlightColor_(highlightColor.isValid() ? highlightColor : Colors::q(Palette::pink)),
      clock_(clock),
      bar_(new StackedBar({}, height, 1, Colors::q(Palette::track), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(bar_->height());
    // Every sample moves it, most of them while nobody works in the window.
    bar_->setSampled(true);
    if (monitor) {
        connect(monitor, &Monitor::vitalsChanged, this, &ProcessorBar::refresh);
        connect(monitor, &Monitor::appsChanged, this, &ProcessorBar::refresh);
    }
    refresh();
}

void setBarBackdrop(QWidget* bar, const QColor& fill) {
    if (auto* stacked = qobject_cast<StackedBar*>(bar))
        stacked->setBackdrop(fill);
    else if (auto* processor = qobject_cast<ProcessorBar*>(bar))
        processor->bar()->setBackdrop(fill);
}

void setBarSampled(QWidget* bar) {
    if (auto* stacked = qobject_cast<StackedBar*>(bar)) stacked->setSampled(true);
}

void ProcessorBar::setRecentlyFreed(std::map<std::string, FreedShare> freed) {
    freed_ = std::move(freed);
    refresh();
}

void ProcessorBar::refresh() {
    // Static, so that the reference taken below stays valid when there is no monitor.
    static const std::vector<AppUsage> none;
    std::optional<double> cpu = monitor_ ? monitor_->vitals().cpu : std::nullopt;
    const auto& apps = monitor_ ? monitor_->apps() : none;
    bar_->setSegments(ProcessorSegments::of(cpu, apps, Probe::cores(), freed_, clock_.now(), highlight_,
                                            highlightColor_));
}

QSize ProcessorBar::sizeHint() const { return {200, bar_->height()}; }

void ProcessorBar::resizeEvent(QResizeEvent*) { bar_->setGeometry(rect()); }

}  // namespace kestrova
