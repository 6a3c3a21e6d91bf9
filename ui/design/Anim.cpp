/*
 * Moves one number towards a target along a curve, working it out from the shared timeline's clock
 * whenever value() is read. run() subscribes to frames once, onFrame() announces each step, and
 * stop() unsubscribes. At rest value() is exactly the target.
 */
#include "ui/design/Anim.h"

#include "ui/design/Timeline.h"

namespace kestrova {

Anim::Anim(double value, QObject* parent) : QObject(parent), from_(value), to_(value) {}

double Anim::value() const {
    if (!running_) return to_;
    return from_ + (to_ - from_) * curve_.at(Timeline::shared().now() - start_);
}

void Anim::to(double target, const Curve& curve, double delay) { run(value(), target, curve, delay); }

void Anim::run(double from, double target, const Curve& curve, double delay) {
    auto& tl = Timeline::shared();
    from_ = from;
    to_ = target;
    curve_ = curve;
    start_ = tl.now() + delay;
    // Nothing to play, so both signals go out inside this call.
    if (curve.seconds() + delay <= 0) {
        stop();
        emit changed();
        emit finished();
        return;
    }
    if (!running_) {
        running_ = true;
        connect(&tl, &Timeline::frame, this, &Anim::onFrame, Qt::UniqueConnection);
        tl.wantFrames(this, true);
    }
    emit changed();
}

void Anim::jump(double value) {
    from_ = to_ = value;
    stop();
    emit changed();
}

void Anim::onFrame() {
    if (!running_) return;
    if (Timeline::shared().now() - start_ >= curve_.seconds()) {
        // Stopped first, so listeners to either signal read the exact target.
        stop();
        emit changed();
        emit finished();
        return;
    }
    emit changed();
}

void Anim::stop() {
    if (!running_) return;
    running_ = false;
    auto& tl = Timeline::shared();
    disconnect(&tl, &Timeline::frame, this, &Anim::onFrame);
    tl.wantFrames(this, false);
}

}  // namespace kestrova
