/*
 * Checks the verdicts a monitor core draws from applications and their history: who may be quit,
 * who is slow now, who was slow for ten minutes, and whether memory stayed tight. Nothing is
 * sampled: the fixture builds a state by hand, gives it to restore() and reads the verdicts back
 * through the core's queries. Minute samples run oldest first and are dated back from a manual
 * clock, because the verdicts look at the newest entries and, for sustained use, at their age.
 */
#include "engine/monitor/MonitorCore.h"

#include "tests/engine/monitor/QuietProbes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// The path doubles as id, so minutes loaded for a test must be keyed by the same string. An empty
// id leaves bundleID unset. A main process is filled in so that a refusal to quit has to come from
// something else.
AppUsage bundleApp(const std::string& path, const std::string& id, double cores = 0) {
    AppUsage a;
    a.id = path;
    a.name = path;
    a.bundlePath = path;
    if (!id.empty()) a.bundleID = id;
    a.mainPID = 42;
    a.cores = cores;
    return a;
}

// Spaces the samples 60 s apart with the last dated newest: three values and 100000 give 99880,
// 99940 and 100000. The front set holds positions in that order, so the newest of four is 3.
std::vector<MinuteSample> minutesOf(const std::vector<double>& cores, Date newest, std::set<std::size_t> front = {}) {
    std::vector<MinuteSample> list;
    for (std::size_t i = 0; i < cores.size(); ++i)
        list.push_back(MinuteSample{cores[i], front.count(i) > 0, newest - 60.0 * double(cores.size() - 1 - i)});
    return list;
}

class MonitorJudgements : public ::testing::Test {
protected:
    void load(std::vector<AppUsage> apps, std::map<std::string, std::vector<MinuteSample>> minutes,
              std::vector<std::int64_t> pressure = {}) {
        MonitorCore::State state;
        state.apps = std::move(apps);
        state.minutes = std::move(minutes);
        state.pressureMinutes = std::move(pressure);
        monitor.restore(std::move(state));
    }
    bool isSlow(const std::string& id) const {
        for (const auto& a : monitor.slowApps())
            if (a.id == id) return true;
        return false;
    }
    bool isSustained(const std::string& id) const {
        for (const auto& a : monitor.sustainedSlow())
            if (a.id == id) return true;
        return false;
    }

    // The core is built from references to the clock and the probes, so both are declared before
    // it.
    ManualClock clock{100000};
    test::QuietProbes probes;
    MonitorCore monitor{clock, nullptr, nullptr, probes};
};

TEST(MonitorKept, WhoIsNeverOfferedForQuitting) {
    struct Case {
        const char* what;
        AppUsage app;
        bool kept, canQuit, nothingToSave;
    };
    AppUsage bare;
    bare.id = "proc:node";
    bare.mainPID = 5;
    AppUsage services = bare;
    services.id = "proc:macOS services";
    AppUsage noMain = bundleApp("/Applications/Editor.app", "com.example.editor");
    // Differs from the plain application in this one field, which takes canQuit away while isKept
    // stays false.
    noMain.mainPID.reset();
    AppUsage accessory = bundleApp("/Applications/Bar.app", "");
    accessory.accessory = true;
    AppUsage hiddenEntry = bundleApp("/usr/share/applications/helper.desktop", "helper");
    hiddenEntry.accessory = true;  // NoDisplay
    AppUsage windowManager = bundleApp("/usr/share/applications/openbox.desktop", "openbox");
    windowManager.accessory = true;
    windowManager.desktopPart = true;
    // Kept and quittable exclude one another in each row, yet both can be false, as without a main
    // process. Nothing to save is judged apart from them: Activity Monitor is kept and has nothing
    // to save.
    const std::vector<Case> cases{
        {"in the kept list", bundleApp("/Applications/Zed.app", "dev.zed.Zed"), true, false, false},
        {"Ghostty", bundleApp("/Applications/Ghostty.app", "com.mitchellh.ghostty"), true, false, false},
        {"our family", bundleApp("/Applications/Other.app", "app.kestrova.Helper"), true, false, false},
        {"system bundle", bundleApp("/System/Library/CoreServices/X.app", "com.x"), true, false, false},
        {"Apple library", bundleApp("/Library/Apple/Y.app", "com.y"), true, false, false},
        {"bare processes", bare, true, false, false},
        {"services group", services, true, false, false},
        {"plain application", bundleApp("/Applications/Editor.app", "com.example.editor"), false, true, false},
        {"no main process", noMain, false, false, false},
        {"accessory without identifier", accessory, false, true, true},
        {"weather", bundleApp("/Applications/Weather.app", "com.apple.weather"), false, true, true},
        {"Activity Monitor", bundleApp("/Applications/AM.app", "com.apple.ActivityMonitor"), true, false, true},
        {"a terminal's entry", bundleApp("/usr/share/applications/debian-xterm.desktop", "debian-xterm"), true,
         false, false},
        {"an editor's entry", bundleApp("/usr/share/applications/code.desktop", "code"), true, false, false},
        {"a settings entry", bundleApp("/usr/share/applications/org.gnome.Settings.desktop", "org.gnome.Settings"),
         false, true, true},
        {"a plain entry", bundleApp("/usr/share/applications/org.xfce.mousepad.desktop", "org.xfce.mousepad"),
         false, true, false},
        {"a NoDisplay entry", hiddenEntry, false, true, false},
        {"the desktop's own", windowManager, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorCore::isKept(c.app), c.kept) << c.what;
        EXPECT_EQ(MonitorCore::canQuit(c.app), c.canQuit) << c.what;
        EXPECT_EQ(MonitorCore::nothingToSave(c.app), c.nothingToSave) << c.what;
    }
}

