#pragma once

#include <QColor>
#include <QPointer>
#include <QVector>
#include <QWidget>

namespace kestrova {

// A one-shot burst of small four-pointed stars flying out from the centre
// when the view is first shown. Fires at most once per instance; left out
// under reduced motion and while snapshots are rendered. Particles fly past
// the frame, so the widget reaches overflow() points beyond the frame that
// setFrame() is given. Takes no mouse events.
class SparkleBurst : public QWidget {
    Q_OBJECT
public:
    explicit SparkleBurst(QVector<QColor> colors = defaultColors(), QWidget* parent = nullptr);
    ~SparkleBurst() override;
    static QVector<QColor> defaultColors();  // green, amberTop, greenText
    // The fastest star (180 points/s) is still visible until its alpha runs
    // out after about 0.91 s, some 164 points out.
    static double overflow() { return 170; }

    void setFrame(const QRect& frame);
    // Keeps a frame of `size` centred on `anchor`, a widget below this
    // burst's parent, as layouts move it.
    void centreOn(QWidget* anchor, QSize size);
    // `container` (an ancestor) clips its children at its edge: the stars
    // that fly past it are drawn around it by a companion in `host` (an
    // ancestor of the container that neither lays its children out nor cuts
    // them; by default the container's parent), just above the host's view
    // that holds the container.
    void spillPast(QWidget* container, QWidget* host = nullptr);
    QWidget* spill() const { return spill_; }
    // The stars as they are now, drawn with this burst's origin at `origin`.
    void paintStars(QPainter& p, QPointF origin) const;
    bool fired() const { return fired_; }
    int particleCount() const { return int(particles_.size()); }
    // Fires now when allowed and not fired yet (showing the view does this).
    void fire();

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* spillHost() const;
    QPointer<QWidget> anchor_;
    QSize anchorFrame_;
    QPointer<QWidget> container_;
    QPointer<QWidget> host_;
    QPointer<QWidget> spill_;
    struct Particle {
        QColor color;
        double born, life;
        QPointF start, velocity;
        double scale, spin;
    };
    QVector<QColor> colors_;
    QVector<Particle> particles_;
    bool fired_ = false;
    double start_ = 0;
    bool running_ = false;
};

}  // namespace kestrova
