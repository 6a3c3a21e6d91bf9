#pragma once

#include "core/Environment.h"
#include "platform/AppIdentity.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class DefaultsStore;
class Notifier;

// What the launch sequence works through; the application hands in the live
// ones, the tests record calls.
struct LaunchServices {
    Environment env;
    AppIdentity identity;
    Notifier* notifier = nullptr;
    DefaultsStore* standardDefaults = nullptr;  // "loginItemOffered"
    // True when another copy of ours runs; it has then been asked to show
    // its window.
    std::function<bool()> anotherCopyShown;
    // From now on a second copy's show request calls `show`.
    std::function<void(std::function<void()> show)> listenForShow;
    std::function<void()> removeOlderLoginItems;
    std::function<void(bool on)> setLoginItem;
    std::function<int()> activationPolicy;  // the current one's raw value
    std::function<void()> showWindow;
    std::function<void(bool background)> start;
};

// The steps of a launch after the application exists: one copy per user,
// notifications, the older build's login items gone, the first-run login
// item, then the model starts.
class Launch {
public:
    static constexpr const char* loginItemOfferedKey = "loginItemOffered";
    static constexpr const char* backgroundArgument = "--background";

    explicit Launch(LaunchServices services) : s_(std::move(services)) {}

    // False when this copy must end: another one runs and was told to show
    // itself; nothing else was touched then.
    bool run(const std::vector<std::string>& arguments);

private:
    LaunchServices s_;
};

}  // namespace kestrova
