#include "engine/monitor/Actions.h"

#include "core/DesktopCatalogue.h"
#include "core/DryRun.h"
#include "engine/monitor/Browsers.h"
#include "engine/monitor/RunningApp.h"
#include "platform/DesktopEntries.h"
#include "platform/SmallFile.h"
#include "platform/Bundles.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>

namespace kestrova::Actions {

namespace {

constexpr const char* notRunning = " is not running any more.";
constexpr const char* restartFailed = "Your desktop did not open its restart dialog. Restart from its own menu.";
constexpr const char* restartUnanswered =
    "Your desktop has not answered yet. If no dialog opens, restart from its own menu.";
// The sample's start date and ours may differ by the boot time's rounding.
constexpr double startTolerance = 1.0;

const Environment& environmentOf(const Services& s) {
    return s.environment ? *s.environment : Environment::current();
}

// Answers from a timer, so no caller ever sees its callback run inside the
// call that started the fix.
template <typename T>
void answer(Scheduler& scheduler, const std::function<void(T)>& done, T value) {
    scheduler.after(0, [done, value] { done(value); });
}

// The application's main process, when it is still the very process the
// sample saw: a pid whose start moved since belongs to someone else now.
std::optional<ProcessIdentity> mainProcess(const Services& s, const AppUsage& app) {
    if (!app.mainPID || !app.started) return std::nullopt;
    const auto before = s.processes.identify(*app.mainPID);
    if (!before) return std::nullopt;
    const auto start = s.processes.startTime(*app.mainPID);
    if (!start || std::fabs(*start - *app.started) > startTolerance) return std::nullopt;
    if (s.processes.identify(*app.mainPID) != before) return std::nullopt;
    return before;
}

// An application found by its window alone is one only while that window
// shows: without it, its process is someone's other work, never to be
// signalled as the application.
bool stillTheApplication(const Services& s, const ProcessIdentity& main, const AppUsage& app) {
    return !app.byWindow || (app.bundlePath && s.apps.windowStillNames(main, *app.bundlePath));
}

// Whether `main` may be sent a signal as the application now. Never one
// known only by a window: windows are anyone's to edit, and what they name
// may be someone's other work. Otherwise only while its own program, read
// again at this moment, still names the application: the sample's word is
// as old as the sample.
bool maySignal(const Services& s, const ProcessIdentity& main, const AppUsage& app) {
    return !app.byWindow && app.bundlePath && s.apps.programStillNames(main, *app.bundlePath);
}

bool isSettingsHelper(const std::string& exe) {
    return std::any_of(Grouping::settingsHelpers.begin(), Grouping::settingsHelpers.end(),
                       [&](const char* part) { return exe.find(part) != std::string::npos; });
}

// The extensions System Settings leaves running after it quit.
std::vector<ProcessIdentity> helperPids(const Services& s, const AppUsage& app) {
    std::vector<ProcessIdentity> helpers;
    for (const auto pid : app.pids) {
        if (app.mainPID && pid == *app.mainPID) continue;
        const auto who = s.processes.identify(pid);
        if (!who) continue;
        if (isSettingsHelper(s.processes.path(pid))) helpers.push_back(*who);
    }
    return helpers;
}

// The processes asked to quit whose fix still waits for their end: a second
// fix of one only waits with the first, as asking again would close or
// repeat the question the application may be asking. Main thread only.
std::vector<ProcessIdentity>& waiting() {
    static std::vector<ProcessIdentity> asked;
    return asked;
}

// What one wait watches besides the end.
struct Watch {
    AppUsage app;
    std::vector<std::int32_t> members;
    bool asked = false;     // this fix asked; false when it waits with another
    bool windowed = false;  // it showed a window when asked
    int windowless = 0;     // polls in a row without any
    bool signalled = false;
    bool unnamed = false;  // nothing could be asked, or nothing names it the application any more
};

// Asks the application to quit unless a fix already did and still waits;
// gives what the wait must watch.
std::shared_ptr<Watch> ask(const Services& s, const ProcessIdentity& main, const AppUsage& app) {
    auto watch = std::make_shared<Watch>();
    watch->app = app;
    watch->members = app.pids;
    auto& list = waiting();
    watch->asked = std::find(list.begin(), list.end(), main) == list.end();
    if (!watch->asked) return watch;
    const auto shows = s.apps.showsWindows(main, watch->members);
    watch->windowed = shows && *shows;
    list.push_back(main);
    // A process that may not be signalled is asked through its windows or
    // not at all: a signal would end someone's other work.
    watch->unnamed = !s.apps.requestQuitAll(main, app.pids, !maySignal(s, main, app));
    return watch;
}

// The wait of `watch` ended.
void release(const ProcessIdentity& main, const Watch& watch) {
    if (watch.asked) std::erase(waiting(), main);
}

// Polls every 0.2 s, at most `left` times, then reads once more. An
// application whose windows all closed but which still runs is sent SIGTERM
// once, if it may be: it would otherwise live on in the tray. One known only
// by a window has until the wait ends.
void awaitExit(const Services& s, const ProcessIdentity& main, int left, const std::shared_ptr<Watch>& watch,
               std::function<void(bool)> then) {
    if (watch->unnamed) return then(false);
    if (s.apps.isTerminated(main)) return then(true);
    if (left <= 0) return then(false);
    if (watch->windowed && !watch->signalled && !watch->app.byWindow) {
        const auto shows = s.apps.showsWindows(main, watch->members);
        watch->windowless = shows && !*shows ? watch->windowless + 1 : 0;
        if (watch->windowless >= windowlessPolls) {
            if (!maySignal(s, main, watch->app)) {
                watch->unnamed = true;
                return then(false);
            }
            s.processes.signal(main, SIGTERM);
            watch->signalled = true;
        }
    }
    s.scheduler.after(pollGap, [s, main, left, watch, then = std::move(then)] {
        awaitExit(s, main, left - 1, watch, then);
    });
}

// The programs the application's processes run, main first: a new process
// of one of them is the application back.
std::vector<std::string> programsOf(const Services& s, const AppUsage& app) {
    std::vector<std::string> programs;
    std::vector<std::int32_t> pids;
    if (app.mainPID) pids.push_back(*app.mainPID);
    pids.insert(pids.end(), app.pids.begin(), app.pids.end());
    for (const auto pid : pids) {
        std::string exe = s.processes.path(pid);
        if (!exe.empty() && std::find(programs.begin(), programs.end(), exe) == programs.end())
            programs.push_back(std::move(exe));
    }
    return programs;
}

// What the wait for a reopened application watches.
struct Return {
    std::vector<std::string> programs;
    std::vector<ProcessIdentity> before;  // running them before the reopening
    std::optional<ProcessIdentity> seen;  // the new process being watched
    int since = 0;                        // the poll it was first seen at
};

// Polls every 0.2 s from the reopening: true once a new process has stayed
// the same process for reopenSettleLooks polls, false when none is running
// after reopenLooks polls.
void awaitReturn(const Services& s, const std::shared_ptr<Return>& back, int look, std::function<void(bool)> then) {
    if (back->seen && s.processes.identify(back->seen->pid) == *back->seen) {
        if (look - back->since >= reopenSettleLooks) return then(true);
    } else {
        back->seen.reset();
        for (const auto& who : s.processes.running(back->programs)) {
            if (std::find(back->before.begin(), back->before.end(), who) != back->before.end()) continue;
            back->seen = who;
            back->since = look;
            break;
        }
        if (!back->seen && look >= reopenLooks) return then(false);
    }
    s.scheduler.after(pollGap, [s, back, look, then = std::move(then)] { awaitReturn(s, back, look + 1, then); });
}

void pretend(const Services& s, double seconds, const std::string& name, const std::function<void(Outcome)>& done) {
    const bool fails = DryRun::fails(environmentOf(s));
    s.scheduler.after(seconds, [done, fails, name] {
        done(fails ? Outcome::failed(name + " did not quit (dry run).") : Outcome::done());
    });
}

}  // namespace

std::string Outcome::description() const {
    if (failure) return "failed(\"" + *failure + "\")";
    return note ? "noted(\"" + *note + "\")" : "done";
}

void quit(const Services& services, const AppUsage& app, std::function<void(Outcome)> done) {
    const Services s = services;
    if (DryRun::on(environmentOf(s))) return pretend(s, dryQuit, app.name, done);
    const auto main = mainProcess(s, app);
    if (!main || !stillTheApplication(s, *main, app))
        return answer(s.scheduler, done, Outcome::failed(app.name + notRunning));
    // Noted before the quit: afterwards the helpers are orphans of no application.
    std::vector<ProcessIdentity> helpers;
    if (!app.byWindow && app.bundlePath && *app.bundlePath == Grouping::settingsPath()) helpers = helperPids(s, app);

    const auto watch = ask(s, *main, app);
    awaitExit(s, *main, quitPolls, watch, [s, main = *main, watch, name = app.name, helpers, done](bool ended) {
        release(main, *watch);
        if (watch->unnamed) return answer(s.scheduler, done, Outcome::failed(name + notRunning));
        if (!ended)
            return answer(s.scheduler, done,
                          Outcome::failed(name + " did not quit. It may be asking you something in its window."));
        if (helpers.empty()) return answer(s.scheduler, done, Outcome::done());
        s.scheduler.after(helperDelay, [s, helpers, done] {
            // Each is read again: a pid kept across an exec runs something else.
            for (const auto& helper : helpers)
                if (isSettingsHelper(s.processes.path(helper.pid))) s.processes.signal(helper, SIGTERM);
            done(Outcome::done());
        });
    });
}

void relaunch(const Services& services, const AppUsage& app, std::function<void(Outcome)> done) {
    const Services s = services;
    if (DryRun::on(environmentOf(s))) return pretend(s, dryRelaunch, app.name, done);
    const auto main = mainProcess(s, app);
    if (!main || !app.bundlePath || !stillTheApplication(s, *main, app))
        return answer(s.scheduler, done, Outcome::failed(app.name + notRunning));

    // A desktop program may not know the bundle's restore switch; the browsers do.
    std::vector<std::string> arguments{restoreArgument};
    if (app.bundlePath->ends_with(".desktop") && !Browsers::isBrowser(Browsers::App::of(app))) arguments.clear();
    const auto programs = programsOf(s, app);
    const auto watch = ask(s, *main, app);
    awaitExit(s, *main, relaunchPolls, watch,
              [s, main = *main, watch, name = app.name, bundle = *app.bundlePath, arguments, programs,
               done](bool ended) {
        release(main, *watch);
        if (watch->unnamed) return answer(s.scheduler, done, Outcome::failed(name + notRunning));
        if (!ended)
            return answer(s.scheduler, done,
                          Outcome::failed(name + " did not quit. A page may be asking about unsaved changes."));
        s.scheduler.after(reopenPause, [s, name, bundle, arguments, programs, done] {
            auto back = std::make_shared<Return>();
            back->programs = programs;
            back->before = s.processes.running(programs);
            if (const auto error = s.apps.open(bundle, arguments))
                return done(Outcome::failed(name + " quit but did not open again: " + *error));
            // No program of it could be read: started is all that can be told.
            if (programs.empty()) return done(Outcome::done());
            // Started is not running: a program may end at once.
            awaitReturn(s, back, 0, [name, done](bool running) {
                done(running ? Outcome::done() : Outcome::failed(name + " quit but did not open again."));
            });
        });
    });
}

void stop(const Services& services, const std::vector<Leftover>& leftovers, std::function<void(int)> done) {
    const Services s = services;
    if (DryRun::on(environmentOf(s))) {
        int total = 0;
        for (const auto& leftover : leftovers) total += static_cast<int>(leftover.pids.size());
        if (DryRun::fails(environmentOf(s))) total = 0;
        s.scheduler.after(dryStop, [done, total] { done(total); });
        return;
    }
    // Only members still running with the start recorded when the tree was
    // found are noted; one that changed since keeps the recorded start, so it
    // is never signalled and counts as gone.
    std::vector<ProcessIdentity> targets;
    for (const auto& leftover : leftovers) {
        for (std::size_t i = 0; i < leftover.pids.size(); ++i) {
            const std::int32_t pid = leftover.pids[i];
            const std::uint64_t recorded = i < leftover.starts.size() ? leftover.starts[i] : 0;
            if (recorded == 0 || !s.processes.identify(pid)) continue;
            targets.push_back({pid, recorded});
        }
    }
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) s.processes.signal(*it, SIGTERM);
    s.scheduler.after(killDelay, [s, targets, done] {
        for (const auto& target : targets) s.processes.signal(target, SIGKILL);
        s.scheduler.after(settleDelay, [s, targets, done] {
            int gone = 0;
            for (const auto& target : targets)
                if (s.processes.identify(target.pid) != target) ++gone;
            done(gone);
        });
    });
}

