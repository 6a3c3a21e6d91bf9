/*
 * Checks which recommendations the advisor gives for a computer whose state is set by hand, down
 * to their exact wording, order and thresholds. A test fills the fixture's fields; advise() loads
 * them into the monitor, packs them into Advisor::Inputs and runs the rules, and find() or ids()
 * picks from the result what the test compares. The fields keep their values between calls within
 * a test, so a table of cases has to overwrite or clear whatever the last row left behind. The
 * expected texts depend on the fixed time t0, the UTC zone and the 8 cores, so changing one of
 * these changes many strings.
 */
#include "app/Advisor.h"
#include "core/Fmt.h"
#include "engine/storage/History.h"
#include "tests/app/RecsFixture.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

using test::appUsage;
using test::finding;
using test::leftover;

// The advisor on a monitor, findings and a history set by hand, in UTC on 8 cores.
class AdvisorRules : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;  // Tue 14 Nov 2023, 22:13:20 UTC

    // Tips print local times and dates such as "20:13" and "Nov 7", which would differ with the
    // zone of the machine running the test. Declared first, it is in force before the other
    // members are built and until they are gone.
    test::ScopedTz tz{"UTC0"};
    ManualClock clock{t0};
    test::IdleProbes probes;
    // The monitor is built from the clock and the probes, and the history below from the tree and
    // the clock. Members are built in the order they are declared, so those have to stay above
    // their users.
    MonitorCore monitor{clock, nullptr, nullptr, probes};
    test::FakeTree tree{"advisor"};
    History history{tree.folder("support"), clock, Saving::off};
    MonitorCore::State state;
    std::vector<CleanItem> items;
    // Far above the 10 GB line under which the disk counts as low, so a test that does not touch
    // it gets no low-disk advice.
    std::int64_t free = 50 * GB;
    // A scan one minute ago. The cache and space rules stay silent without one, so a test of that
    // silence resets it.
    std::optional<Date> lastScan = t0 - 60;
    std::optional<Browsers::PendingUpdate> pending;
    bool withMonitor = true;
    std::int64_t machineCores = 8;

    AdvisorRules() { state.vitals = Vitals(t0 - 3600); }

    std::vector<Rec> advise() {
        // Loads the state afresh on each call, so a test can change a field between two calls and
        // the next list shows it.
        monitor.restore(state);
        Advisor::Inputs in;
        in.now = clock.now();
        in.cores = machineCores;
        in.free = free;
        in.lastScan = lastScan;
        in.items = items;
        // Null stands for no monitor at all; the state restored above then reaches no rule.
        in.monitor = withMonitor ? &monitor : nullptr;
        in.history = &history;
        // Gives the same answer for whichever browser is asked about, and reads the field at the
        // time of the call, so a test only has to set `pending`.
        in.pendingUpdate = [this](const Browsers::App&, const Snapshot*) { return pending; };
        return Advisor::recommendations(in);
    }

    // Runs all the rules again on each call and returns a copy, as the list itself is gone after
    // the loop. None means the rule did not fire, which tests use as a result of its own.
    std::optional<Rec> find(const std::string& id) {
        for (const auto& r : advise())
            if (r.id == id) return r;
        return std::nullopt;
    }

    // Keeps the advisor's order, so comparing with a list checks the order and also that no other
    // rule fired.
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& r : advise()) out.push_back(r.id);
        return out;
    }

    // An application busy in the background for `busy` closed minutes.
    void slow(const AppUsage& app, int busy) {
        state.apps.push_back(app);
        // The minutes go in oldest first and end one minute before t0: `busy` = 3 gives t0 - 180,
        // t0 - 120 and t0 - 60. With 0 the application is added without a closed minute. A second
        // call for the same application adds to its minutes.
        for (int i = 0; i < busy; ++i) state.minutes[app.id].push_back({0.5, false, t0 - 60.0 * (busy - i)});
    }

    // Sets what the restart rule weighs: swap in use, its total size and the days since boot. A
    // total of 0 leaves the rule no share to work out, so only the amount in use counts.
    void swap(std::int64_t used, std::int64_t total, int days) {
        state.vitals.swapUsed = used;
        state.vitals.swapTotal = total;
        // One minute more than whole days, so the count is clearly past the day boundary. For 7
        // days the boot falls on Nov 7 at 22:12:20, which the tip shows as "since Nov 7".
        state.vitals.boot = t0 - days * 86'400.0 - 60;
    }
};

