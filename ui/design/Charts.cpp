#include "ui/design/Charts.h"

#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/SharedFrames.h"
#include "ui/design/Shape.h"
#include "ui/design/VisualEffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrova {

// ---- Stripes

Stripes::Stripes(QColor color, QColor back, double width, double gap, QWidget* parent)
    : QWidget(parent), color_(color), back_(back), width_(width), gap_(gap) {
    setAttribute(Qt::WA_TranslucentBackground);
}

std::vector<double> Stripes::starts(double W, double H, double width, double gap) {
    std::vector<double> xs;
    double s = step(width, gap);
    if (s <= 0) return xs;
    for (double x = -H; x < W + H; x += s) xs.push_back(x);
    return xs;
}

void Stripes::paint(QPainter& p, const QRectF& rect, const QColor& color, const QColor& back, double width,
                    double gap) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect, Qt::IntersectClip);
    p.fillRect(rect, back);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    double H = rect.height();
    for (double x : starts(rect.width(), H, width, gap))
        p.drawLine(QPointF(rect.left() + x, rect.bottom()), QPointF(rect.left() + x + H, rect.top()));
    p.restore();
}

void Stripes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), color_, back_, width_, gap_);
}

// ---- StackedBar

StackedBar::StackedBar(std::vector<BarSegment> segments, double height, double gap, QColor track, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), height_(height), gap_(gap), track_(track),
      change_(new Anim(1, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
    connect(change_, &Anim::changed, this, &StackedBar::repaintMoved);
    connect(change_, &Anim::finished, this, [this] { setMoving(false); });
    for (const auto& s : segments_) from_.push_back(s.fraction);
}

StackedBar::Look StackedBar::look(const BarSegment& s) {
    if (s.freed) return Look::freed;
    if (s.striped) return Look::striped;
    return Look::fill;
}

std::vector<double> StackedBar::blockWidths(const std::vector<double>& fractions, double W, double gap) {
    std::vector<double> out;
    for (double f : fractions) out.push_back(std::max(f * W - gap, 0.0));
    return out;
}

std::vector<double> StackedBar::shownFractions() const {
    double t = change_->value();
    std::vector<double> out;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        double from = i < from_.size() ? from_[i] : 0;
        out.push_back(from + (segments_[i].fraction - from) * t);
    }
    return out;
}

std::vector<double> StackedBar::edges(const std::vector<double>& fractions) const {
    std::vector<double> out;
    double x = 0;
    for (double w : blockWidths(fractions, width(), gap_)) {
        out.push_back(x);
        out.push_back(x + w);
        x += w + gap_;
    }
    return out;
}

// A monitor sample moves a block or two by a few points, and most frames of
// a change's slow end move nothing by a visible step: the bar repaints only
// between the edges that moved by a device pixel (each repaint draws the
// edges where they are, between pixels), the last frame exactly. Each bar's
// edges cross a step on frames of their own; what else moves in the window
// joins the frame this one asks (SharedFrames), and this one joins theirs.
void StackedBar::repaintMoved() {
    if (!askRepaint(change_->running() ? step_ : 0) || !change_->running()) return;
    SharedFrames::asked(this);
}

void StackedBar::setMoving(bool on) {
    if (on)
        SharedFrames::moving(this, window(), [this] { askRepaint(step_ / 2); });
    else
        SharedFrames::resting(this);
}

StackedBar::~StackedBar() { setMoving(false); }

bool StackedBar::askRepaint(double step) {
    const std::vector<double> now = edges(shownFractions());
    if (now.size() != asked_.size()) {
        asked_ = now;
        update();
        return true;
    }
    double lo = width(), hi = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (std::abs(now[i] - asked_[i]) <= step) continue;
        lo = std::min({lo, now[i], asked_[i]});
        hi = std::max({hi, now[i], asked_[i]});
    }
    if (lo > hi) return false;
    // A point either side for the antialiased edge and the gap.
    const int left = std::max(int(std::floor(lo)) - 2, 0), right = int(std::ceil(hi)) + 2;
    // While a change runs, its landing draws every edge exactly. At rest an
    // edge outside the repaint stays where it was drawn, so its small moves
    // add up until they reach a step.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (change_->running() || (std::min(now[i], asked_[i]) >= left && std::max(now[i], asked_[i]) <= right))
            asked_[i] = now[i];
    update(QRect(left, 0, right - left, height()));
    return true;
}

