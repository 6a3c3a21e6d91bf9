#pragma once

#include "app/ModelRecords.h"
#include "app/NotificationBackend.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// What an answer to a notification may do to the application.
struct AnswerTargets {
    std::function<void(std::optional<Tab> tab)> showWindow;  // none: keep the current tab
    std::function<void(const std::vector<std::string>& appIds)> quitFromAlert;
    std::function<void()> restartNow;
};

namespace NotificationAnswers {

// The action key a click on the notification itself arrives with.
inline constexpr const char* bodyClick = "default";

// Turns the user's answer into one call: `action` is the button's key (or
// the body click), `request` the notification as we posted it, so every
// target comes from our own record and never from the desktop.
void answer(const std::string& action, const NotificationRequest& request, const AnswerTargets& targets);

}  // namespace NotificationAnswers

}  // namespace kestrova
