#include "ui/window/Modal.h"

#include "core/Palette.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Shadow.h"
#include "ui/design/VisualEffect.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {
constexpr double cardRadius = 14;
constexpr int cardPadding = 22;

ShadowStyle cardShadow() { return {QColor(0, 0, 0, 153), 34, QPointF(0, 24), cardRadius}; }
}  // namespace

SecondaryButton* modalButton(const QString& title) {
    auto* b = new SecondaryButton(title);
    b->setFullWidth(false);
    b->setFixedButtonHeight(36);
    b->setTone(SecondaryTone::plain);
    b->setFontSize(13);
    return b;
}

ModalCard::ModalCard(double width, QWidget* parent) : QWidget(parent), body_(new QVBoxLayout(this)) {
    body_->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    body_->setSpacing(16);
    setFixedWidth(static_cast<int>(width));
    setAttribute(Qt::WA_NoMousePropagation);
}

int ModalCard::cardHeight() const {
    if (layout()->hasHeightForWidth()) return layout()->heightForWidth(width());
    return layout()->sizeHint().height();
}

QColor ModalCard::fill() { return Colors::q(Palette::footer); }

void ModalCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    const auto paintFill = [&r](QPainter& q) {
        QPainterPath path;
        path.addRoundedRect(r, cardRadius, cardRadius);
        q.setRenderHint(QPainter::Antialiasing);
        q.fillPath(path, fill());
    };
    // The border lies inside the edge.
    const auto paintBorder = [&r](QPainter& q) {
        QPainterPath inner;
        inner.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5, cardRadius - 0.5);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(QPen(Colors::hex(0x33353D), 1));
        q.setBrush(Qt::NoBrush);
        q.drawPath(inner);
    };
    // Through the rasteriser a card this tall costs a blend of every row a
    // frame: the pixels of its rim are kept per size, the middle filled
    // plainly. Fill and border are kept apart, each landing as painted.
    static DevicePixels::FrameCache kept(8 << 20);
    const QString size = QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
    if (const auto placed = kept.find(p, r.topLeft(), "fill " + size, r.size(), cardRadius + 2, paintFill))
        placed->frame->drawFilled(p, placed->pixel, fill());
    else
        paintFill(p);
    if (const auto placed = kept.find(p, r.topLeft(), "border " + size, r.size(), cardRadius + 2, paintBorder))
        placed->frame->draw(p, placed->pixel);
    else
        paintBorder(p);
}

ModalLayer::ModalLayer(ModalCard* card, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), card_(card), onDismiss_(std::move(onDismiss)) {
    card_->setParent(this);
    // A card whose content changes height stays centred.
    card_->installEventFilter(this);
    place();
}

QRect ModalLayer::cardRect() const {
    const int w = card_->width();
    const int h = std::min(card_->cardHeight(), height());
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void ModalLayer::place() { card_->setGeometry(cardRect()); }

QList<QWidget*> ModalLayer::tabStops() const {
    QList<QWidget*> out;
    for (QWidget* w = card_->nextInFocusChain(); w && w != card_; w = w->nextInFocusChain())
        if (card_->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(card_) && w->isEnabled())
            out << w;
    return out;
}

bool ModalLayer::focusFirst() {
    // A control that rings was reached by the keyboard (a click never
    // focuses one).
    QWidget* focus = window()->focusWidget();
    if (!focus || !FocusRing::shows(focus) || card_->isAncestorOf(focus)) return false;
    const auto stops = tabStops();
    if (stops.isEmpty()) return false;
    stops.front()->setFocus(Qt::TabFocusReason);
    return true;
}

bool ModalLayer::focusNextPrevChild(bool next) {
    const auto stops = tabStops();
    if (stops.isEmpty()) return true;
    const auto at = stops.indexOf(window()->focusWidget());
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ModalLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is opaque once it has arrived; while it fades in its shadow
    // and the dimming show through.
    const auto* effect = qobject_cast<const VisualEffect*>(card_->graphicsEffect());
    const bool opaque = !effect || effect->combined().identity();
    // Dimming what the card's fill covers anyway would blend most of the
    // window for nothing; its rounded corners and edges are dimmed as usual.
    QRegion dim(rect());
    if (opaque) {
        const QRect c = card_->geometry();
        const int corner = int(std::ceil(cardRadius)) + 1;
        dim -= QRegion(c.adjusted(corner, 1, -corner, -1)) + QRegion(c.adjusted(1, corner, -1, -corner));
    }
    const QColor dimming = Colors::hex(0x08090B, 0.55);
    for (const QRect& r : dim) p.fillRect(r, dimming);
    if (opaque)
        Shadow::paintUnderOpaque(p, QRectF(card_->geometry()), cardShadow());
    else
        Shadow::paint(p, QRectF(card_->geometry()), cardShadow());
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (card_->geometry().contains(event->position().toPoint())) return;
    if (onDismiss_) onDismiss_();
}

void ModalLayer::resizeEvent(QResizeEvent*) { place(); }

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::LayoutRequest && card_->geometry() != cardRect()) {
        place();
        update();  // the shadow moves with it
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrova
