/*
 * Checks when Alerts::evaluate posts a slow-application or a memory notification, and which keys
 * it leaves marked in the history. A test fills the fixture's state; evaluate() loads it into the
 * MonitorCore and runs the rules at the manual clock's time, while a RecordingPoster keeps what
 * was posted. History, state and clock last for the whole test, so a second evaluate() after
 * moving the clock shows what the earlier marks hold back.
 */
#include "engine/monitor/Alerts.h"

#include "core/Rendering.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/storage/History.h"
#include "tests/engine/monitor/QuietProbes.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct RecordingPoster final : AlertPoster {
    void slow(const std::vector<AppUsage>& apps) override {
        std::vector<std::string> ids;
        for (const auto& a : apps) ids.push_back(a.id);
        slowPosts.push_back(ids);
    }
    // An absent application is stored as "", and both vectors grow together, so the same index in
    // memoryPosts and memoryPlaces is the same post.
    void memory(const std::optional<AppUsage>& biggest, std::int64_t swap, const SwapPlaces& places) override {
        memoryPosts.push_back({biggest ? biggest->id : "", swap});
        memoryPlaces.push_back(places);
    }
    std::vector<std::vector<std::string>> slowPosts;
    std::vector<std::pair<std::string, std::int64_t>> memoryPosts;
    std::vector<SwapPlaces> memoryPlaces;
};

class AlertRules : public ::testing::Test {
protected:
    AlertRules() : history(home.path("support"), clock) {}

    // An application busy in the background for the last ten minutes when
    // `slow`, idle otherwise.
    void addApp(const std::string& name, bool slow, std::int64_t memory = 0, const std::string& bundleId = "") {
        AppUsage a;
        a.id = "/Applications/" + name + ".app";
        a.name = name;
        a.bundlePath = a.id;
        a.bundleID = bundleId.empty() ? "com.example." + name : bundleId;
        a.mainPID = 100 + static_cast<int>(state.apps.size());
        a.memory = memory;
        state.apps.push_back(a);
        std::vector<MinuteSample> list;
        // Ten samples, oldest first, from 540 seconds ago to now. The count already includes this
        // application, so slow ones added first are busier: A gets 0.99, B 0.98, C 0.97.
        for (int i = 9; i >= 0; --i) list.push_back({slow ? 1.0 - 0.01 * double(state.apps.size()) : 0, false, clock.now() - 60.0 * i});
        state.minutes[a.id] = list;
    }
    // Fills the given number of minutes with level 2, then replaces the newest with `last`. The
    // guard is there because back() on an empty vector is undefined.
    void tightFor(int minutes, std::int64_t last = 2) {
        state.pressureMinutes.assign(minutes, 2);
        if (!state.pressureMinutes.empty()) state.pressureMinutes.back() = last;
    }
    void evaluate() {
        // Restored on each call, so edits a test makes to `state` between two calls take effect.
        monitor.restore(state);
        Alerts::evaluate(monitor, history, poster, clock.now());
    }
    bool marked(const std::string& key) const { return history.data().alerted.count(key) > 0; }

    // Members are built in this order: history needs home and clock, monitor needs clock and
    // probes, so those must stay declared before them.
    test::FakeTree home{"alerts"};
    ManualClock clock{1'000'000};
    History history;
    test::QuietProbes probes;
    MonitorCore monitor{clock, nullptr, nullptr, probes};
    MonitorCore::State state;
    RecordingPoster poster;
};

const std::string A = "/Applications/A.app", B = "/Applications/B.app", C = "/Applications/C.app";

TEST_F(AlertRules, ThreeSlowAppsOneNotificationAllMarked) {
    addApp("A", true);
    addApp("B", true);
    addApp("C", true);
    evaluate();
    ASSERT_EQ(poster.slowPosts.size(), 1u);
    EXPECT_EQ(poster.slowPosts[0], (std::vector<std::string>{A, B}));
    // The post names two applications, but C is marked as well; that mark keeps it quiet a minute
    // later.
    EXPECT_TRUE(marked("slow:" + A) && marked("slow:" + B) && marked("slow:" + C));

    // The third is not announced on its own within the spacing.
    clock.advance(60);
    evaluate();
    EXPECT_EQ(poster.slowPosts.size(), 1u);
}