// Counting goes back from the newest minute until one is too idle or in front. With 0.9, 0.2, 0.5,
// 0.45 it takes 0.45 and 0.5, stops at 0.2 and gives 2, so the earlier 0.9 is not reached. A use
// of 0.4 still counts and 0.39 doesn't. An unknown id or an empty history gives 0.
TEST_F(MonitorJudgements, BusyMinutesCountTheNewestBackgroundRun) {
    struct Case {
        std::vector<double> cores;
        std::set<std::size_t> front;
        int expected;
    };
    const std::vector<Case> cases{
        {{0.9, 0.2, 0.5, 0.45}, {}, 2},
        {{0.9, 0.2, 0.5, 0.45}, {3}, 0},
        {{0.4, 0.4}, {}, 2},
        {{0.5, 0.39}, {}, 0},
        {{0.5, 0.5, 0.5}, {0}, 2},
        {{}, {}, 0},
    };
    for (const auto& c : cases) {
        load({}, {{"/Applications/A.app", minutesOf(c.cores, clock.now(), c.front)}});
        EXPECT_EQ(monitor.busyMinutes("/Applications/A.app"), c.expected);
    }
    EXPECT_EQ(monitor.busyMinutes("/Applications/Unknown.app"), 0);
}

// Present use decides, with 0.5 included; the minutes matter for whether the application was in
// front. Front in either of the two newest minutes clears it, the third newest no longer does.
// With a single minute on record, front doesn't clear it. Browsers and kept applications are left
// out even at 2 cores.
TEST_F(MonitorJudgements, SlowNowAtHalfACore) {
    const std::string a = "/Applications/A.app";
    struct Case {
        const char* what;
        double cores;
        bool frontNow;
        std::vector<double> minutes;
        std::set<std::size_t> front;
        const char* bundleId;
        bool slow;
    };
    const std::vector<Case> cases{
        {"just below", 0.49, false, {}, {}, "com.a", false},
        {"at the threshold", 0.5, false, {}, {}, "com.a", true},
        {"front now", 0.9, true, {}, {}, "com.a", false},
        {"newest minute front", 0.6, false, {0.1, 0.1}, {1}, "com.a", false},
        {"the one before front", 0.6, false, {0.1, 0.1, 0.1}, {1}, "com.a", false},
        {"front three minutes ago", 0.6, false, {0.1, 0.1, 0.1}, {0}, "com.a", true},
        {"one front minute only", 0.6, false, {0.1}, {0}, "com.a", true},
        {"a browser", 2.0, false, {}, {}, "com.google.Chrome", false},
        {"kept", 2.0, false, {}, {}, "com.apple.Terminal", false},
    };
    for (const auto& c : cases) {
        AppUsage app = bundleApp(a, c.bundleId, c.cores);
        app.isFront = c.frontNow;
        load({app}, {{a, minutesOf(c.minutes, clock.now(), c.front)}});
        EXPECT_EQ(isSlow(a), c.slow) << c.what;
    }
}

