/*
 * Builds the settings sheet and keeps it in step with the preferences, the model and the monitor.
 * A click on a card, a flipped switch or a dropped row writes to Prefs; the signals Prefs sends
 * back restyle the cards, fade the rows, reorder the list and refresh the strip, so the widgets
 * mirror the preferences and do not decide them. The constructor has to build the columns and the
 * footer before it runs the sync steps, which reach into the widgets made there. Cards, switches,
 * rows and the preview paint through one shared cache, so whatever a painting depends on must be
 * in the key or the picture handed to it.
 */
#include "ui/menubar/SettingsSheet.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/CheckButton.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Env.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/menubar/LoginSwitch.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuLabel.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/PressScale.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr double cardSample = 22;   // the sample item's height on a card
constexpr double stripHeight = 24;  // the preview's menu-bar strip
constexpr double previewMargin = 12;
constexpr double symbol11 = 11 / 0.82;  // the box of an 11-point symbol

QString q(const char* s) { return QString::fromUtf8(s); }

Curve curveOf(const Animation& a) { return Curve::of(a); }

// Rows, switches, style cards and the preview paint the same pixels frame
// after frame (an off row's faded text alone cost more than the rest of the
// sheet): what each painted is kept with the pixels under it and copied back
// while both stay the same.
DevicePixels::ResultCache& kept() {
    // Made at the first call and shared by all the painters below, so each of them starts its key
    // with a word of its own ("card", "switch", "row", "preview").
    static DevicePixels::ResultCache cache(16 << 20);
    return cache;
}

// Takes the raw bytes of the number, so two values count as equal only when they match bit for
// bit. Whole numbers such as a width in int arrive here as doubles.
void append(QByteArray& key, double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); }
void append(QByteArray& key, const QString& s) {
    // The length goes first so that neighbouring strings cannot run together: "ab" then "c" would
    // otherwise give the same bytes as "a" then "bc". A card's key holds two strings in a row.
    append(key, double(s.size()));
    key.append(reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
}

// All a painting depends on but its place and what lies under it.
template <typename... T>
QByteArray keyOf(const char* what, const T&... values) {
    QByteArray key(what);
    (append(key, values), ...);
    return key;
}

// Rounds outwards, so pixels that are only partly covered belong to the area too: an edge from
// 10.2 to 20.1 becomes 10 to 21.
QRect devicePixels(const QPainter& p, const QRectF& r) { return p.deviceTransform().mapRect(r).toAlignedRect(); }

TextStyle sampleStyle() { return textStyle(11.5, Weight::medium, Palette::text, true); }

Label* heading(const QString& title) {
    TextStyle s = textStyle(10.5, Weight::bold, Palette::text3);
    s.uppercase = true;
    s.tracking = 0.9;
    return new Label(title, s);
}

// The drive symbol and the label text, as the menu bar shows them.
double itemWidth(const QString& text) {
    // Has to follow the layout of paintItem(): the symbol's box of about 13.4 points, then a gap
    // of 3 and the text. Without text the gap goes too, so an icon alone is still centred on its
    // card and flush in the strip.
    return symbol11 + (text.isEmpty() ? 0 : 3 + Typeset::width(sampleStyle(), text));
}

void paintItem(QPainter& p, QPointF topLeft, double height, const QString& text) {
    const QRectF glyph(topLeft.x(), topLeft.y() + (height - symbol11) / 2, symbol11, symbol11);
    Glyphs::paint(p, glyph, "internaldrive", Colors::q(Palette::text), Weight::medium);
    if (text.isEmpty()) return;
    const double x = glyph.right() + 3;
    Typeset::draw(p, QRectF(x, topLeft.y(), Typeset::width(sampleStyle(), text) + 1, height), sampleStyle(), text);
}

// Draws the panel as the preview shows it: 92 % from its top edge, clipped
// to a rounded card with a faint rim, over a deep shadow.
class PreviewEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // Tells Qt how far the effect paints beyond the panel; without the shadow's reach here its
    // edges would be cut off or left behind on a repaint. Taken at full size, which is enough,
    // since drawScaled() only draws points towards the middle of the top edge.
    QRectF boundingRectFor(const QRectF& rect) const override { return Shadow::bounds(rect, shadow()); }

    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        // The pixmap counts device pixels, the painter logical ones: 640 pixels at a ratio of 2
        // make a rectangle 320 wide.
        const QRectF r(QPointF(offset), QSizeF(pixmap.size()) / pixmap.devicePixelRatio());
        // The panel seldom changes; scaling, clipping and shadowing it again
        // costs more than comparing its picture.
        kept().draw(*painter, devicePixels(*painter, boundingRectFor(r)),
                    keyOf("preview", r.x(), r.y(), r.width(), r.height()), pixmap.toImage(),
                    [&] { drawScaled(painter, pixmap, r); });
    }

