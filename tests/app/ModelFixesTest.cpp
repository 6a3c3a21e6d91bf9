/*
 * Runs recommendations through the app model and checks their states, toasts and side effects. A
 * quit, relaunch or stop goes to the fake `fixes`, which answer 0.5 s later on the scheduler; the
 * entry then shows as done for 1.2 s before it is cleared and the monitor samples again. Cleans go
 * through scanned findings and the remover, and batches run their fixes one after another. Tests
 * fill `state` and `scripted` before makeRecs(), and a later change to them takes effect through
 * setState().
 */
#include "tests/app/RecsFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

using test::appUsage;
using test::finding;
using test::rec;

class RecsRunning : public test::RecsTest {
protected:
    // A quit recommendation for an application the monitor lists.
    Rec quitRec(const std::string& name, double share = 13, std::int64_t memory = 0, bool safe = true) {
        const auto app = appUsage(name, 1.0, memory);
        // The model refuses to quit an application that the monitor does not list, so the
        // recommendation and the listed application are made together. Call this before
        // makeRecs(), or call setState() afterwards.
        state.apps.push_back(app);
        Rec r = rec("quit:" + app.id, true, RecAction::quit(app.id));
        r.title = "Quit " + name;
        r.effect = std::to_string(static_cast<int>(share)) + "% of the processor back";
        r.doneChip = name + " quit";
        r.safe = safe;
        // The share is set on its own and does not follow from the usage of 1.0 above, so a test
        // can pick any figure for the toast and the freed note.
        r.cpuShare = share;
        r.memory = memory;
        return r;
    }
};

TEST_F(RecsRunning, AQuitInFull) {
    const Rec editor = quitRec("Editor");
    auto& m = makeRecs();
    m.run(editor);
    // The fix is handed over within run() itself; only its answer waits for the scheduler.
    EXPECT_EQ(m.acting().at(editor.id), RecState::busy);
    EXPECT_EQ(m.snaps().at(editor.id), editor);
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"quit /Applications/Editor.app"});

    scheduler.advance(0.5);
    EXPECT_EQ(m.acting().at(editor.id), RecState::done);
    EXPECT_EQ(toastText(), "Editor quit. 13% of the processor back.");
    EXPECT_EQ(toastKind(), Toast::Kind::ok);
    EXPECT_EQ(m.doneToday(), std::vector<std::string>{"Editor quit"});
    ASSERT_EQ(m.recentlyFreed().count(editor.id), 1u);
    EXPECT_EQ(m.recentlyFreed().at(editor.id).share, 13);
    // The note carries the time the fix answered, not the time of the click.
    EXPECT_EQ(m.recentlyFreed().at(editor.id).at, t0 + 0.5);

    // The monitor samples again 1.2 s later, so the freed processor shows.
    scheduler.advance(1.1);
    EXPECT_EQ(jobs.pending(), 0u);
    EXPECT_EQ(m.acting().at(editor.id), RecState::done);
    // This makes 1.8 s since the click, past the 1.7 s (0.5 + 1.2) at which the entry and its
    // snapshot go and one sampling job is queued.
    scheduler.advance(0.2);
    EXPECT_EQ(jobs.pending(), 1u);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
}

TEST_F(RecsRunning, ASmallQuitIsNotNotedAsFreed) {
    // Half a percent is too small to note as freed, though the quit itself runs as usual; the 13 %
    // of the test above is noted.
    Rec editor = quitRec("Editor", 0.5);
    auto& m = makeRecs();
    m.run(editor);
    scheduler.advance(0.5);
    EXPECT_TRUE(m.recentlyFreed().empty());
}

TEST_F(RecsRunning, SingleFixToasts) {
    struct Case {
        RecAction action;
        std::string effect, chip, toast;
    };
    const auto chrome = appUsage("Chrome", 0.1, GB, "com.google.Chrome");
    state.apps = {chrome};
    // The toast joins the chip and the effect as two sentences. An empty effect leaves the chip
    // alone, and a relaunch ignores its effect and speaks of the tabs instead.
    const std::vector<Case> cases{
        {RecAction::quit(chrome.id), "5% of the processor back", "Chrome quit", "Chrome quit. 5% of the processor back."},
        {RecAction::quit(chrome.id), "", "Chrome quit", "Chrome quit."},
        {RecAction::relaunch(chrome.id), "anything", "Chrome relaunched", "Chrome relaunched with your tabs."},
        {RecAction::stopLeftovers(), "300 MB of memory back", "Leftovers stopped",
         "Leftovers stopped. 300 MB of memory back."},
    };
    auto& m = makeRecs();
    for (const auto& c : cases) {
        Rec r = rec("fix", true, c.action);
        r.effect = c.effect;
        r.doneChip = c.chip;
        m.run(r);
        scheduler.advance(0.5);
        EXPECT_EQ(toastText(), c.toast);
        // The cases share the id "fix", and run() ignores an id that is still acting, so each
        // entry must be gone before the next case starts.
        scheduler.advance(1.2);
        ASSERT_TRUE(m.acting().empty());
    }
}

