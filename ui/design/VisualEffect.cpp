#include "ui/design/VisualEffect.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrova {

Look Look::mix(const Look& a, const Look& b, double t) {
    return {a.opacity + (b.opacity - a.opacity) * t, a.offset + (b.offset - a.offset) * t,
            a.scale + (b.scale - a.scale) * t, b.anchor};
}

VisualEffect* VisualEffect::of(QWidget* w) {
    if (auto* e = qobject_cast<VisualEffect*>(w->graphicsEffect())) return e;
    auto* e = new VisualEffect(w);
    w->setGraphicsEffect(e);
    return e;
}

bool VisualEffect::inMotion(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const auto* e = qobject_cast<const VisualEffect*>(w->graphicsEffect());
        if (e && e->isEnabled() && !e->combined().identity()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

namespace {
constexpr char opaqueProperty[] = "kestrovaOpaqueAtRest";
}  // namespace

void VisualEffect::opaqueAtRest(QWidget* w, bool on) {
    w->setProperty(opaqueProperty, on);
    syncOpaque(w);
}

void VisualEffect::syncOpaque(QWidget* w) {
    if (!w->property(opaqueProperty).toBool()) {
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
        return;
    }
    const bool opaque = !inMotion(w);
    if (opaque == w->testAttribute(Qt::WA_OpaquePaintEvent)) return;
    w->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    // What Qt drew there last came through a picture that moved or faded.
    if (opaque) w->update();
}

void VisualEffect::setLook(const QString& part, const Look& look) {
    if (looks_.value(part) == look && looks_.contains(part)) return;
    const QRectF before = drawnArea();
    looks_[part] = look;
    settle();
    repaint(before);
}

void VisualEffect::setShadow(const QString& part, const ShadowStyle& shadow) {
    if (shadows_.contains(part) && shadows_[part] == shadow) return;
    const QRectF before = drawnArea();
    shadows_[part] = shadow;
    settle();
    repaint(before);
}

QRectF VisualEffect::drawnArea() const {
    const auto* w = qobject_cast<const QWidget*>(parent());
    if (!w) return {};
    const QRectF r(w->rect());
    return isEnabled() ? boundingRectFor(r) : r;
}

// Qt answers a changed bounding rect by repainting all of the widget's
// parent: a block rising on a screen repainted the whole screen on every
// frame. Only where the widget was drawn and where it is drawn now are
// repainted, a point wider for the filtered edge of a scaled picture.
void VisualEffect::repaint(const QRectF& before) {
    auto* w = qobject_cast<QWidget*>(parent());
    QWidget* under = w ? w->parentWidget() : nullptr;
    if (!under) {
        updateBoundingRect();
        update();
        return;
    }
    under->update((before | drawnArea()).translated(w->pos()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// At rest (identity look, no shadow) the widget paints straight to its
// window: drawing through the effect costs an offscreen copy of the widget
// every frame, a whole window's worth for a modal layer.
void VisualEffect::settle() {
    const bool needed = shadowed() || !combined().identity();
    if (isEnabled() != needed) setEnabled(needed);
    if (!needed) picture_ = QPixmap();
    const Look l = combined();
    watchWindow(needed && (!l.offset.isNull() || l.scale != 1));
    // Opaque views inside follow only the start and end of a motion.
    const bool moving = needed && !l.identity();
    if (moving == moving_) return;
    moving_ = moving;
    if (auto* w = qobject_cast<QWidget*>(parent()))
        for (QWidget* inside : w->findChildren<QWidget*>())
            if (inside->property(opaqueProperty).toBool()) syncOpaque(inside);
}

void VisualEffect::watchWindow(bool on) {
    auto* w = qobject_cast<QWidget*>(parent());
    QWidget* const window = on && w ? w->window() : nullptr;
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

// Qt repaints what changed inside the widget where it lies, not where it is
// drawn: moved or scaled, a new figure's or bar's pixels landed partly
// outside the repaint and the old ones stayed there as trails. Just before
// the window repaints, a widget that something inside changed in (Qt let go
// of its picture) is repainted where it is drawn too, in the same frame.
bool VisualEffect::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched == window_ && !picture_.isNull() &&
        picture_.isDetached()) {
        // Asked once a change: a widget not drawn again (hidden, faded out)
        // makes no new picture and must not ask on every frame.
        picture_ = QPixmap();
        repaintDrawn();
    }
    return false;
}

void VisualEffect::repaintDrawn() {
    auto* w = qobject_cast<QWidget*>(parent());
    QWidget* under = w ? w->parentWidget() : nullptr;
    if (!under || !w->isVisible() || combined().opacity <= 0.001) return;
    const QRectF r(w->rect());
    // A point wider: the move is put on whole device pixels when drawn.
    under->update(transformFor(r).mapRect(r).translated(w->pos()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

bool VisualEffect::shadowed() const {
    return std::any_of(shadows_.begin(), shadows_.end(), [](const ShadowStyle& s) { return s.visible(); });
}

Look VisualEffect::combined() const {
    Look out;
    bool anchored = false;
    for (const auto& l : looks_) {
        out.opacity *= l.opacity;
        out.offset += l.offset;
        out.scale *= l.scale;
        if (l.scale != 1 && !anchored) {
            out.anchor = l.anchor;  // the first scaling part decides the anchor
            anchored = true;
        }
    }
    return out;
}

QTransform VisualEffect::transformFor(const QRectF& rect) const {
    Look l = combined();
    QPointF a(rect.left() + l.anchor.x() * rect.width(), rect.top() + l.anchor.y() * rect.height());
    QTransform t;
    t.translate(l.offset.x(), l.offset.y());
    t.translate(a.x(), a.y());
    t.scale(l.scale, l.scale);
    t.translate(-a.x(), -a.y());
    return t;
}

QRectF VisualEffect::boundingRectFor(const QRectF& rect) const {
    QRectF area = rect;
    for (const auto& s : shadows_)
        if (s.visible()) area |= Shadow::bounds(rect, s);
    return transformFor(rect).mapRect(area) | rect;
}

// A move by whole device pixels copies the picture; a move by a fraction
// filters every pixel of it, several times the cost for a view rising into
// place. Moves only are kept to the device's pixels, which no eye tells
// apart while the view moves.
QTransform VisualEffect::placed(const QPainter& p, const QTransform& move) {
    const QTransform device = p.deviceTransform();
    if (move.type() != QTransform::TxTranslate || device.type() > QTransform::TxScale) return move;
    const double sx = device.m11(), sy = device.m22();
    const double x = device.dx() / sx + move.dx(), y = device.dy() / sy + move.dy();
    return QTransform::fromTranslate(move.dx() + (std::round(x * sx) / sx - x),
                                     move.dy() + (std::round(y * sy) / sy - y));
}

void VisualEffect::draw(QPainter* painter) {
    Look l = combined();
    const bool shadows = shadowed();
    if (l.opacity <= 0.001) return;
    // Always through the source pixmap: drawSource() lands at the wrong
    // place when a widget is rendered into a 2x image.
    // Qt renders the source again on every frame, keeping each picture in
    // QPixmapCache only until something inside the widget asks to be
    // repainted: while Qt still holds ours, nothing in it changed, and a
    // moving or fading widget costs a blend instead of a render.
    const QRectF src = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    if (picture_.isNull() || picture_.isDetached() || picture_.devicePixelRatio() != ratio ||
        picture_.deviceIndependentSize() != src.size())
        picture_ = sourcePixmap(Qt::LogicalCoordinates, &pictureAt_, QGraphicsEffect::NoPad);
    const QPixmap pm = picture_;
    const QPoint off = pictureAt_;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!l.identity()) painter->setTransform(placed(*painter, transformFor(src)), true);
    painter->setOpacity(painter->opacity() * l.opacity);
    if (shadows)
        for (const auto& s : shadows_) Shadow::paint(*painter, src, s);
    painter->drawPixmap(off, pm);
    painter->restore();
}

}  // namespace kestrova