private:
    static void drawScaled(QPainter* painter, const QPixmap& pixmap, const QRectF& r) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the middle of the top edge to the origin, scaling and moving back keeps that
        // point fixed. A panel 320 wide then stands from 12.8 to 307.2, its top edge where it was.
        painter->translate(r.center().x(), r.top());
        painter->scale(SettingsSheet::previewScale, SettingsSheet::previewScale);
        painter->translate(-r.center().x(), -r.top());
        Shadow::paint(*painter, r, shadow());
        // The shadow is painted before this clip, because it lies outside the rounded card, and
        // the inner save ends the clip before the rim is stroked. IntersectClip narrows the clip
        // already set instead of replacing it, so a panel scrolled half out of view stays inside
        // the viewport.
        painter->save();
        painter->setClipPath(Shape::rounded(r, 12), Qt::IntersectClip);
        painter->drawPixmap(r.topLeft(), pixmap);
        painter->restore();
        Shape::strokeInside(*painter, r, 12, 1, Colors::hex(0xFFFFFF, 0.08));
        painter->restore();
    }

    static ShadowStyle shadow() { return {QColor(0, 0, 0, int(0.45 * 255)), 16, QPointF(0, 10), 12}; }
};

// The scrolled content: the panel with 12 points above and below, as tall as
// the panel lays itself out (its scaled picture leaves the rest empty).
class PreviewContent final : public QWidget {
public:
    explicit PreviewContent(QWidget* parent = nullptr) : QWidget(parent) {}
    // Makes the panel a child, so it lives and dies with this content, and gives both their first
    // size.
    void hold(MenuBarView* panel) {
        panel_ = panel;
        panel->setParent(this);
        fit();
    }
    void fit() {
        // Events can arrive before hold() has set the panel.
        if (!panel_) return;
        // The width is fixed and the height follows from it: a panel 600 high makes the content
        // 624 high, 12 above and 12 below.
        const int h = panel_->heightForWidth(MenuBarView::panelWidth);
        panel_->setGeometry(0, int(previewMargin), MenuBarView::panelWidth, h);
        setFixedSize(MenuBarView::panelWidth, h + int(2 * previewMargin));
    }

protected:
    bool event(QEvent* e) override {
        // This widget has no layout of its own, so Qt posts the request here when the panel's size
        // hint changes, for example after a section is hidden. Without the new fit the panel would
        // keep its old height and the scroll range would be wrong.
        if (e->type() == QEvent::LayoutRequest) fit();
        return QWidget::event(e);
    }

private:
    MenuBarView* panel_ = nullptr;
};

// The preview's box: the strip that stands for the menu bar, and the panel
// scrolling under it.
class PreviewBox final : public QWidget {
public:
    explicit PreviewBox(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(SettingsSheet::previewWidth, int(stripHeight) + SettingsSheet::previewHeight);
    }
    void setText(const QString& text) {
        // The strip is set again at each new reading of the monitor; the same text costs no
        // repaint.
        if (text == text_) return;
        text_ = text;
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // The strip is cut with this outline, so its upper corners follow the box's round ones
        // while its lower edge stays straight.
        const QPainterPath box = Shape::rounded(r, 12);
        Shape::fill(p, r, 12, Colors::hex(0x141518));
        QPainterPath strip;
        strip.addRect(QRectF(0, 0, r.width(), stripHeight));
        p.fillPath(box.intersected(strip), Colors::hex(0xFFFFFF, 0.06));
        // The items sit at the strip's right end, 10 points in.
        const double w = itemWidth(text_);
        paintItem(p, QPointF(r.width() - 10 - w, 0), stripHeight, text_);
    }

private:
    QString text_;
};

}  // namespace

// ---- the label cards

