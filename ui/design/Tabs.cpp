/*
 * Draws two segmented tab bars by hand and handles their mouse, keyboard and accessibility input.
 * Hit testing, painting and accessibility take their rectangles from the same segment geometry, so
 * they agree on where a tab is. The larger bar answers a choice by emitting select() and leaves
 * the change to a call of setSelection(); the smaller one changes its own selection and then
 * reports it. In both, a change first captures the pill as drawn, then moves the selection and
 * runs a slide from 0 to 1, and painting blends the pill between the two places.
 */
#include "ui/design/Tabs.h"

#include "core/Motion.h"
#include "core/Palette.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QColor barFill() { return Colors::hex(0x25262C); }
QColor barBorder() { return Colors::hex(0x2E3037); }
QColor pillFill() { return Colors::hex(0x3D3F48); }
QColor dotRing() { return Colors::hex(0x25272C); }
QColor hoveredTitle() { return Colors::hex(0xE4E6EA); }

TextStyle titleStyle(double size, QColor color) {
    TextStyle s;
    s.size = size;
    s.weight = Weight::semibold;
    s.color = color;
    s.elide = Elide::none;
    return s;
}

// `t` is not held to 0 to 1, so a curve that overshoots carries the pill past its target: from x 2
// to x 66, a `t` of 1.1 gives 72.4.
QRectF mixRect(const QRectF& a, const QRectF& b, double t) {
    return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
            a.height() + (b.height() - a.height()) * t};
}

}  // namespace

// ---- SegmentedTabs

const QVector<SegmentedTabs::Tab>& SegmentedTabs::allTabs() {
    // The order here is the order on screen and for the arrow keys. Ids and positions are equal in
    // this list but are used apart: selection_, hover_ and pressed_ hold ids, while current_ and
    // the accessibility calls hold positions.
    static const QVector<Tab> tabs{{0, QStringLiteral("Home")},     {1, QStringLiteral("Storage")},
                                   {2, QStringLiteral("Clean")},    {3, QStringLiteral("Projects")},
                                   {4, QStringLiteral("Speed")},    {5, QStringLiteral("This week")}};
    return tabs;
}

const QMap<int, double>& SegmentedTabs::defaultWidths() {
    static const QMap<int, double> widths{{0, 64}, {1, 76}, {2, 62}, {3, 80}, {4, 70}, {5, 88}};
    return widths;
}

QSizeF SegmentedTabs::barSize(const QMap<int, double>& widths) {
    double w = 0;
    // The fallback matches widthOf(), so the bar is as long as its segments together. The default
    // widths add up to 440 points before the insets.
    for (const auto& t : allTabs()) w += widths.value(t.id, missingWidth);
    return {w + 2 * inset, segmentHeight + 2 * inset};
}

