/*
 * Paints the small labelled marks of the interface: a pulsing dot, chips, tags, status pills and
 * count badges. The widgets compute their width from measured text plus fixed paddings, and their
 * painting or child placement walks through the same amounts from left to right, so the two must
 * be changed together. Changes of text resize the widget at once. The dot starts its pulse on
 * first being shown, in a separate sibling widget driven by the shared Timeline, while a pill's
 * colour change runs through an Anim that recolours both the background and the child label.
 */
#include "ui/design/Labels.h"

#include "ui/design/Accessible.h"
#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shape.h"
#include "ui/design/Timeline.h"
#include "ui/design/VisualEffect.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// The spacing and dot size are shared with StatusPill, so changing them moves its contents as
// well; the padding is the chip's own.
constexpr double chipSpacing = 6;
constexpr double chipPadding = 9;
constexpr double chipDot = 6;

TextStyle labelStyle(double size, Weight weight, QColor color, Design design = Design::sans) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.design = design;
    // The widgets take their width from the measured text, so a small rounding shortfall must not
    // turn the end into an ellipsis.
    s.elide = Elide::none;
    return s;
}

// A symbol set as text of `points` gets a glyph box that draws it at that
// size (glyphs fill 0.82 of their box).
double symbolBox(double points) { return points / 0.82; }

}  // namespace

// ---- LiveDot and its ring

LiveDot::LiveDot(QColor color, double size, QWidget* parent) : QWidget(parent), color_(color), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Grows from 0.55 to 1.9 within a round and starts again with the next. When the eased progress is
// 0.5 the scale is 0.55 + 1.35 × 0.5 = 1.225. A time before the start, or a round without length,
// gives the starting scale.
double LiveDot::ringScale(double t, double slow) {
    double d = pulseSeconds(slow);
    if (d <= 0 || t < 0) return 0.55;
    double p = Curve::easeOut(d).at(std::fmod(t, d));
    return 0.55 + (1.9 - 0.55) * p;
}

// Fades from 0.75 to 0 in step with the growth of ringScale(), so the jump back to the small ring
// happens while it is invisible. The end is tested before fmod, which would otherwise wrap the
// finished time to 0 and show a new round at full strength.
double LiveDot::ringOpacity(double t, double slow) {
    double d = pulseSeconds(slow);
    if (d <= 0 || t < 0 || t >= rounds * d) return 0;
    double p = Curve::easeOut(d).at(std::fmod(t, d));
    return 0.75 * (1 - p);
}

// Rounded up to whole pixels; paintEvent() centres the exact size in it. A dot of 6.5 gets a 7
// pixel widget with 0.25 free on either side.
QSize LiveDot::sizeHint() const {
    int s = int(std::ceil(size_));
    return {s, s};
}

void LiveDot::showEvent(QShowEvent*) {
    // The count goes up once and is never reset here, so hiding and showing the dot again does not
    // repeat the pulse. A show under reduced motion or while rendering leaves it at 0, and a later
    // show may still pulse.
    if (pulses_ > 0 || Env::reduceMotion() || Env::rendering() || !parentWidget()) return;
    ++pulses_;
    // The ring is the dot's sibling, since it outgrows the dot and a child would be cut off at the
    // dot's edges. stackUnder() needs that shared parent as well.
    ring_ = new PulseRing(color_, ringDiameter(size_), parentWidget());
    placeRing();
    ring_->stackUnder(this);
    ring_->show();
}

void LiveDot::moveEvent(QMoveEvent*) { placeRing(); }

// Centres the ring on the dot in the parent's coordinates. Because the ring is no child of the
// dot, it has to be moved along on every move; before the first pulse there is none and nothing
// happens.
void LiveDot::placeRing() {
    if (!ring_) return;
    // Twice the diameter leaves room for the largest scale: with a diameter of 20 the ring grows
    // to 38 across in a box of 40.
    double side = 2 * ringDiameter(size_);
    QPointF c = QRectF(geometry()).center();
    ring_->setGeometry(QRectF(c.x() - side / 2, c.y() - side / 2, side, side).toRect());
}

void LiveDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_));
}

