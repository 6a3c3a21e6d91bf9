#include "ui/window/Modal.h"

#include "core/Palette.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/VisualEffect.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {
constexpr double cardRadius = 14;
constexpr int cardPadding = 22;

ShadowStyle cardShadow() { return {QColor(0, 0, 0, 153), 34, QPointF(0, 24), cardRadius}; }

void fillCard(QPainter& p, const QRectF& r) {
    p.fillPath(Shape::rounded(r, cardRadius), Colors::q(Palette::footer));
}

// The border lies inside the edge.
void strokeCard(QPainter& p, const QRectF& r) {
    p.setPen(QPen(Colors::hex(0x33353D), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shape::rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5));
}

// What the arrived card's opaque fill covers: all but its rounded corners
// and a point along its edges.
QRegion opaqueArea(const QRect& card) {
    const int corner = int(std::ceil(cardRadius)) + 1;
    return QRegion(card.adjusted(corner, 1, -corner, -1)) + QRegion(card.adjusted(1, corner, -1, -corner));
}

// Paints nothing: the card above paints every pixel of it.
class Cover final : public QWidget {
public:
    explicit Cover(QWidget* parent) : QWidget(parent) {
        setObjectName("dialogCover");
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The card's shadow within `where` only, when its image lands pixel for
// pixel: what lies outside is painted over by the card.
bool paintShadowIn(QPainter& p, const QRectF& card, const QRegion& where) {
    const ShadowStyle s = cardShadow();
    const double dpr = DevicePixels::ratio(p);
    if (!DevicePixels::matches(p, dpr)) return false;
    const QImage img = Shadow::image(card.size(), s.radius, s.blur, s.color, dpr);
    const double m = Shadow::reach(s.blur);
    const QTransform device = p.deviceTransform();
    const QPointF at = device.map(card.topLeft() + s.offset - QPointF(m, m));
    const QPoint pixel(int(std::lround(at.x())), int(std::lround(at.y())));
    if (QPointF(pixel) != at) return false;
    for (const QRect& r : where) {
        const QRectF mapped = device.mapRect(QRectF(r));
        const QRect piece = mapped.toAlignedRect();
        if (QRectF(piece) != mapped) return false;
    }
    for (const QRect& r : where)
        DevicePixels::copy(p, img, pixel, device.mapRect(QRectF(r)).toAlignedRect().translated(-pixel) & img.rect());
    return true;
}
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
    // The rasteriser would cover every pixel of a card this large; only its
    // rim needs it. The rim's pixels (fill, then border) are kept per size
    // and copied while the painter only moves, and the middle is a plain
    // rectangle of the opaque fill.
    static DevicePixels::FrameCache kept(16 << 20);
    const QRectF local(QPointF(0, 0), r.size());
    const QString size = QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
    const double band = cardRadius + 2;
    const auto fill = kept.find(p, r.topLeft(), "fill " + size, r.size(), band, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        fillCard(q, local);
    });
    if (!fill) {
        fillCard(p, r);
        strokeCard(p, r);
        return;
    }
    fill->frame->drawFilled(p, fill->pixel, Colors::q(Palette::footer));
    const auto border = kept.find(p, r.topLeft(), "border " + size, r.size(), band, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        strokeCard(q, local);
    });
    if (border)
        border->frame->draw(p, border->pixel);
    else
        strokeCard(p, r);
}

ModalLayer::ModalLayer(ModalCard* card, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), card_(card), onDismiss_(std::move(onDismiss)) {
    card_->setParent(this);
    // A card whose content changes height stays centred.
    card_->installEventFilter(this);
    place();
}

ModalLayer::~ModalLayer() { delete cover_; }

bool ModalLayer::cardRests() const {
    const auto rests = [](const QWidget* w) {
        const QGraphicsEffect* e = w->graphicsEffect();
        return !e || !e->isEnabled();
    };
    return rests(this) && rests(card_);
}

void ModalLayer::syncCover() {
    QWidget* under = parentWidget();
    if (!under) return;
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(card_)})
        if (QGraphicsEffect* e = w->graphicsEffect())
            connect(e, &QGraphicsEffect::enabledChanged, this, &ModalLayer::syncCover, Qt::UniqueConnection);
    if (!isVisibleTo(under) || card_->isHidden() || !cardRests()) {
        if (cover_) cover_->hide();
        return;
    }
    if (!cover_) cover_ = new Cover(under);
    const QRect card = card_->geometry().translated(pos());
    if (cover_->geometry() != card || cover_->isHidden()) {
        cover_->setGeometry(card);
        cover_->setMask(opaqueArea(QRect(QPoint(0, 0), card.size())));
    }
    const QObjectList& siblings = under->children();
    if (siblings.indexOf(cover_) != siblings.indexOf(this) - 1) cover_->stackUnder(this);
    cover_->show();
}

void ModalLayer::doubtCover() {
    if (cover_) cover_->hide();
    QMetaObject::invokeMethod(this, [this] { syncCover(); }, Qt::QueuedConnection);
}

QRect ModalLayer::cardRect() const {
    const int w = card_->width();
    const int h = std::min(card_->cardHeight(), height());
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void ModalLayer::place() {
    card_->setGeometry(cardRect());
    syncCover();
}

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
    if (opaque) dim -= opaqueArea(card_->geometry());
    // A change the cover missed shows for one frame only.
    if (cover_ && cover_->isVisible() && !cardRests())
        QMetaObject::invokeMethod(this, [this] {
            syncCover();
            if (QWidget* under = parentWidget()) under->update();
        }, Qt::QueuedConnection);
    const QColor dimming = Colors::hex(0x08090B, 0.55);
    for (const QRect& r : dim) DevicePixels::fill(p, r, dimming);
    if (opaque) {
        if (!paintShadowIn(p, QRectF(card_->geometry()), dim))
            Shadow::paintUnderOpaque(p, QRectF(card_->geometry()), cardShadow());
    } else
        Shadow::paint(p, QRectF(card_->geometry()), cardShadow());
}

void ModalLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (card_->geometry().contains(event->position().toPoint())) return;
    if (onDismiss_) onDismiss_();
}

void ModalLayer::resizeEvent(QResizeEvent*) { place(); }

void ModalLayer::coverSees(QEvent::Type type, QEvent::Type placed) {
    if (type == QEvent::ChildAdded)
        doubtCover();
    else if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == placed)
        syncCover();
}

bool ModalLayer::event(QEvent* event) {
    // A tip of the view below would stand over the dialog until the pointer
    // moves: an opening dialog takes any away.
    if (event->type() == QEvent::Show) {
        TipController::shared().dismiss();
        QToolTip::hideText();
    }
    // The layer's stacking decides what the cover lies over.
    coverSees(event->type(), QEvent::ZOrderChange);
    return QWidget::event(event);
}

bool ModalLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_) {
        if (event->type() == QEvent::LayoutRequest && card_->geometry() != cardRect()) {
            place();
            update();  // the shadow moves with it
        }
        coverSees(event->type(), QEvent::Resize);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrova
