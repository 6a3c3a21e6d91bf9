/*
 * Checks the recommendation list the model caches: which changes make it ask the advisor again,
 * how a finished fix stays listed for a moment, and what a clean leaves on its card and toast.
 * `scripted` is the advisor's next answer, read when the list is rebuilt, and `advised` counts the
 * rebuilds, so a test that changes `scripted` must also change something in the cache key. Fixes
 * and cleans move on as the test drives `executor` and `scheduler`.
 */
#include "tests/app/RecsFixture.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::appUsage;
using test::rec;

std::vector<std::string> idsOf(const std::vector<Rec>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
}

class RecsMemo : public test::RecsTest {};

TEST_F(RecsMemo, TwoReadsRunTheAdvisorOnce) {
    scripted = std::vector<Rec>{rec("a", true), rec("b", false)};
    auto& m = makeRecs();
    const auto first = m.recs();
    EXPECT_EQ(m.recs(), first);
    EXPECT_EQ(advised, 1);
    EXPECT_EQ(idsOf(m.nowRecs()), std::vector<std::string>{"a"});
    EXPECT_EQ(idsOf(m.laterRecs()), std::vector<std::string>{"b"});
    EXPECT_EQ(advised, 1);
}

// Free bytes enter the key divided by 50'000'000 and rounded down: 100'000'000 and 149'999'999
// both give 2, 150'000'000 gives 3. A small drift of the disk reading thus keeps the cached list.
TEST_F(RecsMemo, FreeSpaceCountsIn50MBSteps) {
    // An empty answer is cached as well; if empty meant not yet built, the second read would run
    // the advisor again.
    scripted = std::vector<Rec>{};
    disk = test::diskWith(100'000'000);
    auto& m = makeRecs();
    m.recs();
    m.setDisk(test::diskWith(149'999'999));
    m.recs();
    EXPECT_EQ(advised, 1) << "both are step 2";
    m.setDisk(test::diskWith(150'000'000));
    m.recs();
    EXPECT_EQ(advised, 2);
}

// The changes run in this order on one model: the entry that adds one to a finding's size needs
// items[0], which the entry before it sets. A new field in the key belongs in this list too.
TEST_F(RecsMemo, EveryKeyFieldRebuilds) {
    scripted = std::vector<Rec>{};
    auto& m = makeRecs();
    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"a new sample",
         [&] {
             state.measuredAt = t0 + 3;
             setState();
         }},
        {"leftovers",
         [&] {
             state.leftovers = {test::leftover(7, "vite", "shop", t0 - 7200, 1)};
             setState();
         }},
        {"a scan", [&] { m.setLastScan(t0); }},
        {"the findings", [&] { m.setItems({test::finding("a", Tier::safe, 1)}); }},
        {"a finding's figure", [&] { m.modifyItems([](std::vector<CleanItem>& items) { items[0].size += 1; }); }},
        {"a snooze", [&] { m.setSnoozeTick(m.snoozeTick() + 1); }},
        {"a fix state", [&] { m.setActing({{"x", RecState::queued}}); }},
        {"the reminder", [&] { history->setRestartReminder(t0 + 60); }},
    };
    m.recs();
    int runs = advised;
    for (const auto& [name, change] : changes) {
        change();
        m.recs();
        EXPECT_EQ(advised, runs + 1) << name;
        runs = advised;
    }
}

// Quits `id` through the model and lets the fix answer, so its done state shows.
class RecsMemoFinished : public test::RecsTest {
protected:
    // Puts the app in state.apps as well as in the action, so the state holds the app that the fix
    // names. The tests call it before makeRecs().
    Rec quitRec(const std::string& name, bool now = true) {
        const auto app = appUsage(name, 1.0);
        state.apps.push_back(app);
        Rec r = rec("quit:" + app.id, now, RecAction::quit(app.id));
        return r;
    }
};

// run() makes the fix busy at once; 0.5 s later it is done. The advisor then no longer returns it,
// and the model puts its own copy back in the list before the first recommendation whose `now` is
// false, or at the end if there is none.
TEST_F(RecsMemoFinished, AFinishedQuitStaysBeforeTheFirstCanWait) {
    const Rec editor = quitRec("Editor");
    scripted = std::vector<Rec>{rec("a", true), editor, rec("b", false), rec("c", false)};
    auto& m = makeRecs();
    m.run(editor);
    EXPECT_EQ(m.acting().at(editor.id), RecState::busy);
    scheduler.advance(0.5);
    ASSERT_EQ(m.acting().at(editor.id), RecState::done);

    scripted = std::vector<Rec>{rec("a", true), rec("b", false), rec("c", false)};
    EXPECT_EQ(idsOf(m.recs()), (std::vector<std::string>{"a", editor.id, "b", "c"}));
    scripted = std::vector<Rec>{rec("a", true)};
    // `scripted` is no part of the key, so a new sample time is what makes the shorter list show.
    state.measuredAt = t0 + 3;
    setState();
    EXPECT_EQ(idsOf(m.recs()), (std::vector<std::string>{"a", editor.id})) << "last when all act now";

    scheduler.advance(1.2);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
    EXPECT_EQ(idsOf(m.recs()), std::vector<std::string>{"a"});
}

