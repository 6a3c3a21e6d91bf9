#include "engine/monitor/Actions.h"

#include "platform/ProcTable.h"
#include "platform/SystemPaths.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

using Actions::Outcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double eps = 1e-6;

const std::string didNotQuit = "Calculator did not quit. It may be asking you something in its window.";
const std::string didNotRelaunch = "Calculator did not quit. A page may be asking about unsaved changes.";

// Virtual moments to the millisecond, so sums of 0.2 s steps compare exactly.
double ms(double t) { return std::round(t * 1000) / 1000; }

struct Sent {
    std::int32_t pid = 0;
    int signal = 0;
    double at = 0;
    bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{" << s.pid << ", " << s.signal << ", " << s.at << "}";
}

// The live process control, with every signal that reached a process noted
// at its virtual time.
class RecordingProcesses final : public Actions::ProcessControl {
public:
    explicit RecordingProcesses(const ManualClock& clock) : clock_(clock) {}
    std::optional<ProcessIdentity> identify(std::int32_t pid) override { return live_.identify(pid); }
    std::optional<Date> startTime(std::int32_t pid) override { return live_.startTime(pid); }
    std::string path(std::int32_t pid) override { return live_.path(pid); }
    std::vector<ProcessIdentity> running(const std::vector<std::string>& exes) override {
        return live_.running(exes);
    }
    SignalOutcome signal(const ProcessIdentity& who, int signal) override {
        const auto outcome = live_.signal(who, signal);
        if (outcome == SignalOutcome::sent) sent.push_back({who.pid, signal, ms(clock_.now())});
        return outcome;
    }
    std::vector<Sent> sent;

private:
    const ManualClock& clock_;
    Actions::LiveProcessControl live_;
};

// The live application control. A quit request waits for the real process
// to end when it obeys, so virtual time never races the real child.
class WatchedApps final : public Actions::AppControl {
public:
    WatchedApps(Actions::ProcessControl& processes, const ManualClock& clock) : live_(processes), clock_(clock) {}
    void requestQuit(const ProcessIdentity& main) override {
        ++quitRequests;
        live_.requestQuit(main);
        if (awaitQuit) {
            EXPECT_TRUE(test::awaitEnd(main.pid));
        }
    }
    bool programStillNames(const ProcessIdentity& main, const std::string& bundle) override {
        return live_.programStillNames(main, bundle);
    }
    bool isTerminated(const ProcessIdentity& main) override {
        ++terminationChecks;
        const bool ended = live_.isTerminated(main);
        if (ended && !endedAt) endedAt = clock_.now();
        return ended;
    }
    std::optional<std::string> open(const std::string& bundle, const std::vector<std::string>& args) override {
        openedAt = clock_.now();
        const std::size_t before = test::launches(bundle).size();
        auto error = live_.open(bundle, args);
        // A program that ends at once has ended in real time before the
        // virtual polls look for it.
        if (awaitReopenedEnd && !error) {
            const auto runs = test::awaitLaunches(bundle, before + 1);
            EXPECT_EQ(runs.size(), before + 1);
            if (runs.size() > before && !runs.back().empty()) {
                EXPECT_TRUE(test::awaitEnd(std::atoi(runs.back()[0].c_str())));
            }
        }
        return error;
    }

    bool awaitQuit = true;
    bool awaitReopenedEnd = false;
    int quitRequests = 0;
    int terminationChecks = 0;
    std::optional<double> endedAt, openedAt;

private:
    Actions::LiveAppControl live_;
    const ManualClock& clock_;
};

class ActionsTest : public ::testing::Test {
protected:
    // The live controls read through the live process table: what it keeps goes with the test.
    void TearDown() override { ProcTable::live().closeKeptHandles(); }

    Actions::Services services() { return {scheduler, processes, apps, session, &env}; }

    AppUsage usageOf(const std::string& bundle, pid_t pid, std::vector<std::int32_t> pids = {}) {
        AppUsage app;
        app.id = bundle;
        app.name = "Calculator";
        app.bundlePath = bundle;
        app.mainPID = pid;
        app.pids = pids.empty() ? std::vector<std::int32_t>{pid} : std::move(pids);
        app.started = Actions::startTime(pid);
        return app;
    }