TEST_F(AdvisorRules, ASlowApplicationInFull) {
    auto app = appUsage("Editor", 1.0, 2 * GB);
    app.started = t0 - 7200;
    // 3,720 seconds, shown as "1 h 2 min". The start two hours before t0 is 20:13:20, shown as
    // "20:13", and 1.0 core of 8 is 12.5 %, rounded to 13.
    app.cpuNanos = 3'720'000'000'000ULL;
    slow(app, 3);
    const auto r = find("quit:/Applications/Editor.app");
    ASSERT_TRUE(r);
    // Compares the whole Rec. A field not named here takes its default, so this also fails when
    // the rule sets something it did not set before.
    EXPECT_EQ(*r, (Rec{
                      .id = "quit:/Applications/Editor.app",
                      .now = true,
                      .reason = RecReason::slow,
                      .title = "Quit Editor",
                      .why = "It has kept the processor busy in the background for 3 minutes.",
                      .effect = "13% of the processor back",
                      .tip = "Editor has used 1 h 2 min of processor time since 20:13. If it has unsaved work, "
                             "it asks you first.",
                      .actionLabel = "Quit Editor",
                      .shortLabel = "Quit",
                      .busyLabel = "Quitting",
                      .doneLabel = "Quit",
                      .doneChip = "Editor quit",
                      .safe = false,
                      .symbol = "power",
                      .tint = Palette::pink,
                      .appPath = "/Applications/Editor.app",
                      .impact = RecImpact::cpu("/Applications/Editor.app"),
                      .cpuShare = 13,
                      .memory = 2 * GB,
                      .action = RecAction::quit("/Applications/Editor.app"),
                  }));
}

// A tip shows in a tooltip: the app's name from its entry, escapes and all,
// is one line there, as drawn text shows it.
TEST_F(AdvisorRules, ATipNamesTheAppOnOneLine) {
    // A line break and a right-to-left override sit in the name. The tip turns the first into a
    // space and drops the second, giving "Edi tor". No start time is set here, and the expected
    // tip has no "since" part.
    auto app = appUsage("Edi\ntor\u202E", 1.0, 2 * GB);
    app.cpuNanos = 3'720'000'000'000ULL;
    slow(app, 3);
    const auto r = find("quit:" + app.id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tip, "Edi tor has used 1 h 2 min of processor time. If it has unsaved work, it asks you first.");
}

TEST_F(AdvisorRules, SlowApplicationTexts) {
    struct Case {
        double cores;
        std::int64_t machine;
        int busy;
        std::optional<std::string> bundleID;
        std::string why, effect, tipEnd;
        bool safe;
    };
    // The minutes are named from 3 on; with 2 or none the sentence leaves them out. The shares are
    // 0.5 / 8 = 6.25 %, shown as 6, then 1.0 / 8 = 12.5 %, shown as 13, and 0.5 / 125 = 0.4 %,
    // which rounds to 0 and is raised to 1. The last row's bundle identifier marks an application
    // with nothing to save, which makes quitting it `safe` and changes the end of the tip.
    const std::vector<Case> cases{
        {0.5, 8, 2, std::nullopt, "It is keeping the processor busy in the background.", "6% of the processor back",
         " of processor time. If it has unsaved work, it asks you first.", false},
        {1.0, 8, 3, std::nullopt, "It has kept the processor busy in the background for 3 minutes.",
         "13% of the processor back", " of processor time. If it has unsaved work, it asks you first.", false},
        // 0.004 of the machine's processor still shows as 1 %.
        {0.5, 125, 0, "com.apple.weather", "It is keeping the processor busy in the background.",
         "1% of the processor back", " of processor time. It has nothing to save, so quitting loses nothing.",
         true},
    };
    for (const auto& c : cases) {
        // Each row uses the same application, so its minutes would add up: the second row would
        // have 2 + 3 = 5 of them and say "5 minutes".
        state.apps.clear();
        state.minutes.clear();
        machineCores = c.machine;
        const auto app = appUsage("Editor", c.cores, 0, c.bundleID);
        slow(app, c.busy);
        const auto r = find("quit:" + app.id);
        ASSERT_TRUE(r) << c.cores;
        EXPECT_EQ(r->why, c.why);
        EXPECT_EQ(r->effect, c.effect);
        EXPECT_TRUE(r->tip.ends_with(c.tipEnd)) << r->tip;
        EXPECT_EQ(r->safe, c.safe);
    }
    // 0.004 of one core on 8 is 0.05 %, which rounds to 0. The minimum of 1 belongs to the rule
    // and not to this function, which also has to give 0 for a load that is not a number and for
    // no processors.
    EXPECT_EQ(Advisor::wholePercent(0.004, 8), 0) << "the rule raises it to 1";
    EXPECT_EQ(Advisor::wholePercent(std::numeric_limits<double>::quiet_NaN(), 8), 0);
    EXPECT_EQ(Advisor::wholePercent(1.0, 0), 0) << "no processor count is no share";
}

