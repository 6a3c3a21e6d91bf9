/*
 * Shows hover hints in one shared bubble window. A TipHint watches its target's events and asks
 * the TipController, which queues a single delayed step on the Timeline; when that falls due,
 * present() measures the text, places the bubble beside the anchor, shows it and fades it in. The
 * owner number decides whose request counts and who may hide the bubble. Measuring and painting
 * share tipStyle() and the same padding, so these must change together. InfoTip is a small icon
 * that carries such a hint.
 */
#include "ui/design/Tooltip.h"

#include "core/Palette.h"
#include "platform/desktop/Compositor.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Room around the bubble inside its window for the window's shadow.
constexpr int shadowMargin = 12;

// Used for measuring as well as drawing, so the lines counted for the bubble's height are the
// lines painted. Text wraps without a line limit.
TextStyle tipStyle() {
    TextStyle s;
    s.size = 11.5;
    s.weight = Weight::regular;
    s.color = Colors::q(Palette::tipText);
    s.lineSpacing = 2;
    s.elide = Elide::none;
    s.maxLines = 0;
    return s;
}

}  // namespace

namespace Tip {

// A text 500 wide whose longest word is 80 gets max(230, 82) = 230. With a word of 300 the column
// grows to 302, and with one of 600 it stops at 420. A short text 40 wide gets 42.
double columnWidth(const QString& text) {
    TextStyle one = tipStyle();
    one.maxLines = 1;
    double longestWord = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, Typeset::width(one, word));
    return std::max(std::min(std::ceil(Typeset::width(one, text)) + 2, maxColumn),
                    std::min(std::ceil(longestWord) + 2, maxWordColumn));
}

QStringList lines(const QString& text) { return Typeset::lines(tipStyle(), text, columnWidth(text)); }

QSizeF bubbleSize(const QString& text) {
    double col = columnWidth(text);
    double h = Typeset::size(tipStyle(), text, col).height();
    // 10 on the left and right and 8 above and below, the same padding the paint code takes off
    // again.
    return {col + 20, std::ceil(h) + 16};
}

QPointF place(const QRectF& a, const QSizeF& size, TipEdge edge, const std::optional<QRectF>& screen) {
    const double w = size.width(), h = size.height();
    double x = 0, y = 0;
    switch (edge) {
        case TipEdge::top:
            x = a.center().x() - w / 2;
            y = a.top() - 6 - h;
            break;
        case TipEdge::bottom:
            x = a.center().x() - w / 2;
            y = a.bottom() + 6;
            break;
        case TipEdge::leading:
            x = a.left() - 8 - w;
            y = a.center().y() - h / 2;
            break;
        case TipEdge::trailing:
            x = a.right() + 8;
            y = a.center().y() - h / 2;
            break;
    }
    if (!screen) return {x, y};
    const QRectF& s = *screen;
    // The flip looks at the screen's edge itself, not the margin. On a screen starting at 0, a
    // bubble at y = -16 flips below its anchor, while one at y = 3 stays above and is pushed to 6
    // further down. Leading and trailing do not flip.
    if (edge == TipEdge::top && y < s.top()) y = a.bottom() + 6;
    if (edge == TipEdge::bottom && y + h > s.bottom()) y = a.top() - 6 - h;
    if (x <= s.left() + 6) x = s.left() + 6;
    // Runs after the left check, so the right margin wins. On a screen 1000 wide, a bubble of 200
    // starts at 794 at most.
    if (s.right() - w - 6 < x) x = s.right() - w - 6;
    // The bottom margin first, then the top one, so the top wins.
    if (y + h >= s.bottom() - 6) y = s.bottom() - 6 - h;
    if (y < s.top() + 6) y = s.top() + 6;
    return {x, y};
}

// Returns a reference so the test can be replaced. present() calls it anew for each bubble.
std::function<bool()>& translucentWindows() {
    static std::function<bool()> f = [] { return Compositor::translucentWindows(); };
    return f;
}

}  // namespace Tip

// ---- TipBubble

