/*
 * A base for widgets that draw their content themselves and describe it in one function, layout().
 * The same call paints when given a painter, returns the height, lists the parts the pointer can
 * meet and reports the rows for assistive technology, so these views of the content come from one
 * source. Pointer events look up a part in a fresh list and act on its key, because the parts
 * themselves don't outlive the event. The rows are cached until a paint, an action or refresh(),
 * which is the call to make after the content changes.
 */
#include "ui/storage/Painted.h"

#include "core/Motion.h"
#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/FocusRing.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

Painted::Painted(QWidget* parent)
    : QWidget(parent), hoverIn_(new Anim(0, this)), hoverOut_(new Anim(0, this)),
      tipOwner_(TipController::newOwner()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A hover repaints only what it highlights.
    for (Anim* a : {hoverIn_, hoverOut_})
        connect(a, &Anim::changed, this, [this] {
            if (!hoverDirty_.isEmpty()) update(hoverDirty_);
        });
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth(), so the height follows when the content wraps differently
    // at another width.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    Accessible::attach(this);
}

// The bubble belongs to the shared controller and would otherwise stay up after its widget is
// gone.
Painted::~Painted() { TipController::shared().hide(tipOwner_); }

void Painted::enter(const QString& key) {
    if (hover_ == key) return;
    startHover(hover_, key);
}

// Only the key still shown is cleared: the next one may have entered first.
void Painted::leave(const QString& key) {
    if (key.isEmpty() || hover_ != key) return;
    startHover(hover_, {});
}

// Taken by value: `from` is often hover_ itself.
void Painted::startHover(QString from, QString to) {
    const Curve curve = Curve::of(Motion::hover());
    // The key coming back takes up its fade where it stands.
    const double back = to.isEmpty() ? 0 : hoverAmount(to);
    // Both amounts must be read before fading_ and hover_ change below, because hoverAmount() goes
    // by those two. If B is entered while A stands at 0.6, A runs from 0.6 down to 0.
    const double going = hoverAmount(from);
    // Includes the part that was still fading: it loses its place here, and its last trace has to
    // be painted over.
    QRectF dirty = hoverArea(from) | hoverArea(fading_);
    fading_ = from;
    hover_ = to;
    dirty |= hoverArea(to);
    hoverDirty_ = dirty.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (Env::rendering()) {
        hoverOut_->jump(0);
        hoverIn_->jump(to.isEmpty() ? 0 : 1);
    } else {
        if (from.isEmpty()) hoverOut_->jump(0);
        else hoverOut_->run(going, 0, curve);
        if (to.isEmpty()) hoverIn_->jump(0);
        else hoverIn_->run(back, 1, curve);
    }
    hoverChanged();
    update(hoverDirty_);
}

// A key that is neither coming in nor going out has amount 0. Values are clamped so that a curve
// running past its ends can't give an opacity outside 0 to 1.
double Painted::hoverAmount(const QString& key) const {
    if (key.isEmpty()) return 0;
    double v = 0;
    if (key == hover_) v += std::clamp(hoverIn_->value(), 0.0, 1.0);
    if (key == fading_) v += std::clamp(hoverOut_->value(), 0.0, 1.0);
    return std::min(v, 1.0);
}

// How strongly parts other than `key` are highlighted. Both fades count, capped at 1: for a third
// key, 0.7 going out and 0.6 coming in give 1, not 1.3.
double Painted::otherHover(const QString& key) const {
    double v = 0;
    if (!hover_.isEmpty() && hover_ != key) v += std::clamp(hoverIn_->value(), 0.0, 1.0);
    if (!fading_.isEmpty() && fading_ != key) v += std::clamp(hoverOut_->value(), 0.0, 1.0);
    return std::min(v, 1.0);
}

// Joins the rectangles of every hit with this key, since one key may stand for several places that
// highlight together.
QRectF Painted::hoverArea(const QString& key) const {
    QRectF r;
    if (key.isEmpty()) return r;
    for (const auto& h : hits())
        if (h.key == key) r |= h.rect;
    return r;
}

std::vector<Painted::Hit> Painted::hits() const {
    std::vector<Hit> out;
    // No painter means measuring only. The list is built anew at the present width, so it can't
    // lag behind a resize or a change of content.
    layout(nullptr, width(), &out);
    return out;
}

// The result points into `hits`, so the caller has to keep that list in a variable while using it.
const Painted::Hit* Painted::at(QPointF pos, const std::vector<Hit>& hits, bool clickable) const {
    // Later hits lie on top of earlier ones.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->rect.contains(pos) && (!clickable || it->click)) return &*it;
    return nullptr;
}