// Needs ten samples, a mean of at least 0.5 core, no front minute among those ten, and a tenth
// newest sample at most 720 s old. Nine at 0.5 and one at 0.49 average 0.499 and fail. Ten regular
// minutes span 540 s, so ticks may come somewhat late.
TEST_F(MonitorJudgements, SustainedSlowReadsTheLastTenMinutes) {
    const std::string a = "/Applications/A.app";
    const std::vector<double> ten(10, 0.5);
    struct Case {
        const char* what;
        std::vector<double> minutes;
        double oldestAge;
        std::set<std::size_t> front;
        const char* bundleId;
        bool sustained;
    };
    const std::vector<Case> cases{
        {"ten at half a core", ten, 540, {}, "com.a", true},
        {"oldest 700 s back", ten, 700, {}, "com.a", true},
        {"oldest 720 s back", ten, 720, {}, "com.a", true},
        {"oldest 721 s back", ten, 721, {}, "com.a", false},
        {"nine samples", std::vector<double>(9, 0.5), 480, {}, "com.a", false},
        {"mean just below", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.49}, 540, {}, "com.a", false},
        {"one front among ten", ten, 540, {4}, "com.a", false},
        {"front before the last ten", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 540, {0}, "com.a",
         true},
        {"a browser", ten, 540, {}, "com.google.Chrome", false},
    };
    for (const auto& c : cases) {
        // Spread the samples so the tenth from the end is `oldestAge` old.
        std::vector<MinuteSample> list = minutesOf(c.minutes, clock.now(), c.front);
        // Index of the tenth newest sample: 1 of eleven, 0 of ten. With fewer, size() - 10 would
        // wrap round as an unsigned number, so the oldest is taken.
        const std::size_t tenth = list.size() >= 10 ? list.size() - 10 : 0;
        const double shift = (clock.now() - c.oldestAge) - list[tenth].date;
        // Moves the tenth newest and those before it by the same amount, so their order holds and
        // the nine newer ones keep their spacing. For an age of 700 s the shift is -160, from 540
        // s back.
        for (std::size_t i = 0; i <= tenth; ++i) list[i].date += shift;
        // Idle now and in front now: only the minutes decide.
        AppUsage app = bundleApp(a, c.bundleId, 0);
        app.isFront = true;
        load({app}, {{a, list}});
        EXPECT_EQ(isSustained(a), c.sustained) << c.what;
    }
}

// The ten newest levels must each be 2 or more; a 4 counts too. A single 1 among them breaks the
// run, while the leading 1 of eleven values lies outside it.
TEST_F(MonitorJudgements, MemoryTightForTenMinutes) {
    struct Case {
        std::vector<std::int64_t> pressure;
        bool tight;
    };
    const std::vector<Case> cases{
        {{2, 2, 4, 2, 2, 2, 2, 2, 2, 2}, true},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2}, false},
        {{2, 2, 2, 2, 1, 2, 2, 2, 2, 2}, false},
        {{1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, true},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 1}, false},
    };
    for (const auto& c : cases) {
        load({}, {}, c.pressure);
        EXPECT_EQ(monitor.memoryTightTenMinutes(), c.tight);
    }
}

// Counted memory adds leftovers to applications: 300 + 200 + 50 = 550. Once the applications are
// gone the leftover's 50 remains. An id that isn't present gives an empty result.
TEST_F(MonitorJudgements, AppLookupAndCountedMemory) {
    AppUsage a = bundleApp("/Applications/A.app", "com.a");
    a.memory = 300;
    AppUsage b = bundleApp("/Applications/B.app", "com.b");
    b.memory = 200;
    MonitorCore::State state;
    state.apps = {a, b};
    Leftover tree;
    tree.id = 9;
    tree.memory = 50;
    state.leftovers = {tree};
    monitor.restore(state);
    EXPECT_EQ(monitor.app("/Applications/B.app")->memory, 200);
    EXPECT_FALSE(monitor.app("/Applications/C.app"));
    EXPECT_EQ(monitor.memoryCounted(), 550);

    state.apps.clear();
    monitor.restore(state);
    EXPECT_EQ(monitor.memoryCounted(), 50);
    EXPECT_TRUE(monitor.slowApps().empty());
}

}  // namespace
}  // namespace kestrova