TEST_F(RecsRunning, ArmingTakesASecondClickWithinFourSeconds) {
    const auto chrome = appUsage("Chrome", 0.1, GB, "com.google.Chrome");
    state.apps = {chrome};
    Rec relaunch = rec("relaunch:" + chrome.id, true, RecAction::relaunch(chrome.id));
    relaunch.arm = true;
    auto& m = makeRecs();
    // With `arm` set, the first click only stores the key; the fix runs when a second click finds
    // that key still there.
    m.run(relaunch);
    EXPECT_EQ(m.armed(), "rec:" + relaunch.id);
    EXPECT_TRUE(fixes.calls.empty());
    scheduler.advance(4.0);
    EXPECT_EQ(m.armed(), std::nullopt);
    m.run(relaunch);
    EXPECT_EQ(m.armed(), "rec:" + relaunch.id) << "after 4 s the next click arms again";
    // 3.9 s is just inside the 4 s limit, so this click counts as the second one. The single
    // relaunch call below shows that none of the earlier clicks ran the fix.
    scheduler.advance(3.9);
    m.run(relaunch);
    EXPECT_EQ(m.armed(), std::nullopt);
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"relaunch " + chrome.id});
}

TEST_F(RecsRunning, ARunningFixIgnoresRunAndSnoozeAndClearsNoArming) {
    const Rec editor = quitRec("Editor");
    auto& m = makeRecs();
    for (auto state : {RecState::queued, RecState::busy, RecState::done}) {
        // Each state is set by hand, so no fix is really under way and any call, toast or snooze
        // seen below would come from run() or snooze() itself.
        m.setActing({{editor.id, state}});
        // Stands for another control waiting for its second click; an ignored run() must not
        // disarm it.
        m.setArmed("menu");
        const int tick = m.snoozeTick();
        m.run(editor);
        m.snooze(editor);
        EXPECT_EQ(m.armed(), "menu");
        EXPECT_EQ(m.snoozeTick(), tick);
        EXPECT_EQ(m.toast(), std::nullopt);
        EXPECT_TRUE(fixes.calls.empty());
        EXPECT_FALSE(history->isSnoozed(editor.id));
    }
    m.setActing({});
    m.run(editor);
    EXPECT_EQ(m.armed(), std::nullopt) << "a fix without arming clears another control's key";
}

TEST_F(RecsRunning, Snooze) {
    const Rec editor = quitRec("Editor");
    auto& m = makeRecs();
    m.snooze(editor);
    EXPECT_TRUE(history->isSnoozed(editor.id, t0));
    // The snooze ends at the morning that tomorrowMorning gives for the current time, not a fixed
    // number of hours later.
    EXPECT_EQ(history->data().snoozed.at(editor.id), tomorrowMorning(t0));
    EXPECT_EQ(m.snoozeTick(), 1);
    EXPECT_EQ(toastText(), "Quit Editor moved to Can wait. Kestrova asks again tomorrow if it still matters.");
    EXPECT_EQ(toastKind(), Toast::Kind::info);
}

TEST_F(RecsRunning, OpeningAndTheRestartDialog) {
    auto& m = makeRecs();
    m.run(rec("space", true, RecAction::open(Tab::clean)));
    m.run(rec("restart", false, RecAction::restart()));
    // The restart dialog comes up on the tab the window already shows.
    EXPECT_EQ(shown, (std::vector<std::optional<Tab>>{Tab::clean, Tab::clean}));
    EXPECT_TRUE(m.restartSheet());
    // Opening a tab or the dialog is finished at once, so neither recommendation is left busy.
    EXPECT_TRUE(m.acting().empty());
}