SegmentedTabs::SegmentedTabs(int selection, QSet<int> dot, QMap<int, double> widths, QWidget* parent)
    : QWidget(parent), selection_(selection), previous_(selection), dot_(std::move(dot)), widths_(std::move(widths)),
      slide_(new Anim(1, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(slide_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // Dots that are on from the start jump to full size, so they do not grow in when the bar first
    // appears.
    for (const auto& t : allTabs()) dotAnim(t.id)->jump(dot_.contains(t.id) ? 1 : 0);
    // Tab reaches the bar; a click chooses without taking focus.
    setFocusPolicy(Qt::TabFocus);
    Accessible::attach(this);
    resize(sizeHint());
}

// Made on first use and owned by the bar. titleColor() is const and looks in the map itself,
// taking a tab without an entry as not hovered.
Anim* SegmentedTabs::hoverAnim(int tab) {
    if (!hoverAnims_.contains(tab)) {
        auto* a = new Anim(0, this);
        connect(a, &Anim::changed, this, qOverload<>(&QWidget::update));
        hoverAnims_.insert(tab, a);
    }
    return hoverAnims_.value(tab);
}

Anim* SegmentedTabs::dotAnim(int tab) {
    if (!dotAnims_.contains(tab)) {
        auto* a = new Anim(0, this);
        connect(a, &Anim::changed, this, qOverload<>(&QWidget::update));
        dotAnims_.insert(tab, a);
    }
    return dotAnims_.value(tab);
}

void SegmentedTabs::setSelection(int tab) {
    if (tab == selection_) return;
    // The slide starts from where the pill and the titles are drawn now.
    slideFrom_ = pillRect();
    onFrom_.clear();
    for (const auto& t : allTabs()) onFrom_.insert(t.id, onNow(t.id));
    previous_ = selection_;
    // Changed only after pillRect() was read above: that call aims at the segment of selection_,
    // so with the last slide at rest it would already return the new place and leave nothing to
    // slide.
    selection_ = tab;
    slide_->run(0, 1, Curve::of(Motion::snappy()));
    update();
    QAccessible::State selected;
    // The same flag goes out for the tab that lost the selection and the one that gained it: it
    // names what changed, and accessibleItem() tells the new value.
    selected.selected = true;
    for (int i = 0; i < allTabs().size(); ++i)
        if (allTabs()[i].id == previous_ || allTabs()[i].id == tab) Accessible::itemStateChanged(this, i, selected);
}

int SegmentedTabs::currentTab() const {
    return current_ >= 0 && current_ < allTabs().size() ? allTabs()[current_].id : selection_;
}

int SegmentedTabs::accessibleCount() const { return int(allTabs().size()); }

Accessible::Item SegmentedTabs::accessibleItem(int index) const {
    const Tab& t = allTabs()[index];
    Accessible::Item item;
    item.key = QString::number(t.id);
    item.role = QAccessible::PageTab;
    item.name = t.title;
    item.rect = segmentRect(t.id).toAlignedRect();
    item.selectable = true;
    item.selected = t.id == selection_;
    item.actions = {QAccessibleActionInterface::pressAction()};
    return item;
}

void SegmentedTabs::accessibleAction(int index, int) { emit select(allTabs()[index].id); }

void SegmentedTabs::keyPressEvent(QKeyEvent* e) {
    if (!segmentKey(this, e, current_, accessibleCount(), [this](int i) { emit select(allTabs()[i].id); }))
        QWidget::keyPressEvent(e);
}

void SegmentedTabs::focusInEvent(QFocusEvent* e) {
    // Each time focus arrives, the keyboard position starts again from the selected tab, wherever
    // the arrows had left it. If selection_ matches no tab, the old position stays.
    for (int i = 0; i < allTabs().size(); ++i)
        if (allTabs()[i].id == selection_) current_ = i;
    QWidget::focusInEvent(e);
    Accessible::itemFocused(this, current_);
    update();
}

void SegmentedTabs::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// Shared by both bars. Arrows only move `current`, and Space, Return or Enter chooses it. A false
// result means the key was not used and the caller should hand it to QWidget.
bool segmentKey(QWidget* w, QKeyEvent* e, int& current, int count, const std::function<void(int)>& choose) {
    if (count <= 0) return false;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = e->key() == Qt::Key_Left ? -1 : 1;
        // Stops at the ends instead of wrapping: with six tabs, Right at 5 stays at 5. A starting
        // value of -1 leads to 0 with either arrow. The key counts as used even when nothing
        // moves.
        current = std::clamp(current + step, 0, count - 1);
        Accessible::itemFocused(w, current);
        w->update();
        return true;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && current < count) choose(current);
        return true;
    default: return false;
    }
}

void SegmentedTabs::setDot(const QSet<int>& dot) {
    // Set again on every monitor sample, mostly unchanged.
    if (dot == dot_) return;
    for (const auto& t : allTabs()) {
        bool was = dot_.contains(t.id), now = dot.contains(t.id);
        if (was != now) dotAnim(t.id)->to(now ? 1 : 0, Curve::of(Motion::snappy()));
    }
    // Replaced after the loop, which needs the old set to find the tabs whose dot comes or goes;
    // the others keep their animation untouched.
    dot_ = dot;
    update();
}