    // The fix's answer and the virtual moment it came.
    template <typename T>
    struct Answer {
        std::optional<T> value;
        double at = -1;
        int calls = 0;
    };
    template <typename T>
    std::function<void(T)> into(Answer<T>& answer) {
        return [this, &answer](T value) {
            answer.value = value;
            answer.at = clock.now();
            ++answer.calls;
        };
    }

    std::uint64_t ticks(pid_t pid) { return processes.identify(pid).value_or(ProcessIdentity{}).startTicks; }

    ManualClock clock;
    test::VirtualScheduler scheduler{clock};
    RecordingProcesses processes{clock};
    WatchedApps apps{processes, clock};
    Actions::SessionControl session;
    Environment env;
    test::FakeTree tree{"actions"};
    // Not Calculator's identifier: the self-test, run at the same time,
    // must not take this one for a running Calculator.
    std::string calculator = test::makeFixtureBundle(tree.path(), "Calculator", "org.kestrova.fixture", "Calculator");
    std::string calculatorExe = calculator + "/Contents/MacOS/Calculator";
};

TEST_F(ActionsTest, QuitOfAnAppThatObeysIsDoneWithoutAPollWait) {
    test::TestChild app(calculatorExe);
    ASSERT_TRUE(app.ready());
    Answer<Outcome> got;
    Actions::quit(services(), usageOf(calculator, app.pid()), into(got));
    EXPECT_FALSE(got.value) << "answered inside the call";
    scheduler.advance(0);
    EXPECT_EQ(got.value, Outcome::done());
    EXPECT_EQ(got.at, 0);
    EXPECT_EQ(apps.terminationChecks, 1);
    EXPECT_THAT(processes.sent, ElementsAre(Sent{app.pid(), SIGTERM, 0}));
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(ActionsTest, QuitOfAnAppThatIgnoresTheRequestGivesUpAfterFortyPollsAskingOnce) {
    test::TestChild app(calculatorExe, {"--ignore-term"});
    ASSERT_TRUE(app.ready());
    apps.awaitQuit = false;
    Answer<Outcome> got;
    Actions::quit(services(), usageOf(calculator, app.pid()), into(got));
    scheduler.advance(8 - 0.1);
    EXPECT_FALSE(got.value);
    scheduler.advance(0.2);
    EXPECT_EQ(got.value, Outcome::failed("Calculator did not quit. It may be asking you something in its window."));
    EXPECT_NEAR(got.at, 8, eps);
    EXPECT_EQ(apps.quitRequests, 1);
    EXPECT_EQ(apps.terminationChecks, 41);  // 40 polls and the last look
    EXPECT_FALSE(app.ended());
}

// Only System Settings leaves extensions behind; quitting anything else
// signals nothing but the application.
TEST_F(ActionsTest, QuitEndsSystemSettingsHelpersOneAndAHalfSecondsLater) {
    struct Restore {
        SystemPaths saved = SystemPaths::current();
        ~Restore() { SystemPaths::setCurrent(saved); }
    } restore;
    SystemPaths paths = restore.saved;
    paths.systemSettings = tree.folder("System/Applications") + "/System Settings.app";
    SystemPaths::setCurrent(paths);
    test::makeFixtureBundle(tree.path("System/Applications"), "System Settings", "com.apple.systempreferences",
                            "System Settings");
    const std::string helperExe =
        paths.systemSettings + "/Contents/ExtensionKit/Extensions/Storage.appex/Contents/MacOS/Storage";
    test::copyFixtureProgram(helperExe);
    const std::string otherExe = tree.path("bin/other");
    test::copyFixtureProgram(otherExe);

    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "System Settings" : "another bundle");
        processes.sent.clear();
        const std::string bundle = settings ? paths.systemSettings : calculator;
        test::TestChild main(bundle + (settings ? "/Contents/MacOS/System Settings" : "/Contents/MacOS/Calculator"));
        test::TestChild helper(helperExe);
        test::TestChild other(otherExe);
        ASSERT_TRUE(main.ready() && helper.ready() && other.ready());
        const double start = clock.now();
        Answer<Outcome> got;
        Actions::quit(services(), usageOf(bundle, main.pid(), {main.pid(), helper.pid(), other.pid()}), into(got));
        if (settings) {
            scheduler.advance(1.5 - 0.01);
            EXPECT_FALSE(got.value);
            EXPECT_FALSE(helper.ended());
            scheduler.advance(0.01 + eps);
            EXPECT_TRUE(helper.awaitEnd());
            EXPECT_THAT(processes.sent, ElementsAre(Sent{main.pid(), SIGTERM, ms(start)},
                                                    Sent{helper.pid(), SIGTERM, ms(start + 1.5)}));
        } else {
            scheduler.advance(5);
            EXPECT_THAT(processes.sent, ElementsAre(Sent{main.pid(), SIGTERM, ms(start)}));
            EXPECT_FALSE(helper.ended());
        }
        EXPECT_EQ(got.value, Outcome::done());
        EXPECT_FALSE(other.ended());
    }
}

