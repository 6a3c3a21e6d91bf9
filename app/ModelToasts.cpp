/*
 * Keeps one toast on show and makes an armed action wait for a second press, each with its own
 * timer. say() replaces the toast, its action and its countdown together, and hovering or running
 * the action stops that same countdown. Before clearing anything, the timer callbacks compare the
 * id or key they were made for.
 */
#include "app/AppModel.h"

namespace kestrova {

void AppModel::say(const std::string& text, Toast::Kind kind, std::optional<std::string> action,
                   std::function<void()> perform) {
    toastPerform_ = std::move(perform);  // an earlier toast's action is dropped unrun
    const double seconds = action ? toastWithActionSeconds : toastSeconds;
    // A new id each time, so two toasts with the same text still differ for the dismissal timer.
    setToast(Toast{text, kind, std::move(action), seconds, ++lastToastId_});
    dismissToast(seconds);
}

void AppModel::dismissToast(double seconds) {
    services_.scheduler->cancel(toastTimer_);
    std::optional<std::uint64_t> shown;
    if (toast()) shown = toast()->id;
    toastTimer_ = services_.scheduler->after(seconds, guarded([this, shown] {
                                                 toastTimer_ = 0;
                                                 std::optional<std::uint64_t> now;
                                                 if (toast()) now = toast()->id;
                                                 // A dismissal meant for an older toast never removes a newer
                                                 // one.
                                                 if (now != shown) return;
                                                 setToast(std::nullopt);
                                                 toastPerform_ = nullptr;
                                             }));
}

void AppModel::holdToast(bool hovering) {
    if (hovering) {
        services_.scheduler->cancel(toastTimer_);
        toastTimer_ = 0;
    } else {
        // Leaving starts a fresh countdown, whatever was left of the old one.
        dismissToast(toastAfterHoverSeconds);
    }
}

void AppModel::runToastAction() {
    // Taken out, and the toast cleared, before it runs: an action that calls say() would otherwise
    // lose its new toast.
    auto action = std::move(toastPerform_);
    toastPerform_ = nullptr;
    services_.scheduler->cancel(toastTimer_);
    toastTimer_ = 0;
    setToast(std::nullopt);
    if (action) action();
}

// The first call arms `key`; a second with the same key before armSeconds pass runs the action.
// Another key in between takes over the arming, and the first must then start again.
void AppModel::arm(const std::string& key, const std::function<void()>& action) {
    services_.scheduler->cancel(armTimer_);
    armTimer_ = 0;
    if (armed() == key) {
        setArmed(std::nullopt);
        if (action) action();
        return;
    }
    setArmed(key);
    armTimer_ = services_.scheduler->after(armSeconds, guarded([this, key] {
                                               armTimer_ = 0;
                                               if (armed() == key) setArmed(std::nullopt);
                                           }));
}

}  // namespace kestrova