double SegmentedTabs::widthOf(int tab) const { return widths_.value(tab, missingWidth); }

// Adds up the widths of the tabs before it: with the default widths, tab 2 starts 64 + 76 = 140
// points after the inset. An unknown id gives a null rectangle, which pillRect() passes on and
// paintEvent() takes as no pill.
QRectF SegmentedTabs::segmentRect(int tab) const {
    double x = inset;
    for (const auto& t : allTabs()) {
        if (t.id == tab) return {x, inset, widthOf(t.id), segmentHeight};
        x += widthOf(t.id);
    }
    return {};
}

QRectF SegmentedTabs::pillRect() const {
    QRectF to = segmentRect(selection_);
    // slideFrom_ is null until the first change, and also after a change from an id that had no
    // segment; the pill then stands at its target without sliding.
    if (slideFrom_.isNull() || to.isNull()) return to;
    return mixRect(slideFrom_, to, slide_->value());
}

double SegmentedTabs::onNow(int tab) const {
    const double target = tab == selection_ ? 1 : 0;
    // No change has been made yet, so there is nothing to blend from. Later the slide value weighs
    // start against target: from 0 to 1 at 0.25 gives 0.25. The clamp keeps an overshoot out of
    // the colour mix.
    if (onFrom_.isEmpty()) return target;
    const double from = onFrom_.value(tab, 0);
    return std::clamp(from + (target - from) * slide_->value(), 0.0, 1.0);
}

QColor SegmentedTabs::titleColor(int tab) const {
    double h = hoverAnims_.contains(tab) ? std::clamp(hoverAnims_.value(tab)->value(), 0.0, 1.0) : 0;
    QColor base = h >= 1 ? hoveredTitle() : h <= 0 ? Colors::q(Palette::text2)
                                                   : Colors::mix(Colors::q(Palette::text2), hoveredTitle(), h);
    const double on = onNow(tab);
    // White covers the hover colour completely once the tab is fully on; until then the hover
    // blend serves as the base and shows through in part.
    if (on >= 1) return Qt::white;
    return on <= 0 ? base : Colors::mix(base, Qt::white, on);
}

void SegmentedTabs::setHoveredTab(int tab) {
    if (tab == hover_) return;
    // The tab left and the tab entered have animations of their own, so one can fade out while the
    // other fades in. -1 stands for no tab and starts nothing.
    if (hover_ >= 0) hoverAnim(hover_)->to(0, Curves::tabHover());
    hover_ = tab;
    if (tab >= 0) hoverAnim(tab)->to(1, Curves::tabHover());
    update();
}

QSize SegmentedTabs::sizeHint() const {
    QSizeF s = barSize(widths_);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

int SegmentedTabs::tabAt(QPointF pos) const {
    // Neighbouring segments share an edge, and QRectF counts its edges as inside, so a point
    // exactly on the border goes to the earlier tab.
    for (const auto& t : allTabs())
        if (segmentRect(t.id).contains(pos)) return t.id;
    return -1;
}

void SegmentedTabs::mouseMoveEvent(QMouseEvent* e) { setHoveredTab(tabAt(e->position())); }

void SegmentedTabs::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton ? tabAt(e->position()) : -1;
}

void SegmentedTabs::mouseReleaseEvent(QMouseEvent* e) {
    int tab = tabAt(e->position());
    // A click needs press and release on the same tab: pressing on 2 and letting go on 3 chooses
    // nothing. A press with another button has set pressed_ to -1, which matches no tab.
    if (e->button() == Qt::LeftButton && tab >= 0 && tab == pressed_) emit select(tab);
    pressed_ = -1;
}

void SegmentedTabs::leaveEvent(QEvent*) { setHoveredTab(-1); }