TEST_F(AlertRules, ANewSlowAppNamesTheBusiestToo) {
    addApp("A", true);
    addApp("B", true);
    // Turning the clock back gives A a mark that is already an hour old when the rules run.
    clock.advance(-3600);
    history.markAlerted("slow:" + A);
    clock.advance(3600);
    evaluate();
    ASSERT_EQ(poster.slowPosts.size(), 1u);
    EXPECT_EQ(poster.slowPosts[0], (std::vector<std::string>{A, B}));
    // Being named again beside B does not renew A's mark; only B gets the present time.
    EXPECT_EQ(history.data().alerted.at("slow:" + A), clock.now() - 3600);
    EXPECT_EQ(history.data().alerted.at("slow:" + B), clock.now());
}

TEST_F(AlertRules, SpacingOfAnAlertKey) {
    addApp("A", true);
    history.markAlerted("slow:" + A);
    // A mark holds for 72000 seconds: at 71999 nothing goes out, one second later the post does.
    clock.advance(71999);
    // The samples are dated afresh around the moved clock, index 0 at 540 seconds ago and index 9
    // at now; otherwise they would be 20 hours old.
    for (auto& [id, list] : state.minutes)
        for (std::size_t i = 0; i < list.size(); ++i) list[i].date = clock.now() - 60.0 * double(9 - i);
    evaluate();
    EXPECT_TRUE(poster.slowPosts.empty());
    clock.advance(1);
    for (auto& [id, list] : state.minutes)
        for (auto& m : list) m.date += 1;
    evaluate();
    EXPECT_EQ(poster.slowPosts.size(), 1u);
}

TEST_F(AlertRules, MemoryRuleRunsWhenNoSlowAlertWentOut) {
    addApp("A", true, 5'000'000'000);
    addApp("Big", false, 9'000'000'000);
    addApp("Twin", false, 9'000'000'000);
    // A is still busy, but its fresh mark stops the slow post, which leaves the minute to the
    // memory rule.
    history.markAlerted("slow:" + A);
    tightFor(10);
    state.vitals.swapUsed = 123;
    state.vitals.swapPlaces = {false, true, Compressor::zram};
    evaluate();
    EXPECT_TRUE(poster.slowPosts.empty());
    ASSERT_EQ(poster.memoryPosts.size(), 1u);
    EXPECT_EQ(poster.memoryPosts[0].first, "/Applications/Big.app");  // the first of equals
    EXPECT_EQ(poster.memoryPosts[0].second, 123);
    EXPECT_EQ(poster.memoryPlaces[0], (SwapPlaces{false, true, Compressor::zram})) << "where that swap is";
    EXPECT_TRUE(marked("memory"));

    clock.advance(60);
    evaluate();
    EXPECT_EQ(poster.memoryPosts.size(), 1u);
}

TEST_F(AlertRules, SlowAlertWinsTheMinute) {
    addApp("A", true);
    tightFor(10);
    evaluate();
    EXPECT_EQ(poster.slowPosts.size(), 1u);
    EXPECT_TRUE(poster.memoryPosts.empty());
    // The memory key must stay unmarked when the slow alert goes first, or the post expected a
    // minute later would be held back.
    EXPECT_FALSE(marked("memory"));
    clock.advance(60);
    evaluate();
    EXPECT_EQ(poster.memoryPosts.size(), 1u);
}

TEST_F(AlertRules, MemoryWithOnlyKeptAppsNamesNone) {
    // Terminal and the services group use the most memory, yet neither may be named, so the post
    // goes out without an application.
    addApp("Terminal", false, 9'000'000'000, "com.apple.Terminal");
    AppUsage services;
    services.id = "proc:macOS services";
    services.memory = 10'000'000'000;
    state.apps.push_back(services);
    tightFor(10);
    evaluate();
    ASSERT_EQ(poster.memoryPosts.size(), 1u);
    EXPECT_EQ(poster.memoryPosts[0].first, "");
}

TEST_F(AlertRules, NineTightMinutesThenNormalSaysNothing) {
    // Nine tight minutes ending in a normal one, then nine tight minutes alone: both fall short of
    // the ten that make the other tests post.
    tightFor(10, 1);
    evaluate();
    tightFor(9);
    evaluate();
    EXPECT_TRUE(poster.memoryPosts.empty());
    EXPECT_FALSE(marked("memory"));
}

TEST_F(AlertRules, RenderingPostsAndMarksNothing) {
    addApp("A", true);
    tightFor(10);
    Tools::rendering = true;
    evaluate();
    // The flag is global, so it is cleared before the checks; left set, it would silence later
    // tests in the same process.
    Tools::rendering = false;
    EXPECT_TRUE(poster.slowPosts.empty());
    EXPECT_TRUE(poster.memoryPosts.empty());
    EXPECT_TRUE(history.data().alerted.empty());
}

}  // namespace
}  // namespace kestrova