bool Painted::clickAt(QPointF pos) {
    const auto all = hits();
    if (const Hit* h = at(pos, all, true)) {
        const auto click = h->click;
        click();
        return true;
    }
    return false;
}

QString Painted::tipAt(QPointF pos) const {
    const auto h = tipHitAt(pos);
    return h ? h->tip : QString();
}

// A hit without a tip is passed over, so the tip of a part beneath it can still show. Returns a
// copy because the list ends with this call.
std::optional<Painted::Hit> Painted::tipHitAt(QPointF pos) const {
    const auto all = hits();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->rect.contains(pos) && !it->tip.isEmpty()) return *it;
    return std::nullopt;
}

// The design system's bubble beside the hovered part, not the platform's at
// the pointer; one ask per part entered.
void Painted::showTip(QPointF pos) {
    auto& c = TipController::shared();
    const auto h = tipHitAt(pos);
    // The text is part of the key, so a part whose tip changes while the pointer is on it asks for
    // a new bubble. Over nothing the key is empty, which leads to the hide below.
    const QString key = h ? h->key + "\n" + h->tip : QString();
    if (key == tipKey_) return;
    tipKey_ = key;
    tipAt_ = pos;
    tipPart_ = h ? h->rect : QRectF();
    if (h) c.show(h->tip, tipOwner_, this, h->edge, h->rect);
    else c.hide(tipOwner_);
}

void Painted::dropStaleTip() {
    if (tipKey_.isEmpty()) return;
    // Looks again at the place last pointed to, now with the new content. The bubble stays only if
    // the same part, text and rectangle are still there.
    const auto h = tipHitAt(tipAt_);
    if (h && h->key + "\n" + h->tip == tipKey_ && h->rect == tipPart_) return;
    tipKey_.clear();
    TipController::shared().hide(tipOwner_);
}

// Rounded up so that a fractional height doesn't cut off the last row.
int Painted::heightForWidth(int w) const { return static_cast<int>(std::ceil(layout(nullptr, w, nullptr))); }

QSize Painted::sizeHint() const {
    // Before the widget has a width, 600 stands in to get a height.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

QSize Painted::minimumSizeHint() const { return {100, heightForWidth(width() > 0 ? width() : 600)}; }

// The stored rows are dropped before spoken() is asked, or the focus policy would go by the old
// content.
void Painted::refresh() {
    dropStaleTip();
    updateGeometry();
    update();
    spoken_.reset();
    // Tab stops only where there are rows to read.
    setFocusPolicy(spoken().empty() ? Qt::NoFocus : Qt::TabFocus);
}

void Painted::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With a margin for what a row draws past its edges (antialiasing).
    exposed_ = QRectF(e->rect()).adjusted(-8, -8, 8, 8);
    // exposed_ has a value only during this call; measuring and hit lists run without it.
    layout(&p, width(), nullptr);
    exposed_.reset();
    // Whatever the picture shows now, the rows read now.
    spoken_.reset();
    // current_ is an index, not a key, so it may point past the end once rows have gone.
    if (current_ >= 0 && FocusRing::shows(this) && current_ < accessibleCount())
        FocusRing::paint(p, QRectF(spoken()[std::size_t(current_)].item.rect).adjusted(4, 1, -4, -1), 8);
    announceChanges();
}

void Painted::say(Accessible::Item item, std::vector<std::function<void()>> run) const {
    // layout() may call this on every run; a row is kept only while spoken() is collecting.
    if (!collecting_) return;
    if (item.key.isEmpty()) item.key = item.name;
    // The same key twice (a second folder of one name) stays apart.
    for (const auto& s : *collecting_)
        if (s.item.key == item.key) item.key += "+";
    // Three rows with the key "docs" end up as "docs", "docs+" and "docs++", as the loop meets the
    // earlier ones in order.
    collecting_->push_back({std::move(item), std::move(run)});
}

// The reference holds only until spoken_ is next reset. Code that runs a handler has to copy what
// it needs first.
const std::vector<Painted::Spoken>& Painted::spoken() const {
    if (!spoken_) {
        std::vector<Spoken> out;
        std::vector<Hit> hits;
        collecting_ = &out;
        layout(nullptr, width(), &hits);
        collecting_ = nullptr;
        spoken_ = std::move(out);
    }
    return *spoken_;
}

