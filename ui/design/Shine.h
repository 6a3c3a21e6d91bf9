#pragma once

#include <QWidget>

class QPainter;

namespace kestrova {

// A soft diagonal band of light that sweeps once across the view each time
// `active` turns on. Left out (draws nothing, never sweeps) under reduced
// motion and while snapshots are rendered. Takes no mouse events.
class Shine : public QWidget {
    Q_OBJECT
public:
    explicit Shine(double radius = 10, QWidget* parent = nullptr);

    void setActive(bool active);
    // A parent that must keep its own content above the band paints it with
    // paintBand() at the right moment; this widget then draws nothing itself.
    void setDrawnByParent(bool on);
    void paintBand(QPainter& p, const QRectF& rect) const;
    bool active() const { return lastActive_; }
    int sweeps() const { return sweeps_; }  // sweeps started so far
    bool sweeping() const;
    double duration() const;  // 0.75 s × slow
    // Band centre and opacity `t` seconds into a sweep of a view `width` wide.
    static double bandWidth(double width);
    static double bandCentre(double width, double t, double duration);
    static double bandOpacity(double t, double duration);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    bool drawnByParent_ = false;
    bool lastActive_ = false;
    int sweeps_ = 0;
    double start_ = -1;
};

}  // namespace kestrova
