#include "ui/storage/Painted.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace kestrova {

Painted::Painted(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void Painted::enter(const QString& key) {
    if (hover_ == key) return;
    hover_ = key;
    hoverChanged();
    update();
}

// Only the key still shown is cleared: the next one may have entered first.
void Painted::leave(const QString& key) {
    if (hover_ != key) return;
    hover_.clear();
    hoverChanged();
    update();
}

std::vector<Painted::Hit> Painted::hits() const {
    std::vector<Hit> out;
    layout(nullptr, width(), &out);
    return out;
}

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
    const auto all = hits();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->rect.contains(pos) && !it->tip.isEmpty()) return it->tip;
    return {};
}

int Painted::heightForWidth(int w) const { return static_cast<int>(std::ceil(layout(nullptr, w, nullptr))); }

QSize Painted::sizeHint() const {
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

QSize Painted::minimumSizeHint() const { return {100, heightForWidth(width() > 0 ? width() : 600)}; }

void Painted::refresh() {
    updateGeometry();
    update();
}

void Painted::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    layout(&p, width(), nullptr);
}

void Painted::mouseMoveEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, false);
    const QString key = h ? h->key : QString();
    if (key != hover_) {
        leave(hover_);
        if (!key.isEmpty()) enter(key);
    }
    setCursor(at(e->position(), all, true) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Painted::mousePressEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, true);
    pressed_ = h ? h->key : QString();
}

void Painted::mouseReleaseEvent(QMouseEvent* e) {
    const auto all = hits();
    const Hit* h = at(e->position(), all, true);
    if (h && h->key == pressed_) {
        const auto click = h->click;
        click();
    }
    pressed_.clear();
}

void Painted::leaveEvent(QEvent*) { leave(hover_); }

bool Painted::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

}  // namespace kestrova
