#pragma once

#include "app/ModelRecords.h"
#include "core/Clock.h"
#include "engine/monitor/Grouping.h"
#include "ui/design/Charts.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class Monitor;


// Who keeps the processor busy, as bar segments: the four busiest
// applications at 0.05 cores or more (cut to what is left of the machine's
// busy share), the rest of the busy share, then the shares fixes freed in
// the last 180 seconds. With a highlight, that application takes its colour
// and every other application and the rest are dimmed.
struct ProcessorSegments {
    static constexpr double minCores = 0.05;
    static constexpr std::size_t considered = 4;
    static constexpr double minShare = 0.003;
    static constexpr double freedFor = 180;  // seconds

    // `cpu`: busy percent of the machine, none before two samples; a value
    // that is not a number counts as 0, and so does a core count below 1.
    static std::vector<BarSegment> of(std::optional<double> cpu, const std::vector<AppUsage>& apps,
                                      std::int64_t cores, const std::map<std::string, FreedShare>& freed, Date now,
                                      const std::optional<std::string>& highlight = {},
                                      const QColor& highlightColor = {});
};

// The thin processor bar of the speed tile, the impact row and the Speed
// screen. It follows the monitor's vitals and applications; the shares
// freed by fixes come from the model through setRecentlyFreed.
class ProcessorBar : public QWidget {
    Q_OBJECT
public:
    explicit ProcessorBar(Monitor* monitor, double height = 6, std::optional<std::string> highlight = {},
                          QColor highlightColor = {}, const Clock& clock = SystemClock::shared(),
                          QWidget* parent = nullptr);
    void setRecentlyFreed(std::map<std::string, FreedShare> freed);
    // Recomputes the segments; the monitor's changes call it.
    void refresh();
    StackedBar* bar() const { return bar_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<Monitor> monitor_;
    std::optional<std::string> highlight_;
    QColor highlightColor_;
    const Clock& clock_;
    std::map<std::string, FreedShare> freed_;
    StackedBar* bar_;
};

// A card's or tile's bar, a StackedBar or a ProcessorBar, paints `fill`
// under itself (StackedBar::setBackdrop); any other bar is left as it is.
void setBarBackdrop(QWidget* bar, const QColor& fill);
// A card's or tile's StackedBar that live samples move takes its place at
// once in a window that is not the active one (StackedBar::setSampled); a
// ProcessorBar always does.
void setBarSampled(QWidget* bar);

}  // namespace kestrova