void StackedBar::resizeEvent(QResizeEvent*) { asked_ = edges(shownFractions()); }

// Shown in a view that is entering: opaque only once it rests.
void StackedBar::showEvent(QShowEvent*) { VisualEffect::syncOpaque(this); }

void StackedBar::setSegments(std::vector<BarSegment> segments) {
    setSegments(std::move(segments), Curves::stackedBar());
}

bool StackedBar::moving() const { return change_->running(); }

void StackedBar::setSegments(std::vector<BarSegment> segments, const Curve& change) {
    if (segments == segments_) return;
    std::vector<double> shown = shownFractions();
    std::vector<double> before;
    for (const auto& s : segments) {
        // A block keeps the width it shows now when its id stays.
        double f = 0;
        for (std::size_t i = 0; i < segments_.size(); ++i)
            if (segments_[i].id == s.id) f = shown[i];
        before.push_back(f);
    }
    moveTo(std::move(segments), change, before);
}

void StackedBar::setSegments(std::vector<BarSegment> segments, const std::vector<double>& shownBefore) {
    if (segments == segments_) return;
    std::vector<double> before = shownBefore;
    before.resize(segments.size(), 0);
    moveTo(std::move(segments), Curves::stackedBar(), before);
}

void StackedBar::moveTo(std::vector<BarSegment> segments, const Curve& change, const std::vector<double>& before) {
    // Only the fractions differ: the frames repaint what moves.
    bool sameLooks = segments.size() == segments_.size();
    for (std::size_t i = 0; sameLooks && i < segments.size(); ++i)
        sameLooks = segments[i].id == segments_[i].id && segments[i].color == segments_[i].color &&
                    look(segments[i]) == look(segments_[i]);
    // Live figures wobble by a hair every sample; a bar whose edges move
    // less than half a point or a device pixel from where it shows now
    // takes its place at once instead of spending a second of frames that
    // show nothing new.
    step_ = repaintStep();
    std::vector<double> targets;
    for (const auto& s : segments) targets.push_back(s.fraction);
    const bool moved = segments.size() != segments_.size() ||
                       largestMove(edges(before), edges(targets)) >= std::max(step_, 0.5);
    segments_ = std::move(segments);
    // A bar in a window nobody sees, or a sampled one in a window nobody
    // works in, takes its place without frames.
    const bool seen = window()->isVisible() && !(sampled_ && !window()->isActiveWindow());
    if (moved && seen) {
        from_ = before;
        setMoving(true);
        change_->run(0, 1, settling(change));
    } else if (change_->running()) {
        change_->jump(1);
        setMoving(false);
    }
    if (!sameLooks) {
        asked_ = edges(shownFractions());
        update();
        return;
    }
    // At rest, an edge is drawn again once it is a device pixel from where
    // it was drawn last.
    if (change_->running())
        repaintMoved();
    else
        askRepaint(step_);
}

double StackedBar::largestMove(const std::vector<double>& from, const std::vector<double>& to) {
    double longest = 0;
    for (std::size_t i = 0; i < from.size() && i < to.size(); ++i)
        longest = std::max(longest, std::abs(to[i] - from[i]));
    return longest;
}

double StackedBar::visibleStep() const {
    // A bar not laid out yet counts as the width it asks for.
    return 0.5 / std::max(width() > 1 ? width() : sizeHint().width(), 1);
}

double StackedBar::repaintStep() const { return 1 / std::max(devicePixelRatioF(), 1.0); }

// A spring's slow end goes on long after what is left of the move is under
// a repaint step: those frames would wake the program and draw nothing new.
// The change is done once the rest is under a step, its last frame exact.
Curve StackedBar::settling(const Curve& change) {
    std::vector<double> targets;
    for (const auto& s : segments_) targets.push_back(s.fraction);
    const double longest = largestMove(edges(from_), edges(targets));
    return longest > 0 ? change.within(step_ / longest) : change;
}

