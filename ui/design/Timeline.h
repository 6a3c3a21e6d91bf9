#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace kestrova {

// The one time source of the design layer: animations read now() and repaint
// on frame(), delayed steps go through after(). In manual mode time moves
// only by advance(), so tests and still frames never wait for a real timer.
class Timeline : public QObject {
    Q_OBJECT
public:
    static Timeline& shared();

    double now() const;  // seconds since the timeline started

    void setManual(bool manual);
    bool manual() const { return manual_; }
    // Manual mode only: moves time forward in frame-sized steps, running the
    // delayed steps that fall due and emitting frame() after each step.
    void advance(double seconds);

    // Frames keep coming while at least one object asks for them.
    void wantFrames(QObject* who, bool on);
    bool framing() const { return !wanters_.isEmpty(); }

    // Runs fn `delay` seconds from now on the main thread, unless ctx is
    // destroyed or the ticket cancelled first.
    quint64 after(double delay, QObject* ctx, std::function<void()> fn);
    void cancel(quint64 ticket);

signals:
    void frame();

private:
    Timeline();
    void tick();
    void runDue();
    void armTaskTimer();

    struct Task {
        quint64 ticket;
        double due;
        QPointer<QObject> ctx;
        std::function<void()> fn;
    };
    QElapsedTimer clock_;
    double manualNow_ = 0;
    bool manual_ = false;
    QTimer frameTimer_;
    QTimer taskTimer_;
    QHash<QObject*, QMetaObject::Connection> wanters_;  // with their destroyed() hook
    std::vector<Task> tasks_;
    quint64 nextTicket_ = 1;
};

}  // namespace kestrova
