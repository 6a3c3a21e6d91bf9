/*
 * Paints small status indicators: a turning arc, a check mark that draws itself, a placeholder bar
 * with a passing band of light, a ring for a fraction, and coloured discs carrying a mark. Spinner
 * and Skeleton compute their picture from the time since `start_`: showing them asks the shared
 * Timeline for frames, a frame schedules a repaint, and hiding withdraws the request. DrawnCheck
 * and ProgressRing hold an Anim instead, whose changes schedule the repaint. A ProgressRing
 * without a fraction leaves its display to a child Spinner. Under `Env::rendering()` Spinner and
 * Skeleton hold a fixed picture.
 */
#include "ui/design/Indicators.h"

#include "core/Motion.h"
#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Env.h"
#include "ui/design/Icons.h"
#include "ui/design/Shape.h"
#include "ui/design/Timeline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

// ---- Spinner

Spinner::Spinner(double size, QColor color, std::optional<double> lineWidth, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), lineWidth_(lineWidthFor(size, lineWidth)) {
    // Clicks reach whatever lies beneath, so a spinner laid over a control doesn't block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    // `start_` survives hiding, so visibility has to be tested as well; without that a hidden
    // spinner would keep asking for repaints.
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        if (start_ >= 0 && isVisible()) update();
    });
}

// A given width is taken as it is. Otherwise it is 17% of the size with a floor of 1.4: size 16
// gives 2.72, while size 8 would give 1.36 and gets 1.4.
double Spinner::lineWidthFor(double size, std::optional<double> lineWidth) {
    return lineWidth ? *lineWidth : std::max(0.17 * size, 1.4);
}

double Spinner::turnSeconds(double slow) { return 0.85 * slow; }

void Spinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

bool Spinner::still() const { return Env::rendering(); }

// Only the fraction of the current turn counts. With `slow` at 1 a turn takes 0.85 s, so 2.125 s
// after the start is 2.5 turns, which gives 180 degrees.
double Spinner::angle() const {
    if (still() || start_ < 0) return 0;
    double turns = (Timeline::shared().now() - start_) / turnSeconds(Env::slow());
    return (turns - std::floor(turns)) * 360;
}

QSize Spinner::sizeHint() const {
    int s = int(std::ceil(size_));
    return {s, s};
}

// The start time is set on the first show only. A spinner hidden and shown again is therefore at
// the angle it would have reached had it never been hidden.
void Spinner::showEvent(QShowEvent*) {
    if (still()) return;
    if (start_ < 0) start_ = Timeline::shared().now();
    Timeline::shared().wantFrames(this, true);
}

void Spinner::hideEvent(QHideEvent*) { Timeline::shared().wantFrames(this, false); }

void Spinner::paint(QPainter& p, const QRectF& box, const QColor& color, double lineWidth, double degrees,
                    bool track) {
    // A pen straddles its path, so the ring is inset by half the line width to keep the stroke's
    // outer edge inside `box`.
    QRectF ring = box.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (track) {
        QPen t(Colors::withAlpha(color, 0.18), lineWidth, Qt::SolidLine, Qt::RoundCap);
        p.setPen(t);
        p.drawEllipse(ring);
    }
    // Turns the painter about the centre of the box; rotating without the two translations would
    // swing the arc around the painter's origin.
    p.translate(box.center());
    p.rotate(degrees);
    p.translate(-box.center());
    QPainterPath arc;
    arc.arcMoveTo(ring, 0);
    arc.arcTo(ring, 0, -0.72 * 360);  // from 3 o'clock, clockwise on screen
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    p.setPen(pen);
    p.drawPath(arc);
    p.restore();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The widget is rounded up to whole pixels, so a fractional size is centred in it: 15.5 sits
    // in 16 with 0.25 on either side.
    QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    if (still())
        paint(p, box, color_, lineWidth_, 0, false);
    else
        paint(p, box, color_, lineWidth_, angle(), true);
}

// ---- DrawnCheck

DrawnCheck::DrawnCheck(double size, QColor color, double lineWidth, QWidget* parent)
    : QWidget(parent), size_(size), color_(color), lineWidth_(lineWidth), t_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(t_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

QPainterPath DrawnCheck::path(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left() + 0.2 * r.width(), r.top() + 0.53 * r.height());
    path.lineTo(r.left() + 0.4 * r.width(), r.top() + 0.72 * r.height());
    path.lineTo(r.left() + 0.8 * r.width(), r.top() + 0.3 * r.height());
    return path;
}

// Walks the segments, spending a length of `t` times the whole, and cuts the one where it runs
// out. In a 10 by 10 square the strokes are about 2.76 and 5.8 long; at `t` = 0.5 there is 4.28 to
// spend, so the first is drawn whole and the second for 1.52 / 5.8, ending near (5.05, 6.1). At 0
// or below the path is empty.
QPainterPath DrawnCheck::trimmed(const QRectF& rect, double t) {
    QPainterPath whole = path(rect);
    QPainterPath out;
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0) return out;
    double left = whole.length() * t;
    QPointF at = whole.elementAt(0);
    out.moveTo(at);
    for (int i = 1; i < whole.elementCount() && left > 0; ++i) {
        QPointF next = whole.elementAt(i);
        double len = std::hypot(next.x() - at.x(), next.y() - at.y());
        if (len >= left) {
            out.lineTo(at + (next - at) * (left / len));
            break;
        }
        out.lineTo(next);
        left -= len;
        at = next;
    }
    return out;
}