void StackedBar::springFrom(const std::vector<double>& shown) {
    if (shown.size() != segments_.size()) return;
    bool moved = false;
    for (std::size_t i = 0; i < shown.size(); ++i)
        moved = moved || std::abs(shown[i] - segments_[i].fraction) >= visibleStep();
    if (!moved) return;
    from_ = shown;
    setMoving(true);
    step_ = repaintStep();
    change_->run(0, 1, settling(Curves::stackedBar()));
    update();
}

QSize StackedBar::sizeHint() const { return {200, int(std::ceil(height_))}; }

void StackedBar::paint(QPainter& p, const QRectF& rect, const std::vector<BarSegment>& segments,
                       const std::vector<double>& fractions, double gap, const QColor& track) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip = Shape::rounded(rect, rect.height() / 2);
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(rect, track);
    std::vector<double> widths = blockWidths(fractions, rect.width(), gap);
    double x = rect.left();
    for (std::size_t i = 0; i < segments.size() && i < widths.size(); ++i) {
        QRectF block(x, rect.top(), widths[i], rect.height());
        const BarSegment& s = segments[i];
        if (widths[i] > 0) {
            switch (look(s)) {
                case Look::freed:
                    Stripes::paint(p, block, Colors::q(Palette::green, 0.62), Colors::q(Palette::green, 0.16), 2.2,
                                   2.2);
                    break;
                case Look::striped: Stripes::paint(p, block, s.color, Colors::q(Palette::orangeDeep), 3, 3); break;
                case Look::fill: p.fillRect(block, s.color); break;
            }
        }
        x += widths[i] + gap;
    }
    p.restore();
}

void StackedBar::setBackdrop(const QColor& fill) {
    backdrop_ = fill.isValid() && fill.alpha() == 255 ? fill : QColor();
    VisualEffect::opaqueAtRest(this, backdrop_.isValid());
    setAttribute(Qt::WA_TranslucentBackground, !backdrop_.isValid());
    update();
}

void StackedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (backdrop_.isValid()) p.fillRect(rect(), backdrop_);
    QRectF r(0, (height() - height_) / 2, width(), height_);
    paint(p, r, segments_, shownFractions(), gap_, track_);
}

// ---- Ring

Ring::Ring(std::vector<RingSegment> segments, double lineWidth, double gap, QColor track, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), lineWidth_(lineWidth), gap_(gap), track_(track),
      change_(new Anim(1, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(change_, &Anim::changed, this, &Ring::repaintMoved);
}

std::vector<RingArc> Ring::arcs(const std::vector<RingSegment>& segments, double gap) {
    double total = 0;
    for (const auto& s : segments) total += s.value;
    double scale = std::max(total, 1.0);
    std::vector<RingArc> out;
    double cursor = 0;
    for (const auto& s : segments) {
        double end = cursor + s.value / scale;
        out.push_back({s.id, cursor, std::max(cursor, end - gap), s.color, s.hatched});
        cursor = end;
    }
    return out;
}

QVector<qreal> Ring::dashPattern(double lineWidth) {
    if (lineWidth <= 0) return {1, 1};
    return {1.6 / lineWidth, 2.4 / lineWidth};
}

std::vector<RingArc> Ring::shownArcs() const {
    std::vector<RingArc> target = arcs(segments_, gap_);
    double t = change_->value();
    for (auto& a : target) {
        RingArc from{a.id, 0, 0, a.color, a.hatched};
        for (const auto& f : from_)
            if (f.id == a.id) from = f;
        a.from = from.from + (a.from - from.from) * t;
        a.to = from.to + (a.to - from.to) * t;
    }
    return target;
}

double Ring::largestMove(const std::vector<RingArc>& a, const std::vector<RingArc>& b) const {
    if (a.size() != b.size()) return 1e9;
    const double turn = std::numbers::pi * std::min(width(), height());
    double most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].color != b[i].color || a[i].hatched != b[i].hatched) return 1e9;
        most = std::max({most, std::abs(a[i].from - b[i].from) * turn, std::abs(a[i].to - b[i].to) * turn});
    }
    return most;
}

// Frames that move no arc's end by a quarter point show nothing new; the
// last one is drawn exactly.
void Ring::repaintMoved() {
    const std::vector<RingArc> now = drawn_ ? shownArcs() : std::vector<RingArc>{};
    const double moved = largestMove(now, asked_);
    if (moved == 0 || (change_->running() && moved <= 0.25)) return;
    asked_ = now;
    update();
}