TipBubble::TipBubble(bool translucent)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint),
      fade_(new Anim(0, this)), translucent_(translucent) {
    // An opaque bubble promises to paint all its pixels, which paintEvent() keeps by filling the
    // whole rectangle first.
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    else setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(fade_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

// Repaints but does not resize; present() sets the geometry from sizeHint() afterwards.
void TipBubble::setText(const QString& text) {
    text_ = text;
    update();
}

int TipBubble::margin() const { return translucent_ ? shadowMargin : 0; }

QSize TipBubble::sizeHint() const {
    QSizeF s = Tip::bubbleSize(text_);
    // The margin counts on both sides: a bubble 120 wide needs a window of 144 when translucent
    // and 120 when opaque.
    return {int(std::ceil(s.width())) + 2 * margin(), int(std::ceil(s.height())) + 2 * margin()};
}

// Starts from 0 again even if the bubble was already visible with another text.
void TipBubble::fadeIn() { fade_->run(0, 1, Curve::easeOut(Tip::fade)); }

double TipBubble::opacity() const { return std::clamp(fade_->value(), 0.0, 1.0); }

void TipBubble::paint(QPainter& p, const QRectF& r, const QString& text, double opacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity, so a picture drawn inside a faded view fades with
    // it.
    p.setOpacity(p.opacity() * opacity);
    Shadow::paint(p, r, {QColor::fromRgbF(0, 0, 0, 0.35f), 10, {0, 4}, 9});
    Shape::fill(p, r, 9, Colors::q(Palette::tipBg));
    Shape::strokeInside(p, r, 9, 1, Colors::q(Palette::tipStroke));
    Typeset::draw(p, r.adjusted(10, 8, -10, -8), tipStyle(), text, Qt::AlignLeft | Qt::AlignTop);
    p.restore();
}

void TipBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!translucent_) {
        // Every pixel is the window's own and nothing shows through: no
        // fade, square corners, the bubble's border at the window's edge.
        const QRectF r(rect());
        p.fillRect(r, Colors::q(Palette::tipBg));
        Shape::strokeInside(p, r, 0, 1, Colors::q(Palette::tipStroke));
        Typeset::draw(p, r.adjusted(10, 8, -10, -8), tipStyle(), text_, Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    // Takes off the same margin that sizeHint() added, which leaves the bubble exactly where
    // present() placed it.
    paint(p, QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin), text_, opacity());
}

// ---- TipController

TipController& TipController::shared() {
    static TipController* c = new TipController;  // lives for the process
    return *c;
}

// The first number is 1, because an owner of 0 means that nobody has asked.
quint64 TipController::newOwner() {
    static quint64 next = 0;
    return ++next;
}

bool TipController::showing() const { return bubble_ && bubble_->isVisible(); }

void TipController::show(const QString& text, quint64 owner, QWidget* anchor, TipEdge edge,
                         std::optional<QRectF> part) {
    // One request waits at a time. Another owner's visible bubble stays up until present() reuses
    // it for the new text.
    if (ticket_) Timeline::shared().cancel(ticket_);
    // A new part of the same owner starts over from the delay.
    if (owner_ == owner && bubble_) bubble_->hide();
    owner_ = owner;
    // The anchor may be destroyed during the delay. The step's context is the controller, which
    // outlives it, so the pointer has to be checked separately.
    QPointer<QWidget> weak(anchor);
    ticket_ = Timeline::shared().after(Tip::delay, this, [this, owner, text, weak, edge, part] {
        // Cleared first, as the ticket is spent: waiting() turns false and a later hide() has
        // nothing to cancel.
        ticket_ = 0;
        if (!weak || owner_ != owner) return;
        present(text, weak, edge, part);
    });
}

void TipController::hide(quint64 owner) {
    // If the pointer goes from hint 1 to hint 2 and 2 asks first, the late hide(1) finds owner 2
    // and leaves its request alone. The test for 0 makes dismiss() harmless when nobody has asked.
    if (owner_ == 0 || owner_ != owner) return;
    if (ticket_) Timeline::shared().cancel(ticket_);
    ticket_ = 0;
    owner_ = 0;
    if (bubble_) bubble_->hide();
}

void TipController::present(const QString& text, QWidget* anchor, TipEdge edge, const std::optional<QRectF>& part) {
    // The anchor or its window may have been hidden while the request waited.
    if (!anchor->isVisible() || !anchor->window()->isVisible()) return;
    const QRectF local = part ? *part : QRectF(QPointF(0, 0), QSizeF(anchor->size()));
    // `part` is in the anchor's coordinates, whereas place() works in screen coordinates.
    const QRectF frame = local.translated(QPointF(anchor->mapToGlobal(QPoint(0, 0))));
    frame_ = frame;
    edge_ = edge;
    QScreen* screen = anchor->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    std::optional<QRectF> area;
    if (screen) area = QRectF(screen->availableGeometry());
    // A compositor that came or went since the last bubble changes what its
    // window can be.
    const bool translucent = Tip::translucentWindows()();
    if (bubble_ && bubble_->translucent() != translucent) {
        // The window attributes are chosen in the constructor, so a change needs a new bubble.
        delete bubble_;
        bubble_ = nullptr;
    }
    if (!bubble_) bubble_ = new TipBubble(translucent);
    bubble_->setText(text);
    QSizeF size = Tip::bubbleSize(text);
    QPointF at = Tip::place(frame, size, edge, area);
    // Read after setText(), since the hint is computed from the current text.
    QSize window = bubble_->sizeHint();
    // place() gives the corner of the bubble, not of its window, so the window starts one margin
    // earlier: x = 100.4 rounds to 100 and the window goes to 88 with a margin of 12.
    bubble_->setGeometry(int(std::round(at.x())) - bubble_->margin(), int(std::round(at.y())) - bubble_->margin(),
                         window.width(), window.height());
    bubble_->show();
    bubble_->raise();
    bubble_->fadeIn();
}

// ---- TipHint

TipHint::TipHint(QWidget* target, const QString& text, TipEdge edge)
    : QObject(target), target_(target), text_(text), edge_(edge), owner_(TipController::newOwner()) {
    target->installEventFilter(this);
}

// The hint is a child of its target and dies with it, taking along its bubble or waiting request.
// If another hint has asked since, hide() does nothing.
TipHint::~TipHint() { TipController::shared().hide(owner_); }

// Takes effect at the next hover; a bubble already shown or waiting has its own copy of the text.
void TipHint::setText(const QString& text) { text_ = text; }

void TipHint::hover(bool inside) {
    auto& c = TipController::shared();
    // An empty text counts as leaving, so it also withdraws an earlier request.
    if (inside && !text_.isEmpty() && target_)
        c.show(text_, owner_, target_, edge_);
    else
        c.hide(owner_);
}

bool TipHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
        case QEvent::Enter: hover(true); break;
        case QEvent::Leave:
        // A widget hidden under a resting pointer must drop its bubble as well.
        case QEvent::Hide: hover(false); break;
        default: break;
    }
    // Returning false lets the target handle the event as usual.
    return false;
}

