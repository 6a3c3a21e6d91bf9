#include "core/CalendarDay.h"
#include "core/Units.h"
#include "engine/storage/History.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <algorithm>
#include <map>

namespace kestrova {

namespace {

constexpr Date now = RenderScene::fixedNow;
constexpr Date hour = 3'600, day = 86'400;

struct Place {
    const char* name;
    const char* location;
    GrowthBucket bucket;
};

const Place kPlaces[] = {
    {"kestrel build output", "~/code/kestrel/target", GrowthBucket::projects},         // 0
    {"npm packages", "~/.npm/_cacache", GrowthBucket::projects},                        // 1
    {"Chrome cache", "~/.cache/google-chrome/Default", GrowthBucket::appData},          // 2
    {"Claude transcripts", "~/.claude/projects", GrowthBucket::appData},                // 3
    {"VS Code extensions", "~/.vscode/extensions", GrowthBucket::tools},                // 4
    {"Screen recordings in Videos", "~/Videos/Screencasts", GrowthBucket::files},       // 5
    {"Downloads", "~/Downloads", GrowthBucket::files},                                  // 6
    {"pip cache", "~/.cache/pip", GrowthBucket::appData},                               // 7
    {"Rust toolchains", "~/.rustup/toolchains", GrowthBucket::tools},                   // 8
    {"site project files", "~/code/site", GrowthBucket::projects},                      // 9
    {"Flatpak update files", "~/.local/share/flatpak/.removed", GrowthBucket::appData}, // 10
};

// Per day, oldest first: the places that grew, in MB.
const std::vector<std::vector<std::pair<int, std::int64_t>>> kDays = {
    {{0, 420}, {2, 260}, {6, 110}},                       // Thu Mar 4
    {{1, 1'180}, {3, 380}, {6, 310}, {4, 190}},           // Fri Mar 5
    {{2, 470}, {9, 210}, {6, 90}},                        // Sat Mar 6
    {{2, 180}, {6, 60}},                                  // Sun Mar 7
    {{0, 2'140}, {8, 1'420}, {2, 610}, {6, 230}},         // Mon Mar 8
    {{5, 2'380}, {0, 790}, {3, 420}, {4, 120}},           // Tue Mar 9
    {{9, 520}, {7, 310}, {6, 180}},                       // Wed Mar 10
    {{1, 1'610}, {2, 480}, {6, 390}, {4, 290}},           // Thu Mar 11
    {},                                                   // Fri Mar 12
    {{0, 330}, {3, 190}, {6, 80}},                        // Sat Mar 13
    {{10, 310}, {9, 120}},                                // Sun Mar 14
    {{0, 3'240}, {4, 910}, {3, 690}, {5, 560}, {7, 240}}, // Mon Mar 15
    {{1, 1'060}, {2, 520}, {6, 310}, {8, 190}},           // Tue Mar 16
    {{0, 610}, {3, 290}, {6, 180}, {4, 90}},              // Wed Mar 17, so far
};

GrowthPlace place(int i, std::int64_t bytes) {
    return {kPlaces[i].name, kPlaces[i].location, bytes, kPlaces[i].bucket};
}

// Fourteen days of new files ending today, each day's buckets the sum of
// its places.
GrowthReport report() {
    GrowthReport r;
    r.made = now - 2 * hour;
    std::map<int, std::int64_t> overall;
    const int n = static_cast<int>(kDays.size());
    for (int i = 0; i < n; ++i) {
        GrowthDay d;
        d.date = localDayStart(now, n - 1 - i).value_or(now);
        d.buckets.assign(4, 0);
        for (const auto& [which, mb] : kDays[static_cast<std::size_t>(i)]) {
            d.top.push_back(place(which, mb * MB));
            d.buckets[static_cast<std::size_t>(kPlaces[which].bucket)] += mb * MB;
            overall[which] += mb * MB;
        }
        r.days.push_back(std::move(d));
    }
    for (const auto& [which, bytes] : overall) r.biggest.push_back(place(which, bytes));
    std::stable_sort(r.biggest.begin(), r.biggest.end(),
                     [](const GrowthPlace& a, const GrowthPlace& b) { return a.bytes > b.bytes; });
    r.biggest.resize(5);
    return r;
}

// Today's packages of two projects named "api", in two folders.
GrowthReport twoProjectsOfOneName() {
    GrowthReport r = report();
    GrowthDay& today = r.days.back();
    const GrowthPlace work{"api packages", "~/work/api", 640 * MB, GrowthBucket::projects, "/h/work/api", 1};
    const GrowthPlace old{"api packages", "~/old/api", 210 * MB, GrowthBucket::projects, "/h/old/api", 1};
    today.top.insert(today.top.begin(), work);
    today.top.insert(today.top.begin() + 3, old);
    today.top.resize(5);
    today.buckets[0] += work.bytes + old.bytes;
    return r;
}

// The scene's disk has 61 GB free and the monitor 3.4 GB of swap in use.
constexpr std::int64_t nowFree = 61'000 * MB;

// Readings for 5 hours only: the pace is still being learnt.
void learning(AppModel& m) { m.history()->recordFree(61 * GB, 3'400 * MB, now - 5 * hour); }

// 6.5 GB a day over six days with 14 GB cleaned today: 9 days left,
// cleaning bought 2 of them.
void filling(AppModel& m) {
    m.history()->recordFree(nowFree + 39 * GB - 14 * GB, 3'400 * MB, now - 6 * day);
    m.history()->recordClean(14 * GB, "window");
}

// More free space than three days ago.
void steady(AppModel& m) { m.history()->recordFree(60'500 * MB, 3'400 * MB, now - 3 * day); }

}  // namespace

std::vector<SceneState> weekScenes() {
    using Mon = MonitorCore::State;
    return {
        {"week-first",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(std::nullopt);
             learning(m);
         }},
        {"week-measuring",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(std::nullopt);
             m.setGrowthRunning(true);
             learning(m);
         }},
        {"week-forecast",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(report());
             filling(m);
         }},
        {"week-past-day",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(report());
             m.setWeekDay(5);
             filling(m);
         }},
        {"week-not-filling",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(report());
             m.setWeekDay(8);
             steady(m);
         }},
        // A clean took the build output and a download made an hour ago.
        {"week-after-clean",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(report()
                             .without("/h/code/kestrel/target", {}, "/h")
                             .without("/h/Downloads/debian.iso",
                                      {{"Downloads",
                                        "",
                                        0,
                                        GrowthBucket::files,
                                        {{localDayStart(now, 0).value_or(now), 150 * MB}}}},
                                      "/h"));
             filling(m);
         }},
        {"week-same-names",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(twoProjectsOfOneName());
             filling(m);
         }},
        {"week-rescan",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::week);
             m.setGrowth(report());
             m.setGrowthRunning(true);
             filling(m);
         }},
    };
}

}  // namespace kestrova