void restart(const Services& services, std::function<void(Outcome)> done) {
    const Services s = services;
    const Environment& env = environmentOf(s);
    if (DryRun::on(env)) {
        return answer(s.scheduler, done,
                      DryRun::fails(env) ? Outcome::failed("Your desktop did not open its restart dialog (dry run).")
                                         : Outcome::done());
    }
    if (!s.session) return answer(s.scheduler, done, Outcome::failed(restartFailed));

    // The first of the answer and the limit wins; a late answer touches
    // nothing, as the caller may be gone by then. A desktop that has not
    // answered may still open its dialog: the user is told so in a note,
    // never that it did not open.
    struct State {
        bool answered = false;
        Scheduler::Handle limit = 0;
    };
    auto state = std::make_shared<State>();
    state->limit = s.scheduler.after(restartLimit, [state, done] {
        if (state->answered) return;
        state->answered = true;
        done(Outcome::noted(restartUnanswered));
    });
    Scheduler* scheduler = &s.scheduler;
    s.session(restartAskLimit, [state, scheduler, done](std::optional<bool> opened, const std::string& instead) {
        if (state->answered) return;
        state->answered = true;
        scheduler->cancel(state->limit);
        if (opened == true) return answer(*scheduler, done, Outcome::done());
        if (opened == false)
            return answer(*scheduler, done, Outcome::failed(instead.empty() ? restartFailed : instead));
        answer(*scheduler, done, Outcome::noted(instead.empty() ? restartUnanswered : instead));
    });
}

