#pragma once

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include <utility>
#include <vector>

class QPainter;

namespace kestrova {

class Anim;

// Diagonal hatching on a fill: stripes rising at 45 degrees, `width` thick,
// one every width + gap + 1.5 points horizontally, the first starting left
// of the canvas so its lower-left corner is covered too.
class Stripes : public QWidget {
    Q_OBJECT
public:
    Stripes(QColor color, QColor back, double width = 3, double gap = 3, QWidget* parent = nullptr);
    static double step(double width, double gap) { return width + gap + 1.5; }
    // Where each stripe starts on the bottom edge of a W by H canvas.
    static std::vector<double> starts(double W, double H, double width, double gap);
    static void paint(QPainter& p, const QRectF& rect, const QColor& color, const QColor& back, double width = 3,
                      double gap = 3);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_, back_;
    double width_, gap_;
};

struct BarSegment {
    QString id;
    double fraction = 0;  // share of the bar's width, 0..1
    QColor color;
    bool freed = false;    // green hatching, whatever the colour
    bool striped = false;  // hatching in the colour on orangeDeep
    bool operator==(const BarSegment&) const = default;
};

// A thin capsule of proportional blocks on a track. Each block gives up
// `gap` of its width to the spacing after it. Changes of the fractions
// spring (0.5 / 0.85, fixed).
class StackedBar : public QWidget {
    Q_OBJECT
public:
    enum class Look { fill, freed, striped };

    explicit StackedBar(std::vector<BarSegment> segments = {}, double height = 8, double gap = 1,
                        QColor track = Colors::q(Palette::track), QWidget* parent = nullptr);
    ~StackedBar() override;
    static Look look(const BarSegment& s);
    // max(fraction × W − gap, 0) per block.
    static std::vector<double> blockWidths(const std::vector<double>& fractions, double W, double gap);
    // The bar drawn with the fractions given (the ones shown at this moment).
    static void paint(QPainter& p, const QRectF& rect, const std::vector<BarSegment>& segments,
                      const std::vector<double>& fractions, double gap, const QColor& track);

    void setSegments(std::vector<BarSegment> segments);
    // The same, moving over `change` instead of the bar's own spring.
    void setSegments(std::vector<BarSegment> segments, const Curve& change);
    // The same, each segment moving from the fraction given for it instead
    // of the one this bar shows under its id: a list's line taking on a row
    // another line showed carries that row's bar on.
    void setSegments(std::vector<BarSegment> segments, const std::vector<double>& shownBefore);
    // A bar made anew for the same figures springs from the fractions its
    // predecessor showed, per segment; nothing moves when they are the same.
    void springFrom(const std::vector<double>& shown);
    // For a bar that sits on a plain fill of exactly `fill`: the bar paints
    // it under itself and is opaque, so a frame of a change repaints the bar
    // alone, not every widget behind it. An invalid or see-through colour
    // leaves the bar see-through.
    void setBackdrop(const QColor& fill);
    // For a bar that live samples move while the window sits at rest: in a
    // window that is not the active one it takes its place at once.
    void setSampled(bool on) { sampled_ = on; }
    bool sampled() const { return sampled_; }
    const std::vector<BarSegment>& segments() const { return segments_; }
    std::vector<double> shownFractions() const;
    bool moving() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    // Moves to `segments` from the fractions `before`, one per segment.
    void moveTo(std::vector<BarSegment> segments, const Curve& change, const std::vector<double>& before);
    // The blocks' left and right edges in points for the fractions given.
    std::vector<double> edges(const std::vector<double>& fractions) const;
    // On a frame: asks for a repaint of what moved, and has what else moves
    // in the window join it.
    void repaintMoved();
    // Asks for a repaint of the span whose edges moved by more than `step`
    // since the last one asked; false when none did.
    bool askRepaint(double step);
    void setMoving(bool on);
    std::vector<BarSegment> segments_;
    std::vector<double> from_;  // fractions shown when the last change began, per segment
    std::vector<double> asked_;  // edges as of the last repaint asked for
    double height_, gap_;
    QColor track_;
    QColor backdrop_;
    Anim* change_;
    // The least change of a fraction worth frames: half a point.
    double visibleStep() const;
    // The least move of an edge worth a repaint, in points: a device pixel.
    double repaintStep() const;
    // The largest move of an edge between the two, in points.
    static double largestMove(const std::vector<double>& from, const std::vector<double>& to);
    // `change`, done once the rest of the move from from_ to the targets is
    // under a repaint step.
    Curve settling(const Curve& change);
    // The repaint step, asked once new segments come, not every frame: the
    // screen's ratio costs a walk up to the window.
    double step_ = 0.5;
    bool sampled_ = false;
};

struct RingSegment {
    QString id;
    double value = 0;  // share of the full circle
    QColor color;
    bool hatched = false;
    bool operator==(const RingSegment&) const = default;
};

// One arc ready to draw, as fractions of a full turn from 12 o'clock.
struct RingArc {
    QString id;
    double from = 0, to = 0;
    QColor color;
    bool hatched = false;
    bool operator==(const RingArc&) const = default;
};

// A segmented donut on a track. It grows into place when first shown
// (spring 1.0 / 0.9) and springs to new values (0.8 / 0.9); a hatched arc is
// dashed orange over a faint orange.
class Ring : public QWidget {
    Q_OBJECT
public:
    explicit Ring(std::vector<RingSegment> segments = {}, double lineWidth = 18, double gap = 0.006,
                  QColor track = Colors::q(Palette::trackDark), QWidget* parent = nullptr);
    // Values are scaled down only when they add up to more than one turn;
    // each arc ends `gap` short of where the next begins.
    static std::vector<RingArc> arcs(const std::vector<RingSegment>& segments, double gap);
    // Dash lengths 1.6 on, 2.4 off in points, as Qt wants them: in pen widths.
    static QVector<qreal> dashPattern(double lineWidth);
    static void paint(QPainter& p, const QRectF& rect, const std::vector<RingArc>& arcs, double lineWidth,
                      const QColor& track);
    // The same stroked afresh, never copied from kept pixels.
    static void paintFresh(QPainter& p, const QRectF& rect, const std::vector<RingArc>& arcs, double lineWidth,
                           const QColor& track);

    void setSegments(std::vector<RingSegment> segments);
    // The same, moving over `change` instead of the ring's own spring.
    void setSegments(std::vector<RingSegment> segments, const Curve& change);
    bool drawnIn() const { return drawn_; }
    bool moving() const;
    std::vector<RingArc> shownArcs() const;  // the arcs at this moment
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // The largest move of an arc's end between the two, in points along the circle.
    double largestMove(const std::vector<RingArc>& a, const std::vector<RingArc>& b) const;
    void repaintMoved();
    std::vector<RingSegment> segments_;
    std::vector<RingArc> from_;
    std::vector<RingArc> asked_;  // arcs as of the last repaint asked for
    double lineWidth_, gap_;
    QColor track_;
    bool drawn_ = false;
    Anim* change_;
};

}  // namespace kestrova
