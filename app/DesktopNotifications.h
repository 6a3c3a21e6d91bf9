#pragma once

#include "app/NotificationBackend.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "engine/monitor/Snapshot.h"
#include "platform/desktop/NotificationServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class History;
class Monitor;
class Notifier;

// The notification backend on the desktop's notification service. Each
// category's buttons go out with every notification, plus the body click;
// a request replaces the one shown under its id; what a notification was
// about stays here, under the service's id, for its answer. The service
// cannot deliver later, so a dated request waits on our own timer and is
// shown at its minute while the program runs.
class DesktopNotifications final : public NotificationBackend {
public:
    using Answer = std::function<void(const std::string& action, const NotificationRequest& request)>;

    DesktopNotifications(NotificationServer& server, Scheduler& scheduler, const Clock& clock, Answer answer);
    ~DesktopNotifications() override;

    void install(const std::vector<NotificationCategory>& categories) override;
    // The desktop asks nobody's permission.
    void askPermission() override {}
    void post(const NotificationRequest& request) override;

    // Shows the dated requests whose minute has come. Timers stand still
    // while the machine sleeps; the disk tick calls this so a reminder due
    // during the sleep comes at the wake-up.
    void catchUp();

    // Whether a dated request with this id waits for its minute.
    bool waiting(const std::string& id) const { return timers_.count(id) != 0; }
    // The service's id of the notification shown under `id`, if any.
    std::optional<std::uint32_t> shownAs(const std::string& id) const {
        auto it = shown_.find(id);
        return it == shown_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    void show(const NotificationRequest& request);
    void arm(const NotificationRequest& request);
    void closed(std::uint32_t serverId);

    NotificationServer& server_;
    Scheduler& scheduler_;
    const Clock& clock_;
    Answer answer_;
    std::map<std::string, std::vector<NotificationAction>> categories_;
    std::map<std::string, std::uint32_t> shown_;                 // request id -> service id
    std::map<std::uint32_t, NotificationRequest> requests_;      // service id -> what it was about
    std::map<std::string, std::pair<Scheduler::Handle, NotificationRequest>> timers_;  // dated, by id
    std::shared_ptr<DesktopNotifications*> self_;
};

// Puts the restart reminder stored in the history back on our timer after a
// start, when it still lies ahead. `swap`, `places` and `days` are today's
// figures.
void rearmRestartReminder(const History& history, Notifier& notifier, Date now, std::int64_t swap,
                          const SwapPlaces& places, std::int64_t days);
// The same once `monitor` has its first reading (at once when it has one):
// before it, swap and uptime read 0 and the text would say so.
void rearmRestartReminderOnFirstReading(const History& history, Notifier& notifier, Monitor& monitor,
                                        const Clock& clock);

}  // namespace kestrova