LabelStyleCard::LabelStyleCard(MenuLabelStyle style, const QString& sample, QWidget* parent)
    : QAbstractButton(parent), style_(style), sample_(sample), selected_(new Anim(0, this)) {
    setCheckable(true);
    setText(q(MenuLabelStyles::title(style)));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(selected_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // A screen reader's Toggle sets the check itself, no click: it asks as
    // a click does, and the check goes back to what the preferences say.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        // setSelected() stores chosen_ before it sets the check, so its own change stops here. A
        // change from outside differs from chosen_, is undone by setChecked(), which comes back
        // through this handler and stops here as well, and is then passed on as a click.
        if (on == chosen_) return;
        setChecked(chosen_);
        emit clicked(chosen_);
    });
    pressScale(this);
}

// Only the preferences choose the card: a click asks, it does not toggle.
void LabelStyleCard::nextCheckState() {}

void LabelStyleCard::setSample(const QString& sample) {
    if (sample == sample_) return;
    sample_ = sample;
    update();
}

void LabelStyleCard::setSelected(bool on, bool animated) {
    // Checked is what assistive technology reads as selected.
    chosen_ = on;
    // Comes after chosen_ is stored: the toggled handler compares the two, and in the other order
    // it would take this for a request from outside and undo it.
    setChecked(on);
    if (animated)
        selected_->to(on ? 1 : 0, curveOf(Motion::snappy()));
    else
        selected_->jump(on ? 1 : 0);
}

QSize LabelStyleCard::sizeHint() const {
    const TextStyle title = textStyle(11.5, Weight::semibold, Palette::text);
    // The same figures as in paintCard(): 8 above, the pill of 22, 7 between, the title's line and
    // 8 below. That is 45 plus the line height, so a line of 14.2 gives 60 after rounding up.
    // Change both places together.
    const double h = 8 + cardSample + 7 + Typeset::lineHeight(title) + 8;
    return {100, int(std::ceil(h))};
}

QSize LabelStyleCard::minimumSizeHint() const { return {60, sizeHint().height()}; }

void LabelStyleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Keeps a value outside 0 to 1 from pushing the colour mix and the border width past their
    // ends.
    const double t = std::clamp(selected_->value(), 0.0, 1.0);
    const QRectF r(rect());
    const bool on = isChecked();
    // The check is in the key beside t because the two part ways during the animation: colours and
    // border follow t, while the title changes weight and colour at once with the check. Anything
    // new that paintCard() reads must join the key, or an old picture would be copied back.
    kept().draw(p, devicePixels(p, r), keyOf("card", t, double(on), sample_, text(), r.width(), r.height()),
                [&] { paintCard(p, t, on); });
}

void LabelStyleCard::paintCard(QPainter& p, double t, bool on) {
    const QRectF r(rect());
    p.setRenderHint(QPainter::Antialiasing);
    Shape::fill(p, r, 10, Colors::mix(Colors::q(Palette::sunken), Colors::q(Palette::amber, 0.08), t));
    const double border = 1 + 0.5 * t;
    Shape::strokeInside(p, r, 10, border, Colors::mix(Colors::q(Palette::panelStroke), Colors::q(Palette::amber, 0.7), t));

    // The sample item, centred.
    const double inner = itemWidth(sample_);
    // The pill is the item plus 8 points on each side. On a card 128 wide with an item of 40 it is
    // 56 wide and starts at 36, and the item itself starts at 44.
    const QRectF pill((r.width() - inner - 16) / 2, 8, inner + 16, cardSample);
    Shape::fill(p, pill, 5, Colors::hex(0xFFFFFF, 0.08));
    paintItem(p, QPointF(pill.x() + 8, pill.y()), cardSample, sample_);

    const TextStyle title = on ? textStyle(11.5, Weight::semibold, Palette::text)
                               : textStyle(11.5, Weight::regular, Palette::text2);
    Typeset::draw(p, QRectF(4, pill.bottom() + 7, r.width() - 8, Typeset::lineHeight(title)), title, text(),
                  Qt::AlignHCenter | Qt::AlignVCenter);
}

// ---- the switch