TEST_F(RecsRunning, StoppingLeftoversGoesThroughTheFixes) {
    auto& m = makeRecs();
    // Three differs on purpose from the two processes passed in: the callback must report the
    // number the fix gives back, not the length of the list.
    fixes.stopped = 3;
    std::vector<int> told;
    m.stopLeftovers({test::leftover(41, "vite dev", "web", t0, 1), test::leftover(43, "tsx", "web", t0, 1)},
                    [&](int n) { told.push_back(n); });
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"stop 41 43"});
    EXPECT_TRUE(told.empty()) << "told when the processes are gone, not before";
    scheduler.advance(fixes.delay);
    EXPECT_EQ(told, std::vector<int>{3});
}

TEST_F(RecsRunning, ACleanRecommendation) {
    auto& m = makeRecs();
    scanFinding({finding("project:a", Tier::rebuildable, 2 * GB), finding("project:b", Tier::rebuildable, GB),
                 finding("keep", Tier::rebuildable, GB)});
    // One id matches no finding and is dropped, so two items reach the remover, and the finding
    // "keep" is not among those asked for.
    Rec idle = rec("idle-projects", false, RecAction::freeItems({"project:b", "project:a", "project:gone"}));
    m.run(idle);
    EXPECT_EQ(m.acting().at("idle-projects"), RecState::busy);
    ASSERT_TRUE(m.cleanProgress());
    EXPECT_EQ(m.cleanProgress()->source, "projects");
    executor.finishAll();
    // The recommendation turns to done only after the clean has settled, not when the remover
    // returns.
    scheduler.advance(AppModel::cleanSettleSeconds);
    ASSERT_EQ(remover.runs.size(), 1u);
    ASSERT_EQ(remover.runs[0].size(), 2u);
    EXPECT_EQ(m.acting().at("idle-projects"), RecState::done);
    // A finished clean stays on show longer than the 1.2 s of other fixes: it is still there after
    // 1.3 s and gone by 1.5 s.
    scheduler.advance(1.3);
    EXPECT_EQ(m.acting().at("idle-projects"), RecState::done);
    scheduler.advance(0.2);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
}

TEST_F(RecsRunning, CleansThatCannotStart) {
    auto& m = makeRecs();
    m.run(rec("idle-projects", false, RecAction::freeItems({"project:gone"})));
    EXPECT_EQ(toastText(), "That is already cleared. Kestrova measures again on the next scan.");
    // The next refusal has the same words, so the old toast is removed first; otherwise it would
    // satisfy the check by itself.
    m.setToast(std::nullopt);
    m.run(rec("caches", true, RecAction::clearCaches()));
    EXPECT_EQ(toastText(), "That is already cleared. Kestrova measures again on the next scan.");
    EXPECT_TRUE(m.acting().empty());

    scanFinding({finding("cache", Tier::safe, GB, CacheKind::idle), finding("other", Tier::safe, GB)});
    // Another clean is now under way. There is a cache to clear this time, so the refusal below is
    // about the running clean and not about a missing finding.
    m.clean({m.items()[1]});
    ASSERT_TRUE(m.cleanProgress());
    m.run(rec("caches", true, RecAction::clearCaches()));
    EXPECT_EQ(toastText(), ModelRules::stillClearing);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
}

TEST_F(RecsRunning, ARefusedCleanLeavesNothingBusy) {
    auto& m = makeRecs();
    // The finding exists, so the request gets past the "already cleared" answer, but its open
    // application keeps the clean from taking it.
    scanFinding({finding("project:a", Tier::rebuildable, 2 * GB, std::nullopt, true, "Xcode is open")});
    const Rec idle = rec("idle-projects", false, RecAction::freeItems({"project:a"}));
    m.run(idle);
    EXPECT_EQ(toastText(), ModelRules::nothingTicked);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
    // snooze() ignores a recommendation that is still acting, so an entry left behind by the
    // refused clean would make this fail.
    m.snooze(idle);
    EXPECT_TRUE(history->isSnoozed(idle.id)) << "the recommendation answers again";
}

