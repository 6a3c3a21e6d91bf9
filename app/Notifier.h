#pragma once

#include "app/NotificationBackend.h"
#include "core/Clock.h"
#include "core/Environment.h"
#include "engine/monitor/Alerts.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Probe.h"
#include "platform/AppIdentity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// The one door to the desktop's notifications: installs the categories,
// asks for permission and posts the four kinds of notification. Without a
// backend or outside an installed copy every operation does nothing.
class Notifier final : public AlertPoster {
public:
    // Request identifiers: one pending or shown notification of each kind.
    static constexpr const char* lowSpaceId = "low-space";
    static constexpr const char* slowId = "slow";
    static constexpr const char* memoryId = "memory";
    static constexpr const char* restartReminderId = "restart-reminder";

    static constexpr const char* slow2Category = "slow2";
    static constexpr const char* slow1Category = "slow1";
    static constexpr const char* memoryCategory = "memory";
    static constexpr const char* restartCategory = "restart";
    // Used by the low-space warning and never installed: it has no buttons.
    static constexpr const char* spaceCategory = "space";

    static constexpr const char* quitAction = "quit";
    static constexpr const char* showAction = "show";
    static constexpr const char* restartAction = "restart";

    // User-information keys: the ids of the named applications, the tab to open.
    static constexpr const char* appsKey = "apps";
    static constexpr const char* tabKey = "tab";

    // `env` only decides whether permission is asked (not under the
    // support-folder override).
    Notifier(NotificationBackend* backend, bool available, std::function<std::int64_t()> cores = Probe::cores,
             const Environment& env = Environment::current());

    // Installed copies only, as an unbundled build never notifies.
    static bool available(const AppIdentity& identity);
    bool available() const { return available_ && backend_; }

    // "slow2", "slow1", "memory", "restart", each with its buttons in order.
    static std::vector<NotificationCategory> categories();

    void setup();
    void askPermission();
    void post(const std::string& title, const std::string& body, const std::string& id = lowSpaceId,
              const std::optional<std::string>& category = std::nullopt, const NotificationInfo& info = {},
              std::optional<Date> at = std::nullopt);

    // One or two applications keeping the processor busy; none: nothing.
    void slow(const std::vector<AppUsage>& apps) override;
    void memory(const std::optional<AppUsage>& biggest, std::int64_t swap, const SwapPlaces& places) override;
    // `swap`: bytes in use, in `places`; `days`: the uptime.
    void restartReminder(Date at, std::int64_t swap, const SwapPlaces& places, std::int64_t days);

    // The start of the local minute holding `at` (seconds dropped).
    static Date minuteStart(Date at);

private:
    NotificationBackend* backend_;
    bool available_;
    std::function<std::int64_t()> cores_;
    bool testing_;
};

}  // namespace kestrova