SmallSwitch::SmallSwitch(QWidget* parent) : QAbstractButton(parent), knob_(new Anim(0, this)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(knob_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

// Qt calls this for setChecked() but not for one made from within nextCheckState(). So a state set
// by code puts the knob in place at once, while a click lets it slide.
void SmallSwitch::checkStateSet() { knob_->jump(isChecked() ? 1 : 0); }

void SmallSwitch::nextCheckState() {
    // The base call flips the check first, so isChecked() below already gives the new state and
    // the knob heads for it. The toggled signal goes out within this call, before the knob starts.
    QAbstractButton::nextCheckState();
    knob_->to(isChecked() ? 1 : 0, curveOf(Motion::quick()));
}

void SmallSwitch::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void SmallSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double t = std::clamp(knob_->value(), 0.0, 1.0);
    // The opacity is part of the key because paintSwitch() bakes the row's fade into the picture.
    kept().draw(p, devicePixels(p, rect()), keyOf("switch", t, opacity_, width(), height()), [&] { paintSwitch(p, t); });
}

void SmallSwitch::paintSwitch(QPainter& p, double t) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::mix(Colors::hex(0xFFFFFF, 0.16), Colors::q(Palette::amber), t));
    p.drawPath(Shape::capsule(track));
    // At 30 by 17 the track is 29 by 16 and the knob 13 wide. Its left edge runs from 2 when off
    // to 15 when on, which leaves 1.5 points to the track at either end.
    const double d = track.height() - 3;
    const double x = track.left() + 1.5 + t * (track.width() - 3 - d);
    const QRectF knob(x, track.top() + 1.5, d, d);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(knob.translated(0, 0.5));
    p.setBrush(QColor(0xF4, 0xF4, 0xF6));
    p.drawEllipse(knob);
}

// ---- a section row

SectionRow::SectionRow(MenuSection section, bool on, QWidget* parent)
    : QWidget(parent),
      section_(section),
      on_(on),
      hoverAnim_(new Anim(0, this)),
      onAnim_(new Anim(on ? 1 : 0, this)),
      top_(new Anim(0, this)),
      liftAnim_(new Anim(0, this)),
      switch_(new SmallSwitch(this)) {
    setObjectName(QString::fromStdString(MenuSections::raw(section)));
    setFixedHeight(rowHeight);
    setAttribute(Qt::WA_Hover);
    const auto& t = MenuSections::text(section);
    // Set before the toggled signal is connected, so building a row does not report its first
    // state as a change made by the user.
    switch_->setChecked(on);
    switch_->setAccessibleName("Show " + q(t.title));
    connect(switch_, &QAbstractButton::toggled, this, [this](bool v) { emit switched(v); });
    connect(hoverAnim_, &Anim::changed, this, qOverload<>(&QWidget::update));
    connect(onAnim_, &Anim::changed, this, [this] {
        applyOpacity();
        update();
    });
    connect(liftAnim_, &Anim::changed, this, &SectionRow::applyLift);
    // onAnim_ starts at its final value and has nothing to announce, so the switch gets its first
    // fade here by hand.
    applyOpacity();
}

void SectionRow::setLifted(bool on) {
    // A drag calls this on each mouse move; only the first call may start the animation.
    if (on == lifted_) return;
    lifted_ = on;
    liftAnim_->to(on ? 1 : 0, curveOf(Motion::snappy()));
}

double SectionRow::lift() const { return std::clamp(liftAnim_->value(), 0.0, 1.0); }

ShadowStyle SectionRow::liftShadow(double amount) {
    // Darkness, blur and drop grow together. At 0.5 the alpha is 45 (44.6 rounded), the blur 7 and
    // the offset 3; at 1 they are 89, 14 and 6.
    return {QColor(0, 0, 0, int(std::lround(0.35 * amount * 255))), 14 * amount, QPointF(0, 6 * amount), 10};
}

// Through the effect only while raised: at rest the row paints straight.
void SectionRow::applyLift() {
    const double t = lift();
    auto* fx = VisualEffect::of(this);
    fx->setShadow("lift", liftShadow(t));
    // Under reduced motion the size stays at 1 and only the shadow shows the lift. Otherwise the
    // scale goes up to 1.02, which makes a row 40 high 40.8.
    const double grow = Env::reduceMotion() ? 0 : liftScale - 1;
    fx->setLook("lift", Look{1, {}, 1 + grow * t, {0.5, 0.5}});
}

void SectionRow::setOn(bool on, bool animated) {
    // The switch and on_ are compared apart because they can differ: after a click the switch
    // already shows the new state while on_ still holds the old one. A change that comes from the
    // preferences, such as a reset, has to move both.
    if (on != switch_->isChecked()) {
        // Without the blocker the switch would send toggled, and the row would report the
        // preferences' own change back to them as a new one. The knob still moves, since
        // checkStateSet() is a virtual call and not a signal.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(on);
    }
    if (on == on_) return;
    on_ = on;
    if (animated)
        onAnim_->to(on ? 1 : 0, curveOf(Motion::quick()));
    else
        onAnim_->jump(on ? 1 : 0);
    update();
}

