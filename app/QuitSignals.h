#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace kestrova {

// Logout, shutdown, `systemctl --user stop`, a closed terminal and Ctrl+C
// end the application by SIGTERM, SIGHUP or SIGINT. While one of these lives,
// each of them runs `quit` on the main thread's event loop instead, so the
// application ends as the tray's Quit ends it and what it saves on the way
// out is saved. A signal ignored from the start (`nohup`) stays ignored. The
// handler only writes a byte to a pipe. One at a time.
//
// A loop that is stuck never reads the pipe, so the way out must not depend
// on it: the same signal again a second or more after the first, or the
// process still there `grace` seconds after the first, ends it at once by
// the signal's default action. The same signal again within that second is
// still the one request: closing a terminal sends SIGHUP from the kernel and
// from the shell, `timeout` sends SIGTERM to the process and to its group.
//
// The handlers run on a thread of their own: every other thread blocks the
// signals (threads started later inherit that), as a thread waiting on a
// FUSE server that stopped wakes for a fatal signal only and would hold a
// signal the kernel handed it for good. Programs we start get the mask
// cleared. Made before the application object, whose start may already
// wait on such a mount (fonts read from ~/.cache); listen() once it exists.
class QuitSignals final : public QObject {
public:
    static constexpr unsigned defaultGrace = 5;
    // Monotonic nanoseconds. Read inside the handler, so only a source that
    // is safe in a signal handler will do.
    using Now = std::int64_t (*)();
    static std::int64_t monotonicNow();

    explicit QuitSignals(std::function<void()> quit, unsigned grace = defaultGrace, Now now = monotonicNow);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The loop reads the quits from now; done by the constructor where the
    // application object exists already.
    void listen();

    // False when the pipe could not be made: the signals keep their defaults.
    bool installed() const { return installed_; }

    // Signals the handler has taken so far (tests wait on it: the handler
    // runs on its own thread).
    static unsigned handled();

private:
    std::function<void()> quit_;
    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestrova
