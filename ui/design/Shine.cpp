/*
 * Runs a one-off sweep of light, timed by the shared timeline. Turning active on records a start
 * time and asks for frames; each frame repaints, and painting works out the band's place and
 * opacity from the time elapsed, so no position is stored. A negative start time means no sweep is
 * under way. Either this widget or its parent paints the band, through the same method.
 */
#include "ui/design/Shine.h"

#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Shape.h"
#include "ui/design/Timeline.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {

Shine::Shine(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        if (start_ >= 0) {
            update();
            if (drawnByParent_ && parentWidget()) parentWidget()->update();
            // Checked after the repaint is requested, so one last paint without the band clears it
            // from the screen.
            if (!sweeping()) {
                start_ = -1;
                Timeline::shared().wantFrames(this, false);
            }
        }
    });
}

void Shine::setDrawnByParent(bool on) {
    drawnByParent_ = on;
    update();
}

double Shine::duration() const { return Curves::shineSweep(Env::slow()).seconds(); }

bool Shine::sweeping() const { return start_ >= 0 && Timeline::shared().now() - start_ < duration(); }

void Shine::setActive(bool active) {
    // The state is still recorded, so a repeated call with true after the mode ends doesn't count
    // as a fresh turn-on.
    if (Env::reduceMotion() || Env::rendering()) {
        lastActive_ = active;
        return;
    }
    if (active && !lastActive_) {
        lastActive_ = true;
        if (width() <= 0) return;  // nothing to sweep; the next turn-on tries again
        ++sweeps_;
        start_ = Timeline::shared().now();
        Timeline::shared().wantFrames(this, true);
        update();
        return;
    }
    // Reached on turning off or on a repeated on. A sweep already running is left to finish.
    lastActive_ = active;
}

double Shine::bandWidth(double width) { return std::max(0.35 * width, 40.0); }

double Shine::bandCentre(double width, double t, double duration) {
    // Starts and ends one band width outside the view. A width of 100 has a band of 40, whose
    // centre runs from -40 to 140.
    double w = bandWidth(width);
    double p = Curve::easeInOut(duration).at(t);
    return -w + (width + 2 * w) * p;
}

double Shine::bandOpacity(double t, double duration) {
    if (duration <= 0) return 0;
    double f = std::clamp(t / duration, 0.0, 1.0);
    // Fades in over the first fifth and out over the last quarter: 0.1 and 0.875 of the way both
    // give half opacity.
    if (f < 0.2) return f / 0.2;
    if (f < 0.75) return 1;
    return std::max(0.0, (1 - f) / 0.25);
}

void Shine::paintBand(QPainter& p, const QRectF& rect) const {
    if (Env::reduceMotion() || Env::rendering() || !sweeping()) return;
    double t = Timeline::shared().now() - start_;
    double W = rect.width(), H = rect.height();
    double w = bandWidth(W);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(Shape::rounded(rect, radius_), Qt::IntersectClip);
    p.setOpacity(p.opacity() * bandOpacity(t, duration()));
    p.translate(rect.left() + bandCentre(W, t, duration()), rect.top() + H / 2);
    p.rotate(-20);  // turned 20 degrees anticlockwise on screen: its top leans left
    // Centred on the translated origin, and three heights long so its tilted centre line still
    // passes the top and bottom edges.
    QRectF band(-w / 2, -1.5 * H, w, 3 * H);
    QLinearGradient g(band.left(), 0, band.right(), 0);
    g.setColorAt(0, QColor(255, 255, 255, 0));
    g.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.32f));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(band, g);
    p.restore();
}

void Shine::paintEvent(QPaintEvent*) {
    if (drawnByParent_) return;
    QPainter p(this);
    paintBand(p, QRectF(rect()));
}

}  // namespace kestrova