std::optional<Date> startTime(std::int32_t pid) {
    LiveProcessControl live;
    return live.startTime(pid);
}

std::optional<ProcessIdentity> LiveProcessControl::identify(std::int32_t pid) {
    return ProcessSignal::identify(pid, table_);
}

std::optional<Date> LiveProcessControl::startTime(std::int32_t pid) {
    const auto ticks = table_.startTicks(pid);
    const auto boot = table_.bootTime();
    if (!ticks || !boot) return std::nullopt;
    return static_cast<Date>(*boot) +
           static_cast<Date>(*ticks) / static_cast<Date>(ProcTable::ticksPerSecond());
}

SignalOutcome LiveProcessControl::signal(const ProcessIdentity& who, int signal) {
    return ProcessSignal::send(who, signal, table_);
}

std::string LiveProcessControl::path(std::int32_t pid) { return table_.exe(pid); }

std::vector<ProcessIdentity> LiveProcessControl::running(const std::vector<std::string>& exes) {
    std::vector<ProcessIdentity> found;
    if (exes.empty()) return found;
    for (const auto& entry : table_.entries(false))
        if (std::find(exes.begin(), exes.end(), entry.exe) != exes.end())
            found.push_back({entry.status.pid, entry.status.startTicks});
    return found;
}

namespace {

// The main process first, then the other members.
std::vector<std::int32_t> withMain(const ProcessIdentity& main, const std::vector<std::int32_t>& members) {
    std::vector<std::int32_t> all{main.pid};
    for (const auto pid : members)
        if (pid != main.pid) all.push_back(pid);
    return all;
}

}  // namespace

