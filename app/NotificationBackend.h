#pragma once

#include "core/Clock.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrova {

// The user information an answer carries back: text keys to a text ("tab")
// or a list of texts ("apps").
using NotificationInfo = std::map<std::string, std::variant<std::string, std::vector<std::string>>>;

struct NotificationAction {
    std::string id;
    std::string title;
    bool foreground = false;  // answering brings the window forward
};

struct NotificationCategory {
    std::string id;
    std::vector<NotificationAction> actions;  // in the order they are shown
};

struct NotificationRequest {
    std::string id;  // a later request with the same id replaces this one
    std::string title;
    std::string body;
    std::optional<std::string> category;
    NotificationInfo info;
    std::optional<Date> at;  // delivery at this start of a local minute; none: at once
};

// The desktop's notification service. Calls are fire-and-forget: nothing
// reports whether a notification was shown.
class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    virtual void install(const std::vector<NotificationCategory>& categories) = 0;
    virtual void askPermission() = 0;
    // Shows or schedules `request`, replacing a pending or shown one with its id.
    virtual void post(const NotificationRequest& request) = 0;
};

}  // namespace kestrova