TEST_F(RecsRunning, AQuitOfAnApplicationThatLeft) {
    auto& m = makeRecs();
    const Rec gone = rec("quit:/Applications/Gone.app", true, RecAction::quit("/Applications/Gone.app"));
    m.run(gone);
    EXPECT_EQ(toastText(), "That app is not running any more.");
    EXPECT_EQ(toastKind(), Toast::Kind::problem);
    EXPECT_EQ(m.failedRec(), gone.id);
    EXPECT_TRUE(m.acting().empty());
    EXPECT_TRUE(m.snaps().empty());
    EXPECT_TRUE(m.doneToday().empty());
    // The failed mark lasts between 0.7 and 0.9 s and then clears by itself.
    scheduler.advance(0.7);
    EXPECT_EQ(m.failedRec(), gone.id);
    scheduler.advance(0.2);
    EXPECT_EQ(m.failedRec(), std::nullopt);
    EXPECT_EQ(jobs.pending(), 0u) << "no resample after a failure";
}

TEST_F(RecsRunning, StoppingLeftovers) {
    state.leftovers = {test::leftover(10, "vite", "shop", t0 - 7200, 1), test::leftover(11, "next", "blog", t0 - 7200, 1)};
    auto& m = makeRecs();
    const Rec stop = rec("leftovers", false, RecAction::stopLeftovers());
    m.run(stop);
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"stop 10 11"});
    scheduler.advance(0.5);
    // The stopped processes leave the monitor's list at once, without waiting for the next sample.
    EXPECT_TRUE(live.leftovers().empty());
    EXPECT_EQ(jobs.pending(), 1u) << "sampled at once after a stop";
    EXPECT_EQ(m.acting().at("leftovers"), RecState::done);

    // Lets the done entry expire, since a second run of the same id would otherwise be ignored,
    // and then runs the queued sampling job.
    scheduler.advance(1.2);
    jobs.finishAll();
    fixes.stopped = 0;
    m.run(stop);
    scheduler.advance(0.5);
    EXPECT_EQ(m.acting().at("leftovers"), RecState::done) << "none listed: nothing to stop is a success";

    scheduler.advance(1.2);
    // Zero stopped is a failure only when something was listed. The same answer from the fix
    // counted as a success above, when the list was empty.
    state.leftovers = {test::leftover(12, "vite", "shop", t0 - 7200, 1)};
    setState();
    m.run(stop);
    scheduler.advance(0.5);
    EXPECT_EQ(toastText(), "The leftover processes would not stop.");
    EXPECT_TRUE(m.acting().empty());
}

TEST_F(RecsRunning, ABatchWithAFailingMiddle) {
    const Rec a = quitRec("Alpha"), b = quitRec("Bravo"), c = quitRec("Charlie");
    // Failures are keyed by application id, and apps[1] is Bravo because quitRec adds applications
    // in the order of the calls.
    fixes.failing[state.apps[1].id] = "Bravo did not quit. It may be asking you something in its window.";
    // "later" is not marked to act now, so it stays out of the batch and the total is 3.
    scripted = std::vector<Rec>{a, b, c, rec("later", false)};
    auto& m = makeRecs();
    m.runSafe();
    EXPECT_EQ(m.acting().at(a.id), RecState::busy);
    EXPECT_EQ(m.acting().at(b.id), RecState::queued);
    EXPECT_EQ(m.acting().at(c.id), RecState::queued);
    ASSERT_TRUE(m.batch());
    EXPECT_EQ(m.batch()->done, 0);
    EXPECT_EQ(m.batch()->total, 3);

    m.runSafe();
    EXPECT_EQ(fixes.calls.size(), 1u) << "one batch at a time";

    scheduler.advance(0.5);  // Alpha done, 0.65 s pause
    EXPECT_EQ(m.toast(), std::nullopt) << "no toast per fix in a batch";
    scheduler.advance(0.65);  // Bravo starts
    // Progress moves on when the next fix starts: 0.5 s for Alpha plus the 0.65 s pause makes 1.15
    // s.
    EXPECT_EQ(m.batch()->done, 1);
    scheduler.advance(0.5);  // Bravo fails; Charlie starts at once
    EXPECT_EQ(m.failedRec(), b.id);
    EXPECT_EQ(m.acting().at(c.id), RecState::busy);
    // A failed fix counts as handled too, so the count reaches 2 although only Alpha succeeded.
    EXPECT_EQ(m.batch()->done, 2);
    // Charlie started at 1.65 s and answers at 2.15 s, so this leaves ample time for the batch to
    // close.
    scheduler.advance(2);
    EXPECT_EQ(fixes.calls, (std::vector<std::string>{"quit /Applications/Alpha.app", "quit /Applications/Bravo.app",
                                                     "quit /Applications/Charlie.app"}));
    EXPECT_EQ(m.doneToday(), (std::vector<std::string>{"Alpha quit", "Charlie quit"}));
    // At the end of the batch the failure's message is shown in place of a summary of the two that
    // worked.
    EXPECT_EQ(toastText(), "Bravo did not quit. It may be asking you something in its window.");
    EXPECT_EQ(toastKind(), Toast::Kind::problem);
    EXPECT_EQ(m.batch(), std::nullopt);
    EXPECT_TRUE(m.acting().empty());
}

