/*
 * Hands each fix to Actions together with the services it needs, and turns the desktop's window
 * calls into the callbacks Actions works with. A call to quit, relaunch, stop or restart goes
 * through services(), which pairs the caller's scheduler with this object's own process and
 * application controls. The outcome comes back through the caller's `done`, passed on untouched.
 */
#include "app/ProcessFixes.h"

#include "core/DesktopCatalogue.h"
#include "engine/monitor/RunningApp.h"
#include "platform/desktop/RebootPrompt.h"
#include "platform/desktop/SessionFacts.h"
#include "platform/desktop/WindowClose.h"

namespace kestrova {

Actions::WindowAccess desktopWindows() {
    return {[](std::int32_t pid) -> std::optional<Actions::ShownWindows> {
                const auto shown = WindowClose::shown(pid);
                // No answer stays apart from an answer of zero windows; request() below folds the
                // two into 0.
                if (!shown) return std::nullopt;
                return Actions::ShownWindows{shown->windows, shown->dialogs};
            },
            [](std::int32_t pid) { return WindowClose::request(pid).value_or(0); },
            [](std::int32_t pid, const std::string& entryFile) {
                const auto session = SessionFacts::current(SystemClock::shared());
                const auto catalogue = DesktopCatalogue::live();
                // The process must own the window and the window must name the entry; either alone
                // gives false.
                for (const auto& window : session.windows)
                    if (window.pid == pid && RunningApps::windowNames(window, *catalogue, entryFile)) return true;
                return false;
            }};
}

// apps_ is built from processes_, so processes_ must stay declared before it.
LiveProcessFixes::LiveProcessFixes(Scheduler& scheduler)
    : scheduler_(scheduler), apps_(processes_, desktopWindows()) {}

Actions::Services LiveProcessFixes::services() {
    return {scheduler_, processes_, apps_,
            [](double limit, RebootPrompt::Answer answer) { RebootPrompt::ask(limit, std::move(answer)); }};
}

void LiveProcessFixes::quit(const AppUsage& app, std::function<void(Actions::Outcome)> done) {
    Actions::quit(services(), app, std::move(done));
}

void LiveProcessFixes::relaunch(const AppUsage& app, std::function<void(Actions::Outcome)> done) {
    Actions::relaunch(services(), app, std::move(done));
}

void LiveProcessFixes::stop(const std::vector<Leftover>& leftovers, std::function<void(int)> done) {
    Actions::stop(services(), leftovers, std::move(done));
}

void LiveProcessFixes::restart(std::function<void(Actions::Outcome)> done) {
    Actions::restart(services(), std::move(done));
}

void LiveProcessFixes::watchRestartNote(std::function<void(const std::string& note)> changed) {
    // Watching again replaces the earlier watch, which ends once the new one exists.
    restartWatch_ = std::make_unique<RebootPrompt::Watch>(std::move(changed));
}

}  // namespace kestrova
