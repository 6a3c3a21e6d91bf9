/*
 * Throws a single burst of stars outward from a ring when the widget is first shown. All the stars
 * are made at once, each with its own birth time, and painting derives their position, size and
 * fade from the timeline alone. The widget is larger than its nominal frame so stars can fly out
 * of it. Where a container would clip them, a companion widget placed in a host further up paints
 * the same stars outside the container. place() keeps burst and companion aligned and runs again
 * whenever a watched widget moves, resizes, shows, hides or changes parent.
 */
#include "ui/design/SparkleBurst.h"

#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Glyphs.h"
#include "ui/design/SpringBox.h"
#include "ui/design/Timeline.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace kestrova {

namespace {
constexpr double pi = 3.14159265358979323846;

// Draws a burst's stars where its container would have clipped them: all
// around the container, not over it, where the burst draws them itself.
class Spill : public QWidget {
public:
    Spill(const SparkleBurst* burst, const QWidget* container, QWidget* parent)
        : QWidget(parent), burst_(burst), container_(container) {
        SpringBox::leaveOut(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // All of it but the container, where the burst repaints itself.
    QRegion around() const {
        if (!container_) return rect();
        // Host coordinates turned into local ones: a container at (100, 50) with this widget at
        // (80, 40) leaves a hole at (20, 10).
        return QRegion(rect()) - QRect(container_->mapTo(parentWidget(), QPoint()) - pos(), container_->size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!burst_) return;
        QPainter p(this);
        p.setClipRegion(around());
        // The burst's top left corner in this widget's coordinates, which makes both paint the
        // same picture.
        burst_->paintStars(p, QPointF(burst_->mapTo(parentWidget(), QPoint()) - pos()));
    }

private:
    // This widget belongs to the host, so the burst or the container may be destroyed first; these
    // pointers then become null.
    QPointer<const SparkleBurst> burst_;
    QPointer<const QWidget> container_;
};
}  // namespace

SparkleBurst::SparkleBurst(QVector<QColor> colors, QWidget* parent)
    : QWidget(parent), colors_(std::move(colors)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&Timeline::shared(), &Timeline::frame, this, [this] {
        if (!running_) return;
        update();
        if (spill_) spill_->update(static_cast<Spill*>(spill_.data())->around());
        double longest = 0;
        for (const auto& p : particles_) longest = std::max(longest, p.born + p.life);
        // Stops asking for frames once the last star has died. The repaint requested above clears
        // what was left of it.
        if (Timeline::shared().now() - start_ > longest) {
            running_ = false;
            Timeline::shared().wantFrames(this, false);
        }
    });
}

// The companion is the host's child, not this widget's, so it has to be deleted here. If the host
// went first, the pointer is already null.
SparkleBurst::~SparkleBurst() { delete spill_.data(); }

QVector<QColor> SparkleBurst::defaultColors() {
    return {Colors::q(Palette::green), Colors::q(Palette::amberTop), Colors::q(Palette::greenText)};
}

void SparkleBurst::setFrame(const QRect& frame) {
    // fire() takes the same margin off again to find the nominal frame.
    int m = int(overflow());
    setGeometry(frame.adjusted(-m, -m, m, m));
}

void SparkleBurst::centreOn(QWidget* anchor, QSize size) {
    anchor_ = anchor;
    anchorFrame_ = size;
    // A move of any view between the anchor and the burst's parent shifts the anchor within that
    // parent, so each one is watched.
    for (QWidget* w = anchor; w && w != parentWidget(); w = w->parentWidget()) w->installEventFilter(this);
    place();
}

void SparkleBurst::spillPast(QWidget* container, QWidget* host) {
    container_ = container;
    host_ = host;
    // The container may get its parent later: the companion waits for it.
    // Its moves, and those of the views between it and the host, move the
    // burst within the host.
    container->installEventFilter(this);
    if (host && host->isAncestorOf(container))
        for (QWidget* w = container->parentWidget(); w && w != host; w = w->parentWidget()) w->installEventFilter(this);
    place();
}

QWidget* SparkleBurst::spillHost() const {
    if (!container_) return nullptr;
    // A given host counts only while it really is an ancestor of the container; otherwise the
    // container's parent serves, which is null until it has one.
    return host_ && host_ != container_ && host_->isAncestorOf(container_) ? host_.data() : container_->parentWidget();
}

bool SparkleBurst::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange: place(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SparkleBurst::place() {
    if (anchor_ && parentWidget()) {
        const QPoint c = anchor_->mapTo(parentWidget(), anchor_->rect().center());
        const QSize s = anchorFrame_;
        setFrame(QRect(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()));
    }
    QWidget* host = spillHost();
    // Also removes the companion when there is no host any more, so below this point an existing
    // companion implies a valid host.
    if (spill_ && spill_->parentWidget() != host) delete spill_.data();
    if (!spill_ && host) spill_ = new Spill(this, container_, host);
    if (spill_) {
        spill_->setGeometry(QRect(mapTo(host, QPoint()), size()));
        // Just above the host's view that holds the container, under
        // whatever lies above that view (a dialog, a toast).
        QWidget* branch = container_;
        while (branch->parentWidget() != host) branch = branch->parentWidget();
        const QObjectList& siblings = host->children();
        QWidget* next = nullptr;
        for (qsizetype i = siblings.indexOf(branch) + 1; i < siblings.size() && !next; ++i) {
            auto* w = qobject_cast<QWidget*>(siblings[i]);
            if (w && w != spill_ && !w->isWindow()) next = w;
        }
        // The child list runs from bottom to top. Restacking happens only when the order is wrong,
        // so repeated calls leave a correct stack alone.
        const qsizetype at = siblings.indexOf(spill_);
        if (next && siblings.indexOf(next) != at + 1)
            spill_->stackUnder(next);
        else if (!next && at != siblings.size() - 1)
            spill_->raise();
        spill_->setVisible(fired_ && container_->isVisible());
    }
}

void SparkleBurst::showEvent(QShowEvent*) { fire(); }

void SparkleBurst::fire() {
    // A refused call leaves fired_ unset, so a later show can still start the burst; once set, it
    // never plays again.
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
    // Each colour gets one star every 1/90 second until the stop time. A stop of 0.05 would give k
    // from 0 to 4, so 15 stars for three colours.
    for (int k = 0; k / 90.0 < stop; ++k) {
        for (const QColor& c : colors_) {
            // The calls share one generator, so adding or reordering any of them changes every
            // star after it. Here the middle and spread of pi cover a full turn.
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
    // Needed after fired_ is set, since the companion stays hidden until then.
    place();
}

void SparkleBurst::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintStars(p, QPointF());
}

void SparkleBurst::paintStars(QPainter& p, QPointF origin) const {
    if (!fired_ || Env::reduceMotion() || Env::rendering()) return;
    double now = Timeline::shared().now() - start_;
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Plus);  // overlapping stars add up
    p.setPen(Qt::NoPen);
    for (const auto& pt : particles_) {
        double age = now - pt.born;
        if (age < 0 || age > pt.life) continue;
        // Reaches zero at about 0.91 seconds, so a star with a longer life vanishes before it
        // ends.
        double alpha = std::clamp(1 - 1.1 * age, 0.0, 1.0);
        // A star starting at 0.22 is down to 0.13 after half a second, about 3 units across; the
        // smallest shrink away before their life is over.
        double scale = pt.scale - 0.18 * age;
        if (alpha <= 0 || scale <= 0) continue;
        double side = 24 * scale;
        p.save();
        p.translate(pt.start + pt.velocity * age);
        // Spin is in radians per second, while the painter turns in degrees.
        p.rotate(pt.spin * age * 180 / pi);
        QColor c = pt.color;
        c.setAlphaF(float(c.alphaF() * alpha));
        p.setBrush(c);
        p.drawPath(Glyphs::sparkle(QRectF(-side / 2, -side / 2, side, side)));
        p.restore();
    }
    p.restore();
}

}  // namespace kestrova