void SectionRow::setHovered(bool on) {
    if (on == hover_) return;
    hover_ = on;
    hoverAnim_->to(on ? 1 : 0, curveOf(Motion::hover()));
}

// Halfway through the fade this gives 0.85.
double SectionRow::opacity() const { return 0.7 + 0.3 * std::clamp(onAnim_->value(), 0.0, 1.0); }

// The row and its switch are drawn faded together; painting it here spares
// an offscreen pass per row.
void SectionRow::applyOpacity() { switch_->setOpacity(opacity()); }

void SectionRow::enterEvent(QEnterEvent*) { setHovered(true); }
void SectionRow::leaveEvent(QEvent*) { setHovered(false); }

void SectionRow::resizeEvent(QResizeEvent*) {
    const QSize s = switch_->size();
    // In a row of 400 by 40 the switch of 30 by 17 lands at x 358 and y 11, the half point dropped
    // by the whole-number division.
    switch_->move(width() - 12 - s.width(), (height() - s.height()) / 2);
}

void SectionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r(rect());
    const double hover = std::clamp(hoverAnim_->value(), 0.0, 1.0);
    const double on = std::clamp(onAnim_->value(), 0.0, 1.0);
    // The text ends 8 points short of the switch, at 350 in a row 400 wide.
    const double right = switch_->geometry().left() - 8;
    // The section's number stands for its symbol, title and detail, and the row's opacity follows
    // from the on value, so neither needs an entry of its own in the key.
    kept().draw(p, devicePixels(p, r), keyOf("row", int(section_), hover, on, right, r.width(), r.height()),
                [&] { paintRow(p, hover, on, right); });
}