// The copy fills in only where the advisor leaves the id out; otherwise the same fix would stand
// twice. With an empty answer the copy is all there is, and it keeps its own `now`, so it counts
// under nowRecs().
TEST_F(RecsMemoFinished, CopiesAlone) {
    const Rec editor = quitRec("Editor");
    scripted = std::vector<Rec>{editor};
    auto& m = makeRecs();
    m.run(editor);
    scheduler.advance(0.5);
    EXPECT_EQ(idsOf(m.recs()), std::vector<std::string>{editor.id}) << "returned still: listed once";

    scripted = std::vector<Rec>{};
    state.measuredAt = t0 + 3;
    setState();
    EXPECT_EQ(idsOf(m.recs()), std::vector<std::string>{editor.id});
    EXPECT_EQ(idsOf(m.nowRecs()), std::vector<std::string>{editor.id});
    EXPECT_TRUE(m.laterRecs().empty());
}

// Zed is run first and Alpha second, yet Alpha comes first: copies are ordered by id, not by when
// their fixes were run.
TEST_F(RecsMemoFinished, TwoCopiesStandInIdOrder) {
    const Rec zed = quitRec("Zed");
    const Rec alpha = quitRec("Alpha");
    scripted = std::vector<Rec>{zed, alpha, rec("later", false)};
    auto& m = makeRecs();
    m.run(zed);
    m.run(alpha);
    scheduler.advance(0.5);
    scripted = std::vector<Rec>{rec("later", false)};
    EXPECT_EQ(idsOf(m.recs()), (std::vector<std::string>{alpha.id, zed.id, "later"}));
}

// A done state is not enough to list anything: the model needs the copy that run() keeps, and
// setActing() alone makes none.
TEST_F(RecsMemo, DoneWithoutACopyAddsNothing) {
    scripted = std::vector<Rec>{rec("a", false)};
    auto& m = makeRecs();
    m.setActing({{"quit:gone", RecState::done}});
    EXPECT_EQ(idsOf(m.recs()), std::vector<std::string>{"a"});
}

// No list is scripted; 5 GB of swap and a boot 8 days back bring up the restart advice.
// remindRestart() raises the snooze tick, a key field, so the next read rebuilds and finds the
// reminder set.
TEST_F(RecsMemo, SettingTheReminderRebuildsAndIsSeen) {
    state.vitals.swapUsed = 5 * GB;
    state.vitals.boot = t0 - 8 * 86'400.0;
    auto& m = makeRecs();
    ASSERT_EQ(m.recs().size(), 1u);
    EXPECT_EQ(m.recs()[0].title, "Restart your computer");
    const int tick = m.snoozeTick();
    m.remindRestart();
    EXPECT_EQ(m.snoozeTick(), tick + 1);
    EXPECT_EQ(m.recs()[0].title, "Restart tonight");
}

TEST_F(RecsMemo, NoPaceWithoutReadings) {
    auto& m = makeRecs();
    EXPECT_EQ(m.pace(), std::nullopt);
}