PulseRing::PulseRing(QColor color, double size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size), start_(Timeline::shared().now()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // The three rounds count from the dot's landing in a window, also while
    // the block it sits in is still entering. Until that block lands (never
    // longer than an entrance takes, so a dot in a widget that rests faded
    // plays) the ring is not repainted: each repaint would make the block's
    // whole moving picture again, and the frozen first frame is a faint dot.
    Timeline::shared().wantFrames(this, true);
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        const double now = Timeline::shared().now();
        // Time runs on while repaints are held back, so the ring joins its rounds part way through
        // after landing. The return also skips the check for the end, which is then made on a
        // later frame.
        if (now - start_ < longestEntrance * Env::slow() && VisualEffect::inMotion(this)) return;
        update();
        // After the last round the request for frames is withdrawn and the slot disconnected, so a
        // finished ring costs nothing per frame. The update() before it has no further effect once
        // the ring is hidden.
        if (!playing()) {
            Timeline::shared().wantFrames(this, false);
            disconnect(&Timeline::shared(), &Timeline::frame, this, nullptr);
            hide();
        }
    });
}

bool PulseRing::playing() const {
    return Timeline::shared().now() - start_ < LiveDot::rounds * LiveDot::pulseSeconds(Env::slow());
}

void PulseRing::paintEvent(QPaintEvent*) {
    double t = Timeline::shared().now() - start_;
    double opacity = LiveDot::ringOpacity(t, Env::slow());
    if (opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    QPointF c = QRectF(rect()).center();
    p.translate(c);
    double s = LiveDot::ringScale(t, Env::slow());
    // The pen is scaled along with the circle, so the line gets thicker as the ring grows.
    p.scale(s, s);
    p.setPen(QPen(color_, 1.5));
    p.setBrush(Qt::NoBrush);
    // Half the pen's width is taken off, which puts the outer edge of the line at size_ / 2 before
    // scaling.
    double r = size_ / 2 - 0.75;
    p.drawEllipse(QPointF(0, 0), r, r);
}

// ---- Chip

Chip::Chip(const QString& text, std::optional<QString> symbol, ChipStyle style, bool live,
           std::optional<QString> mono, double height, double size, QWidget* parent)
    : QWidget(parent), text_(text), symbol_(symbol), style_(style), mono_(mono), height_(height), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    Accessible::combine(this, QAccessible::StaticText, mono ? text + " " + *mono : text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The dot must exist before the resize below, as sizeHint() adds its width only when dot_ is
    // set.
    if (live) {
        dot_ = new LiveDot(Colors::q(Palette::green), chipDot, this);
        dot_->move(int(chipPadding), int(std::round((height - chipDot) / 2)));
    }
    resize(sizeHint());
}

Chip::Colours Chip::colours(ChipStyle style) {
    switch (style) {
        case ChipStyle::warn:
            return {Colors::q(Palette::amberText), Colors::q(Palette::amber, 0.10), Colors::q(Palette::amber, 0.28)};
        case ChipStyle::ok:
            return {Colors::q(Palette::greenText), Colors::q(Palette::green, 0.10), Colors::q(Palette::green, 0.26)};
        case ChipStyle::plain: break;
    }
    // The plain style leaves the switch to get here, so it doubles as the fallback for a value
    // without a case.
    return {Colors::q(Palette::textChip), Colors::q(Palette::chip), Colors::q(Palette::chipStroke)};
}

TextStyle Chip::textStyle() const { return labelStyle(size_, Weight::medium, colours(style_).text); }
TextStyle Chip::monoStyle() const { return labelStyle(size_ - 0.5, Weight::regular, Colors::q(Palette::text2), Design::mono); }

// Padding, optional dot, optional symbol, text, optional mono text, padding. With a dot alone the
// text's width grows by 9 + 6 + 6 + 9 = 30. paintEvent() advances x by the same steps.
QSize Chip::sizeHint() const {
    double w = chipPadding;
    if (dot_) w += chipDot + chipSpacing;
    if (symbol_) w += (size_ + 1.5) + chipSpacing;
    w += Typeset::width(textStyle(), text_);
    if (mono_) w += chipSpacing + Typeset::width(monoStyle(), *mono_);
    w += chipPadding;
    return {int(std::ceil(w)), int(std::ceil(height_))};
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0, (height() - height_) / 2, width(), height_);
    Colours c = colours(style_);
    Shape::fill(p, r, r.height() / 2, c.fill);
    Shape::strokeInside(p, r, r.height() / 2, 1, c.border);
    double x = chipPadding;
    if (dot_) x += chipDot + chipSpacing;
    if (symbol_) {
        double g = size_ + 1.5;
        Glyphs::paint(p, QRectF(x, r.center().y() - g / 2, g, g), *symbol_, c.text, Weight::semibold);
        x += g + chipSpacing;
    }
    TextStyle ts = textStyle();
    double tw = Typeset::width(ts, text_);
    // The extra pixel is slack for the drawing rectangle; x moves on by the bare width, so the
    // mono text keeps its distance.
    Typeset::draw(p, QRectF(x, r.top(), tw + 1, r.height()), ts, text_);
    x += tw;
    if (mono_) {
        x += chipSpacing;
        TextStyle ms = monoStyle();
        Typeset::draw(p, QRectF(x, r.top(), Typeset::width(ms, *mono_) + 1, r.height()), ms, *mono_);
    }
}

