#include "ui/design/Rolling.h"

#include "ui/design/Anim.h"
#include "ui/design/Env.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrova {

namespace {

// How many characters both texts start with, and how many of the rest both
// end with.
std::pair<int, int> sharedEnds(const QString& old, const QString& now) {
    int same = 0;
    while (same < old.size() && same < now.size() && old[same] == now[same]) ++same;
    int tail = 0;
    while (tail < old.size() - same && tail < now.size() - same &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    return {same, tail};
}

double startX(const QRectF& rect, const TextStyle& s, const QString& whole, Qt::Alignment align) {
    const double w = Typeset::width(s, whole);
    if (align & Qt::AlignHCenter) return rect.left() + (rect.width() - w) / 2;
    if (align & Qt::AlignRight) return rect.right() - w;
    return rect.left();
}

}  // namespace

// The characters both texts start and end with stay; those between rise out
// of the line and the new ones rise in from below.
void drawRoll(QPainter& p, const QRectF& rect, const TextStyle& s, const QString& old, const QString& now, double t,
              Qt::Alignment align) {
    if (t >= 1) {
        Typeset::draw(p, rect, s, now, align);
        return;
    }
    const auto [same, tail] = sharedEnds(old, now);
    const double headW = Typeset::width(s, now.left(same));
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const double rise = rect.height() * 0.7;
    const QRectF row(0, rect.top(), 1e6, rect.height());
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    const double xNew = startX(rect, s, now, align);
    // The fades go in the text's colour, not the painter's opacity: under an
    // opacity the raster engine leaves its direct glyph blit and hands each
    // glyph's spans to helper threads, a dozen wake-ups a frame.
    const double base = p.opacity();
    p.setOpacity(1);
    const auto faded = [&](double opacity) {
        TextStyle f = s;
        f.color.setAlphaF(s.color.alphaF() * base * opacity);
        return f;
    };
    const TextStyle whole = faded(1);
    const QString oldMid = old.mid(same, old.size() - same - tail), newMid = now.mid(same, now.size() - same - tail);
    Typeset::draw(p, row.translated(xNew, 0), whole, now.left(same), left);
    if (tail > 0)
        Typeset::draw(p, row.translated(xNew + headW + Typeset::width(s, newMid), 0), whole, now.right(tail),
                      left);
    Typeset::draw(p, row.translated(startX(rect, s, old, align) + headW, -rise * t), faded(1 - t), oldMid, left);
    Typeset::draw(p, row.translated(xNew + headW, rise * (1 - t)), faded(t), newMid, left);
    p.restore();
}

QRectF rollingSpan(const QRectF& rect, const TextStyle& s, const QString& old, const QString& now,
                   Qt::Alignment align) {
    if (std::abs(Typeset::width(s, old) - Typeset::width(s, now)) > 0.01) return {};
    const auto [same, tail] = sharedEnds(old, now);
    const double x = startX(rect, s, now, align) + Typeset::width(s, now.left(same));
    const double w = std::max(Typeset::width(s, old.mid(same, old.size() - same - tail)),
                              Typeset::width(s, now.mid(same, now.size() - same - tail)));
    return QRectF(x, rect.top(), w, rect.height()) & rect;
}

RollingText::RollingText(QWidget* owner) : QObject(owner), owner_(owner), change_(new Anim(1, this)) {
    connect(change_, &Anim::changed, this, [this] {
        if (owner_ && !drawn_.isEmpty()) owner_->update(drawn_.toAlignedRect().adjusted(-1, -1, 1, 1));
    });
}

void RollingText::set(const QString& text, const Curve& curve) {
    if (given_ && text == now_) return;
    old_ = now_;
    now_ = text;
    if (!given_ || Env::rendering()) change_->jump(1);
    else change_->run(0, 1, curve);
    given_ = true;
}

double RollingText::progress() const { return std::clamp(change_->value(), 0.0, 1.0); }
bool RollingText::running() const { return change_->running(); }

void RollingText::paint(QPainter& p, const QRectF& rect, const TextStyle& s, Qt::Alignment align) {
    drawn_ = rect;
    drawRoll(p, rect, s, old_, now_, progress(), align);
}

}  // namespace kestrova