TEST_F(AdvisorRules, NothingAboutTheDiskBeforeTheFirstScan) {
    // The cache is large enough for both forms of the cache rule: with 1 GB free for the urgent
    // one, with 50 GB free for the old-caches one. Neither may fire, as findings without a
    // finished scan are no ground for advice.
    lastScan.reset();
    free = 1 * GB;
    items = {finding("stale", Tier::safe, 5 * GB, CacheKind::idle)};
    EXPECT_TRUE(ids().empty());
    free = 50 * GB;
    EXPECT_TRUE(ids().empty());
}

TEST_F(AdvisorRules, DiskThresholds) {
    struct Case {
        std::int64_t free;
        std::int64_t safe;
        std::vector<std::string> ids;
    };
    // The low line is strict: 10 GB free is not low, one byte less is. When low, 1 GB of safe
    // caches gives "caches" and less gives "space"; when not low, 300 MB of idle caches is enough.
    // The first two rows give the same id for two different forms, which the checks on `now`
    // further down tell apart.
    const std::vector<Case> cases{
        {10 * GB, 1 * GB, {"caches"}},         // exactly at the line is not low: the old caches fire
        {10 * GB - 1, 1 * GB, {"caches"}},     // low: the caches to clear now
        {5 * GB, 1 * GB - 1, {"space"}},       // one byte short of the caches
        {10 * GB, 300 * MB - 1, {}},           // old caches one byte short
    };
    for (const auto& c : cases) {
        free = c.free;
        items = {finding("stale", Tier::safe, c.safe, CacheKind::idle)};
        EXPECT_EQ(ids(), c.ids) << c.free << " " << c.safe;
    }
    free = 10 * GB;
    // Only the idle cache counts while the disk is not low: the 5 GB one still in use adds nothing
    // to the 300 MB in the title.
    items = {finding("stale", Tier::safe, 300 * MB, CacheKind::idle), finding("warm", Tier::safe, 5 * GB)};
    auto old = find("caches");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->now);
    EXPECT_EQ(old->title, "Clear 300 MB of old caches");
    EXPECT_EQ(old->effect, "300 MB of disk back, and it stays free");
    EXPECT_EQ(old->actionLabel, "Clear 300 MB");
    EXPECT_EQ(old->impact, RecImpact::disk(300 * MB));

    free = 5 * GB;
    // With the disk low, safe caches count whether idle or not. The rebuildable 2 GB and the
    // locked 9 GB stay out, so the title says 1.0 GB.
    items = {finding("warm", Tier::safe, 1 * GB), finding("tool", Tier::rebuildable, 2 * GB),
             finding("locked", Tier::safe, 9 * GB, std::nullopt, true, "in use")};
    auto caches = find("caches");
    ASSERT_TRUE(caches);
    EXPECT_TRUE(caches->now);
    EXPECT_EQ(caches->title, "Clear 1.0 GB of caches");
    EXPECT_EQ(caches->why, "Only 5.0 GB is free. These caches refill on their own as you work.");
    EXPECT_EQ(caches->effect, "1.0 GB of disk back, refilled as you work");

    // One byte under the caches' line, so the general advice takes over. It also counts
    // rebuildable findings: 1 GB - 1 + 2 GB, shown as 3.0 GB, while the impact keeps the exact
    // bytes. The locked 9 GB stays out here too.
    items[0].size = 1 * GB - 1;
    auto space = find("space");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->why, "Only 5.0 GB is free. 3.0 GB of it can be cleared.");
    EXPECT_EQ(space->effect, "Up to 3.0 GB of disk back");
    EXPECT_EQ(space->action, RecAction::open(Tab::clean));
    EXPECT_EQ(space->impact, RecImpact::disk(3 * GB - 1));

    // A copy or a snapshot holds every finding's blocks: nothing can be
    // cleared now, and it says why.
    items = {finding("held", Tier::safe, 0), finding("tool", Tier::rebuildable, 0)};
    // With a size of 0 and the rest in `kept`, the findings free nothing now. The text names the
    // kept total, 2.03 GB shown as 2.0 GB, but the impact stays at 0 so that no gain is promised.
    items[0].kept = 30 * MB;
    items[1].kept = 2 * GB;
    space = find("space");
    ASSERT_TRUE(space);
    EXPECT_EQ(space->why,
              "Only 5.0 GB is free. A copy or a snapshot still holds all 2.0 GB found, so clearing it "
              "gives no space back now.");
    EXPECT_EQ(space->effect, "Held by a copy or a snapshot");
    EXPECT_EQ(space->impact, RecImpact::disk(0));
}