void LiveAppControl::requestQuit(const ProcessIdentity& main) { requestQuitAll(main, {}); }

bool LiveAppControl::requestQuitAll(const ProcessIdentity& main, const std::vector<std::int32_t>& members,
                                    bool windowsOnly) {
    if (processes_.identify(main.pid) != main) return true;
    const auto all = withMain(main, members);
    if (windows_.shown)
        for (const auto pid : all)
            if (const auto shown = windows_.shown(pid); shown && shown->dialogs > 0) return true;
    // Closing its windows lets the application ask about unsaved work; a
    // signal would not.
    int asked = 0;
    if (windows_.close)
        for (const auto pid : all) asked += windows_.close(pid);
    if (asked > 0) return true;
    if (windowsOnly) return false;
    processes_.signal(main, SIGTERM);
    return true;
}

std::optional<bool> LiveAppControl::showsWindows(const ProcessIdentity& main,
                                                 const std::vector<std::int32_t>& members) {
    if (!windows_.shown) return std::nullopt;
    std::optional<bool> shows;
    for (const auto pid : withMain(main, members)) {
        const auto shown = windows_.shown(pid);
        if (!shown) continue;
        shows = shows.value_or(false) || shown->windows > 0;
    }
    return shows;
}

bool LiveAppControl::windowStillNames(const ProcessIdentity& main, const std::string& entryFile) {
    return windows_.names && processes_.identify(main.pid) == main && windows_.names(main.pid, entryFile);
}

