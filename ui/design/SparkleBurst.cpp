#include "ui/design/SparkleBurst.h"

#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Timeline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace kestrova {

namespace {
constexpr double pi = 3.14159265358979323846;
}

SparkleBurst::SparkleBurst(QVector<QColor> colors, QWidget* parent)
    : QWidget(parent), colors_(std::move(colors)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        if (!running_) return;
        update();
        double longest = 0;
        for (const auto& p : particles_) longest = std::max(longest, p.born + p.life);
        if (Timeline::shared().now() - start_ > longest) {
            running_ = false;
            Timeline::shared().wantFrames(this, false);
        }
    });
}

QVector<QColor> SparkleBurst::defaultColors() {
    return {Colors::q(Palette::green), Colors::q(Palette::amberTop), Colors::q(Palette::greenText)};
}

void SparkleBurst::setFrame(const QRect& frame) {
    int m = int(overflow());
    setGeometry(frame.adjusted(-m, -m, m, m));
}

void SparkleBurst::showEvent(QShowEvent*) { fire(); }

void SparkleBurst::fire() {
    if (fired_ || Env::reduceMotion() || Env::rendering() || !isVisible()) return;
    fired_ = true;
    // A fixed seed: the same burst every time, so pictures of it compare.
    std::mt19937 rng(0x5EED);
    auto range = [&rng](double mid, double spread) {
        return mid + std::uniform_real_distribution<double>(-spread, spread)(rng);
    };
    double m = overflow();
    QRectF frame = QRectF(rect()).adjusted(m, m, -m, -m);
    double radius = 0.45 * std::min(frame.width(), frame.height());
    double stop = Curves::emitterStop(Env::slow());
    for (int k = 0; k / 90.0 < stop; ++k) {
        for (const QColor& c : colors_) {
            double at = range(pi, pi);
            double dir = range(pi, pi);
            double speed = range(120, 60);
            Particle p;
            p.color = c;
            p.born = k / 90.0;
            p.life = std::max(0.05, range(0.9, 0.3));
            p.start = frame.center() + QPointF(std::cos(at), std::sin(at)) * radius;
            p.velocity = QPointF(std::cos(dir), std::sin(dir)) * speed;
            p.scale = std::max(0.02, range(0.22, 0.12));
            p.spin = range(2, 3);
            particles_.push_back(p);
        }
    }
    start_ = Timeline::shared().now();
    running_ = true;
    Timeline::shared().wantFrames(this, true);
    update();
}

void SparkleBurst::paintEvent(QPaintEvent*) {
    if (!fired_ || Env::reduceMotion() || Env::rendering()) return;
    double now = Timeline::shared().now() - start_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Plus);  // overlapping stars add up
    p.setPen(Qt::NoPen);
    for (const auto& pt : particles_) {
        double age = now - pt.born;
        if (age < 0 || age > pt.life) continue;
        double alpha = std::clamp(1 - 1.1 * age, 0.0, 1.0);
        double scale = pt.scale - 0.18 * age;
        if (alpha <= 0 || scale <= 0) continue;
        double side = 24 * scale;
        p.save();
        p.translate(pt.start + pt.velocity * age);
        p.rotate(pt.spin * age * 180 / pi);
        QColor c = pt.color;
        c.setAlphaF(float(c.alphaF() * alpha));
        p.setBrush(c);
        p.drawPath(Glyphs::sparkle(QRectF(-side / 2, -side / 2, side, side)));
        p.restore();
    }
}

}  // namespace kestrova
