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

    // False when the pipe could not be made: the signals keep their defaults.
    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kestrova