double DrawnCheck::drawn() const { return std::clamp(t_->value(), 0.0, 1.0); }

void DrawnCheck::setDrawn(double t) {
    // Marks the entrance as done, so a value set before the first show isn't overwritten by the
    // animation in `showEvent`.
    started_ = true;
    t_->jump(t);
}

QSize DrawnCheck::sizeHint() const {
    int s = int(std::ceil(size_));
    return {s, s};
}

// The stroke plays once in the widget's life; later shows find the check as it was left.
void DrawnCheck::showEvent(QShowEvent*) {
    if (started_) return;
    started_ = true;
    t_->run(0, 1, Curve::easeOut(duration), delay);
}

void DrawnCheck::paintEvent(QPaintEvent*) {
    double t = drawn();
    if (t <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, lineWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trimmed(QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), t));
}

// ---- Skeleton

Skeleton::Skeleton(std::optional<double> width, double height, std::optional<double> radius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Measuring"));
    setFixedHeight(int(std::ceil(height)));
    if (width)
        setFixedWidth(int(std::ceil(*width)));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        if (start_ >= 0) update();
    });
}

double Skeleton::radiusFor(double height, std::optional<double> radius) { return radius ? *radius : height * 0.5; }

double Skeleton::bandWidth(double width) { return std::max(60.0, 0.6 * width); }

double Skeleton::sweepSeconds(double slow) { return 1.5 * slow; }

// The centre runs from half a band left of the bar to half a band right of it. For a width of 200
// the band is 120 and the centre goes from -60 to 260, so the band is wholly outside at both ends
// and the jump back to the start can't be seen. Negative times count as 0, and a sweep of no
// length skips the `fmod`, which would give NaN.
double Skeleton::bandCentre(double width, double t, double slow) {
    double band = bandWidth(width);
    double d = sweepSeconds(slow);
    double phase = d > 0 ? std::fmod(std::max(t, 0.0), d) : 0;
    double p = Curve::easeInOut(d).at(phase);
    return -band / 2 + (width + band) * p;
}

bool Skeleton::shimmers() const { return start_ >= 0; }

QSize Skeleton::sizeHint() const {
    return {int(std::ceil(width_.value_or(120))), int(std::ceil(height_))};
}

// Decides afresh whether the band runs, and starts its sweep from the beginning. -1 in `start_`
// means no band; it is set together with the frame request, so a still bar asks for no frames.
void Skeleton::restart() {
    bool on = !Env::reduceMotion() && !Env::rendering() && isVisible() && width() > 0;
    start_ = on ? Timeline::shared().now() : -1;
    Timeline::shared().wantFrames(this, on);
    update();
}

void Skeleton::showEvent(QShowEvent*) { restart(); }

void Skeleton::hideEvent(QHideEvent*) {
    start_ = -1;
    Timeline::shared().wantFrames(this, false);
}

// The band's width and path depend on the bar's width, so a resize begins a new sweep. It is also
// what starts the band when a bar shown with no width gets one.
void Skeleton::resizeEvent(QResizeEvent*) { restart(); }

void Skeleton::paintBar(QPainter& p, const QRectF& r, double rad, std::optional<double> t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Shape::fill(p, r, rad, QColor::fromRgbF(1, 1, 1, 0.07f));
    if (t) {
        double band = bandWidth(r.width());
        double c = r.left() + bandCentre(r.width(), *t, Env::slow());
        QRectF b(c - band / 2, r.top(), band, r.height());
        QLinearGradient g(b.left(), 0, b.right(), 0);
        // The ends are transparent white rather than transparent black, so the fade stays white
        // all the way.
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.09f));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        // The rounded clip keeps the light out of the corners. It intersects with any clip already
        // on the painter, so a caller's clip still holds.
        p.setClipPath(Shape::rounded(r, rad), Qt::IntersectClip);
        p.fillRect(b.intersected(r), g);
    }
    p.restore();
}

void Skeleton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The settings are asked again here because `start_` only reflects them as of the last
    // restart; turning on reduced motion drops the band at the next paint.
    const bool band = start_ >= 0 && !Env::reduceMotion() && !Env::rendering();
    paintBar(p, QRectF(rect()), radius(), band ? std::optional<double>(Timeline::shared().now() - start_)
                                                 : std::nullopt);
}

// ---- ProgressRing

ProgressRing::ProgressRing(std::optional<double> fraction, double size, double lineWidth, QColor color,
                           QWidget* parent)
    : QWidget(parent),
      size_(size),
      lineWidth_(lineWidth),
      color_(color),
      arc_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(arc_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // Comes after the fixed size is set, since a spinner made in here is centred by the ring's
    // width and height.
    setFraction(fraction);
}

