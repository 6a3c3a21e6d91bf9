/*
 * Draws the text, link and icon buttons and animates their hover, press and text changes.
 * StyledButton holds what they share: it tracks hover and press, reports changes through
 * hoverChanged() and pressChanged(), measures the label in contentHint() and draws it in
 * paintLabel(). The subclasses turn those reports into Anim targets, and each animation step
 * repaints the button or updates its VisualEffect. Measuring and painting use the same
 * labelStyle(), so a text button's size fits what it draws. ArmCountdown is a separate child bar
 * that runs from its creation and deletes itself once dismissed.
 */
#include "ui/design/Buttons.h"

#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Indicators.h"
#include "ui/design/LiveMarks.h"
#include "ui/design/Shape.h"
#include "ui/design/Shine.h"
#include "ui/design/VisualEffect.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {
constexpr double symbolGap = 6;

QColor plainFill() { return Colors::hex(0x22242A); }
QColor plainHover() { return Colors::hex(0x2A2C33); }
}  // namespace

// ---- StyledButton

StyledButton::StyledButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    // Tab reaches every button; a click never leaves a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // Has Qt repaint the button when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

// A focused button answers Return as it answers Space.
void StyledButton::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void StyledButton::setSymbol(const QString& name, double points, Weight weight) {
    symbol_ = name;
    symbolPoints_ = points;
    symbolWeight_ = weight;
    updateGeometry();
    update();
}

// While the size is above 0 the spinner stands in for the symbol, which is kept and comes back at
// 0.
void StyledButton::setSpinner(double size) {
    if (size == spinner_) return;
    spinner_ = size;
    updateGeometry();
    update();
}

// The button becomes the parent and so the owner of `content`, which replaces the painted label
// until null is passed. Mouse events fall through it, so the whole button stays clickable.
void StyledButton::setContent(QWidget* content) {
    if (content_) content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A widget given a new parent is hidden until shown, even when that parent is visible.
        content->show();
    }
    placeContent();
    updateGeometry();
}

void StyledButton::setHovered(bool on) {
    if (on == hover_) return;
    hover_ = on;
    hoverChanged();
}

// Compares isDown() with the last value seen, so presses by mouse and by Space both reach
// pressChanged(), once per change.
void StyledButton::syncPressed() {
    if (isDown() == down_) return;
    down_ = isDown();
    pressChanged();
}

void StyledButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    setHovered(true);
}

void StyledButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    setHovered(false);
}

bool StyledButton::event(QEvent* e) {
    // A deferred delete ends the button inside the call: touch nothing after it.
    if (e->type() == QEvent::DeferredDelete) return QAbstractButton::event(e);
    // Return on a focused button is the button's, before any window shortcut.
    if (e->type() == QEvent::ShortcutOverride && hasFocus()) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // arrives in keyPressEvent().
            e->accept();
            return true;
        }
    }
    bool r = QAbstractButton::event(e);
    // The base class changes isDown() while it handles the event, so the comparison has to follow
    // it.
    syncPressed();
    return r;
}

void StyledButton::resizeEvent(QResizeEvent* e) {
    QAbstractButton::resizeEvent(e);
    placeContent();
}

void StyledButton::placeContent() {
    if (!content_) return;
    double pad = padding();
    // A button narrower than its two paddings gives the content zero width, not a negative one.
    content_->setGeometry(QRectF(pad, 0, std::max(0.0, width() - 2 * pad), height()).toRect());
}

// Fades from the old text to the new while the width travels along. Without a curve, while
// rendering or in a hidden window, the new text stands at once.
void StyledButton::changeText(const QString& text, std::optional<Curve> curve) {
    if (text == this->text()) return;
    // Taken before setText(). In the middle of an earlier change sizeHint() returns the travelling
    // width, so a second change starts from what is on screen.
    fromWidth_ = sizeHint().width();
    oldText_ = this->text();
    setText(text);
    if (!curve || Env::rendering() || !window()->isVisible()) {
        // Ends a fade still running from an earlier change, which would otherwise go on with the
        // wrong old text.
        if (textChange_) textChange_->jump(1);
        return;
    }
    if (!textChange_) {
        // Starts at 1, the finished state, so nothing fades until run() below.
        textChange_ = new Anim(1, this);
        // The width moves with the text, so the layout follows each frame.
        connect(textChange_, &Anim::changed, this, [this] {
            updateGeometry();
            update();
        });
    }
    textChange_->run(0, 1, *curve);
}

