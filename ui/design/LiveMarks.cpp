/*
 * Draws spinners and skeleton bars through a painter and keeps them moving by repainting only
 * their rectangles. A moving mark records its device rectangle in a Ticker that is a child of the
 * widget being painted. On the next timeline frame the Ticker empties its list and updates those
 * rectangles, and the paint that follows records them again. A frame that finds the list empty
 * ends the request for frames.
 */
#include "ui/design/LiveMarks.h"

#include "ui/design/Env.h"
#include "ui/design/Indicators.h"
#include "ui/design/Timeline.h"

#include <QPainter>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <cmath>

namespace kestrova::LiveMarks {

namespace {

// One per widget that draws marks, a child of it: gathers the marks' device
// rectangles during a paint and repaints them on the next frame.
class Ticker : public QObject {
public:
    explicit Ticker(QWidget* w) : QObject(w), widget_(w) {
        setObjectName(QStringLiteral("kestrova-live-marks"));
        connect(&Timeline::shared(), &Timeline::frame, this, [this] { onFrame(); });
    }

    static Ticker* of(QWidget* w) {
        // Found by object name, since the class has no Q_OBJECT macro for findChild or
        // qobject_cast to tell it by; the cast relies on no other child bearing that name.
        for (QObject* c : w->children())
            if (c->objectName() == QLatin1String("kestrova-live-marks")) return static_cast<Ticker*>(c);
        return new Ticker(w);
    }

    void add(const QRect& r) {
        if (!rects_.contains(r)) rects_.push_back(r);
        if (!wanting_) {
            wanting_ = true;
            Timeline::shared().wantFrames(this, true);
        }
    }
    int count() const { return int(rects_.size()); }

private:
    void onFrame() {
        if (rects_.isEmpty()) {
            if (wanting_) Timeline::shared().wantFrames(this, false);
            wanting_ = false;
            return;
        }
        // The next paint draws the marks again and so asks again.
        const auto rects = std::move(rects_);
        // Emptied before the updates, so the list holds only what the next paint adds.
        rects_.clear();
        for (const QRect& r : rects) widget_->update(r);
    }

    QWidget* widget_;
    QVector<QRect> rects_;
    bool wanting_ = false;
};

void ask(QPainter& p, const QRectF& box) {
    auto* w = dynamic_cast<QWidget*>(p.device());
    if (!w) return;  // a picture, not a widget on screen
    // Rounding outward and one pixel more cover antialiased edges: an unscaled box from 10.5 to
    // 23.5 is repainted from 9 to 25.
    Ticker::of(w)->add(p.worldTransform().mapRect(box).toAlignedRect().adjusted(-1, -1, 1, 1));
}

}  // namespace

double spinnerAngle() {
    // Only the fraction of a turn counts: 2.75 turns give 270 degrees.
    const double turns = Timeline::shared().now() / Spinner::turnSeconds(Env::slow());
    return (turns - std::floor(turns)) * 360;
}

void spinner(QPainter& p, const QRectF& box, const QColor& color, double lineWidth) {
    if (Env::rendering()) {
        Spinner::paint(p, box, color, lineWidth, 0, false);
        return;
    }
    Spinner::paint(p, box, color, lineWidth, spinnerAngle(), true);
    ask(p, box);
}

void skeleton(QPainter& p, const QRectF& bar, double radius) {
    const bool sweeps = !Env::reduceMotion() && !Env::rendering();
    Skeleton::paintBar(p, bar, radius, sweeps ? std::optional<double>(Timeline::shared().now()) : std::nullopt);
    if (sweeps) ask(p, bar);
}

int pendingCount(const QWidget* widget) {
    for (QObject* c : widget->children())
        if (c->objectName() == QLatin1String("kestrova-live-marks")) return static_cast<Ticker*>(c)->count();
    return 0;
}

}  // namespace kestrova::LiveMarks
