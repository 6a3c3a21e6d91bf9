#pragma once

#include "ui/design/Curve.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace kestrova {

class Anim;

// The first appearance of a screen or block: it fades in while rising into
// place, once per widget. Created while snapshots are rendered it starts
// finished; under reduced motion it only fades.
//
// A screen's look is not drawn on the screen itself but on its blocks (the
// outermost widgets that enter on their own, and whatever lies beside them),
// where it combines with each block's own entrance: an effect around the
// whole screen would render all of it again on every frame of a block's
// stagger.
class Entrance : public QObject {
    Q_OBJECT
public:
    Entrance(QWidget* target, double rise, const Curve& curve, double delay, bool screen = false);

    bool shown() const { return shown_; }  // the entrance has been started (or was never needed)
    bool finished() const;                 // drawn fully in place
    double progress() const;               // 0 hidden .. 1 in place
    double delay() const { return delay_; }
    double rise() const { return rise_; }
    // Starts the entrance now, as the first show does.
    void appear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void blocksOf(QWidget* w, QList<QPointer<QWidget>>& out) const;
    bool entersWithin(QWidget* w) const;
    QWidget* target_;
    double rise_;
    Curve curve_;
    double delay_;
    bool screen_;
    bool shown_;
    QList<QPointer<QWidget>> blocks_;  // where a screen's look was last drawn
    Anim* anim_;
};

// A screen: 10 points, Motion enter; its containers paint nothing of their
// own, so drawing the look on its blocks draws all of it.
Entrance* screenEntrance(QWidget* w);
// Block `index` of a screen: 12 points, Motion smooth after
// min(index, 8) × 0.035 s × slow.
Entrance* stagger(QWidget* w, int index);

}  // namespace kestrova