TEST_F(RecsRunning, BatchSummaries) {
    struct Case {
        std::vector<std::pair<double, std::int64_t>> fixes;  // share, memory
        std::string toast;
    };
    // Shares and memory are added up before they are judged. 20.8 + 20.8 = 41.6 is cut to 41 %,
    // and twice 650 MB gives 1.3 GB. 0.4 + 0.5 = 0.9 % and 20 + 29 = 49 MB are both too small to
    // mention, while exactly 1 % and exactly 50 MB are named. An infinite sum is left out. A batch
    // of one speaks like a single fix, with its own chip and effect.
    const std::vector<Case> cases{
        {{{20.8, 650 * MB}, {20.8, 650 * MB}}, "Done: 2 fixes. About 41% of the processor and 1.3 GB of memory back."},
        {{{0.4, 20 * MB}, {0.5, 29 * MB}}, "Done: 2 fixes."},
        {{{0, 50 * MB}, {0, 0}}, "Done: 2 fixes. 50 MB of memory back."},
        {{{1.0, 0}, {0, 0}, {0, 0}}, "Done: 3 fixes. About 1% of the processor back."},
        {{{std::numeric_limits<double>::infinity(), 0}, {0, 0}}, "Done: 2 fixes."},
        {{{13, 0}}, "One quit. 13% of the processor back."},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<Rec> list;
        for (const auto& [share, memory] : c.fixes) {
            // The counter gives each application its own name and so its own id across the cases,
            // because applications from earlier cases stay in `state`.
            Rec r = quitRec("One" + std::to_string(n++), share, memory);
            // Undoes the numbered name in the chip, so the one-fix case has a fixed text to
            // compare.
            r.doneChip = "One quit";
            list.push_back(r);
        }
        scripted = list;
        // Built in the first round only, after `scripted` is filled; later rounds reach the same
        // model through setState().
        if (!model) makeRecs();
        state.measuredAt = *state.measuredAt + 3;  // a new sample: the list is read again
        setState();
        model->runSafe();
        // The longest batch, three fixes of 0.5 s with pauses of 0.65 s, is over by 3.45 s. The
        // earliest toast, from the batch of one at 0.5 s, stays until 4.3 s.
        scheduler.advance(4);  // every fix and pause, within the toast's 3.8 s
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(model->batch(), std::nullopt);
    }
}

TEST_F(RecsRunning, OnlySafeActNowFixesNotCachesNotRunningGoInABatch) {
    Rec safeQuit = quitRec("Alpha");
    Rec unsafeQuit = quitRec("Bravo", 13, 0, false);
    Rec caches = rec("caches", true, RecAction::clearCaches());
    // Marked safe so that only its action can keep it out: clearing caches is never part of a
    // batch.
    caches.safe = true;
    Rec later = quitRec("Charlie");
    later.now = false;
    Rec busy = quitRec("Delta");
    scripted = std::vector<Rec>{safeQuit, unsafeQuit, caches, busy, later};
    auto& m = makeRecs();
    m.setActing({{busy.id, RecState::busy}});
    // Alpha alone passes every condition. Bravo is not safe, Charlie is not for now, Delta is
    // already running and the caches are a clean.
    EXPECT_EQ(m.safeRecs(), std::vector<Rec>{safeQuit});
    m.setActing({});
    scripted = std::vector<Rec>{unsafeQuit, later};
    setState();
    // Nothing qualifies any more, so no batch may open, not even an empty one.
    m.runSafe();
    EXPECT_EQ(m.batch(), std::nullopt);
    EXPECT_TRUE(m.acting().empty());
}

// Adds nothing to its base; it gives the alert and restart tests a suite name of their own.
class RecsAlerts : public RecsRunning {};