// The desktop as a test sets it: what one process shows, and what it shows
// once its windows were asked to close. Any window it shows names its
// application.
struct FakeWindows {
    std::int32_t pid = 0;
    Actions::ShownWindows now{1, 0};
    Actions::ShownWindows afterClose{0, 0};
    bool askable = true;  // false: none of its windows can be asked to close
    bool namedWithout = false;  // what names applications still names it once it shows none
    int closeRequests = 0;

    Actions::WindowAccess access() {
        return {[this](std::int32_t p) -> std::optional<Actions::ShownWindows> {
                    return p == pid ? now : Actions::ShownWindows{};
                },
                [this](std::int32_t p) {
                    if (p != pid || !askable) return 0;
                    ++closeRequests;
                    const int asked = now.windows - now.dialogs;
                    now = afterClose;
                    return asked;
                },
                [this](std::int32_t p, const std::string&) {
                    return p == pid && (now.windows > 0 || namedWithout);
                }};
    }
};

// An application that hides in the tray when its windows close never ends
// by them: once it has run on without a window for two seconds it is sent
// SIGTERM, and the quit is judged as ever.
TEST_F(ActionsTest, QuitSendsTermToAnAppLivingOnWithoutWindows) {
    test::TestChild app(calculatorExe);
    ASSERT_TRUE(app.ready());
    FakeWindows windows{app.pid()};
    Actions::LiveAppControl desktop(processes, windows.access());
    Actions::Services s{scheduler, processes, desktop, session, &env};
    Answer<Outcome> got;
    Actions::quit(s, usageOf(calculator, app.pid()), into(got));
    EXPECT_EQ(windows.closeRequests, 1);
    scheduler.advance(1.7);
    EXPECT_THAT(processes.sent, IsEmpty()) << "still within the grace";
    scheduler.advance(0.15);
    EXPECT_THAT(processes.sent, ElementsAre(Sent{app.pid(), SIGTERM, 1.8}));
    ASSERT_TRUE(app.awaitEnd());
    scheduler.advance(0.2);
    EXPECT_EQ(got.value, Outcome::done());
    EXPECT_NEAR(got.at, 2.0, eps);
}

// An application found only by the window it shows is one only while that
// window shows; without it the process is someone's other work (a window
// that stated the pid, then went). Whether the window went before the fix
// or closed at its request, the process is never signalled. Gone before,
// the application is not running any more; closed at the request, the
// process is waited for and, still running when the wait ends, did not
// quit. Windows are anyone's to edit: one asked to close may stop stating
// the process (another client rewrote its _NET_WM_PID or
// WM_CLIENT_MACHINE) while what named the application still names it; it
// is still never signalled, by any path.
TEST_F(ActionsTest, FixesNeverSignalAProcessNoWindowNamesAnyMore) {
    struct Case {
        const char* what;
        Actions::ShownWindows before;
        int closeRequests;
        bool namedWithout = false;
    };
    for (const bool relaunch : {false, true}) {
        for (const Case& c : {Case{"its window went before the fix", {0, 0}, 0},
                              Case{"its window closed at the request", {1, 0}, 1},
                              Case{"its window stopped stating it after the request", {1, 0}, 1, true}}) {
            SCOPED_TRACE(std::string(c.what) + (relaunch ? ", relaunch" : ", quit"));
            test::TestChild app(calculatorExe);
            ASSERT_TRUE(app.ready());
            FakeWindows windows{app.pid(), c.before, {0, 0}};
            windows.namedWithout = c.namedWithout;
            Actions::LiveAppControl desktop(processes, windows.access());
            Actions::Services s{scheduler, processes, desktop, session, &env};
            auto usage = usageOf(calculator, app.pid());
            usage.byWindow = true;
            Answer<Outcome> got;
            const double start = clock.now();
            if (relaunch)
                Actions::relaunch(s, usage, into(got));
            else
                Actions::quit(s, usage, into(got));
            scheduler.advance(25);
            EXPECT_EQ(windows.closeRequests, c.closeRequests);
            EXPECT_THAT(processes.sent, IsEmpty());
            EXPECT_FALSE(app.ended());
            EXPECT_FALSE(apps.openedAt) << "nothing opened again";
            if (c.closeRequests == 0) {
                EXPECT_EQ(got.value, Outcome::failed("Calculator is not running any more."));
                EXPECT_NEAR(got.at, start, eps) << "answered at once";
            } else {
                EXPECT_EQ(got.value, Outcome::failed(relaunch ? didNotRelaunch : didNotQuit));
                EXPECT_NEAR(got.at - start, relaunch ? 20 : 8, eps) << "answered when the wait ended";
            }
        }
    }
}

