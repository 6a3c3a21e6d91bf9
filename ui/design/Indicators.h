#pragma once

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Fonts.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

class QPainter;

namespace kestrova {

class Anim;
class Spinner;

// The indeterminate busy mark: an arc of 72 % turning clockwise on a faint
// ring, one turn in 0.85 s × slow. While snapshots are rendered it is a still
// arc from 3 o'clock without the ring. Takes no mouse events.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(double size = 12, QColor color = Colors::q(Palette::amber),
                     std::optional<double> lineWidth = {}, QWidget* parent = nullptr);

    // max(0.17 × size, 1.4) unless given.
    static double lineWidthFor(double size, std::optional<double> lineWidth);
    static double turnSeconds(double slow);  // 0.85 s × slow
    // The picture itself, turned `degrees` clockwise; `track` adds the ring.
    static void paint(QPainter& p, const QRectF& box, const QColor& color, double lineWidth, double degrees,
                      bool track);

    double lineWidth() const { return lineWidth_; }
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool still() const;     // a still arc (snapshots)
    double angle() const;   // degrees turned so far, 0..360
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    QColor color_;
    double lineWidth_;
    double start_ = -1;  // when the turning began; kept across hide and show
};

// A check mark that draws itself in from its short leg once, when first
// shown: ease-out 0.45 s after 0.12 s, fixed times.
class DrawnCheck : public QWidget {
    Q_OBJECT
public:
    explicit DrawnCheck(double size = 16, QColor color = Colors::q(Palette::green), double lineWidth = 2.6,
                        QWidget* parent = nullptr);
    // The mark in a rectangle (open, y down) and its first `t` of length.
    static QPainterPath path(const QRectF& rect);
    static QPainterPath trimmed(const QRectF& rect, double t);
    static constexpr double delay = 0.12;
    static constexpr double duration = 0.45;

    double drawn() const;  // t, 0..1
    // Shows the mark at t at once (galleries).
    void setDrawn(double t);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    QColor color_;
    double lineWidth_;
    bool started_ = false;
    Anim* t_;
};

// A green disc with a dark check drawing itself in at its centre.
class CheckDisc : public QWidget {
    Q_OBJECT
public:
    CheckDisc(int diameter, double checkSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// An amber disc with a dark glyph at its centre, in place of CheckDisc.
class AmberDisc : public QWidget {
    Q_OBJECT
public:
    AmberDisc(int diameter, const QString& glyph, double glyphSize, Weight weight, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// With a lock: something could not be read, so no all-clear can be given.
class LockDisc : public AmberDisc {
    Q_OBJECT
public:
    LockDisc(int diameter, double lockSize, QWidget* parent = nullptr);
};

// With an exclamation mark: something a clean was to remove did not go.
class AlertDisc : public AmberDisc {
    Q_OBJECT
public:
    AlertDisc(int diameter, double markSize, QWidget* parent = nullptr);
};

// A placeholder bar for a value still being measured: white at 7 % with a
// soft band sweeping left to right (1.5 s × slow, ease-in-out, repeating).
// The sweep is left out under reduced motion and while rendering.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    explicit Skeleton(std::optional<double> width = {}, double height = 12, std::optional<double> radius = {},
                      QWidget* parent = nullptr);
    static double radiusFor(double height, std::optional<double> radius);  // half the height unless given
    static double bandWidth(double width);                                 // max(60, 0.6 × width)
    static double sweepSeconds(double slow);                               // 1.5 s × slow
    // The band's centre `t` seconds into a sweep of a bar `width` wide.
    static double bandCentre(double width, double t, double slow);
    // The bar itself; `t` seconds into the sweep adds the band.
    static void paintBar(QPainter& p, const QRectF& bar, double radius, std::optional<double> t);

    double radius() const { return radiusFor(height_, radius_); }
    bool shimmers() const;  // the band is on and moving
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void restart();
    std::optional<double> width_;
    double height_;
    std::optional<double> radius_;
    double start_ = -1;
};

// A small circular progress mark: the spinner while the share done is
// unknown, else a faint track with an arc from 12 o'clock clockwise for the
// share (at least 2 %, at most the full circle), moving with Motion smooth.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(std::optional<double> fraction = {}, double size = 16, double lineWidth = 2.2,
                          QColor color = Colors::q(Palette::amber), QWidget* parent = nullptr);
    // First at most 1, then at least 0.02; a value that is not finite counts
    // as 0.
    static double shownFraction(double fraction);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }
    double arc() const;  // the arc's end drawn now
    Spinner* spinner() const { return spinner_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<double> fraction_;
    double size_;
    double lineWidth_;
    QColor color_;
    Spinner* spinner_ = nullptr;
    Anim* arc_;
};

}  // namespace kestrova
