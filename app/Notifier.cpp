/*
 * Words the alerts and hands them to the desktop's notification service. slow(), memory() and
 * restartReminder() each build a text and send it through post(), which drops it where
 * notifications are not available. Each kind has one fixed id, so a newer alert replaces the older
 * one instead of piling up. The category chooses the buttons, and the info carries what an answer
 * needs later.
 */
#include "app/Notifier.h"

#include "app/SwapText.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "core/Support.h"
#include "core/Text.h"
#include "engine/monitor/MonitorCore.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace kestrova {

namespace {
constexpr std::int64_t gigabyte = 1'000'000'000;

// A percentage of the processor for the text: halves away from zero, never
// below 1. A number that is not finite counts as 0 (so 1) instead of reaching
// the integer conversion.
long long sharePercent(double cores, std::int64_t processors) {
    // At least one processor, so a count of 0 never divides. 3 cores of 8 give 37.5, shown as 38;
    // 0.02 of 8 gives 0.25, which rounds to 0 and is raised to 1.
    double share = cores / static_cast<double>(std::max<std::int64_t>(processors, 1)) * 100.0;
    if (!std::isfinite(share)) share = 0;
    // The upper bound keeps the value inside long long, as converting a larger double is
    // undefined.
    share = std::clamp(std::round(share), 1.0, 1e15);
    return static_cast<long long>(share);
}
}  // namespace

Notifier::Notifier(NotificationBackend* backend, bool available, std::function<std::int64_t()> cores,
                   const Environment& env)
    : backend_(backend), available_(available), cores_(std::move(cores)), testing_(Support::testing(env)) {}

bool Notifier::available(const AppIdentity& identity) { return identity.bundleId.has_value(); }

std::vector<NotificationCategory> Notifier::categories() {
    const NotificationAction show{showAction, "Show me", true};
    return {
        {slow2Category, {{quitAction, "Quit both", false}, show}},
        {slow1Category, {{quitAction, "Quit it", false}, show}},
        {memoryCategory, {show}},
        {restartCategory, {{restartAction, "Restart…", false}}},
    };
}

void Notifier::setup() {
    if (!available()) return;
    backend_->install(categories());
}

void Notifier::askPermission() {
    // While testing, only the question is held back; setup() and post() do not look at this flag.
    if (!available() || testing_) return;
    backend_->askPermission();
}

void Notifier::post(const std::string& title, const std::string& body, const std::string& id,
                    const std::optional<std::string>& category, const NotificationInfo& info,
                    std::optional<Date> at) {
    if (!available()) return;
    NotificationRequest request;
    request.id = id;
    request.title = title;
    request.body = body;
    request.category = category;
    request.info = info;
    // Without a time the request keeps none and is delivered at once.
    if (at) request.at = minuteStart(*at);
    backend_->post(request);
}

void Notifier::slow(const std::vector<AppUsage>& apps) {
    // The text below reads apps[0], so an empty list must stop here.
    if (apps.empty()) return;
    const bool two = apps.size() == 2;
    std::string body = two ? apps[0].name + " and " + apps[1].name + " are" : apps[0].name + " is";
    body += " keeping the processor busy in the background.";
    if (std::all_of(apps.begin(), apps.end(), MonitorCore::nothingToSave)) {
        body += two ? " Neither has anything to save." : " It has nothing to save.";
    } else {
        // The shares are added before rounding: 1.5 and 0.5 cores on 4 processors give 50%.
        // Without a cores_ function, one processor is assumed.
        double cores = 0;
        for (const auto& app : apps) cores += app.cores;
        body += " Quitting gives back about " + std::to_string(sharePercent(cores, cores_ ? cores_() : 1)) +
                "% of the processor.";
    }
    // The ids travel with the request so that the quit button's answer can name these
    // applications.
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.id);
    post(Text::concat({"Your ", PlatformWords::computer, " is slowing down"}), body, slowId, two ? slow2Category : slow1Category, {{appsKey, ids}});
}

void Notifier::memory(const std::optional<AppUsage>& biggest, std::int64_t swap, const SwapPlaces& places) {
    std::string body = Text::concat({"Your ", PlatformWords::computer});
    // zram is compressed memory, not the disk; without swap nothing moves.
    if (places.zram && places.disk)
        body += " is moving memory to zram and the disk";
    else if (places.zram)
        body += " is compressing memory into zram";
    else if (places.disk)
        body += " is moving memory to the disk";
    else
        body += " is running out of memory";
    // The amount is given only where swap has a place to go, and from one gigabyte up.
    if ((places.zram || places.disk) && swap >= gigabyte) body += " (" + Fmt::bytes(swap) + " so far)";
    body += ", which makes switching apps slow.";
    if (biggest && biggest->memory >= gigabyte)
        body += " " + biggest->name + " holds " + Fmt::bytes(biggest->memory) + ".";
    post("Memory is tight", body, memoryId, memoryCategory);
}

void Notifier::restartReminder(Date at, std::int64_t swap, const SwapPlaces& places, std::int64_t days) {
    const std::string body = "It has been on for " + std::to_string(days) + " days with " + Fmt::bytes(swap) +
                             " of swap" + SwapText::where(places) +
                             ". A restart empties swap, so apps stop waiting on it.";
    post(Text::concat({"Restart your ", PlatformWords::computer, " tonight?"}), body, restartReminderId, restartCategory, {}, at);
}

// Cuts a time to the start of its local minute: 20:15:42.7 is first floored to 20:15:42, then
// loses its 42 seconds and gives 20:15:00.
Date Notifier::minuteStart(Date at) {
    // Infinity and NaN become 0, as neither can be converted to time_t.
    if (!std::isfinite(at)) at = 0;
    const double whole = std::floor(at);
    // Beyond any calendar the system converts; no minute to find.
    if (std::fabs(whole) >= 1e15) return whole;
    const auto t = static_cast<std::time_t>(whole);
    std::tm local{};
    // Fails when the year does not fit std::tm; the whole second is then used uncut.
    if (!::localtime_r(&t, &local)) return whole;
    // The local seconds, so an offset with odd seconds still cuts at the
    // local minute.
    return static_cast<Date>(t - local.tm_sec);
}

}  // namespace kestrova