// A dot at rest is the same on every frame of the pill's slide; the stroker's
// path around it costs more than its pixels, so what it made is copied back
// while the pixels under it stay the same.
void SegmentedTabs::paintRestingDot(QPainter& p, const QRectF& dot) {
    static DevicePixels::ResultCache kept(1 << 20);
    // The ring reaches a point past the dot; a pixel more for the edge.
    const QRect area =
        p.deviceTransform().mapRect(dot.adjusted(-1, -1, 1, 1)).toAlignedRect().adjusted(-1, -1, 1, 1);
    kept.draw(p, area, QByteArrayLiteral("tab dot"), [&] {
        p.save();
        p.setPen(QPen(dotRing(), 2));
        p.setBrush(Colors::q(Palette::orange));
        p.drawEllipse(dot);
        p.restore();
    });
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF bar(QPointF(0, 0), barSize(widths_));
    Shape::fill(p, bar, 10, barFill());
    Shape::strokeInside(p, bar, 10, 1, barBorder());

    QRectF pill = pillRect();
    if (!pill.isNull()) {
        Shadow::paint(p, pill, {QColor::fromRgbF(0, 0, 0, 0.35f), 4, {0, 2}, 7});
        Shape::fill(p, pill, 7, pillFill());
        Shape::strokeInside(p, pill, 7, 0.5, QColor::fromRgbF(1, 1, 1, 0.07f));
    }
    for (const auto& t : allTabs()) {
        QRectF seg = segmentRect(t.id);
        Typeset::draw(p, seg, titleStyle(12.5, titleColor(t.id)), t.title, Qt::AlignCenter);
        // The value serves as both scale and opacity, so an overshoot is let through up to 1.5:
        // 0.5 draws a dot 3 points wide at half opacity, 1.2 one of 7.2 points, fully opaque.
        double d = std::clamp(dotAnims_.contains(t.id) ? dotAnims_.value(t.id)->value() : 0.0, 0.0, 1.5);
        if (d <= 0) continue;
        // The dot ends 7 points before the segment's right edge: a segment ending at 100 has it
        // from 87 to 93.
        QRectF dot(seg.right() - 7 - 6, seg.top() + 6, 6, 6);
        if (d == 1) {
            paintRestingDot(p, dot);
            continue;
        }
        p.save();
        p.setOpacity(std::min(d, 1.0));
        // Scaling between these two moves keeps the dot's centre fixed; scaled alone, it would
        // drift towards or away from the bar's origin.
        p.translate(dot.center());
        p.scale(d, d);
        p.translate(-dot.center());
        p.setPen(QPen(dotRing(), 2));
        p.setBrush(Colors::q(Palette::orange));
        p.drawEllipse(dot);
        p.restore();
    }
    // Painted last so that nothing covers the ring. It marks the keyboard position, which can
    // differ from the selected tab while the arrows move.
    if (FocusRing::shows(this) && current_ >= 0) FocusRing::paint(p, segmentRect(allTabs()[current_].id), 7);
}

// ---- MiniTabs

MiniTabs::MiniTabs(QVector<Item> items, QString selection, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selection_(std::move(selection)), slide_(new Anim(1, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(slide_, &Anim::changed, this, qOverload<>(&QWidget::update));
    previous_ = selectedIndex();
    setFocusPolicy(Qt::TabFocus);
    Accessible::attach(this);
    resize(sizeHint());
}

Accessible::Item MiniTabs::accessibleItem(int index) const {
    Accessible::Item item;
    item.key = items_[index].value;
    item.role = QAccessible::PageTab;
    item.name = items_[index].title;
    item.rect = segmentRect(index).toAlignedRect();
    item.selectable = true;
    item.selected = index == selectedIndex();
    item.actions = {QAccessibleActionInterface::pressAction()};
    return item;
}

void MiniTabs::accessibleAction(int index, int) { setSelection(items_[index].value); }

void MiniTabs::keyPressEvent(QKeyEvent* e) {
    if (!segmentKey(this, e, current_, accessibleCount(), [this](int i) { setSelection(items_[i].value); }))
        QWidget::keyPressEvent(e);
}

void MiniTabs::focusInEvent(QFocusEvent* e) {
    // A selection that matches no item still gives the keyboard a place to start, the first
    // segment.
    current_ = std::max(0, selectedIndex());
    QWidget::focusInEvent(e);
    Accessible::itemFocused(this, current_);
    update();
}

void MiniTabs::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// With duplicate values the first item wins. -1 means that selection_ matches no item, which
// setSelection() permits.
int MiniTabs::selectedIndex() const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].value == selection_) return i;
    return -1;
}