// A process keeps its pid and start across an exec: the sample saw it run
// the application's program, and by the fix it runs another. What names it
// is read again before any signal, so it is sent none, whether no window
// could be asked (the signal would come at once) or its windows closed and
// it ran on (the signal would come after the grace); the application is
// not running any more.
TEST_F(ActionsTest, AProcessRunningAnotherProgramSinceTheSampleIsNeverSignalled) {
    const std::string otherExe = tree.path("Other/Contents/MacOS/other");
    test::copyFixtureProgram(otherExe);
    for (const bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "its windows closed" : "no window to ask");
        test::TestChild app(calculatorExe, {"--exec-on-usr1", otherExe});
        ASSERT_TRUE(app.ready());
        const auto usage = usageOf(calculator, app.pid());
        const auto sampled = processes.identify(app.pid());
        const std::size_t before = test::launches(tree.path("Other")).size();
        ASSERT_EQ(::kill(app.pid(), SIGUSR1), 0);
        ASSERT_EQ(test::awaitLaunches(tree.path("Other"), before + 1).size(), before + 1);
        ASSERT_EQ(processes.path(app.pid()), otherExe);
        ASSERT_EQ(processes.identify(app.pid()), sampled) << "the same process";

        FakeWindows windows{app.pid(), windowed ? Actions::ShownWindows{1, 0} : Actions::ShownWindows{0, 0}};
        Actions::LiveAppControl desktop(processes, windows.access());
        Actions::Services s{scheduler, processes, desktop, session, &env};
        Answer<Outcome> got;
        Actions::quit(s, usage, into(got));
        scheduler.advance(10);
        EXPECT_THAT(processes.sent, IsEmpty());
        EXPECT_FALSE(app.ended());
        EXPECT_EQ(got.value, Outcome::failed("Calculator is not running any more."));
    }
}

// An application found only by its window is asked to quit through its
// windows or not at all: when none of them can be asked (the window manager
// passes over a window stating another machine, or closes no windows), the
// process is never signalled and the fix says the application is not
// running any more. An application known otherwise gets SIGTERM then.
TEST_F(ActionsTest, AnAppOnlyByAWindowNoneOfWhoseWindowsCanBeAskedIsNeverSignalled) {
    struct Case {
        const char* what;
        bool relaunch;
        bool byWindow;
    };
    for (const Case& c : {Case{"quit, only by a window", false, true}, Case{"relaunch, only by a window", true, true},
                          Case{"quit, known by its program", false, false}}) {
        SCOPED_TRACE(c.what);
        processes.sent.clear();
        test::TestChild app(calculatorExe);
        ASSERT_TRUE(app.ready());
        FakeWindows windows{app.pid(), {1, 0}, {1, 0}};
        windows.askable = false;
        Actions::LiveAppControl desktop(processes, windows.access());
        Actions::Services s{scheduler, processes, desktop, session, &env};
        auto usage = usageOf(calculator, app.pid());
        usage.byWindow = c.byWindow;
        Answer<Outcome> got;
        const double start = clock.now();
        if (c.relaunch)
            Actions::relaunch(s, usage, into(got));
        else
            Actions::quit(s, usage, into(got));
        if (c.byWindow) {
            scheduler.advance(25);
            EXPECT_THAT(processes.sent, IsEmpty());
            EXPECT_FALSE(app.ended());
            EXPECT_EQ(got.value, Outcome::failed("Calculator is not running any more."));
            EXPECT_NEAR(got.at, start, eps) << "answered at once";
        } else {
            EXPECT_THAT(processes.sent, ElementsAre(Sent{app.pid(), SIGTERM, ms(start)}));
            ASSERT_TRUE(app.awaitEnd());
            scheduler.advance(0.2);
            EXPECT_EQ(got.value, Outcome::done());
        }
    }
}