void SectionRow::paintRow(QPainter& p, double hover, double on, double right) {
    const QRectF r(rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    Shape::fill(p, r, 10, Colors::mix(Colors::q(Palette::sunken), Colors::q(Palette::panelHover), hover));
    Shape::strokeInside(p, r, 10, 1, Colors::q(Palette::panelStroke, 0.5 + 0.5 * on));

    const auto& t = MenuSections::text(section_);
    // x walks from left to right: the handle from 12 to about 25.4, the tile from 36.4 to 62.4,
    // the text from 73.4 up to the given right end.
    double x = 12;
    const QRectF handle(x, (r.height() - symbol11) / 2, symbol11, symbol11);
    Glyphs::paint(p, handle, "line.3.horizontal", Colors::mix(Colors::q(Palette::text5), Colors::q(Palette::text2), hover),
                  Weight::semibold);
    x = handle.right() + 11;
    const QRectF tile(x, (r.height() - 26) / 2, 26, 26);
    Shape::fill(p, tile, 7, Colors::mix(Colors::q(Palette::slate, 0.14), Colors::q(Palette::amber, 0.14), on));
    Glyphs::paint(p, tile.adjusted(6, 6, -6, -6), q(t.symbol),
                  Colors::mix(Colors::q(Palette::text3), Colors::q(Palette::amber), on), Weight::semibold);
    x = tile.right() + 11;

    const TextStyle title = textStyle(12.5, Weight::semibold, Colors::mix(Colors::q(Palette::text3), Colors::q(Palette::text), on));
    const TextStyle detail = textStyle(11, Weight::regular, Palette::text4);
    const double th = Typeset::lineHeight(title), dh = Typeset::lineHeight(detail);
    // Centres title and detail as one block with 1 point between them: lines of 15 and 14 in a row
    // of 40 start at 5.
    const double top = (r.height() - th - 1 - dh) / 2;
    Typeset::draw(p, QRectF(x, top, right - x, th), title, q(t.title));
    Typeset::draw(p, QRectF(x, top + th + 1, right - x, dh), detail, q(t.detail));
}

// ---- the list

SectionList::SectionList(Prefs& prefs, QWidget* parent) : QWidget(parent), prefs_(prefs) {
    setObjectName("sections");
    const int n = static_cast<int>(prefs_.menuOrder().size());
    setFixedHeight(n * pitch);
    for (MenuSection s : prefs_.menuOrder()) {
        auto* row = new SectionRow(s, prefs_.isOn(s), this);
        rows_[s] = row;
        // Each step of a row's animation comes through here and moves the widgets; the animation
        // by itself only changes a number.
        connect(row->top(), &Anim::changed, this, [this] { place(false); });
        connect(row, &SectionRow::switched, this, [this, s](bool on) { prefs_.set(s, on); });
    }
    connect(&prefs_, &Prefs::menuOrderChanged, this, [this] {
        if (!dragging()) place(true);
    });
    // Rows are not told directly when their switch is flipped. The flip goes to the preferences,
    // and this signal brings the new state to the list, so a reset takes the same way.
    connect(&prefs_, &Prefs::menuHiddenChanged, this, &SectionList::syncOn);
    place(false);
}

SectionRow* SectionList::row(MenuSection s) const {
    auto it = rows_.find(s);
    return it == rows_.end() ? nullptr : it->second;
}

std::vector<SectionRow*> SectionList::rows() const {
    std::vector<SectionRow*> out;
    for (MenuSection s : prefs_.menuOrder()) out.push_back(row(s));
    return out;
}

int SectionList::slotAt(double y, int count) {
    // Rounds to the nearest slot, so a row changes place once it is more than half a row over:
    // with a pitch of 44, y 60 gives slot 1 and y 70 gives slot 2. An empty list gives 0.
    return std::clamp(static_cast<int>(std::lround(y / pitch)), 0, std::max(count - 1, 0));
}

QSize SectionList::sizeHint() const { return {400, static_cast<int>(rows_.size()) * pitch}; }

void SectionList::syncOn() {
    // Goes through the whole list, but setOn() returns early for a row that already has its state,
    // so only changed rows animate.
    for (auto& [s, row] : rows_) row->setOn(prefs_.isOn(s), true);
}

// Gives each row its slot in the current order and moves the widgets to where their animations
// stand. The order in the preferences stays untouched during a drag; the gap for the dragged row
// exists only in the slots worked out here.
void SectionList::place(bool animated) {
    const auto order = prefs_.menuOrder();
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) {
        SectionRow* r = row(order[i]);
        if (!r) continue;
        // While a row is dragged the others make room for it.
        int slot = i;
        // Rows between the old and the new place shift by one towards the gap. With row 1 held
        // over slot 3, rows 2 and 3 take slots 1 and 2; with row 3 held over slot 1, rows 1 and 2
        // take slots 2 and 3.
        if (dragging() && i != drag_) {
            if (drag_ < over_ && i > drag_ && i <= over_) slot = i - 1;
            if (over_ < drag_ && i >= over_ && i < drag_) slot = i + 1;
        }
        const double y = slot * pitch;
        // The dragged row follows the pointer and gets its position from mouseMoveEvent().
        if (!(dragging() && i == drag_)) {
            // Starts an animation only for a new target, so repeated calls do not restart one
            // under way. The plain call below leaves running rows alone for a like reason: it is
            // made on each step of any row's animation and would otherwise cut the others short.
            if (animated && std::abs(r->top()->target() - y) > 0.01) {
                // The signal is tied to place(), so without the blocker this would call itself
                // from the middle of the loop.
                const QSignalBlocker quiet(r->top());
                r->top()->to(y, curveOf(Motion::smooth()));
            } else if (!animated && !r->top()->running() && std::abs(r->top()->value() - y) > 0.01) {
                const QSignalBlocker quiet(r->top());
                r->top()->jump(y);
            }
        }
        // The inset centres a row of 40 in its pitch of 44: the third row, at 88, covers 90 to
        // 130.
        r->setGeometry(0, static_cast<int>(std::lround(r->top()->value())) + inset, width(), SectionRow::rowHeight);
    }
}

void SectionList::resizeEvent(QResizeEvent*) { place(false); }

// A press on a row's body gets here because SectionRow leaves mouse presses unhandled and Qt
// passes them on to the parent, in the parent's coordinates. The switch takes its own presses, so
// using it does not start a drag.
void SectionList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int n = static_cast<int>(prefs_.menuOrder().size());
    // Whole pitches above the pointer give the index: a press at 100 takes row 2.
    const int at = static_cast<int>(event->position().y()) / pitch;
    if (at < 0 || at >= n) return QWidget::mousePressEvent(event);
    drag_ = at;
    over_ = at;
    // The row is only taken, not yet dragged: dragging() stays false until the pointer has moved
    // far enough.
    moved_ = false;
    pressAt_ = event->position();
    event->accept();
}