// Adding swap to the free space would give 63 GB then and 52 GB now, 11 GB lost or 5.5 GB a day;
// the expected pace is 5.0.
TEST_F(RecsMemo, PaceLeavesTheMonitorsSwapOut) {
    state.vitals.swapUsed = 2 * GB;
    disk = test::diskWith(50 * GB);
    auto& m = makeRecs();
    history->recordFree(60 * GB, 3 * GB, t0 - 2 * 86'400.0);
    // 60 GB then, 50 GB free now: 10 GB lost over two days, whatever swap
    // held then or holds now, since a swap file keeps its size.
    EXPECT_EQ(m.pace(), (Pace{5.0 * GB, 2, t0 - 2 * 86'400.0}));
}

// A clean from Home's recommendation, from Projects' and from the tray, of
// one finding: nothing of it went, part of it or all. The recommendation is
// done and the toast green only where all went; else the card shakes and
// offers again what stayed, and the toast says what stayed and where.
TEST_F(RecsMemo, ACleanIsDoneOnlyWhereEverythingWent) {
    enum class Went { nothing, part, all };
    const struct {
        const char* source;
        Went went;
        std::optional<std::string> toast;
        Toast::Kind kind;
    } cases[] = {
        {"home", Went::nothing, "Nothing was cleared. The Clean tab says why.", Toast::Kind::problem},
        {"home", Went::part, "Freed 500 MB. 1 of 1 could not be fully cleared. The Clean tab says why.",
         Toast::Kind::problem},
        {"home", Went::all, "Freed 1.0 GB. Apps refill their caches as you use them.", Toast::Kind::ok},
        {"projects", Went::nothing, "Nothing was cleared. The Clean tab says why.", Toast::Kind::problem},
        {"projects", Went::part, "Freed 500 MB. 1 of 1 could not be fully cleared. The Clean tab says why.",
         Toast::Kind::problem},
        {"projects", Went::all, "Freed 1.0 GB. The next install brings the packages back.", Toast::Kind::ok},
        {"menu", Went::nothing, "1 of 1 could not be cleared.", Toast::Kind::problem},
        {"menu", Went::part, "1 of 1 could not be fully cleared.", Toast::Kind::problem},
        {"menu", Went::all, std::nullopt, Toast::Kind::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(int(c.went)));
        disk = test::diskWith(20 * GB);
        auto& m = makeRecs();
        const std::string source = c.source;
        const std::string id = source == "projects" ? "project:a" : "cache";
        scanFinding({source == "projects" ? test::finding(id, Tier::rebuildable, GB)
                                          : test::finding(id, Tier::safe, GB, CacheKind::idle)});
        // A failing id alone stands for a finding cleared in part; with notRemoved at 1 as well,
        // nothing of it went.
        remover.failing = c.went == Went::all ? std::set<std::string>{} : std::set<std::string>{id};
        remover.notRemoved = c.went == Went::nothing ? 1 : 0;
        // For the tray no recommendation is run, but `r` still supplies the id whose state,
        // failure and stayed words must be absent below.
        const Rec r = source == "projects" ? rec("idle-projects", false, RecAction::freeItems({id}))
                                           : rec("caches", false, RecAction::clearCaches());
        if (source == "menu")
            m.cleanSafeNow("menu");
        else
            m.run(r);
        executor.finishAll();
        // The freed figure in the toast is the difference between two disk readings, not the size
        // of the finding: 20'500 MB less 20 GB is 500 MB. The new reading must be in place before
        // the settle time runs out.
        disk = test::diskWith(c.went == Went::nothing ? 20 * GB : c.went == Went::part ? 20'500 * MB : 21 * GB);
        scheduler.advance(AppModel::cleanSettleSeconds);

        ASSERT_TRUE(m.report());
        EXPECT_EQ(m.toast() ? std::optional(m.toast()->text) : std::nullopt, c.toast);
        if (c.toast) {
            EXPECT_EQ(m.toast()->kind, c.kind);
        }
        const bool done = c.went == Went::all && source != "menu";
        EXPECT_EQ(m.acting().count(r.id) ? std::optional(m.acting().at(r.id)) : std::nullopt,
                  done ? std::optional(RecState::done) : std::nullopt);
        EXPECT_EQ(m.failedRec(), c.went != Went::all && source != "menu" ? std::optional(r.id) : std::nullopt)
            << "shaken as a fix that failed";
        EXPECT_EQ(m.doneToday(), c.went == Went::all && source == "home" ? std::vector<std::string>{"Caches cleared"}
                                                                          : std::vector<std::string>{});
        // The card says what stayed, as the toast does after what went.
        const auto stayed = m.recStayed().find(r.id);
        EXPECT_EQ(stayed != m.recStayed().end() ? std::optional(stayed->second) : std::nullopt,
                  c.went == Went::all || source == "menu"
                      ? std::nullopt
                      : std::optional<std::string>(c.went == Went::nothing
                                                       ? "Nothing was cleared. The Clean tab says why."
                                                       : "1 of 1 could not be fully cleared. The Clean tab says why."));
        if (c.went != Went::all) {
            EXPECT_TRUE(m.snaps().empty()) << "no done copy stays in view";
            ASSERT_EQ(m.items().size(), 1u) << "what stayed is offered again";
        }
        // Each case needs a model of its own: a toast or failed card left over from the last one
        // could pass for this one's.
        model.reset();
    }
}

}  // namespace
}  // namespace kestrova