bool LiveAppControl::programStillNames(const ProcessIdentity& main, const std::string& bundlePath) {
    if (processes_.identify(main.pid) != main) return false;
    const auto catalogue = DesktopCatalogue::live();
    return RunningApps::programNames(main.pid, bundlePath, table_, *catalogue) &&
           processes_.identify(main.pid) == main;
}

bool LiveAppControl::isTerminated(const ProcessIdentity& main) { return processes_.identify(main.pid) != main; }

std::optional<std::string> LiveAppControl::open(const std::string& bundlePath,
                                                const std::vector<std::string>& arguments) {
    std::vector<std::string> args;
    if (bundlePath.ends_with(".desktop")) {
        const auto text = SmallFile::read(bundlePath, DesktopEntries::kFileCap);
        const auto entry = text ? DesktopEntries::parse(*text, "") : std::nullopt;
        if (!entry || entry->exec.empty()) return std::string(std::strerror(ENOENT));
        args = entry->exec;
        args.front() = DesktopEntries::findInPath(args.front(), Environment::current().path.value_or(""));
        if (args.front().empty()) return std::string(std::strerror(ENOENT));
    } else {
        const auto info = BundleInfo::read(bundlePath);
        if (!info || info->executable.empty()) return std::string(std::strerror(ENOENT));
        args.push_back(bundlePath + "/Contents/MacOS/" + info->executable);
    }

    // Everything the children use is made before fork: after it only
    // async-signal-safe calls are allowed.
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::string(std::strerror(errno));
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::string(std::strerror(err));
    }
    if (middle == 0) {
        // The middle process starts a new session and the application in it,
        // then ends: the application is adopted by the system, never ours.
        ::close(report[0]);
        ::setsid();
        int exec[2];
        int err = 0;
        if (::pipe2(exec, O_CLOEXEC) != 0) {
            err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(1);
        }
        const pid_t app = ::fork();
        if (app == 0) {
            ::close(exec[0]);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            // None of our descriptors may reach the application; the exec
            // report closes itself on success.
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                if (null > 2) ::close(null);
            }
            ::execv(argv[0], argv.data());
            err = errno;
            (void)!::write(exec[1], &err, sizeof err);
            ::_exit(127);
        }
        ::close(exec[1]);
        if (app < 0) {
            err = errno;
        } else if (::read(exec[0], &err, sizeof err) == static_cast<ssize_t>(sizeof err)) {
            // It never ran: reap it here, so no zombie is left to anyone.
            ::waitpid(app, nullptr, 0);
        } else {
            err = 0;
        }
        if (err != 0) (void)!::write(report[1], &err, sizeof err);
        ::_exit(err != 0 ? 1 : 0);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof err) && err != 0) return std::string(std::strerror(err));
    return std::nullopt;
}

}  // namespace kestrova::Actions