TEST_F(AdvisorRules, IdleProjects) {
    // The rule knows a project by the "project:" prefix of its id and shows its name, so both are
    // set here.
    auto project = [](const std::string& name, std::int64_t size) {
        auto f = finding("project:" + name, Tier::rebuildable, size);
        f.name = name;
        return f;
    };
    lastScan.reset();  // no scan needed
    // One byte under the rule's line of 1 GB.
    items = {project("a", 1 * GB - 1)};
    EXPECT_TRUE(ids().empty());
    // The two projects reach the line only together. The larger "other" is left out as it is no
    // project, and "off" because it is not on by default (set below); counting either would change
    // the title, the tip and the ids in the action.
    items = {project("a", 600 * MB), project("b", 400 * MB), finding("other", Tier::rebuildable, 5 * GB),
             project("off", 9 * GB)};
    items.back().defaultOn = false;
    auto r = find("idle-projects");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->title, "Free 1.0 GB from idle projects");
    EXPECT_EQ(r->why, "Build folders in 2 projects you have not touched for a week.");
    EXPECT_EQ(r->tip, "a, b.");
    EXPECT_EQ(r->effect, "1.0 GB of disk back, an install brings it back");
    EXPECT_EQ(r->action, RecAction::freeItems({"project:a", "project:b"}));

    // Four names are listed in full; from the fifth on the tip ends in "and more", however many
    // follow.
    items = {project("a", GB), project("b", GB), project("c", GB), project("d", GB)};
    EXPECT_EQ(find("idle-projects")->tip, "a, b, c, d.");
    items.push_back(project("e", GB));
    EXPECT_EQ(find("idle-projects")->tip, "a, b, c, d and more.");
    items = {project("solo", 2 * GB)};
    EXPECT_EQ(find("idle-projects")->why, "Build folders in 1 project you have not touched for a week.");
}

