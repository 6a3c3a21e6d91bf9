/*
 * Turns notification requests into desktop notes and routes button presses back to the answer
 * callback. A request passes from post to show, directly or by way of a timer set in arm, and the
 * server's reply then files it under the id the server gave. Action and close events look it up by
 * that id. Two free functions at the end put a stored restart reminder back in place after a
 * start.
 */
#include "app/DesktopNotifications.h"

#include "app/Monitor.h"
#include "app/NotificationAnswers.h"
#include "app/Notifier.h"
#include "engine/storage/History.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace kestrova {

DesktopNotifications::DesktopNotifications(NotificationServer& server, Scheduler& scheduler, const Clock& clock,
                                           Answer answer)
    : server_(server),
      scheduler_(scheduler),
      clock_(clock),
      answer_(std::move(answer)),
      self_(std::make_shared<DesktopNotifications*>(this)) {
    server_.onAction = [this](std::uint32_t id, const std::string& action) {
        auto it = requests_.find(id);
        if (it == requests_.end()) return;  // not one of ours, or already gone
        // A copy, because the callback may lead to a close or a new post that erases the map entry
        // while it is still in use.
        const NotificationRequest request = it->second;
        if (answer_) answer_(action, request);
    };
    server_.onClosed = [this](std::uint32_t id) { closed(id); };
}

DesktopNotifications::~DesktopNotifications() {
    // Timer and notify callbacks hold only a weak pointer to this token, so once it is gone they
    // return before touching a member. The two server handlers capture a bare this and have to be
    // cleared by hand.
    self_.reset();
    for (const auto& [id, waiting] : timers_) scheduler_.cancel(waiting.first);
    server_.onAction = nullptr;
    server_.onClosed = nullptr;
}

// Replaces the whole set. Buttons are looked up when a note is shown, so a request still waiting
// gets the categories installed by then.
void DesktopNotifications::install(const std::vector<NotificationCategory>& categories) {
    categories_.clear();
    for (const auto& c : categories) categories_[c.id] = c.actions;
}

void DesktopNotifications::post(const NotificationRequest& request) {
    // A new request replaces one still waiting under the same id.
    if (auto it = timers_.find(request.id); it != timers_.end()) {
        scheduler_.cancel(it->second.first);
        timers_.erase(it);
    }
    if (request.at) {
        arm(request);
        return;
    }
    show(request);
}

void DesktopNotifications::arm(const NotificationRequest& request) {
    const double wait = std::max(0.0, *request.at - clock_.now());
    std::weak_ptr<DesktopNotifications*> alive = self_;
    const auto handle = scheduler_.after(wait, [this, alive, request] {
        if (!alive.lock()) return;
        // The fired entry goes first, since arm files a new one under the same id. With a due time
        // of 1000 and the clock set back to 970, it waits another 30 seconds.
        timers_.erase(request.id);
        // Timers run on a monotonic clock; after a clock change the minute
        // may still lie ahead.
        if (clock_.now() < *request.at) return arm(request);
        show(request);
    });
    timers_[request.id] = {handle, request};
}

void DesktopNotifications::catchUp() {
    std::vector<NotificationRequest> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // Only arm fills this map, and post calls it only for requests with a date, so the date is
        // present here.
        if (clock_.now() < *it->second.second.at) {
            ++it;
            continue;
        }
        scheduler_.cancel(it->second.first);
        due.push_back(it->second.second);
        it = timers_.erase(it);
    }
    // Shown in order of request id, not of due time.
    for (const auto& request : due) show(request);
}

void DesktopNotifications::show(const NotificationRequest& request) {
    DesktopNote note;
    // Application names come from anywhere: a format character in one would
    // reorder or cut the text around it, a line break split it, as they
    // would in a window.
    note.summary = Utf8::oneLine(request.title);
    note.body = Utf8::oneLine(request.body);
    note.actions.emplace_back(NotificationAnswers::bodyClick, "Open");
    if (request.category)
        if (auto it = categories_.find(*request.category); it != categories_.end())
            for (const auto& action : it->second) note.actions.emplace_back(action.id, action.title);
    if (auto it = shown_.find(request.id); it != shown_.end()) note.replaces = it->second;
    std::weak_ptr<DesktopNotifications*> alive = self_;
    server_.notify(note, [this, alive, request](std::uint32_t id) {
        if (!alive.lock() || id == 0) return;
        // If "a" was shown as 7 and the reply says 9, the entry for 7 is dropped and a late close
        // of 7 finds nothing.
        if (auto old = shown_.find(request.id); old != shown_.end() && old->second != id) requests_.erase(old->second);
        shown_[request.id] = id;
        requests_[id] = request;
    });
}

void DesktopNotifications::closed(std::uint32_t serverId) {
    auto it = requests_.find(serverId);
    if (it == requests_.end()) return;
    if (auto s = shown_.find(it->second.id); s != shown_.end() && s->second == serverId) shown_.erase(s);
    requests_.erase(it);
}

void rearmRestartReminder(const History& history, Notifier& notifier, Date now, std::int64_t swap,
                          const SwapPlaces& places, std::int64_t days) {
    const auto at = history.data().restartReminder;
    // With a minute start of 600, the reminder is still armed at 659 and dropped from 660 on.
    if (!at || Notifier::minuteStart(*at) + 60 <= now) return;
    notifier.restartReminder(*at, swap, places, days);
}

void rearmRestartReminderOnFirstReading(const History& history, Notifier& notifier, Monitor& monitor,
                                        const Clock& clock) {
    const auto rearm = [&history, &notifier, &monitor, &clock] {
        const Date now = clock.now();
        const Vitals& v = monitor.vitals();
        rearmRestartReminder(history, notifier, now, v.swapUsed, v.swapPlaces, v.uptimeDays(now));
    };
    if (monitor.measuredAt()) return rearm();
    // The references captured in rearm must stay valid until the first reading arrives.
    QObject::connect(&monitor, &Monitor::measuredAtChanged, &monitor, rearm, Qt::SingleShotConnection);
}

}  // namespace kestrova