// Clamped because it is used as an opacity; contentHint() reads the raw value so that the width
// may overshoot.
double StyledButton::textProgress() const {
    return textChange_ ? std::clamp(textChange_->value(), 0.0, 1.0) : 1.0;
}

// The gap is added only between two parts. A symbol of 12 points takes 12 / 0.82 = 14.63, so with
// a text 50 wide the sum is 70.63, rounded up to 71.
QSizeF StyledButton::labelSize(const TextStyle& style) const {
    double w = 0;
    if (spinner_ > 0) w += spinner_;
    else if (!symbol_.isEmpty()) w += symbolPoints_ / 0.82;
    if (!text().isEmpty()) w += (w > 0 ? symbolGap : 0) + Typeset::width(style, text());
    return {std::ceil(w), Typeset::lineHeight(style)};
}

// Going from 100 to 140 wide, the hint is 120 at a curve value of 0.5 and 142 at 1.05.
QSize StyledButton::contentHint(const TextStyle& style, double height) const {
    double w = (content_ ? content_->sizeHint().width() : labelSize(style).width()) + 2 * padding();
    // Mid-change the width travels from where it stood on the same curve,
    // overshoot and all, rather than jumping to the new text's.
    if (textChange_ && textChange_->running()) w = fromWidth_ + (w - fromWidth_) * textChange_->value();
    return {int(std::ceil(w)), int(std::ceil(height))};
}