void Painted::accessibleAction(int index, int action) {
    if (index < 0 || index >= accessibleCount()) return;
    // A copy, because the action may call refresh(), which drops the stored rows along with their
    // functions.
    const auto run = spoken()[std::size_t(index)].run;
    if (action >= 0 && action < int(run.size()) && run[std::size_t(action)]) run[std::size_t(action)]();
    // What it changed reads at once, before the next picture.
    spoken_.reset();
}

// Compares the rows with those of the last announcement. Changes are reported by the row's present
// index, though rows are matched by key, so a row that moved isn't taken for a changed one.
void Painted::announceChanges() {
    std::vector<Accessible::Item> now;
    for (const auto& s : spoken()) now.push_back(s.item);
    bool reordered = now.size() != heard_.size();
    for (std::size_t i = 0; i < now.size(); ++i) {
        const auto& b = now[i];
        // Looks into heard_ only when both lists have the same length; otherwise `reordered` is
        // already true and the index isn't evaluated.
        reordered = reordered || heard_[i].key != b.key;
        // The same row, wherever it was.
        const auto was = std::find_if(heard_.begin(), heard_.end(), [&](const auto& a) { return a.key == b.key; });
        // A new row has nothing to compare with; the itemsChanged call at the end covers it.
        if (was == heard_.end()) continue;
        const auto& a = *was;
        QAccessible::State changed;
        changed.checked = a.checked != b.checked;
        changed.expanded = a.expanded != b.expanded;
        changed.busy = a.busy != b.busy;
        changed.selected = a.selected != b.selected;
        if (changed.checked || changed.expanded || changed.busy || changed.selected)
            Accessible::itemStateChanged(this, int(i), changed);
        if (a.value != b.value) Accessible::itemValueChanged(this, int(i));
        if (a.name != b.name || a.hint != b.hint) Accessible::itemNameChanged(this, int(i));
    }
    heard_ = std::move(now);
    if (reordered) Accessible::itemsChanged(this);
}

void Painted::setCurrent(int index) {
    const int n = accessibleCount();
    if (n == 0) return;
    // Stops at the ends instead of wrapping. From -1, no row yet, both Up and Down lead to row 0.
    current_ = std::clamp(index, 0, n - 1);
    update();
    Accessible::itemFocused(this, current_);
}

void Painted::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: setCurrent(current_ - 1); return;
    case Qt::Key_Down: setCurrent(current_ + 1); return;
    case Qt::Key_Space:
        // Space runs the row's first action, if it has one.
        if (current_ >= 0 && current_ < accessibleCount()) accessibleAction(current_, 0);
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void Painted::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Keeps the row from the last visit, or starts at the first if that row no longer exists.
    if (current_ < 0 || current_ >= accessibleCount()) current_ = 0;
    Accessible::itemFocused(this, current_);
}

void Painted::mouseMoveEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, false);
    const QString key = h ? h->key : QString();
    if (key != hover_) {
        leave(hover_);
        if (!key.isEmpty()) enter(key);
    }
    // Asks for clickable parts separately: the part on top may only highlight while one beneath it
    // takes the click.
    setCursor(at(e->position(), all, true) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    showTip(e->position());
}

void Painted::mousePressEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, true);
    // Keeps the key, not the hit, since the release builds its own list.
    pressed_ = h ? h->key : QString();
    if (!pressed_.isEmpty()) pressChanged(pressed_, true);
}

void Painted::mouseReleaseEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, true);
    const QString was = pressed_;
    // Cleared before the handlers run, so they don't find a press still pending.
    pressed_.clear();
    if (!was.isEmpty()) pressChanged(was, false);
    // A press counts as a click only when released over the same key; dragging off first cancels
    // it, though the part is still told that the press ended.
    if (h && h->key == was) {
        const auto click = h->click;
        click();
    }
}

void Painted::leaveEvent(QEvent*) {
    leave(hover_);
    // Forgetting the key lets the same part show its bubble again when the pointer returns.
    tipKey_.clear();
    TipController::shared().hide(tipOwner_);
}

bool Painted::event(QEvent* e) {
    // The hints are the design system's bubbles (see showTip).
    if (e->type() == QEvent::ToolTip) return true;
    if (e->type() == QEvent::Hide) {
        // A widget hidden under the pointer takes its bubble along. The event still goes on to
        // QWidget.
        tipKey_.clear();
        TipController::shared().hide(tipOwner_);
    }
    return QWidget::event(e);
}

}  // namespace kestrova