TEST_F(AdvisorRules, Leftovers) {
    struct Case {
        std::vector<Leftover> trees;
        bool tight;
        std::string title, why, tip, label;
    };
    // Names and folders are sorted and named once each, and only the first two names appear:
    // webpack, vite and jest give "jest and vite". The time is that of the longest running one, so
    // 2 hours and 3 days give "3 days". One process and several differ in "it" and "them" and in
    // the button.
    const std::vector<Case> cases{
        {{leftover(10, "vite", "shop", t0 - 7200, 300 * MB)},
         false,
         "Stop 1 leftover process",
         "vite, running for 2 hours after the session that started it ended.",
         "In shop. Nothing reads their output any more.",
         "Stop it"},
        {{leftover(10, "vite", "shop", t0 - 7200, 300 * MB), leftover(11, "next", "blog", t0 - 3 * 86'400.0, 200 * MB)},
         true,
         "Stop 2 leftover processes",
         "next and vite, running for 3 days after the session that started them ended.",
         "In blog, shop. Nothing reads their output any more.",
         "Stop all 2"},
        {{leftover(10, "webpack", "a", t0 - 7200, 1), leftover(11, "vite", "a", t0 - 7200, 1),
          leftover(12, "jest", "b", t0 - 7200, 1)},
         false,
         "Stop 3 leftover processes",
         "jest and vite, running for 2 hours after the session that started them ended.",
         "In a, b. Nothing reads their output any more.",
         "Stop all 3"},
    };
    for (const auto& c : cases) {
        state.leftovers = c.trees;
        // Pressure 2 is tight memory and makes the advice urgent; at 1 the same processes are
        // still listed, but as something that can wait.
        state.vitals.pressure = c.tight ? 2 : 1;
        auto r = find("leftovers");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->title, c.title);
        EXPECT_EQ(r->why, c.why);
        EXPECT_EQ(r->tip, c.tip);
        EXPECT_EQ(r->actionLabel, c.label);
        EXPECT_EQ(r->now, c.tight);
        EXPECT_EQ(r->reason, c.tight ? RecReason::memory : RecReason::wait);
    }
    // The state still holds the last row, three processes of 1 byte each, so the sum is 3.
    EXPECT_EQ(find("leftovers")->effect, "3 bytes of memory back");
    EXPECT_EQ(find("leftovers")->memory, 3);
}

TEST_F(AdvisorRules, BrowserRelaunch) {
    const std::string chrome = "com.google.Chrome";
    struct Case {
        std::string name;
        std::int64_t memory;
        bool tight;
        double openFor;  // seconds
        std::optional<Browsers::PendingUpdate> pending;
        std::int64_t otherMemory;  // a bigger quittable application when above the browser's
        std::optional<std::string> why;  // none: no recommendation
        bool now = false;
    };
    // Memory alone fires from 3 GB on, and only while memory is tight; a waiting update fires
    // without either. The age is named from one full day on, so 23 hours falls back to the
    // comparison with other apps, and that is dropped when one of them holds more. The extra 60
    // seconds keep the ages clear of the day boundary. An update seen two days before t0 is dated
    // Nov 12.
    const std::vector<Case> cases{
        {"big, 23 hours, on top", 3 * GB, true, 23 * 3600, std::nullopt, 0,
         "It holds 3.0 GB, more than any other app you can restart.", true},
        {"big, 2 days", 3 * GB, true, 2 * 86'400 + 60, std::nullopt, 0, "It holds 3.0 GB after 2 days open.", true},
        {"big, 1 day", 3 * GB, true, 86'400 + 60, std::nullopt, 0, "It holds 3.0 GB after 1 day open.", true},
        {"big, not on top", 3 * GB, true, 3600, std::nullopt, 4 * GB, "It holds 3.0 GB.", true},
        {"start not finite", 3 * GB, true, std::numeric_limits<double>::quiet_NaN(), std::nullopt, 0,
         "It holds 3.0 GB, more than any other app you can restart.", true},
        {"one byte short", 3 * GB - 1, true, 3600, std::nullopt, 0, std::nullopt},
        {"big but memory fine", 5 * GB, false, 3600, std::nullopt, 0, std::nullopt},
        {"update, undated", 1 * GB, false, 3600, Browsers::PendingUpdate{"120.0", std::nullopt}, 0,
         "It holds 1.0 GB, and an update has waited."},
        {"update since", 1 * GB, false, 3 * 86'400 + 60, Browsers::PendingUpdate{"120.0", t0 - 86'400 * 2}, 0,
         "It holds 1.0 GB after 3 days open, and an update has waited since Nov 12."},
    };
    for (const auto& c : cases) {
        auto browser = appUsage("Chrome", 0.1, c.memory, chrome);
        // For the row without a finite start, NaN passes through the subtraction into `started`.
        // The rule then has to leave the age out instead of printing it.
        browser.started = t0 - c.openFor;
        state.apps = {browser};
        if (c.otherMemory) state.apps.push_back(appUsage("Figma", 0.1, c.otherMemory));
        state.vitals.pressure = c.tight ? 2 : 1;
        pending = c.pending;
        auto r = find("relaunch:" + browser.id);
        ASSERT_EQ(r.has_value(), c.why.has_value()) << c.name;
        // A row that expects no advice is finished here; the lines below read the value and need
        // one.
        if (!r) continue;
        EXPECT_EQ(r->why, *c.why) << c.name;
        EXPECT_EQ(r->now, c.now) << c.name;
        EXPECT_EQ(r->reason, c.now ? RecReason::memory : RecReason::wait) << c.name;
        // What is promised follows the cause: memory given back when memory is tight, the update
        // installed otherwise.
        EXPECT_EQ(r->effect, c.now ? "A fresh start for " + Fmt::bytes(c.memory) + ", with your tabs"
                                   : "Installs the update and keeps your tabs")
            << c.name;
        EXPECT_EQ(r->tip, "Works like Chrome's own Relaunch button: your windows and tabs reopen and the pages "
                          "reload. Finish anything you are typing first.");
        EXPECT_EQ(r->caveat, "Pages reload");
        EXPECT_TRUE(r->arm);
    }

    // The biggest browser with a main process; on equal memory the first.
    auto a = appUsage("Chrome", 0.1, 4 * GB, chrome);
    auto b = appUsage("Brave", 0.1, 4 * GB, "com.brave.Browser");
    auto c = appUsage("Chromium", 0.1, 9 * GB, "org.chromium.Chromium");
    // The biggest of the three, but without a main process it cannot be relaunched, so the choice
    // falls to the other two. They hold 4 GB each and the first in the list wins; a single browser
    // is suggested.
    c.mainPID.reset();
    state.apps = {a, b, c};
    state.vitals.pressure = 2;
    // The loop's last row left an update waiting. Without this, the update could account for the
    // advice and the checks would say nothing about memory.
    pending.reset();
    EXPECT_EQ(ids(), std::vector<std::string>{"relaunch:" + a.id});
    state.apps = {c};
    EXPECT_TRUE(ids().empty()) << "no browser with a main process";
}

TEST_F(AdvisorRules, Restart) {
    struct Case {
        std::int64_t used, total;
        int days;
        bool fires;
    };
    // The rows fit this rule: on for at least 7 days, and either 4 GB of swap in use, or 2 GB that
    // is also half of the total. So 3 of 6 GB fires and 3 of 7 does not. A total of 0 gives no
    // half to reach, and 2 GB - 1 fails even though it is far more than its total of 1 byte.
    const std::vector<Case> cases{
        {4 * GB, 0, 7, true},     {4 * GB, 0, 6, false},     {4 * GB - 1, 0, 9, false}, {3 * GB, 6 * GB, 8, true},
        {3 * GB, 7 * GB, 8, false}, {3 * GB, 0, 8, false},   {2 * GB, 4 * GB, 8, true}, {2 * GB - 1, 1, 8, false},
    };
    for (const auto& c : cases) {
        swap(c.used, c.total, c.days);
        EXPECT_EQ(find("restart").has_value(), c.fires) << c.used << " of " << c.total << " after " << c.days;
    }
    swap(4 * GB, 8 * GB, 7);
    state.vitals.swappedOut = 12 * GB;
    state.vitals.swapPlaces.disk = true;
    auto r = find("restart");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Rec{
                      .id = "restart",
                      .now = false,
                      .reason = RecReason::wait,
                      .title = "Restart your computer",
                      .why = "On for 7 days, with 4.0 GB of swap on your disk. A restart empties it.",
                      .effect = "Apps stop waiting on 4.0 GB of swap",
                      .tip = "The system has written 12.0 GB of memory to swap on your disk since Nov 7. After a "
                             "restart swap starts empty, so apps stop waiting on it. The swap space on your disk "
                             "keeps its size.",
                      .actionLabel = "Restart\u2026",
                      .shortLabel = "Restart\u2026",
                      .symbol = "arrow.counterclockwise",
                      .tint = Palette::blueText,
                      .impact = RecImpact::swap(),
                      .action = RecAction::restart(),
                  }));

    // Ten minutes after t0, so still to come: title and effect now speak of the reminder, while
    // the reason stays as it was. One second before t0 it has passed, and the usual texts return.
    history.setRestartReminder(t0 + 600);
    r = find("restart");
    EXPECT_EQ(r->title, "Restart tonight");
    EXPECT_EQ(r->effect, "Reminder set for tonight");
    EXPECT_EQ(r->why, "On for 7 days, with 4.0 GB of swap on your disk. A restart empties it.");
    history.setRestartReminder(t0 - 1);
    r = find("restart");
    EXPECT_EQ(r->title, "Restart your computer");
    EXPECT_EQ(r->effect, "Apps stop waiting on 4.0 GB of swap");
}