TEST_F(RecsAlerts, QuitsOnlyTheApplicationsWithACurrentQuit) {
    const Rec editor = quitRec("Editor");
    // Player is running but has no recommendation. Because Editor has one, the alert keeps to that
    // and leaves Player alone.
    state.apps.push_back(appUsage("Player", 2.0));
    scripted = std::vector<Rec>{editor};
    auto& m = makeRecs();
    m.quitFromAlert({"/Applications/Player.app", editor.action.app});
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"quit " + editor.action.app});
    scheduler.advance(0.5);
    EXPECT_EQ(toastText(), "Editor quit. 13% of the processor back.");
}

TEST_F(RecsAlerts, BuildsQuitsForRunningApplications) {
    // Usage is counted in cores and divided by the 10 set below: 2.5 gives 25 % and 0.04 gives 0.4
    // %.
    state.apps = {appUsage("Editor", 2.5, 3 * GB), appUsage("Player", 0.04, GB)};
    cores = 10;
    // With an empty list the alert finds no quit to reuse and has to build one for each named
    // application that is running.
    scripted = std::vector<Rec>{};
    auto& m = makeRecs();
    m.quitFromAlert({"/Applications/Gone.app", "/Applications/Editor.app", "/Applications/Player.app"});
    // The quits run in turn, so only Editor's has a snapshot so far. Gone is not running and is
    // dropped without a word.
    ASSERT_EQ(m.snaps().size(), 1u);
    EXPECT_EQ(m.snaps().begin()->second, (Rec{
                                              .id = "quit:/Applications/Editor.app",
                                              .now = true,
                                              .reason = RecReason::slow,
                                              .title = "Quit Editor",
                                              .busyLabel = "Quitting",
                                              .doneLabel = "Quit",
                                              .doneChip = "Editor quit",
                                              .symbol = "power",
                                              .tint = Palette::pink,
                                              .impact = RecImpact::cpu("/Applications/Editor.app"),
                                              .cpuShare = 25,
                                              .memory = 3 * GB,
                                              .action = RecAction::quit("/Applications/Editor.app"),
                                          }));
    scheduler.advance(5);
    EXPECT_EQ(fixes.calls, (std::vector<std::string>{"quit /Applications/Editor.app", "quit /Applications/Player.app"}));
    EXPECT_EQ(m.toast(), std::nullopt) << "two quits: only a failure speaks";
    EXPECT_EQ(m.recentlyFreed().at("quit:/Applications/Editor.app").share, 25);
    EXPECT_EQ(m.recentlyFreed().count("quit:/Applications/Player.app"), 0u) << "0.4 % rounds to 0";
}

TEST_F(RecsAlerts, GoneApplicationsAndRunningQuitsGiveNothing) {
    const Rec editor = quitRec("Editor");
    scripted = std::vector<Rec>{editor};
    auto& m = makeRecs();
    m.quitFromAlert({"/Applications/Gone.app"});
    EXPECT_TRUE(fixes.calls.empty());
    // No window is opened either: an alert about an application that has already left does nothing
    // at all.
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(m.toast(), std::nullopt);

    m.run(editor);
    // Editor's quit is still busy here, so the alert must not send a second one.
    m.quitFromAlert({editor.action.app});
    scheduler.advance(2);
    EXPECT_EQ(fixes.calls, std::vector<std::string>{"quit " + editor.action.app}) << "the running quit is left alone";
    EXPECT_EQ(toastText(), "Editor quit. 13% of the processor back.");
}

// The desktop's answer shows as a toast: a failure as a problem; GNOME's
// unanswered dialog, which may well be on screen, as a note; none once done.
TEST_F(RecsAlerts, RestartNow) {
    const std::string failed = "Your desktop did not open its restart dialog. Restart from its own menu.";
    const std::string gnome =
        "Your desktop's restart dialog should be open now. If none is, restart from the desktop's own menu.";
    const struct {
        Actions::Outcome outcome;
        std::optional<Toast::Kind> kind;
        std::string text;
    } cases[] = {
        {Actions::Outcome::failed(failed), Toast::Kind::problem, failed},
        {Actions::Outcome::noted(gnome), Toast::Kind::info, gnome},
        {Actions::Outcome::done(), std::nullopt, ""},
    };
    auto& m = makeRecs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fixes.restartOutcome = c.outcome;
        // Clears the toast of the case before, so the check made before the desktop answers sees
        // only what restartNow() itself did.
        m.setToast(std::nullopt);
        m.setRestartSheet(true);
        m.restartNow();
        EXPECT_FALSE(m.restartSheet()) << "closed before the desktop answers";
        EXPECT_EQ(m.toast(), std::nullopt);
        scheduler.advance(0.5);
        // Success stays silent, so this case only makes sure that no toast came with the answer.
        if (!c.kind) {
            EXPECT_EQ(m.toast(), std::nullopt);
            continue;
        }
        EXPECT_EQ(toastText(), c.text);
        EXPECT_EQ(toastKind(), *c.kind);
    }
}