// The widget owns the returned hint, so callers need not delete it.
TipHint* tip(QWidget* w, const QString& text, TipEdge edge) { return new TipHint(w, text, edge); }

// ---- InfoTip

InfoTip::InfoTip(const QString& text, TipEdge edge, QWidget* parent)
    : QWidget(parent), hint_(tip(this, text, edge)), hoverAnim_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFixedSize(18, 18);
    // The icon shows no text of its own, so screen readers get the hint as its name.
    setAccessibleName(text);
    connect(hoverAnim_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

void InfoTip::setHovered(bool on) {
    // Without this a repeated call would start the animation again.
    if (on == hover_) return;
    hover_ = on;
    hoverAnim_->to(on ? 1 : 0, Curve::easeOut(0.15));
}

void InfoTip::enterEvent(QEnterEvent*) { setHovered(true); }
void InfoTip::leaveEvent(QEvent*) { setHovered(false); }

void InfoTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = Colors::mix(Colors::q(Palette::text4), Colors::q(Palette::tipText),
                           std::clamp(hoverAnim_->value(), 0.0, 1.0));
    // About 15.24, which leaves some 1.38 on each side of the fixed 18.
    double box = 12.5 / 0.82;
    Glyphs::paint(p, QRectF((width() - box) / 2, (height() - box) / 2, box, box), QStringLiteral("info.circle"), c,
                  Weight::regular);
}

}  // namespace kestrova