// ---- Tag

Tag::Tag(const QString& text, std::optional<QString> symbol, QColor fg, QColor bg, QWidget* parent)
    : QWidget(parent), text_(text), symbol_(symbol), fg_(fg), bg_(bg) {
    setAttribute(Qt::WA_TranslucentBackground);
    Accessible::setText(this, text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

// Static, so a tag's width can be found without building one. With a symbol it is the text's width
// plus 7 + 10.37 + 4 + 7, about 28.4.
double Tag::tagWidth(const QString& text, const std::optional<QString>& symbol) {
    double w = 7;
    if (symbol) w += symbolBox(8.5) + 4;
    return w + Typeset::width(labelStyle(10.5, Weight::semibold, QColor()), text) + 7;
}

QSize Tag::sizeHint() const { return {int(std::ceil(tagWidth(text_, symbol_))), int(tagHeight)}; }

void Tag::paint(QPainter& p, const QRectF& r, const QString& text, const std::optional<QString>& symbol,
                const QColor& fg, const QColor& bg) {
    Shape::fill(p, r, tagHeight / 2, bg);
    double x = r.left() + 7;
    if (symbol) {
        double g = symbolBox(8.5);
        Glyphs::paint(p, QRectF(x, r.center().y() - g / 2, g, g), *symbol, fg, Weight::bold);
        x += g + 4;
    }
    // The rectangle runs to the tag's right edge, so the right padding of 7 serves as slack for
    // the text.
    Typeset::draw(p, QRectF(x, r.top(), r.right() - x, r.height()), labelStyle(10.5, Weight::semibold, fg), text);
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, (height() - tagHeight) / 2, width(), tagHeight), text_, symbol_, fg_, bg_);
}

ReasonTag::ReasonTag(const ReasonLook& reason, bool showIcon, QWidget* parent)
    : Tag(reason.label, showIcon ? std::optional<QString>(reason.symbol) : std::nullopt, reason.fg, reason.bg,
          parent) {}

// ---- StatusPill

StatusPill::StatusPill(const QString& text, QColor fg, QColor bg, bool pulse, std::optional<QString> symbol,
                       double height, double size, QWidget* parent)
    : QWidget(parent), fg_(fg), bg_(bg), symbol_(symbol), height_(height), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Read as its label's text; the dot says nothing.
    Accessible::combine(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (pulse) dot_ = new LiveDot(Colors::q(Palette::orange), chipDot, this);
    // sizeHint() and place() both read the label, so it has to be made before they are called.
    label_ = new Label(text, labelStyle(size, Weight::semibold, fg), this);
    label_->setContentTransition(ContentTransition::opacity, Curve::easeOut(0.3));
    resize(sizeHint());
    // Called directly because a hidden widget gets its resize event only when shown, and an
    // unchanged size brings none.
    place();
}

void StatusPill::setText(const QString& text) {
    label_->setText(text);
    updateGeometry();
    resize(sizeHint());
    place();
}

// Changes dot, colours and text together. The dot goes first since its width counts in sizeHint(),
// and setText() comes last to measure and place the final contents.
void StatusPill::restyle(const QString& text, QColor fg, QColor bg, bool pulse, const Curve& curve) {
    if (pulse && !dot_) {
        dot_ = new LiveDot(Colors::q(Palette::orange), chipDot, this);
        dot_->show();
    } else if (!pulse && dot_) {
        delete dot_;
        dot_ = nullptr;
    }
    // Without an Anim there is no earlier target to compare with, so the first call goes through
    // whatever the colours are. Later calls with the same target leave a running change
    // undisturbed.
    if (fg != toFg_ || bg != toBg_ || !colours_) {
        if (!colours_) {
            colours_ = new Anim(1, this);
            connect(colours_, &Anim::changed, this, &StatusPill::applyColours);
        }
        // Starts from the colours on show, not from the old target, so a change that interrupts
        // another does not jump.
        fromFg_ = fg_;
        fromBg_ = bg_;
        toFg_ = fg;
        toBg_ = bg;
        if (Env::rendering())
            colours_->jump(1);
        else
            colours_->run(0, 1, curve);
        // Applied at once as well, so the colours are right even before the Anim reports its first
        // change.
        applyColours();
    }
    setText(text);
}

