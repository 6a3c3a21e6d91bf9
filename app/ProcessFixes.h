#pragma once

#include "core/Scheduler.h"
#include "engine/monitor/Actions.h"
#include "platform/desktop/RebootPrompt.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

// The process fixes as the model runs them; every answer comes on the main
// thread. Tests script the outcomes.
class ProcessFixes {
public:
    virtual ~ProcessFixes() = default;
    virtual void quit(const AppUsage& app, std::function<void(Actions::Outcome)> done) = 0;
    virtual void relaunch(const AppUsage& app, std::function<void(Actions::Outcome)> done) = 0;
    // Told how many of the noted processes are gone.
    virtual void stop(const std::vector<Leftover>& leftovers, std::function<void(int stopped)> done) = 0;
    // Asks for the desktop's restart dialog without blocking.
    virtual void restart(std::function<void(Actions::Outcome)> done) = 0;
    // Tells `changed` what the desktop's dialog will do once restart() asks
    // for it, in the words of the note under the restart sheet: when known,
    // and again whenever the desktop found changes. Never waits for the
    // answer; `changed` runs on the main thread.
    virtual void watchRestartNote(std::function<void(const std::string& note)>) {}
};

// The windows of the X11 display, for the polite quit.
Actions::WindowAccess desktopWindows();

// The live machine: pidfd signalling, window closing on X11 and the
// desktop's restart prompt over the session bus.
class LiveProcessFixes final : public ProcessFixes {
public:
    explicit LiveProcessFixes(Scheduler& scheduler);
    void quit(const AppUsage& app, std::function<void(Actions::Outcome)> done) override;
    void relaunch(const AppUsage& app, std::function<void(Actions::Outcome)> done) override;
    void stop(const std::vector<Leftover>& leftovers, std::function<void(int stopped)> done) override;
    void restart(std::function<void(Actions::Outcome)> done) override;
    // Follows the session bus.
    void watchRestartNote(std::function<void(const std::string& note)> changed) override;

private:
    Actions::Services services();

    Scheduler& scheduler_;
    Actions::LiveProcessControl processes_;
    Actions::LiveAppControl apps_;
    std::unique_ptr<RebootPrompt::Watch> restartWatch_;
};

}  // namespace kestrova