void StyledButton::paintLabel(QPainter& p, const QRectF& area, const TextStyle& style) const {
    if (content_) return;
    QSizeF size = labelSize(style);
    double textRoom = area.width();
    // Centres the label while it fits; a wider one starts at the left edge, and its text gets the
    // room that remains.
    double x = area.left() + std::max(0.0, (area.width() - size.width()) / 2);
    if (spinner_ > 0) {
        LiveMarks::spinner(p, QRectF(x, area.center().y() - spinner_ / 2, spinner_, spinner_), style.color,
                           Spinner::lineWidthFor(spinner_, {}));
        x += spinner_ + symbolGap;
        textRoom -= spinner_ + symbolGap;
    } else if (!symbol_.isEmpty()) {
        double side = symbolPoints_ / 0.82;
        Glyphs::paint(p, QRectF(x, area.center().y() - side / 2, side, side), symbol_, style.color,
                      symbolWeight_);
        x += side + symbolGap;
        textRoom -= side + symbolGap;
    }
    // The room must also end at the area's right edge. In an area 100 wide, a label of 71 with a
    // 14.63 symbol starts at 14.5 and its text at 35.13, so the text gets 64.87 and not the 79.37
    // left in textRoom.
    const QRectF textRect(x, area.top(), std::min(textRoom, area.right() - x), area.height());
    const double t = textProgress();
    if (t < 1) {
        // The old text may be the wider one: it fades out at its own width.
        const double base = p.opacity();
        p.save();
        // setOpacity() replaces the painter's opacity, so both texts are multiplied by the one the
        // caller set; a pressed link stays dimmed through the fade.
        p.setOpacity(base * (1 - t));
        Typeset::draw(p, QRectF(x, area.top(), Typeset::width(style, oldText_) + 1, area.height()), style,
                      oldText_, Qt::AlignLeft | Qt::AlignVCenter);
        p.setOpacity(base * t);
        Typeset::draw(p, textRect, style, text(), Qt::AlignLeft | Qt::AlignVCenter);
        p.restore();
    } else if (!text().isEmpty()) {
        Typeset::draw(p, textRect, style, text(), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// ---- PrimaryButton

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent)
    : StyledButton(text, parent),
      press_(new Anim(0, this)),
      hoverAnim_(new Anim(0, this)),
      doneAnim_(new Anim(0, this)),
      shine_(new Shine(10, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (Anim* a : {press_, hoverAnim_, doneAnim_})
        connect(a, &Anim::changed, this, &PrimaryButton::applyEffect);
    // The band goes between the border and the label, so the button paints it.
    shine_->setDrawnByParent(true);
    // Gives the button its shadow before any animation has run.
    applyEffect();
}

void PrimaryButton::setFullWidth(bool on) {
    fullWidth_ = on;
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void PrimaryButton::setFixedButtonHeight(double h) {
    height_ = h;
    updateGeometry();
}

void PrimaryButton::setDone(bool done) {
    if (done == done_) return;
    done_ = done;
    doneAnim_->to(done ? 1 : 0, Curve::of(Motion::smooth()));
    // A finished button does not shine, even under the pointer; when it leaves that state while
    // hovered, the shine comes back.
    shine_->setActive(hover_ && !done_);
}

TextStyle PrimaryButton::labelStyle() const {
    TextStyle s;
    s.size = 13;
    s.weight = Weight::bold;
    double d = std::clamp(doneAnim_->value(), 0.0, 1.0);
    // The colour moves with the done and press animations, but size and weight are constant, so
    // sizeHint() does not change with them.
    s.color = Colors::brighten(Colors::mix(Colors::q(Palette::onAmber), Colors::hex(0x06210F), d),
                               -0.04 * press_->value());
    return s;
}

QSize PrimaryButton::sizeHint() const { return contentHint(labelStyle(), height_); }

void PrimaryButton::resizeEvent(QResizeEvent* e) {
    StyledButton::resizeEvent(e);
    shine_->setGeometry(rect());
}

void PrimaryButton::hoverChanged() {
    hoverAnim_->to(hover_ ? 1 : 0, Curve::of(Motion::hover()));
    shine_->setActive(hover_ && !done_);
}

void PrimaryButton::pressChanged() { press_->to(down_ ? 1 : 0, Curve::of(Motion::press())); }

// Runs on each step of the three animations. From rest to full hover the shadow goes from alpha
// 0.22 and blur 9 to 0.34 and 12, and a full press shrinks the button to 0.96.
void PrimaryButton::applyEffect() {
    double h = std::clamp(hoverAnim_->value(), 0.0, 1.0), d = std::clamp(doneAnim_->value(), 0.0, 1.0);
    auto* fx = VisualEffect::of(this);
    ShadowStyle s;
    s.color = Colors::withAlpha(Colors::mix(Colors::q(Palette::amberBottom), Colors::q(Palette::green), d),
                                0.22 + 0.12 * h);
    s.blur = 9 + 3 * h;
    s.offset = QPointF(0, 6);
    s.radius = 10;
    fx->setShadow("button", s);
    Look l;
    l.scale = 1 - 0.04 * press_->value();
    fx->setLook("press", l);
    update();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    double d = std::clamp(doneAnim_->value(), 0.0, 1.0), dim = -0.04 * press_->value();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0,
                 Colors::brighten(Colors::mix(Colors::q(Palette::amberTop), Colors::hex(0x4BDB95), d), dim));
    g.setColorAt(
        1, Colors::brighten(Colors::mix(Colors::q(Palette::amberBottom), Colors::hex(0x2FBF78), d), dim));
    Shape::fill(p, r, 10, g);
    // Keeps the overlay mode to this thin border; without the restore the shine and the label
    // would be blended the same way.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    Shape::strokeInside(p, r, 10, 0.5, QColor::fromRgbF(1, 1, 1, 0.3f));
    p.restore();
    shine_->paintBand(p, r);
    paintLabel(p, r.adjusted(padding(), 0, -padding(), 0), labelStyle());
    if (FocusRing::shows(this)) FocusRing::paint(p, r, 10);
}

// ---- SecondaryButton

SecondaryButton::SecondaryButton(const QString& text, QWidget* parent)
    : StyledButton(text, parent), press_(new Anim(0, this)), hoverAnim_(new Anim(0, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(press_, &Anim::changed, this, &SecondaryButton::applyEffect);
    // Hover changes only the fill, which paintEvent() reads, so a repaint is enough. A press
    // changes the scale and has to go through the effect.
    connect(hoverAnim_, &Anim::changed, this, qOverload<>(&QWidget::update));
    applyEffect();
}

void SecondaryButton::setFullWidth(bool on) {
    fullWidth_ = on;
    setSizePolicy(on ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void SecondaryButton::setFixedButtonHeight(double h) {
    height_ = h;
    updateGeometry();
}

void SecondaryButton::setTone(SecondaryTone tone) {
    tone_ = tone;
    update();
}

void SecondaryButton::setFontSize(double size) {
    fontSize_ = size;
    updateGeometry();
    update();
}

// Nothing in the bar calls back when it runs out, so the owner ends the armed state with
// setArmed(false). The old bar fades out by itself after the button has let go of it.
void SecondaryButton::setArmed(bool armed) {
    if (armed == armed_) return;
    armed_ = armed;
    if (armed) {
        // A new bar each time, so re-arming starts the 4 s from full.
        if (countdown_) countdown_->dismiss();
        countdown_ = new ArmCountdown(this);
        // Placed by hand because otherwise only a resize of the button does it.
        placeCountdown();
        countdown_->show();
    } else if (countdown_) {
        countdown_->dismiss();
        countdown_ = nullptr;
    }
}

// Ignores the pointer while the button is disabled; leaving still clears the hover.
void SecondaryButton::setHovered(bool on) { StyledButton::setHovered(on && isEnabled()); }

TextStyle SecondaryButton::labelStyle() const {
    TextStyle s;
    s.size = fontSize_;
    s.weight = Weight::semibold;
    s.color = Colors::q(tone_ == SecondaryTone::warn ? Palette::amberText : Palette::text);
    return s;
}

QSize SecondaryButton::sizeHint() const { return contentHint(labelStyle(), height_); }

// The warning tone goes from alpha 0.08 to 0.14 on hover, 0.11 halfway; the plain tone mixes two
// opaque colours.
QColor SecondaryButton::currentFill() const {
    double h = std::clamp(hoverAnim_->value(), 0.0, 1.0);
    if (tone_ == SecondaryTone::warn) return Colors::q(Palette::amber, 0.08 + (0.14 - 0.08) * h);
    return Colors::mix(plainFill(), plainHover(), h);
}

double SecondaryButton::opacity() const { return isEnabled() ? 1.0 : 0.5; }

void SecondaryButton::resizeEvent(QResizeEvent* e) {
    StyledButton::resizeEvent(e);
    placeCountdown();
}

void SecondaryButton::changeEvent(QEvent* e) {
    StyledButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        // A button disabled under the pointer must drop its hover look now, without waiting for
        // the pointer to leave.
        if (!isEnabled()) StyledButton::setHovered(false);
        // Carries the new opacity, 0.5 while disabled, to the effect.
        applyEffect();
    }
}

void SecondaryButton::hoverChanged() { hoverAnim_->to(hover_ ? 1 : 0, Curve::of(Motion::hover())); }

void SecondaryButton::pressChanged() { press_->to(down_ ? 1 : 0, Curve::of(Motion::press())); }

void SecondaryButton::applyEffect() {
    Look l;
    l.scale = 1 - 0.04 * press_->value();
    l.opacity = opacity();
    VisualEffect::of(this)->setLook("press", l);
    update();
}

// On a button of 120 by 34 the bar's widget is at (7, 29), 106 by 5. It draws its 2 point line
// from 0.5 down, which leaves 2.5 below.
void SecondaryButton::placeCountdown() {
    // The bar sits 7 points in from the sides and 2.5 up from the bottom;
    // its widget reaches the bottom edge so the half point stays exact.
    if (countdown_) countdown_->setGeometry(7, height() - 5, std::max(0, width() - 14), 5);
}

void SecondaryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    Shape::fill(p, r, 9, currentFill());
    QColor border = tone_ == SecondaryTone::warn ? Colors::q(Palette::amber, 0.4) : Colors::hex(0x363840);
    paintLabel(p, r.adjusted(padding(), 0, -padding(), 0), labelStyle());
    Shape::strokeInside(p, r, 9, 1, border);
    if (FocusRing::shows(this)) FocusRing::paint(p, r, 9);
}

// ---- ArmCountdown

ArmCountdown::ArmCountdown(QWidget* parent)
    : QWidget(parent), left_(new Anim(1, this)), fade_(new Anim(0, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    for (Anim* a : {left_, fade_}) connect(a, &Anim::changed, this, qOverload<>(&QWidget::update));
    // The countdown starts with the object, so the bar should be made at the moment of arming. The
    // fade runs separately and dismiss() does not halt the draining.
    left_->run(1, 0, Curves::armCountdown());
    fade_->run(0, 1, Curve::of(Motion::quick()));
}

double ArmCountdown::left() const { return std::clamp(left_->value(), 0.0, 1.0); }
double ArmCountdown::opacity() const { return std::clamp(fade_->value(), 0.0, 1.0); }

void ArmCountdown::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    // Connected only here, so the end of the fade-in does not delete the bar, and before to(),
    // which emits finished() at once when the curve has no length.
    connect(fade_, &Anim::finished, this, &QObject::deleteLater);
    fade_->to(0, Curve::of(Motion::quick()));
}

void ArmCountdown::paintEvent(QPaintEvent*) {
    double w = width() * left();
    if (w <= 0 || opacity() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    // Scaled about its leading edge: a full-width capsule squeezed, so the
    // ends flatten as it shrinks, like a horizontal scale.
    p.translate(0, height() - 2.5 - 2);
    // With a quarter left, a width of 106 draws as 26.5.
    p.scale(left(), 1);
    Shape::fill(p, QRectF(0, 0, width(), 2), 1, Colors::q(Palette::amber, 0.85));
}

// ---- LinkButton

LinkButton::LinkButton(const QString& text, QColor color, double size, Weight weight, QWidget* parent)
    : StyledButton(text, parent),
      color_(color.isValid() ? color : Colors::q(Palette::amber)),
      size_(size),
      weight_(weight) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TextStyle LinkButton::labelStyle() const {
    TextStyle s;
    s.size = size_;
    s.weight = weight_;
    // The hover colour switches at once; this button has no hover animation.
    s.color = Colors::brighten(color_, hover_ ? 0.12 : 0);
    return s;
}

// One line of text high, with no extra height of its own.
QSize LinkButton::sizeHint() const { return contentHint(labelStyle(), Typeset::lineHeight(labelStyle())); }

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.7 : 1);
    paintLabel(p, QRectF(rect()), labelStyle());
    // Back to full, so a pressed link keeps an undimmed focus ring.
    p.setOpacity(1);
    if (FocusRing::shows(this)) FocusRing::paint(p, QRectF(rect()), 5);
}

// ---- IconButton

IconButton::IconButton(const QString& symbol, double points, Weight weight, double size, QWidget* parent)
    : StyledButton(QString(), parent), size_(size), hoverAnim_(new Anim(0, this)) {
    setSymbol(symbol, points, weight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(hoverAnim_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

QSize IconButton::sizeHint() const { return {int(std::ceil(size_ + 2)), int(std::ceil(size_))}; }

double IconButton::hoverAmount() const { return std::clamp(hoverAnim_->value(), 0.0, 1.0); }

void IconButton::hoverChanged() { hoverAnim_->to(hover_ ? 1 : 0, Curves::iconHover()); }

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double h = hoverAmount();
    // Centred in case the layout gives more room: with a size of 26 the frame is 28 by 26, and in
    // a widget of 40 by 30 it starts at (6, 2).
    QRectF frame(QPointF((width() - (size_ + 2)) / 2, (height() - size_) / 2), QSizeF(size_ + 2, size_));
    if (h > 0) Shape::fill(p, frame, 7, QColor::fromRgbF(1, 1, 1, float(0.07 * h)));
    if (FocusRing::shows(this)) FocusRing::paint(p, frame, 7);
    // Returns only after the fill and the focus ring, so a button with a hidden symbol still shows
    // both.
    if (labelOpacity_ <= 0) return;
    TextStyle s;
    // The symbol brings its own size and weight, so only the colour is needed here.
    s.color = Colors::mix(Colors::q(Palette::text2), Colors::q(Palette::text), h);
    p.setOpacity(labelOpacity_);
    if (labelScale_ != 1) {
        // Moves the origin to the frame's centre and back, so the symbol scales in place and does
        // not drift from the corner.
        p.translate(frame.center());
        p.scale(labelScale_, labelScale_);
        p.translate(-frame.center());
    }
    paintLabel(p, frame, s);
}

// Affects the symbol alone. Unchanged values return early, so it can be called on each animation
// step without needless repaints.
void IconButton::setLabelLook(double opacity, double scale) {
    if (opacity == labelOpacity_ && scale == labelScale_) return;
    labelOpacity_ = opacity;
    labelScale_ = scale;
    update();
}

}  // namespace kestrova