// A restart empties swap, so apps stop waiting on it; it gives no disk space
// back, whether swap is a partition, a file or zram. Only partitions and
// files are on the disk.
TEST_F(AdvisorRules, RestartSaysWhereSwapIsAndPromisesNoSpace) {
    using C = Compressor;
    // Expected only in rows with swap on a disk. With zram alone there is no such space to speak
    // of, and the tip ends one sentence earlier.
    const std::string keeps = " The swap space on your disk keeps its size.";
    const struct {
        const char* what;
        std::int64_t used;
        SwapPlaces places;
        std::string why, tip;
    } cases[] = {
        {"no swap", 0, {}, "", ""},
        {"swap file on a disk", 5 * GB, {true, false, C::none},
         "On for 9 days, with 5.0 GB of swap on your disk. A restart empties it.",
         "The system has written 20.0 GB of memory to swap on your disk since Nov 5. After a restart swap starts "
         "empty, so apps stop waiting on it." + keeps},
        {"swap partition, zswap on", 5 * GB, {true, false, C::zswap},
         "On for 9 days, with 5.0 GB of swap on your disk. A restart empties it.",
         "The system has written 20.0 GB of memory to swap on your disk since Nov 5. After a restart swap starts "
         "empty, so apps stop waiting on it." + keeps},
        {"zram only", 5 * GB, {false, true, C::zram},
         "On for 9 days, with 5.0 GB of swap in zram. A restart empties it.",
         "The system has written 20.0 GB of memory to swap in zram since Nov 5. After a restart swap starts empty, "
         "so apps stop waiting on it."},
        {"zram and a swap file", 5 * GB, {true, true, C::zram},
         "On for 9 days, with 5.0 GB of swap in zram and on your disk. A restart empties it.",
         "The system has written 20.0 GB of memory to swap in zram and on your disk since Nov 5. After a restart "
         "swap starts empty, so apps stop waiting on it." + keeps},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The total is 0, so the 4 GB line alone decides: 5 GB fires and 0 does not. Boot was 9
        // days before t0, hence "since Nov 5".
        swap(c.used, 0, 9);
        state.vitals.swappedOut = 20 * GB;
        state.vitals.swapPlaces = c.places;
        const auto r = find("restart");
        ASSERT_EQ(r.has_value(), c.used > 0);
        if (!r) continue;
        EXPECT_EQ(r->why, c.why);
        EXPECT_EQ(r->effect, "Apps stop waiting on 5.0 GB of swap");
        EXPECT_EQ(r->tip, c.tip);
        for (const std::string& text : {r->why, r->effect, r->tip}) {
            // Searches for the bare letters, so a harmless new word such as "background" would
            // fail here as well. The same goes for "disk" below, which may not appear when swap is
            // in zram only.
            EXPECT_EQ(text.find("back"), std::string::npos) << text;
            if (!c.places.disk) {
                EXPECT_EQ(text.find("disk"), std::string::npos) << text;
            }
        }
    }
}

