/*
 * Paints rounded panels and one-point lines, either directly through a painter or as attachments
 * to a live widget. A Panel filters its target's events: it fills the background just before the
 * target paints itself, and keeps a masked child widget on top for the border and highlight. That
 * child reads the look through a pointer into the Panel, so a new look needs repaints, and a new
 * mask only when the radius changes. Both attachments follow the target's size and raise
 * themselves again when it gains a child.
 */
#include "ui/design/Surface.h"

#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Shape.h"

#include <QCache>
#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace kestrova {

PanelLook PanelLook::standard() { return {14, Colors::q(Palette::panel), Colors::q(Palette::panelStroke)}; }

namespace Surface {

void paintPanel(QPainter& p, const QRectF& rect, const PanelLook& look) {
    paintPanelFill(p, rect, look);
    paintPanelEdge(p, rect, look);
}

void paintPanelFill(QPainter& p, const QRectF& rect, const PanelLook& look) {
    Shape::fill(p, rect, look.radius, look.fill);
}

void strokePanelEdge(QPainter& p, const QRectF& rect, const PanelLook& look) {
    Shape::strokeFresh(p, rect, look.radius, 1, look.stroke);
    QLinearGradient top(rect.topLeft(), rect.bottomLeft());
    top.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.035f));
    top.setColorAt(0.5, QColor(255, 255, 255, 0));
    top.setColorAt(1, QColor(255, 255, 255, 0));
    Shape::strokeFresh(p, rect, look.radius, 1, top);
}

void paintPanelEdge(QPainter& p, const QRectF& rect, const PanelLook& look) {
    // Stroking two rounded outlines costs more than the rest of a panel; the
    // pixels of one are kept per size and look and copied while the painter
    // only moves.
    static DevicePixels::FrameCache kept(8 << 20);
    // Drawn from the origin so that the kept picture does not depend on where the panel stands.
    // The key names the size, radius and stroke colour because strokePanelEdge() draws from
    // nothing else; the fill plays no part.
    const QRectF local(QPointF(0, 0), rect.size());
    const auto placed = kept.find(p, rect.topLeft(),
                                  QStringLiteral("%1x%2 r%3 %4")
                                      .arg(rect.width())
                                      .arg(rect.height())
                                      .arg(look.radius)
                                      .arg(look.stroke.rgba(), 0, 16),
                                  rect.size(), look.radius + 2, [&](QPainter& q) { strokePanelEdge(q, local, look); });
    if (placed)
        placed->frame->draw(p, placed->pixel);
    else
        strokePanelEdge(p, rect, look);
}

QRectF hairlineRect(const QRectF& rect, Qt::Alignment alignment) {
    double y = rect.top() + (rect.height() - 1) / 2;
    Qt::Alignment v = alignment & Qt::AlignVertical_Mask;
    if (v == Qt::AlignTop)
        y = rect.top();
    else if (v == Qt::AlignBottom)
        y = rect.bottom() - 1;
    return {rect.left(), y, rect.width(), 1};
}

void paintHairline(QPainter& p, const QRectF& rect, Qt::Alignment edge, QColor color) {
    if (!color.isValid()) color = Colors::q(Palette::line);
    p.fillRect(hairlineRect(rect, edge), color);
}

}  // namespace Surface

namespace {
// The border and highlight layer, kept above the panel's children.
class PanelEdge : public QWidget {
public:
    PanelEdge(QWidget* target, const PanelLook* look) : QWidget(target), look_(look) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Surface::paintPanelEdge(p, QRectF(rect()), *look_);
    }

private:
    const PanelLook* look_;
};
}  // namespace

Panel::Panel(QWidget* target, const PanelLook& look) : QObject(target), target_(target), look_(look) {
    edge_ = new PanelEdge(target, &look_);
    // Installed only once edge_ is set: creating the edge sends the target a ChildAdded event, and
    // the filter would answer it by calling placeEdge() without an edge.
    target->installEventFilter(this);
    placeEdge();
    edge_->show();
    target->update();
}

void Panel::setLook(const PanelLook& look) {
    const bool reshaped = look.radius != look_.radius;
    look_ = look;
    if (reshaped) placeEdge();
    target_->update();
    edge_->update();
}

void Panel::placeEdge() {
    const QRect r = target_->rect();
    edge_->setGeometry(r);
    // The border and its corners lie in a band at most two points in from
    // the sides, a continuous corner reaching 1.53 radii along them; masked
    // to that band, the edge is left out of every repaint inside the card,
    // such as a figure rolling in it.
    const int corner = int(std::ceil(2 * look_.radius)) + 2;
    // For radius 14 the corner is 30. In a 200 by 100 panel the first cut removes x 30 to 170 and
    // y 2 to 98, the second x 2 to 198 and y 30 to 70, leaving thin sides and four corner squares.
    // In a panel under 60 points one way, a cut can turn out empty and removes nothing.
    QRegion band(r);
    band -= QRegion(r.adjusted(corner, 2, -corner, -2));
    band -= QRegion(r.adjusted(2, corner, -2, -corner));
    edge_->setMask(band);
    edge_->raise();
}

bool Panel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
        case QEvent::Paint: {
            // The filter runs before the target's own paintEvent(), so the fill ends up
            // underneath. The painter must end with this block, as the target then opens its own
            // on the same widget.
            QPainter p(target_);
            Surface::paintPanelFill(p, QRectF(target_->rect()), look_);
            break;
        }
        case QEvent::Resize:
        // A new child starts on top of its siblings, so the edge has to be raised above it again.
        case QEvent::ChildAdded: placeEdge(); break;
        default: break;
    }
    return false;
}

Hairline::Hairline(QWidget* target, Qt::Alignment edge, QColor color)
    : QWidget(target), edge_(edge), color_(color) {
    if (!color_.isValid()) color_ = Colors::q(Palette::line);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    target->installEventFilter(this);
    place();
    show();
}

void Hairline::place() {
    QWidget* t = parentWidget();
    // Widget geometry is whole: a centred line in a height of 40 falls at 19.5 and is rounded to
    // 20.
    setGeometry(Surface::hairlineRect(QRectF(t->rect()), edge_).toRect());
    raise();
}

bool Hairline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return false;
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), color_);
}

// Each call attaches another Panel, owned by `w`; to change the look later, keep the pointer and
// use setLook().
Panel* panel(QWidget* w, double radius, QColor fill, QColor stroke) {
    PanelLook look = PanelLook::standard();
    look.radius = radius;
    if (fill.isValid()) look.fill = fill;
    if (stroke.isValid()) look.stroke = stroke;
    return new Panel(w, look);
}

Hairline* hairline(QWidget* w, Qt::Alignment edge, QColor color) { return new Hairline(w, edge, color); }

}  // namespace kestrova