void SectionList::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF d = event->position() - pressAt_;
    // Small shakes during a click do not count. Once the drag has begun the distance no longer
    // matters, so the row can be brought back close to where it started.
    if (!moved_ && d.manhattanLength() < QApplication::startDragDistance()) return;
    const int n = static_cast<int>(prefs_.menuOrder().size());
    SectionRow* r = row(prefs_.menuOrder()[drag_]);
    moved_ = true;
    // Siblings are painted in stacking order; without this a row further down the list would cover
    // the lifted one.
    r->raise();
    r->setLifted(true);
    // Measured from the row's own slot and kept inside the list. Row 1 pulled down by 70 has its
    // top at 114, which is slot 3 in a list long enough for it.
    const double y = std::clamp(drag_ * pitch + d.y(), 0.0, double((n - 1) * pitch));
    {
        const QSignalBlocker quiet(r->top());
        r->top()->jump(y);
    }
    const int over = slotAt(y, n);
    // Only a new slot sends the other rows to new places. Otherwise the plain call just moves the
    // dragged widget to the y set above.
    if (over != over_) {
        over_ = over;
        place(true);
    } else {
        place(false);
    }
}

void SectionList::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ < 0 || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Copied out because the fields are cleared before the drop is carried out.
    const int from = drag_, over = over_;
    const bool moved = moved_;
    if (SectionRow* r = row(prefs_.menuOrder()[from])) r->setLifted(false);
    // Must come before the move: the handler for a changed order skips placing while dragging() is
    // true, and the dropped row would stay where it was let go. In the case above, from 1 to slot
    // 3, destination() turns the slot into index 4.
    drag_ = -1;
    over_ = -1;
    moved_ = false;
    // A drop on its own place leaves the order as it was.
    if (moved && over != from)
        prefs_.move({from}, destination(from, over));
    else
        place(true);
}

// ---- the sheet

SettingsSheet::SettingsSheet(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, QWidget* parent)
    : ModalCard(cardWidth, parent), model_(model), monitor_(monitor), prefs_(prefs), clock_(clock) {
    setObjectName("settings");
    QVBoxLayout* body = this->body();
    body->setSpacing(0);
    // The two columns and their gap (744) are wider than the card's inside
    // (736): they stand centred, 4 points into each side margin.
    body->setContentsMargins(18, 22, 18, 22);

    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    top->setAlignment(Qt::AlignTop);
    auto* leftWidget = new QWidget;
    leftWidget->setFixedWidth(400);
    auto* left = new QVBoxLayout(leftWidget);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(18);
    left->addWidget(header());
    left->addWidget(labelPicker());
    left->addWidget(sections());
    left->addStretch(1);
    top->addWidget(leftWidget, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(heading("Preview"));
    right->addWidget(preview());
    right->addStretch(1);
    top->addLayout(right);
    body->addLayout(top);
    body->addSpacing(18);
    body->addLayout(footer());

    // Refreshes the strip with the monitor's live percentage and the cards with the fixed sample
    // one; both take the free space from the model. It needs box_ and cards_, which preview() and
    // labelPicker() have filled by now.
    const auto syncStrip = [this] {
        static_cast<PreviewBox*>(box_)->setText(
            sampleText(prefs_.labelStyle(), model_.disk().available, monitor_.vitals().freePercent));
        for (auto& [style, c] : cards_) c->setSample(sampleText(style, model_.disk().available, samplePercent));
    };
    connect(&model_, &AppModel::changed, this, [syncStrip](AppModel::Field f) {
        if (f == AppModel::Field::disk) syncStrip();
    });
    connect(&monitor_, &Monitor::vitalsChanged, this, syncStrip);
    connect(&prefs_, &Prefs::labelStyleChanged, this, [this, syncStrip] {
        // Goes over all cards, so the one chosen before is cleared in the same pass that marks the
        // new one.
        for (auto& [style, c] : cards_) c->setSelected(style == prefs_.labelStyle(), true);
        syncStrip();
    });
    connect(&prefs_, &Prefs::changed, this, &SettingsSheet::syncReset);
    // The connections report only later changes, so both sync steps run once here for the first
    // picture.
    syncStrip();
    syncReset();
}

QString SettingsSheet::sampleText(MenuLabelStyle style, std::int64_t available, std::int64_t freePercent) {
    return MenuLabel::of(available, false, freePercent, style).text;
}

// box_ is held as a plain QWidget because PreviewBox is known in this source only; preview()
// stores nothing else there, which makes the cast valid.
QString SettingsSheet::stripText() const { return static_cast<PreviewBox*>(box_)->text(); }

LabelStyleCard* SettingsSheet::card(MenuLabelStyle style) const {
    auto it = cards_.find(style);
    return it == cards_.end() ? nullptr : it->second;
}

QWidget* SettingsSheet::header() {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new IconTile("slider.horizontal.3", Colors::q(Palette::amber), 38));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new Label("Settings", textStyle(18, Weight::bold, Palette::text)));
    titles->addWidget(
        new Label(QString("Shape Kestrova's icon and panel in the ") + PlatformWords::tray + ".",
                  textStyle(12.5, Weight::regular, Palette::text2)));
    row->addLayout(titles, 1);
    return w;
}