TEST_F(AdvisorRules, OrderAndTheSnoozePass) {
    slow(appUsage("Editor", 1.0), 1);
    slow(appUsage("Player", 2.0), 1);
    free = 5 * GB;
    // The safe caches add up to 3 GB, enough for the urgent form. The idle 1 GB among them would
    // also meet the old-caches line, yet "caches" may appear only once in the list.
    items = {finding("warm", Tier::safe, 2 * GB), finding("stale", Tier::safe, 1 * GB, CacheKind::idle),
             finding("project:x", Tier::rebuildable, 2 * GB)};
    state.leftovers = {leftover(10, "vite", "shop", t0 - 7200, 300 * MB)};
    state.vitals.pressure = 1;
    auto browser = appUsage("Chrome", 0.1, 1 * GB, "com.google.Chrome");
    state.apps.push_back(browser);
    pending = Browsers::PendingUpdate{"120", std::nullopt};
    swap(5 * GB, 0, 9);
    // What is urgent comes first, quits before caches, then what can wait. Editor stands before
    // Player although Player uses twice the processor, so the load does not order the quits.
    EXPECT_EQ(ids(), (std::vector<std::string>{"quit:/Applications/Editor.app", "quit:/Applications/Player.app",
                                               "caches", "leftovers", "relaunch:" + browser.id, "restart",
                                               "idle-projects"}));

    // The snooze runs for an hour past the fixed clock, so it is in force during the calls below.
    // The advice stays in the list at its place, only no longer urgent, and the list keeps its 7
    // entries.
    history.snooze("quit:/Applications/Editor.app", t0 + 3600);
    const auto list = advise();
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].id, "quit:/Applications/Editor.app") << "a snoozed quit keeps its place";
    EXPECT_FALSE(list[0].now);
    EXPECT_EQ(list[0].reason, RecReason::snoozed);
    EXPECT_TRUE(list[1].now);
    // find() and ids() run the rules anew each time, so tests that look at one state through
    // several calls rely on this.
    EXPECT_EQ(advise(), list) << "the same inputs give an equal list";
}

