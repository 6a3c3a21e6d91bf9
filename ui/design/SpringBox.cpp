/*
 * Sizes a box to the tallest of its child views and lets that height travel along a curve. Layout
 * requests and width changes lead to refit(), which measures the views, sends the height animation
 * to the new target and places them. A step of that animation only calls updateGeometry(), so the
 * parent's layout has to resize the box from sizeHint() before the change shows. The afterimage
 * part puts a fading snapshot into a host widget, marked so that a box holding it passes it over.
 */
#include "ui/design/SpringBox.h"

#include "ui/design/Anim.h"
#include "ui/design/Env.h"
#include "ui/design/Presence.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

const char* afterimageMark = "kestrova.afterimage";
const char* leftOutMark = "kestrova.leftOut";

// A fading picture or a view drawn over the box's views in its own place.
bool leftOut(const QWidget* v) { return Afterimage::is(v) || v->property(leftOutMark).toBool(); }

class Still final : public QWidget {
public:
    Still(QPixmap picture, QWidget* host, const Curve& curve) : QWidget(host), picture_(std::move(picture)) {
        setProperty(afterimageMark, true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        fade_ = new Anim(1, this);
        connect(fade_, &Anim::changed, this, qOverload<>(&QWidget::update));
        connect(fade_, &Anim::finished, this, &QObject::deleteLater);
        fade_->run(1, 0, curve);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(std::clamp(fade_->value(), 0.0, 1.0));
        p.drawPixmap(QPointF(0, 0), picture_);
    }

private:
    QPixmap picture_;
    Anim* fade_;
};

}  // namespace

SpringBox::SpringBox(const Curve& curve, Qt::Alignment align, Follow follow, QWidget* parent)
    : QWidget(parent), curve_(curve), align_(align), follow_(follow), height_(new Anim(0, this)) {
    // A fixed vertical policy makes the parent's layout take sizeHint() as the exact height, which
    // lets the animated value drive the box.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(height_, &Anim::changed, this, &QWidget::updateGeometry);
}

void SpringBox::setMargins(const QMargins& margins) {
    margins_ = margins;
    refit(false);
}

int SpringBox::natural(QWidget* view) const {
    const int inner = width() - margins_.left() - margins_.right();
    const int h = view->hasHeightForWidth() && inner > 0 ? view->heightForWidth(inner) : view->sizeHint().height();
    return std::max(h, view->minimumHeight());
}

// Views share one place, so the tallest counts, not the sum: heights 40 and 90 with margins of 8
// give 106. place() still positions leaving views, though they no longer hold the box open.
int SpringBox::naturalHeight() const {
    int tallest = 0;
    for (QWidget* v : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (v->isWindow() || v->isHidden() || leftOut(v) || Presence::leaving(v)) continue;
        tallest = std::max(tallest, natural(v));
    }
    return tallest + margins_.top() + margins_.bottom();
}

double SpringBox::shownHeight() const { return height_->value(); }
bool SpringBox::springing() const { return height_->running(); }

void SpringBox::refit(bool animated) {
    // A view just hidden inside a nested layout leaves stale heights there
    // until the layouts run: run them now, so the target is the new one.
    for (QWidget* v : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (v->layout() && !v->isHidden() && !leftOut(v)) v->layout()->activate();
    const int target = naturalHeight();
    // Compared with the last target, not the height shown: a second request for 160 while the box
    // is still springing towards 160 leaves the run alone.
    if (target != target_) {
        const bool first = target_ < 0;
        target_ = target;
        if (animated && !first && isVisible() && !Env::rendering())
            height_->to(target, curve_);
        else
            height_->jump(target);
    }
    place();
}

QSize SpringBox::sizeHint() const {
    int wide = 0;
    for (QWidget* v : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!v->isWindow() && !v->isHidden() && !leftOut(v)) wide = std::max(wide, v->sizeHint().width());
    return {wide + margins_.left() + margins_.right(), int(std::lround(std::max(0.0, height_->value())))};
}

QSize SpringBox::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool SpringBox::event(QEvent* e) {
    // With no QLayout on the box, Qt reports a child's updateGeometry() as this event.
    if (e->type() == QEvent::LayoutRequest) {
        refit(follow_ == Follow::spring);
        return true;
    }
    return QWidget::event(e);
}

void SpringBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A new width rewraps the views: no animation for that.
    if (width() != placedWidth_) {
        placedWidth_ = width();
        refit(false);
    } else {
        place();
    }
}

void SpringBox::leaveOut(QWidget* w) { w->setProperty(leftOutMark, true); }

void SpringBox::place() {
    const int inner = width() - margins_.left() - margins_.right();
    const int room = height() - margins_.top() - margins_.bottom();
    bool moved = false;
    for (QWidget* v : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (v->isWindow() || v->isHidden() || leftOut(v)) continue;
        const int h = natural(v);
        // A centred view taller than the room gets a negative offset and is cut equally at both
        // ends: room 60 and height 100 give -20 from the top margin.
        const int y = margins_.top() + ((align_ & Qt::AlignVCenter) ? (room - h) / 2 : 0);
        const QRect r(margins_.left(), y, inner, h);
        // Skipping views already in place keeps placed() silent when nothing moved.
        if (v->geometry() == r) continue;
        v->setGeometry(r);
        moved = true;
    }
    if (moved) emit placed();
}

namespace Afterimage {

QWidget* fadeOut(QWidget* view, QWidget* host, const Curve& curve) {
    // Returns null when there is nothing to show; otherwise the picture deletes itself after the
    // fade, so a caller that keeps the pointer must guard it.
    if (!view->isVisible() || !host->isVisible() || Env::rendering() || view->size().isEmpty()) return nullptr;
    // Only what the view draws: no window colour behind it.
    const double dpr = view->devicePixelRatioF();
    // Sized in device pixels: a 100 by 40 view at a ratio of 2 gets 200 by 80.
    QPixmap picture(view->size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    auto* still = new Still(picture, host, curve);
    still->setGeometry(QRect(view->mapTo(host, QPoint(0, 0)), view->size()));
    still->show();
    still->raise();
    return still;
}

bool is(const QWidget* w) { return w->property(afterimageMark).toBool(); }

}  // namespace Afterimage

}  // namespace kestrova
