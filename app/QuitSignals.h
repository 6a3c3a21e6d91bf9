#pragma once

#include <QObject>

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
// on it: the same signal a second time, or the process still there `grace`
// seconds after the first, ends it at once by the signal's default action.
class QuitSignals final : public QObject {
public:
    static constexpr unsigned defaultGrace = 5;

    explicit QuitSignals(std::function<void()> quit, unsigned grace = defaultGrace);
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
