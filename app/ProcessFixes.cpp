#include "app/ProcessFixes.h"

#include "platform/desktop/RebootPrompt.h"
#include "platform/desktop/WindowClose.h"

namespace kestrova {

Actions::WindowAccess desktopWindows() {
    return {[](std::int32_t pid) -> std::optional<Actions::ShownWindows> {
                const auto shown = WindowClose::shown(pid);
                if (!shown) return std::nullopt;
                return Actions::ShownWindows{shown->windows, shown->dialogs};
            },
            [](std::int32_t pid) { return WindowClose::request(pid).value_or(0); }};
}

LiveProcessFixes::LiveProcessFixes(Scheduler& scheduler)
    : scheduler_(scheduler), apps_(processes_, desktopWindows()) {}

Actions::Services LiveProcessFixes::services() {
    return {scheduler_, processes_, apps_,
            [](double limit, std::function<void(bool)> answer) { RebootPrompt::ask(limit, std::move(answer)); }};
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

}  // namespace kestrova
