#include "ui/window/RenderScene.h"
#include "core/PlatformWords.h"
#include "ui/window/SceneStates.h"

namespace kestrova {

namespace {

constexpr std::int64_t MBs = 1'000'000;
constexpr Date now = RenderScene::fixedNow;

AppUsage group(const std::string& name, const std::optional<std::string>& bundleID, double cores,
               std::int64_t memory, std::int32_t pid, std::size_t pids = 1, std::optional<Date> started = {}) {
    AppUsage a;
    a.name = name;
    if (bundleID) {
        a.id = "/opt/" + name + ".app";
        a.bundlePath = a.id;
        a.bundleID = bundleID;
        a.mainPID = pid;
    } else {
        a.id = "proc:" + name;
    }
    for (std::size_t i = 0; i < pids; ++i) a.pids.push_back(pid + std::int32_t(i));
    a.cores = cores;
    a.memory = memory;
    a.started = started;
    return a;
}

AppUsage claude() {
    return group("Claude", "com.anthropic.claudefordesktop", 0.42, 1'320 * MBs, 900, 14, now - 3 * 86400);
}

AppUsage services() {
    AppUsage a = group(PlatformWords::services, std::nullopt, 0.31, 1'150 * MBs, 1, 38);
    a.id = "proc:macOS services";
    return a;
}

Leftover leftover(std::int32_t id, const std::string& label, std::int64_t memory) {
    return Leftover(id, {id, id + 1}, label, "/home/dev/code/site", "site", now - 5 * 3600, memory);
}

// Ten groups, ranked differently by processor and by memory.
std::vector<AppUsage> tenGroups() {
    return {
        SceneFixtures::slowApp(),
        group("Docker Desktop", "com.docker.docker", 1.1, 2'400 * MBs, 5100, 6, now - 2 * 86400),
        group("Google Chrome", "com.google.Chrome", 0.9, 4'600 * MBs, 6100, 23, now - 9 * 86400),
        claude(),
        services(),
        group("node", std::nullopt, 0.24, 610 * MBs, 7100, 3),
        group("Spotify", "com.spotify.client", 0.12, 480 * MBs, 7300, 4, now - 3600),
        group("Firefox", "org.mozilla.firefox", 0.08, 1'900 * MBs, 7400, 9, now - 86400 - 600),
        group("Signal", "org.whispersystems.signal-desktop", 0.03, 350 * MBs, 7500, 2),
        group("rust-analyzer", std::nullopt, 0.0, 820 * MBs, 7600, 1),
    };
}

// Two slow apps, tight memory, a full swap after 12 days, and every look of a fix.
void busy(AppModel& m, MonitorCore::State& mon) {
    mon.apps = tenGroups();
    mon.leftovers = {leftover(8100, "vite dev server", 420 * MBs), leftover(8200, "jest --watch", 310 * MBs)};
    mon.measuredAt = now;
    mon.vitals.cpu = 61;
    mon.vitals.pressure = 2;
    mon.vitals.freePercent = 9;
    mon.vitals.compressed.zswap = 2'700 * MBs;
    mon.vitals.swapUsed = 3'000 * MBs;
    mon.vitals.swapTotal = 4'000 * MBs;
    mon.vitals.swapPlaces = {true, false, Compressor::zswap};  // zswap in front of a swap file
    mon.vitals.boot = now - (12 * 86400 + 5 * 3600);
    mon.vitals.thermal = 2;
    m.setTab(Tab::speed);
    m.setRecentlyFreed({{"/opt/Zoom.app", FreedShare{12.7, now - 40}}});
    m.setActing({{"quit:/usr/lib/slack", RecState::done},
                 {"quit:/opt/Docker Desktop.app", RecState::queued},
                 {"leftovers", RecState::busy}});
    m.setArmed("rec:relaunch:/opt/Google Chrome.app");
}

// `count` busy background minutes at `cores`, the last one closed now.
std::vector<MinuteSample> busyMinutes(int count, double cores) {
    std::vector<MinuteSample> out;
    for (int i = count - 1; i >= 0; --i) out.push_back(MinuteSample{cores, false, now - 60.0 * i});
    return out;
}

}  // namespace

std::vector<SceneState> speedScenes() {
    using Mon = MonitorCore::State;
    return {
        // Before the monitor's first sample.
        {"speed-waiting",
         [](AppModel& m, Mon& mon) {
             mon.apps.clear();
             mon.leftovers.clear();
             mon.measuredAt.reset();
             mon.vitals = Vitals(now);
             m.setTab(Tab::speed);
         }},
        {"speed-busy", busy},
        // The same with swap in zram and in a swap file with zswap in front of
        // it: the longest texts of where swap is and what compression takes.
        {"speed-zram",
         [](AppModel& m, Mon& mon) {
             busy(m, mon);
             mon.vitals.compressed = {734 * MBs, 290 * MBs};
             mon.vitals.swapPlaces = {true, true, Compressor::zram};
         }},
        // The same, the slow apps busy in the background for minutes: their
        // reasons say for how long.
        {"speed-busy-minutes",
         [](AppModel& m, Mon& mon) {
             busy(m, mon);
             mon.minutes["/usr/lib/slack"] = busyMinutes(7, 1.6);
             mon.minutes["/opt/Docker Desktop.app"] = busyMinutes(134, 1.1);
         }},
        // Nothing to fix; Claude still shows what it uses.
        {"speed-clear",
         [](AppModel& m, Mon& mon) {
             mon.apps = {claude(), services(), group("Spotify", "com.spotify.client", 0.12, 480 * MBs, 7300, 4)};
             mon.measuredAt = now;
             mon.vitals.cpu = 8;
             mon.vitals.swapUsed = 0;
             mon.vitals.swapTotal = 0;
             m.setTab(Tab::speed);
         }},
        // Who uses the memory: ten groups and two leftovers.
        {"speed-memory",
         [](AppModel& m, Mon& mon) {
             mon.apps = tenGroups();
             mon.leftovers = {leftover(8100, "vite dev server", 420 * MBs), leftover(8200, "jest --watch", 310 * MBs)};
             mon.measuredAt = now;
             mon.vitals.cpu = 48;
             m.setTab(Tab::speed);
             m.setWhoMode(WhoMode::memory);
         }},
    };
}

}  // namespace kestrova