// Closing a dialog answers it for the user: while the application asks
// (a dialog is shown), and while a quit of it waits, nothing asks it again;
// once the question is gone a new quit asks. A window it still shows means
// it was never windowless, so it gets no signal either.
TEST_F(ActionsTest, QuitNeverAsksAgainWhileTheAppAsksOrAQuitWaits) {
    test::TestChild app(calculatorExe, {"--ignore-term"});
    ASSERT_TRUE(app.ready());
    FakeWindows windows{app.pid(), {1, 0}, {1, 0}};
    Actions::LiveAppControl desktop(processes, windows.access());
    Actions::Services s{scheduler, processes, desktop, session, &env};
    const std::string asking = "Calculator did not quit. It may be asking you something in its window.";

    // Asked once; before its question shows, two more fixes only wait.
    Answer<Outcome> first, second;
    Actions::quit(s, usageOf(calculator, app.pid()), into(first));
    Actions::quit(s, usageOf(calculator, app.pid()), into(second));
    Answer<Outcome> relaunched;
    Actions::relaunch(s, usageOf(calculator, app.pid()), into(relaunched));
    EXPECT_EQ(windows.closeRequests, 1);
    windows.now = {2, 1};  // "Save changes?"
    scheduler.advance(8.1);
    EXPECT_EQ(first.value, Outcome::failed(asking));
    EXPECT_EQ(second.value, Outcome::failed(asking));
    EXPECT_EQ(windows.now.dialogs, 1);

    // The question is still shown after the fix gave up: a second click
    // leaves it alone.
    Answer<Outcome> again;
    Actions::quit(s, usageOf(calculator, app.pid()), into(again));
    EXPECT_EQ(windows.closeRequests, 1);
    scheduler.advance(20);
    EXPECT_EQ(again.value, Outcome::failed(asking));
    EXPECT_TRUE(relaunched.value);
    EXPECT_EQ(windows.now.dialogs, 1);

    // The user answered it: the next quit asks once more.
    windows.now = {1, 0};
    Answer<Outcome> later;
    Actions::quit(s, usageOf(calculator, app.pid()), into(later));
    EXPECT_EQ(windows.closeRequests, 2);
    scheduler.advance(8.1);
    EXPECT_THAT(processes.sent, IsEmpty());
    EXPECT_FALSE(app.ended());
}

// A pid whose start moved since the sample is someone else's now: no
// request, no signal, whichever fix asks.
TEST_F(ActionsTest, QuitAndRelaunchNeverTouchAMainPidWhoseStartChanged) {
    test::TestChild app(calculatorExe);
    ASSERT_TRUE(app.ready());
    struct Case {
        const char* name;
        std::function<void(AppUsage&)> change;
    };
    const std::vector<Case> cases{
        {"start changed", [](AppUsage& a) { *a.started -= 100; }},
        {"no start", [](AppUsage& a) { a.started.reset(); }},
        {"no main process", [](AppUsage& a) { a.mainPID.reset(); }},
    };
    for (const auto& c : cases) {
        for (const bool quit : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (quit ? " quit" : " relaunch"));
            AppUsage usage = usageOf(calculator, app.pid());
            c.change(usage);
            Answer<Outcome> got;
            if (quit)
                Actions::quit(services(), usage, into(got));
            else
                Actions::relaunch(services(), usage, into(got));
            scheduler.advance(0);
            EXPECT_EQ(got.value, Outcome::failed("Calculator is not running any more."));
        }
    }
    // Without a bundle there is nothing to open again, so nothing is quit.
    AppUsage unbundled = usageOf(calculator, app.pid());
    unbundled.bundlePath.reset();
    Answer<Outcome> got;
    Actions::relaunch(services(), unbundled, into(got));
    scheduler.advance(0);
    EXPECT_EQ(got.value, Outcome::failed("Calculator is not running any more."));

    EXPECT_EQ(apps.quitRequests, 0);
    EXPECT_THAT(processes.sent, IsEmpty());
    EXPECT_FALSE(app.ended());
}

