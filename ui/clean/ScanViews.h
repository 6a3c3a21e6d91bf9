#pragma once

#include "core/ScanProgress.h"

#include <QConicalGradient>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrova {

class AppModel;
class Anim;
class Glyph;
class Label;
class LinkButton;
class ProgressRing;
class ScanSteps;
class Spinner;

// The slim strip above the list while a rescan runs: what the scan does,
// a reminder that the ticks still count, Stop, and a thin progress line.
class UpdatingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 38;

    UpdatingBar(AppModel& model, const ScanProgress& progress, QWidget* parent = nullptr);
    void setProgress(const ScanProgress& progress);
    // The progress line's share of the strip drawn now.
    double line() const;
    Label* detail() const { return detail_; }
    ProgressRing* ring() const { return ring_; }
    LinkButton* stop() const { return stop_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppModel& model_;
    ProgressRing* ring_;
    Label* detail_;
    LinkButton* stop_;
    Anim* line_;
};

// The body of the tab during a scan with nothing listed yet: the big ring
// with the bytes found so far, the heading, the step and the checklist.
class ScanningView : public QWidget {
    Q_OBJECT
public:
    static constexpr double ringSize = 128;
    static constexpr double ringLine = 9;
    static constexpr double stepWidth = 420;

    ScanningView(AppModel& model, const ScanProgress& progress, QWidget* parent = nullptr);
    void setProgress(const ScanProgress& progress);
    // The arc from 12 o'clock clockwise, amberBottom at its start turning to
    // amberTop as it comes round (Qt's conical gradient runs the other way).
    static QConicalGradient arcGradient(const QPointF& centre);
    std::optional<double> arc() const;  // the arc drawn now; none while the spinner turns
    Spinner* spinner() const { return spinner_; }
    Glyph* broom() const { return broom_; }
    Label* found() const { return found_; }
    Label* step() const { return step_; }
    ScanSteps* steps() const { return steps_; }

private:
    class RingBlock;
    void apply();
    AppModel& model_;
    ScanProgress progress_;
    RingBlock* ring_;
    Spinner* spinner_;
    Glyph* broom_;
    QWidget* foundBlock_;
    Label* found_;
    Label* step_;
    ScanSteps* steps_;
    Anim* arc_;
};

}  // namespace kestrova