void Ring::setSegments(std::vector<RingSegment> segments) { setSegments(std::move(segments), Curves::ringChange()); }

bool Ring::moving() const { return change_->running(); }

void Ring::setSegments(std::vector<RingSegment> segments, const Curve& change) {
    if (segments == segments_) return;
    std::vector<RingArc> now = shownArcs();
    std::vector<RingArc> before = arcs(segments_, gap_);
    segments_ = std::move(segments);
    std::vector<RingArc> after = arcs(segments_, gap_);
    // A disk reading wobbles by a few blocks every sample; an arc end that
    // moves less than half a point along the ring takes its place at once,
    // as does a ring in a window nobody sees.
    const double side = std::max(1.0, std::min(width(), height()) - lineWidth_);
    const double visible = 0.5 / (std::numbers::pi * side);
    bool moved = before.size() != after.size();
    for (std::size_t i = 0; !moved && i < after.size(); ++i) moved = std::abs(before[i].to - after[i].to) >= visible;
    const bool seen = window()->isVisible();
    if (drawn_ && seen && moved) {
        from_ = now;
        change_->run(0, 1, change);
    } else if (!seen && change_->running()) {
        change_->jump(1);
    }
    if (!drawn_ || change_->running() || largestMove(shownArcs(), asked_) > 0.25) repaintMoved();
}

void Ring::showEvent(QShowEvent*) {
    if (drawn_) return;
    drawn_ = true;
    from_.clear();  // every arc grows from the top
    asked_.clear();
    change_->run(0, 1, Curves::ringDrawIn());
}

QSize Ring::sizeHint() const { return {140, 140}; }

void Ring::paint(QPainter& p, const QRectF& rect, const std::vector<RingArc>& arcs, double lineWidth,
                 const QColor& track) {
    // Stroked arcs are costly and a ring mostly stands still: its pixels are
    // kept per look and copied while the painter only moves.
    static DevicePixels::FrameCache kept(8 << 20);
    QString key = QStringLiteral("%1x%2 w%3 %4").arg(rect.width()).arg(rect.height()).arg(lineWidth).arg(track.rgba(), 0, 16);
    for (const auto& a : arcs)
        key += QStringLiteral(" %1-%2 %3%4").arg(a.from).arg(a.to).arg(a.color.rgba(), 0, 16).arg(a.hatched ? "h" : "");
    const QRectF local(QPointF(0, 0), rect.size());
    const double whole = std::max(rect.width(), rect.height());
    if (const auto placed = kept.find(p, rect.topLeft(), key, rect.size(), whole,
                                      [&](QPainter& q) { paintFresh(q, local, arcs, lineWidth, track); })) {
        placed->frame->draw(p, placed->pixel);
        return;
    }
    paintFresh(p, rect, arcs, lineWidth, track);
}

void Ring::paintFresh(QPainter& p, const QRectF& rect, const std::vector<RingArc>& arcs, double lineWidth,
                      const QColor& track) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    QRectF circle = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    p.setPen(QPen(track, lineWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);
    for (const auto& a : arcs) {
        QPainterPath path = Shape::trimmedCircle(circle, a.from, a.to);
        if (path.isEmpty()) continue;
        if (!a.hatched) {
            p.setPen(QPen(a.color, lineWidth, Qt::SolidLine, Qt::FlatCap));
            p.drawPath(path);
            continue;
        }
        p.setPen(QPen(Colors::q(Palette::orange, 0.3), lineWidth, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(path);
        QPen dash(Colors::q(Palette::orange), lineWidth, Qt::CustomDashLine, Qt::FlatCap);
        dash.setDashPattern(dashPattern(lineWidth));
        p.setPen(dash);
        p.drawPath(path);
    }
    p.restore();
}

void Ring::paintEvent(QPaintEvent*) {
    QPainter p(this);
    double side = std::min(width(), height());
    QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    std::vector<RingArc> shown = drawn_ ? shownArcs() : std::vector<RingArc>{};
    paint(p, r, shown, lineWidth_, track_);
}

}  // namespace kestrova
