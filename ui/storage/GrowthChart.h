#pragma once

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"
#include "ui/design/Curve.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <vector>

namespace kestrova {

class Anim;
class AppModel;
class Spinner;
class TipHint;

// One day's column of the growth chart: a highlight behind it and the day's
// four buckets stacked at the bottom. A click selects the day; the bar rises
// when it first shows (springs 0.55 / 0.8, 0.035 s later per index), the
// highlight follows a hover in 0.18 s and a selection with the click's
// spring; these times are fixed.
class DayBar : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double stackWidth = 26;
    static constexpr double columnRadius = 7;
    static double highlightFor(bool selected, bool hover);  // white opacity behind the column

    DayBar(AppModel& model, int index, QWidget* parent = nullptr);
    int index() const { return index_; }
    void setDay(const GrowthDay& day, double top, bool selected, Date now);
    bool selected() const { return selected_; }
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    double highlight() const;  // shown now
    double grown() const;      // 0 flat .. 1 risen
    const std::array<double, 4>& heights() const { return heights_; }
    TipHint* hint() const { return hint_; }

protected:
    void showEvent(QShowEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& model_;
    int index_;
    bool selected_ = false;
    bool hover_ = false;
    bool placed_ = false;  // the first day was set
    bool rising_ = false;  // the rise was started
    std::array<double, 4> heights_{};
    Anim* highlight_;
    Anim* grow_;
    TipHint* hint_;
};

// The "New files each day" card: one bar per day of the report against a
// rounded axis, gridlines with their sizes, the days named underneath and
// the buckets in the heading, where a spinner shows while a new growth scan
// runs. Clicking a bar selects its day.
class GrowthChart : public QWidget {
    Q_OBJECT
public:
    // The spring a click selects a day with; the day panel fades in it too.
    static Curve clickSpring() { return Curve::spring(0.3, 0.825); }

    GrowthChart(AppModel& model, const Clock& clock, GrowthReport report, QWidget* parent = nullptr);
    // A new report redraws the bars at their places without another rise.
    void setReport(GrowthReport report);
    void sync();

    double scale() const { return scale_; }
    const std::vector<DayBar*>& bars() const { return bars_; }
    Spinner* spinner() const { return spinner_; }
    // The texts under the bars, and which one is set in semibold.
    QStringList dayLabels() const;
    int boldLabel() const;

private:
    AppModel& model_;
    const Clock& clock_;
    GrowthReport report_;
    double scale_ = 0;
    QWidget* plot_;
    QWidget* labels_;
    QWidget* baseline_;
    Spinner* spinner_;
    std::vector<DayBar*> bars_;
};

}  // namespace kestrova