void StatusPill::applyColours() {
    // A curve may overshoot its ends; the mix is kept between the two colours.
    const double t = std::clamp(colours_->value(), 0.0, 1.0);
    fg_ = Colors::mix(fromFg_, toFg_, t);
    bg_ = Colors::mix(fromBg_, toBg_, t);
    // The label draws its own text, so the mixed colour has to be handed to it, while the pill
    // repaints its background and symbol.
    TextStyle s = label_->style();
    s.color = fg_;
    label_->setStyle(s);
    update();
}

// The room before the text, which place() and paintEvent() also step through. A dot alone takes 6
// + 6 = 12.
double StatusPill::leadWidth() const {
    double w = 0;
    if (dot_) w += chipDot + chipSpacing;
    if (symbol_) w += symbolBox(size_ - 1) + chipSpacing;
    return w;
}

QSize StatusPill::sizeHint() const {
    double w = 2 * padding(height_) + leadWidth() + Typeset::width(label_->style(), label_->text());
    return {int(std::ceil(w)), int(std::ceil(height_))};
}

void StatusPill::resizeEvent(QResizeEvent*) { place(); }

void StatusPill::place() {
    double x = padding(height_);
    double cy = height() / 2.0;
    if (dot_) {
        dot_->move(int(std::round(x)), int(std::round(cy - chipDot / 2)));
        x += chipDot + chipSpacing;
    }
    // The symbol is painted by the pill itself, so here its room is merely skipped.
    if (symbol_) x += symbolBox(size_ - 1) + chipSpacing;
    QSize hint = label_->sizeHint();
    // The label starts on a whole pixel and gets the rest of the pill; the width stops at 0 when
    // the pill is narrower than its lead.
    label_->setGeometry(int(std::floor(x)), int(std::round(cy - hint.height() / 2.0)),
                        std::max(0, width() - int(std::floor(x))), hint.height());
}

void StatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0, (height() - height_) / 2, width(), height_);
    Shape::fill(p, r, r.height() / 2, bg_);
    if (symbol_) {
        double x = padding(height_) + (dot_ ? chipDot + chipSpacing : 0);
        double g = symbolBox(size_ - 1);
        Glyphs::paint(p, QRectF(x, r.center().y() - g / 2, g, g), *symbol_, fg_, Weight::bold);
    }
}

// ---- CountBadge

CountBadge::CountBadge(long long n, QWidget* parent) : QWidget(parent), n_(n) {
    setAttribute(Qt::WA_TranslucentBackground);
    Accessible::combine(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TextStyle s = labelStyle(11, Weight::semibold, Colors::q(Palette::text2));
    // Digits of equal width keep the badge from changing size between numbers with the same count
    // of digits.
    s.monoDigits = true;
    label_ = new Label(text(n), s, this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setContentTransition(ContentTransition::numeric, Curves::countBadge());
    resize(sizeHint());
}

void CountBadge::setCount(long long n) {
    // An unchanged count returns early, so the label is not given the same text again.
    if (n == n_) return;
    n_ = n;
    label_->setText(text(n));
    updateGeometry();
    resize(sizeHint());
}

QSize CountBadge::sizeHint() const {
    // At least 20 wide: text of 5 would need 17 and gets 20, while text of 15 gets 27.
    double w = std::max(20.0, Typeset::width(label_->style(), label_->text()) + 12);
    double h = std::max(18.0, Typeset::lineHeight(label_->style()));
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The label fills the badge and centres its text, so a wider badge needs no other placing.
void CountBadge::resizeEvent(QResizeEvent*) { label_->setGeometry(rect()); }

void CountBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    Shape::fill(p, r, r.height() / 2, Colors::q(Palette::count));
}

}  // namespace kestrova