// Runs in a forked child, so the reopened application's parent can be
// compared with the process that ran the fix; this test process adopts it
// and reaps it afterwards.
TEST_F(ActionsTest, RelaunchReopensDetachedWithTheRestoreArgumentAfterThePause) {
    test::becomeSubreaper();
    const auto result = test::runInChild({}, [&] {
        {
            test::TestChild app(calculatorExe);
            EXPECT_TRUE(app.ready());
            Answer<Outcome> got;
            Actions::relaunch(services(), usageOf(calculator, app.pid()), into(got));
            scheduler.advance(0.6 - 0.01);
            EXPECT_EQ(apps.endedAt, 0.0);
            EXPECT_FALSE(apps.openedAt) << "opened before the pause";
            scheduler.advance(0.01 + eps);
            EXPECT_NEAR(apps.openedAt.value_or(-1) - apps.endedAt.value_or(-1), 0.6, eps);
            EXPECT_FALSE(got.value) << "started is not yet running again";
            scheduler.advance(Actions::reopenSettleLooks * Actions::pollGap);
            EXPECT_EQ(got.value, Outcome::done());
            EXPECT_NEAR(got.at - apps.openedAt.value_or(-1), Actions::reopenSettleLooks * Actions::pollGap, eps);

            const auto runs = test::awaitLaunches(calculator, 2);
            if (runs.size() == 2 && runs[1].size() >= 2) {
                const pid_t reopened = std::atoi(runs[1][0].c_str());
                std::printf("reopened %d\n", reopened);
                EXPECT_THAT(std::vector<std::string>(runs[1].begin() + 2, runs[1].end()),
                            ElementsAre("--restore-last-session"));
                EXPECT_NE(test::parentOf(reopened), getpid());
                siginfo_t info{};
                EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(reopened), &info, WEXITED | WNOHANG | WNOWAIT), -1);
                EXPECT_EQ(errno, ECHILD) << "the reopened application is our child";
            } else {
                ADD_FAILURE() << "expected two starts, got " << runs.size();
            }
        }
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    std::istringstream out(result.output);
    for (std::string word; out >> word;) {
        if (word != "reopened") continue;
        pid_t reopened = 0;
        out >> reopened;
        EXPECT_EQ(test::parentOf(reopened), getpid()) << "adopted by the test";
    }
    test::reapAdopted();
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(ActionsTest, RelaunchThatCannotOpenAgainSaysWhy) {
    const std::string broken = test::makeFixtureBundle(tree.folder("Broken"), "Calculator", "org.kestrova.fixture",
                                                       "Missing");
    test::TestChild app(broken + "/Contents/MacOS/Missing");
    ASSERT_TRUE(app.ready());
    // Its program was removed while it ran.
    ASSERT_EQ(::unlink((broken + "/Contents/MacOS/Missing").c_str()), 0);
    AppUsage usage = usageOf(broken, app.pid());
    Answer<Outcome> got;
    Actions::relaunch(services(), usage, into(got));
    scheduler.advance(0.6 + eps);
    EXPECT_EQ(got.value, Outcome::failed("Calculator quit but did not open again: No such file or directory"));
    EXPECT_TRUE(app.ended());
}

// A program that ends as soon as it starts (a locked profile, a broken
// update) was opened but is not back: the relaunch is a failure, told once
// the few seconds it is looked for are over.
TEST_F(ActionsTest, RelaunchWhoseProgramEndsAtOnceIsAFailure) {
    test::TestChild app(calculatorExe);
    ASSERT_TRUE(app.ready());
    std::ofstream(calculator + "/Contents/ends").put('\n');
    apps.awaitReopenedEnd = true;
    Answer<Outcome> got;
    Actions::relaunch(services(), usageOf(calculator, app.pid()), into(got));
    scheduler.advance(Actions::reopenPause + eps);
    ASSERT_TRUE(apps.openedAt);
    scheduler.advance(Actions::reopenLooks * Actions::pollGap - 0.1);
    EXPECT_FALSE(got.value) << "looked for a few seconds";
    scheduler.advance(0.2);
    EXPECT_EQ(got.value, Outcome::failed("Calculator quit but did not open again."));
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(test::launches(calculator).size(), 2u) << "it was opened again";
}

TEST_F(ActionsTest, StopKillsALeftoverThatIgnoresTermTwoSecondsLaterAndCountsBoth) {
    test::TestChild obeys(calculatorExe);
    test::TestChild ignores(calculatorExe, {"--ignore-term"});
    ASSERT_TRUE(obeys.ready() && ignores.ready());
    const Leftover tree1(obeys.pid(), {obeys.pid(), ignores.pid()}, "test", "/", "", 0, 0,
                         {ticks(obeys.pid()), ticks(ignores.pid())});
    Answer<int> got;
    Actions::stop(services(), {tree1}, into(got));
    // Politely, from the last to the first.
    EXPECT_THAT(processes.sent, ElementsAre(Sent{ignores.pid(), SIGTERM, 0}, Sent{obeys.pid(), SIGTERM, 0}));
    EXPECT_TRUE(obeys.awaitEnd());
    scheduler.advance(2 - 0.01);
    EXPECT_FALSE(ignores.ended());
    scheduler.advance(0.01 + eps);
    EXPECT_EQ(processes.sent.back(), (Sent{ignores.pid(), SIGKILL, 2}));
    EXPECT_TRUE(ignores.awaitEnd());
    scheduler.advance(0.3 - 0.01);
    EXPECT_FALSE(got.value);
    scheduler.advance(0.01);
    EXPECT_EQ(got.value, 2);
    // Nobody reaped the obedient one yet: a zombie counts as gone.
    EXPECT_EQ(test::processState(obeys.pid()), 'Z');
}

TEST_F(ActionsTest, StopCountsOnlyNotedProcessesAndNeverSignalsAnotherStart) {
    test::TestChild reused(calculatorExe);
    test::TestChild ended(calculatorExe);
    ASSERT_TRUE(reused.ready() && ended.ready());
    const std::uint64_t endedTicks = ticks(ended.pid());
    ::kill(ended.pid(), SIGKILL);
    ended.reap();
    struct Case {
        const char* name;
        std::vector<Leftover> leftovers;
        int gone;
    };
    const std::vector<Case> cases{
        {"empty", {}, 0},
        {"all gone", {Leftover(ended.pid(), {ended.pid()}, "t", "/", "", 0, 0, {endedTicks})}, 0},
        // Another start under the recorded pid: never signalled, and gone.
        {"start differs", {Leftover(reused.pid(), {reused.pid()}, "t", "/", "", 0, 0, {ticks(reused.pid()) + 1})}, 1},
        // No recorded start: it cannot be checked, so it is left alone.
        {"start unknown", {Leftover(reused.pid(), {reused.pid()}, "t", "/", "", 0, 0)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = clock.now();
        Answer<int> got;
        Actions::stop(services(), c.leftovers, into(got));
        scheduler.advance(2.3 - 0.01);
        EXPECT_FALSE(got.value);
        scheduler.advance(0.01 + eps);
        EXPECT_EQ(got.value, c.gone);
        EXPECT_NEAR(got.at - start, 2.3, eps);
    }
    EXPECT_THAT(processes.sent, IsEmpty());
    EXPECT_FALSE(reused.ended());
}

TEST_F(ActionsTest, DryRunOnlyWaitsAndPretends) {
    test::TestChild app(calculatorExe);
    ASSERT_TRUE(app.ready());
    const std::vector<Leftover> leftovers{Leftover(5, {5, 6}, "t", "/", "", 0, 0), Leftover(7, {7}, "t", "/", "", 0, 0)};
    struct Case {
        const char* fix;
        const char* mode;
        double seconds;
        std::string outcome;  // or the stop count
    };
    const std::vector<Case> cases{
        {"quit", "", 1.1, "done"},
        {"quit", "fail", 1.1, R"(failed("Calculator did not quit (dry run)."))"},
        {"relaunch", "yes", 2.2, "done"},
        {"relaunch", "fail", 2.2, R"(failed("Calculator did not quit (dry run)."))"},
        {"stop", "", 2.0, "3"},
        {"stop", "fail", 2.0, "0"},
        {"restart", "", 0, "done"},
        {"restart", "fail", 0, R"(failed("Your desktop did not open its restart dialog (dry run)."))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fix) + " " + c.mode);
        env.dryRun = c.mode;
        const double start = clock.now();
        std::optional<std::string> got;
        auto outcome = [&](Outcome o) { got = o.description(); };
        const std::string fix = c.fix;
        if (fix == "quit") Actions::quit(services(), usageOf(calculator, app.pid()), outcome);
        if (fix == "relaunch") Actions::relaunch(services(), usageOf(calculator, app.pid()), outcome);
        if (fix == "stop") Actions::stop(services(), leftovers, [&](int n) { got = std::to_string(n); });
        if (fix == "restart") Actions::restart(services(), outcome);
        EXPECT_FALSE(got);
        if (c.seconds > 0) {
            scheduler.advance(c.seconds - 0.01);
            EXPECT_FALSE(got);
        }
        scheduler.advance(clock.now() - start < c.seconds ? 0.01 + eps : 0);
        EXPECT_EQ(got, c.outcome);
    }
    EXPECT_THAT(processes.sent, IsEmpty());
    EXPECT_EQ(apps.quitRequests, 0);
    EXPECT_FALSE(app.ended());
}

TEST_F(ActionsTest, RestartTakesTheDesktopsAnswerWithinTwentySeconds) {
    const std::string failure = "Your desktop did not open its restart dialog. Restart from its own menu.";
    const std::string own =
        "MATE's dialog would power off if left alone. Restart from System \u203A Shut Down\u2026 instead.";
    // A desktop asked that has not answered may still open its dialog: it is
    // never said not to have opened it, whether the session says it has not
    // answered or its answer never comes.
    const std::string unanswered =
        "Your desktop has not answered yet. If no dialog opens, restart from its own menu.";
    const std::string gnome =
        "Your desktop's restart dialog should be open now. If none is, restart from the desktop's own menu.";
    struct Case {
        const char* name;
        bool answers;
        std::optional<bool> opened;  // none: not answered yet
        std::string instead;
        double answeredAt;
        Outcome outcome;
        bool atItsLimit = false;  // the desktop answers when the limit it was given runs out
    };
    const std::vector<Case> cases{
        {"yes", true, true, "", 3, Outcome::done()},
        {"no", true, false, "", 3, Outcome::failed(failure)},
        {"no, in the desktop's own words", true, false, own, 3, Outcome::failed(own)},
        // Not answered: the dialog may well be on screen, so it is a note, not a failure.
        {"asked, not answered yet", true, std::nullopt, "", 3, Outcome::noted(unanswered)},
        // GNOME's dialog may be on screen, or it may hang: its own words say both.
        {"not answered, in the desktop's own words", true, std::nullopt, gnome, 3, Outcome::noted(gnome)},
        {"never", false, std::nullopt, "", 20, Outcome::noted(unanswered)},
        // A dialog still counting down when the desktop's time ran out: that
        // answer, not the fix's own limit, is what the user reads.
        {"on screen when its time ran out", true, true, "", 19, Outcome::done(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void(std::optional<bool>, const std::string&)> reply;
        double limit = 0;
        session = [&](double l, std::function<void(std::optional<bool>, const std::string&)> r) {
            limit = l;
            reply = std::move(r);
        };
        const double start = clock.now();
        Answer<Outcome> got;
        Actions::restart(services(), into(got));
        EXPECT_EQ(limit, 19);
        scheduler.advance(c.atItsLimit ? limit : 3);
        if (c.answers) reply(c.opened, c.instead);
        EXPECT_FALSE(got.value) << "answered inside the desktop's reply";
        scheduler.advance(20);
        if (reply) reply(true, {});  // late: ignored
        scheduler.advance(1);
        EXPECT_EQ(got.value, c.outcome);
        EXPECT_NEAR(got.at - start, c.answeredAt, eps);
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
    session = nullptr;
    Answer<Outcome> got;
    Actions::restart(services(), into(got));
    scheduler.advance(0);
    EXPECT_EQ(got.value, Outcome::failed(failure));
}

TEST(ActionsOutcome, DescribesItselfPlainly) {
    EXPECT_EQ(Outcome::done().description(), "done");
    EXPECT_EQ(Outcome::failed("X is not running any more.").description(), R"(failed("X is not running any more."))");
    EXPECT_EQ(Outcome::failed("a"), Outcome::failed("a"));
    EXPECT_NE(Outcome::failed("a"), Outcome::failed("b"));
    EXPECT_NE(Outcome::failed("a"), Outcome::done());
    EXPECT_EQ(Outcome::noted("Not answered yet.").description(), R"(noted("Not answered yet."))");
    EXPECT_NE(Outcome::noted("a"), Outcome::failed("a"));
    EXPECT_TRUE(Outcome::noted("a").isDone()) << "a note is no failure";
}

}  // namespace
}  // namespace kestrova