TEST_F(RecsAlerts, RemindRestart) {
    struct Case {
        std::string tz;
        Date now, at;
        std::string toast;
    };
    // 15 Nov 2023 starts at 1'700'006'400 UTC; 31 Mar 2024 at 1'711'843'200; 27 Oct 2024 at 1'729'987'200.
    const Date nov15 = 1'700'006'400, mar31 = 1'711'843'200, oct27 = 1'729'987'200;
    // The aim is 22:00 local time, or two hours from now when that is too near or past: 21:52
    // gives 23:52, and 23:00 gives 01:00, which is announced by its date. With CET rules, 18:00
    // UTC is already 20:00 summer time, so 22:00 is 20:00 UTC. In the XST zone the March change
    // comes at 21:00 UTC and jumps from 22:00 to 23:00. In October 22:00 comes at 20:00 UTC and
    // again at 21:00 UTC, and the first is taken.
    const std::vector<Case> cases{
        {"UTC0", nov15 + 20 * 3600, nov15 + 22 * 3600, "Kestrova reminds you at 22:00."},
        {"UTC0", nov15 + 21 * 3600 + 52 * 60, nov15 + 23 * 3600 + 52 * 60, "Kestrova reminds you at 23:52."},
        {"UTC0", nov15 + 23 * 3600, nov15 + 25 * 3600, "Kestrova reminds you at Nov 16."},
        // The day clocks go forward is 23 hours long: still 22:00 on the clock.
        {"CET-1CEST,M3.5.0,M10.5.0/3", mar31 + 18 * 3600, mar31 + 20 * 3600, "Kestrova reminds you at 22:00."},
        // 22:00 skipped: the first time after the gap; 22:00 twice: the first.
        {"XST-1XDT,M3.5.0/22,M10.5.0/23", mar31 + 19 * 3600, mar31 + 21 * 3600, "Kestrova reminds you at 23:00."},
        {"XST-1XDT,M3.5.0/22,M10.5.0/23", oct27 + 16 * 3600, oct27 + 20 * 3600, "Kestrova reminds you at 22:00."},
    };
    state.vitals.swapUsed = 3 * GB;
    // The amount and place of the swap end up in the notification's body, as "3.0 GB of swap in
    // zram".
    state.vitals.swapPlaces = {false, true, Compressor::zram};
    auto& m = makeRecs();
    for (const auto& c : cases) {
        // Holds for one round only, so each case is worked out under its own clock rules.
        test::ScopedTz tz(c.tz);
        clock.set(c.now);
        // Moves with the clock of the case, so the body says 9 days each time although the cases
        // lie months apart.
        state.vitals.boot = c.now - 9 * 86'400.0;
        setState();
        m.setRestartSheet(true);
        // The counter keeps rising from case to case, so each round compares it with its own
        // starting value.
        const int tick = m.snoozeTick();
        backend.requests.clear();
        m.remindRestart();
        EXPECT_FALSE(m.restartSheet());
        // The same moment has to reach both the history and the scheduled notification, which is
        // checked further down.
        EXPECT_EQ(history->data().restartReminder, c.at) << c.toast << " " << c.tz;
        EXPECT_EQ(toastText(), c.toast) << c.tz;
        EXPECT_EQ(toastKind(), Toast::Kind::info);
        EXPECT_EQ(m.snoozeTick(), tick + 1);
        ASSERT_EQ(backend.requests.size(), 1u);
        EXPECT_EQ(backend.requests[0].id, "restart-reminder");
        EXPECT_EQ(backend.requests[0].at, c.at);
        EXPECT_EQ(backend.requests[0].body,
                  "It has been on for 9 days with 3.0 GB of swap in zram. A restart empties swap, so apps stop "
                  "waiting on it.");
    }
}

}  // namespace
}  // namespace kestrova