QWidget* SettingsSheet::labelPicker() {
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(heading(PlatformWords::trayIcon));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (MenuLabelStyle style : MenuLabelStyles::all) {
        auto* c = new LabelStyleCard(style, sampleText(style, model_.disk().available, samplePercent));
        c->setObjectName(QString::fromStdString(MenuLabelStyles::raw(style)));
        // Without animation, so that the sheet opens with its choice already marked.
        c->setSelected(style == prefs_.labelStyle(), false);
        // Writes the choice and leaves the card as it is; the card is marked when
        // labelStyleChanged comes back.
        connect(c, &QAbstractButton::clicked, this, [this, style] { prefs_.setLabelStyle(style); });
        cards_[style] = c;
        row->addWidget(c, 1);
    }
    column->addLayout(row);
    return w;
}

QWidget* SettingsSheet::sections() {
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(heading(PlatformWords::trayPanel));
    top->addStretch(1);
    top->addWidget(new Label("Drag to reorder", textStyle(11, Weight::regular, Palette::text4)));
    column->addLayout(top);
    list_ = new SectionList(prefs_);
    column->addWidget(list_);
    return w;
}

QWidget* SettingsSheet::preview() {
    auto* box = new PreviewBox;
    box_ = box;
    scroll_ = new QScrollArea(box);
    scroll_->setObjectName("preview");
    // Right below the strip: the box is 494 high, 24 for the strip and 470 for this area.
    scroll_->setGeometry(0, int(stripHeight), previewWidth, previewHeight);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content fixes its own size in fit(); a resizable widget would be fitted to the viewport
    // instead.
    scroll_->setWidgetResizable(false);
    FocusRing::around(scroll_);
    // The selector reaches the viewport and the content inside it. Left opaque, they would hide
    // the box's dark fill and its round lower corners.
    scroll_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    auto* content = new PreviewContent;
    panel_ = new MenuBarView(model_, monitor_, prefs_, clock_, true);
    // A picture of the panel: the pointer never reaches it.
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The effect changes only how the panel is drawn. Its geometry stays at full size, and
    // setGraphicsEffect() takes ownership of the effect.
    panel_->setGraphicsEffect(new PreviewEffect(panel_));
    content->hold(panel_);
    setUnfilledWidget(scroll_, content);
    return box;
}

QLayout* SettingsSheet::footer() {
    // A layout, not a widget: the buttons' shadows spill into the card's margin.
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    login_ = new CheckButton("Open at login", Colors::q(Palette::amber), 12);
    bindLoginItem(login_, model_);
    tip(login_, QString("Starts Kestrova in the ") + PlatformWords::tray + " when you log in, without the window");
    reset_ = new LinkButton("Reset to default", Colors::q(Palette::text2), 12, Weight::medium);
    // Only the preferences are reset; cards, rows, strip and this button follow through their
    // signals.
    connect(reset_, &QAbstractButton::clicked, this, [this] { prefs_.reset(); });
    done_ = new PrimaryButton("Done");
    done_->setFixedButtonHeight(34);
    // Closing goes through the model, and there is nothing to store first, since each change was
    // written when it was made.
    connect(done_, &QAbstractButton::clicked, this, [this] { model_.setSettingsOpen(false); });
    row->addWidget(login_, 0, Qt::AlignVCenter);
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(done_, 0, Qt::AlignVCenter);
    return row;
}

// Runs at each change of the preferences. The button can be pressed only while something differs
// from the defaults, and is otherwise faded to 40 % as well as disabled. The look has a name of
// its own, so setting it again replaces the earlier one.
void SettingsSheet::syncReset() {
    const bool on = !prefs_.isDefault();
    reset_->setEnabled(on);
    Look l;
    l.opacity = on ? 1 : 0.4;
    VisualEffect::of(reset_)->setLook("disabled", l);
}

}  // namespace kestrova