TEST_F(AdvisorRules, LabelsSymbolsAndTintsOfEveryRule) {
    // The parts of a Rec that are fixed labels, flags and looks; the sentences are checked in each
    // rule's own test. A field added to Rec is not compared here until it is added to this struct
    // and to the lambda below.
    struct Row {
        std::string id;
        bool now;
        RecReason reason;
        std::string actionLabel, shortLabel, busyLabel, doneLabel, doneChip;
        bool safe, arm;
        std::optional<std::string> caveat;
        std::string symbol;
        Color tint;
        bool operator==(const Row&) const = default;
    };
    const auto rows = [this] {
        std::vector<Row> out;
        for (const auto& r : advise())
            out.push_back({r.id, r.now, r.reason, r.actionLabel, r.shortLabel, r.busyLabel, r.doneLabel, r.doneChip,
                           r.safe, r.arm, r.caveat, r.symbol, r.tint});
        return out;
    };
    // The id does not depend on load, memory or bundle identifier, so an idle stand-alone entry
    // gives the same one as the browser added below.
    const std::string chrome = appUsage("Chrome", 0, 0).id;
    slow(appUsage("Editor", 1.0), 1);
    state.apps.push_back(appUsage("Chrome", 0.1, 3 * GB, "com.google.Chrome"));
    state.leftovers = {leftover(10, "vite", "shop", t0 - 7200, 300 * MB)};
    state.vitals.pressure = 2;
    swap(5 * GB, 0, 9);
    free = 5 * GB;
    items = {finding("warm", Tier::safe, 2 * GB), finding("project:x", Tier::rebuildable, 2 * GB)};
    // No single state makes every form appear, as "space" and the two forms of "caches" exclude
    // each other. Three runs are joined: the first gives six rows, the other two one each.
    std::vector<Row> all = rows();
    // 2 MB is too little for the caches advice while the disk is still low, which leaves "space".
    // The applications, processes and swap are cleared so that nothing else joins it.
    items = {finding("warm", Tier::safe, 2 * MB)};
    state.apps.clear();
    state.minutes.clear();
    state.leftovers.clear();
    swap(0, 0, 1);
    for (auto row : rows()) all.push_back(row);
    // With enough disk free again, the idle 2 GB gives the form of "caches" that can wait, with
    // its own closing label.
    free = 50 * GB;
    items = {finding("stale", Tier::safe, 2 * GB, CacheKind::idle)};
    for (auto row : rows()) all.push_back(row);

    const std::string e = "\u2026";
    const std::vector<Row> expected{
        {"quit:/Applications/Editor.app", true, RecReason::slow, "Quit Editor", "Quit", "Quitting", "Quit",
         "Editor quit", false, false, std::nullopt, "power", Palette::pink},
        {"caches", true, RecReason::disk, "Clear 2.0 GB", "Clear", "Clearing", "Cleared", "Caches cleared", true,
         false, std::nullopt, "custom.broom", Palette::amber},
        {"leftovers", true, RecReason::memory, "Stop it", "Stop", "Stopping", "Stopped", "Leftovers stopped", true,
         false, std::nullopt, "custom.ghost", Palette::amber},
        {"relaunch:" + chrome, true, RecReason::memory, "Relaunch Chrome", "Relaunch", "Relaunching", "Relaunched",
         "Chrome relaunched", false, true, "Pages reload", "arrow.clockwise", Palette::browser},
        {"restart", false, RecReason::wait, "Restart" + e, "Restart" + e, "", "", "", false, false, std::nullopt,
         "arrow.counterclockwise", Palette::blueText},
        {"idle-projects", false, RecReason::wait, "Free 2.0 GB", "Free", "Freeing", "Freed", "Idle projects freed",
         false, true, std::nullopt, "folder", Palette::indigo},
        {"space", true, RecReason::disk, "Open Clean", "Open", "", "", "", false, false, std::nullopt,
         "internaldrive", Palette::amber},
        {"caches", false, RecReason::wait, "Clear 2.0 GB", "Clear", "Clearing", "Cleared", "Old caches cleared",
         true, false, std::nullopt, "custom.broom", Palette::amber},
    };
    // Stops the test on a different count, as the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(all[i] == expected[i]) << expected[i].id;
    // size() counts bytes, and the ellipsis takes three in UTF-8. Three full stops would also have
    // size 3, so the comparison with the labels above is what tells them apart.
    EXPECT_EQ(e.size(), 3u) << "one character, U+2026";
}

TEST_F(AdvisorRules, WithoutAMonitorOnlyTheDiskRules) {
    withMonitor = false;
    // This application would be advised to quit if the monitor were passed on; its absence from
    // the list shows that the rule needs one, while the caches rule works without.
    slow(appUsage("Editor", 1.0), 3);
    free = 5 * GB;
    items = {finding("warm", Tier::safe, 2 * GB)};
    EXPECT_EQ(ids(), std::vector<std::string>{"caches"});
}

}  // namespace
}  // namespace kestrova