// Keeps a sliver visible at the start: 0 and negative values show as 0.02, an arc of 7.2 degrees,
// and 1.5 shows as 1. NaN would slip through `min` and `max`, so it is caught first; infinity also
// counts as 0, not as full.
double ProgressRing::shownFraction(double fraction) {
    if (!std::isfinite(fraction)) fraction = 0;
    return std::max(std::min(fraction, 1.0), 0.02);
}

// Switches between the spinner (no fraction) and the arc. A repeated empty value keeps the running
// spinner, so its turn isn't interrupted.
void ProgressRing::setFraction(std::optional<double> fraction) {
    bool had = fraction_.has_value();
    fraction_ = fraction;
    if (!fraction) {
        if (!spinner_) {
            spinner_ = new Spinner(size_, color_, std::nullopt, this);
            spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
            // A child added to a parent already on screen stays hidden until it is shown
            // explicitly.
            spinner_->show();
        }
        update();
        return;
    }
    if (spinner_) {
        delete spinner_;
        spinner_ = nullptr;
    }
    double target = shownFraction(*fraction);
    // The arc glides only from one known fraction to the next. The first one, or one following the
    // spinner, is jumped to, as gliding would start from a value that wasn't on screen.
    if (had)
        arc_->to(target, Curve::of(Motion::smooth()));
    else
        arc_->jump(target);
    update();
}

double ProgressRing::arc() const { return arc_->value(); }

QSize ProgressRing::sizeHint() const {
    int s = int(std::ceil(size_));
    return {s, s};
}

void ProgressRing::paintEvent(QPaintEvent*) {
    if (!fraction_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    QRectF ring = box.adjusted(lineWidth_ / 2, lineWidth_ / 2, -lineWidth_ / 2, -lineWidth_ / 2);
    p.setBrush(Qt::NoBrush);
    // A whole circle is the same on every frame while the arc grows, and a
    // sheet of rows shows many: its pixels are kept and copied, as the
    // stroker's path costs more than the few pixels it covers.
    static DevicePixels::FrameCache kept(4 << 20);
    const double width = lineWidth_;
    const auto circle = [&](const QColor& color) {
        const auto paint = [&](QPainter& q, const QRectF& at) {
            q.setRenderHint(QPainter::Antialiasing);
            q.setBrush(Qt::NoBrush);
            q.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
            q.drawEllipse(at.adjusted(width / 2, width / 2, -width / 2, -width / 2));
        };
        // The strips reach past the ring into the square its hole holds.
        const double hole = std::max(0.0, box.width() / 2 - width) / std::sqrt(2.0);
        // The key holds all that the picture varies with: box width, line width and colour with
        // its alpha. The alpha keeps the faint track apart from the full ring of the same colour.
        const QString key =
            QStringLiteral("ring %1 w%2 %3").arg(box.width()).arg(width).arg(color.rgba(), 0, 16);
        // The depth is what lies outside the square inscribed in the hole, plus 1. A box of 40
        // with a line of 4 has an inner radius of 16, so the square's half side is 11.31 and the
        // strips are 9.69 deep. When no frame is given, the circle is stroked directly.
        if (const auto placed = kept.findAt(p, box, key, box.width() / 2 - hole + 1, paint))
            placed->frame->draw(p, placed->pixel);
        else
            paint(p, box);
    };
    circle(Colors::withAlpha(color_, 0.2));
    double end = std::clamp(arc(), 0.0, 1.0);
    if (end >= 1) {
        circle(color_);
        return;
    }
    // Set after `circle`, whose direct path leaves a flat-capped pen on this same painter.
    p.setPen(QPen(color_, lineWidth_, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(Shape::trimmedCircle(ring, 0, end));
}

// The check is a child widget, so its stroke plays by itself when the disc is first shown; the
// disc only paints the ground beneath it.
CheckDisc::CheckDisc(int diameter, double checkSize, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* check = new DrawnCheck(checkSize, Colors::hex(0x0D2A1B), 2.6, this);
    const int side = int(std::lround(checkSize));
    check->setGeometry((diameter - side) / 2, (diameter - side) / 2, side, side);
}

void CheckDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::q(Palette::green));
    p.drawEllipse(QRectF(rect()));
}

// The mark is a child Glyph centred on the disc, so `paintEvent` draws only the amber ground.
// LockDisc and AlertDisc differ from this merely in the glyph and weight they pass.
AmberDisc::AmberDisc(int diameter, const QString& glyph, double glyphSize, Weight weight, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* mark = new Glyph(glyph, glyphSize, Colors::hex(0x2A1D05), weight, this);
    const int side = int(std::lround(glyphSize));
    mark->setGeometry((diameter - side) / 2, (diameter - side) / 2, side, side);
}

void AmberDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::q(Palette::amber));
    p.drawEllipse(QRectF(rect()));
}

LockDisc::LockDisc(int diameter, double lockSize, QWidget* parent)
    : AmberDisc(diameter, QStringLiteral("lock.fill"), lockSize, Weight::bold, parent) {}

AlertDisc::AlertDisc(int diameter, double markSize, QWidget* parent)
    : AmberDisc(diameter, QStringLiteral("exclamationmark"), markSize, Weight::heavy, parent) {}

}  // namespace kestrova
