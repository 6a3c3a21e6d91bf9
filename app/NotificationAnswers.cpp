/*
 * Turns an answer into at most one call on the targets. The action key decides first; one that
 * matches no button, such as a body click, falls through to the request's category, and an unknown
 * category shows the window on its current tab. A target that is not set is skipped.
 */
#include "app/NotificationAnswers.h"

#include "app/Notifier.h"

namespace kestrova::NotificationAnswers {

namespace {

// "apps" as a list of texts; anything else counts as no application.
std::vector<std::string> apps(const NotificationInfo& info) {
    auto it = info.find(Notifier::appsKey);
    if (it == info.end()) return {};
    if (const auto* list = std::get_if<std::vector<std::string>>(&it->second)) return *list;
    return {};
}

// A missing key or a list in its place gives false, which leads a space notification to Storage.
bool tabIsClean(const NotificationInfo& info) {
    auto it = info.find(Notifier::tabKey);
    if (it == info.end()) return false;
    const auto* text = std::get_if<std::string>(&it->second);
    return text && *text == "clean";
}

}  // namespace

void answer(const std::string& action, const NotificationRequest& request, const AnswerTargets& targets) {
    auto show = [&](std::optional<Tab> tab) {
        if (targets.showWindow) targets.showWindow(tab);
    };
    if (action == Notifier::quitAction) {
        // Called even when no list was found, then with no ids.
        if (targets.quitFromAlert) targets.quitFromAlert(apps(request.info));
        return;
    }
    if (action == Notifier::restartAction) {
        if (targets.restartNow) targets.restartNow();
        return;
    }
    if (action == Notifier::showAction) return show(Tab::speed);
    const std::string category = request.category.value_or("");
    if (category == Notifier::spaceCategory) return show(tabIsClean(request.info) ? Tab::clean : Tab::storage);
    // rfind from position 0 matches only at the start, so this takes every category beginning with
    // "slow".
    if (category.rfind("slow", 0) == 0 || category == Notifier::memoryCategory ||
        category == Notifier::restartCategory)
        return show(Tab::home);
    show(std::nullopt);
}

}  // namespace kestrova::NotificationAnswers
