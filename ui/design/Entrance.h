#pragma once

#include "ui/design/Curve.h"

#include <QObject>

class QWidget;

namespace kestrova {

class Anim;

// The first appearance of a screen or block: it fades in while rising into
// place, once per widget. Created while snapshots are rendered it starts
// finished; under reduced motion it only fades.
class Entrance : public QObject {
    Q_OBJECT
public:
    Entrance(QWidget* target, double rise, const Curve& curve, double delay);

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
    QWidget* target_;
    double rise_;
    Curve curve_;
    double delay_;
    bool shown_;
    Anim* anim_;
};

// A screen: 10 points, Motion enter.
Entrance* screenEntrance(QWidget* w);
// Block `index` of a screen: 12 points, Motion smooth after
// min(index, 8) × 0.035 s × slow.
Entrance* stagger(QWidget* w, int index);

}  // namespace kestrova
