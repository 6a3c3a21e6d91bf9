#pragma once

#include "ui/design/Curve.h"

#include <QObject>

namespace kestrova {

// One animated number on the shared timeline. A new target starts from the
// value shown at that moment, so interrupted animations do not jump.
class Anim : public QObject {
    Q_OBJECT
public:
    explicit Anim(double value = 0, QObject* parent = nullptr);

    double value() const;
    double target() const { return to_; }
    bool running() const { return running_; }

    void to(double target, const Curve& curve, double delay = 0);
    void run(double from, double target, const Curve& curve, double delay = 0);
    void jump(double value);

signals:
    void changed();
    void finished();

private:
    void onFrame();
    void stop();

    double from_ = 0, to_ = 0;
    double start_ = 0;
    Curve curve_;
    bool running_ = false;
};

}  // namespace kestrova