void MiniTabs::setSelection(const QString& value) {
    // Returning without a signal ends the loop when a listener sets the same value back.
    if (value == selection_) return;
    int before = selectedIndex();
    slideFrom_ = pillRect();  // a change in mid-slide carries on from the drawn pill
    selection_ = value;
    previous_ = before;
    // A slide needs a pill at both ends. Coming from or going to a value that matches no item, the
    // slide jumps to its end, and the pill simply appears or vanishes.
    if (slideFrom_ && selectedIndex() >= 0)
        slide_->run(0, 1, Curves::miniTabs());
    else
        slide_->jump(1);
    QAccessible::State selected;
    selected.selected = true;
    for (int i : {before, selectedIndex()})
        if (i >= 0) Accessible::itemStateChanged(this, i, selected);
    // Sent after the selection and slide are updated, so a listener that reads the bar back finds
    // the new state.
    emit selectionChanged(value);
    update();
}

QRectF MiniTabs::segmentRect(int index) const {
    double x = inset;
    for (int i = 0; i < items_.size(); ++i) {
        if (i == index) return {x, inset, items_[i].width, segmentHeight};
        x += items_[i].width;
    }
    return {};
}

// An empty result means no item is selected: paintEvent() then draws no pill, and setSelection()
// stores it as having no place to slide from.
std::optional<QRectF> MiniTabs::pillRect() const {
    int i = selectedIndex();
    if (i < 0) return std::nullopt;
    QRectF to = segmentRect(i);
    if (!slideFrom_ || previous_ == i) return to;
    return mixRect(*slideFrom_, to, slide_->value());
}

QColor MiniTabs::titleColor(int index) const {
    // The title switches colour at once, without following the slide as the larger bar's titles
    // do.
    return index == selectedIndex() ? QColor(Qt::white) : Colors::q(Palette::text2);
}

QSize MiniTabs::sizeHint() const {
    double w = 0;
    for (const auto& it : items_) w += it.width;
    return {int(std::ceil(w + 2 * inset)), int(std::ceil(segmentHeight + 2 * inset))};
}

int MiniTabs::indexAt(QPointF pos) const {
    for (int i = 0; i < items_.size(); ++i)
        if (segmentRect(i).contains(pos)) return i;
    return -1;
}

void MiniTabs::mousePressEvent(QMouseEvent* e) { pressed_ = e->button() == Qt::LeftButton ? indexAt(e->position()) : -1; }

void MiniTabs::mouseReleaseEvent(QMouseEvent* e) {
    int i = indexAt(e->position());
    if (e->button() == Qt::LeftButton && i >= 0 && i == pressed_) setSelection(items_[i].value);
    pressed_ = -1;
}

void MiniTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF bar(rect());
    Shape::fill(p, bar, 8, barFill());
    Shape::strokeInside(p, bar, 8, 1, barBorder());
    if (auto pill = pillRect()) Shape::fill(p, *pill, 6, pillFill());
    for (int i = 0; i < items_.size(); ++i)
        Typeset::draw(p, segmentRect(i), titleStyle(11.5, titleColor(i)), items_[i].title, Qt::AlignCenter);
    if (FocusRing::shows(this) && current_ >= 0) FocusRing::paint(p, segmentRect(current_), 6);
}

}  // namespace kestrova
