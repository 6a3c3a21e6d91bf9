#include "tools/ActionTests.h"

#include "app/ProcessFixes.h"
#include "app/TimerScheduler.h"
#include "core/DesktopCatalogue.h"
#include "core/Environment.h"
#include "core/Num.h"
#include "engine/monitor/Actions.h"
#include "engine/monitor/KnownApps.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/monitor/ProbeSource.h"
#include "platform/Bundles.h"
#include "platform/ProcTable.h"
#include "platform/Shell.h"
#include "platform/SystemPaths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace kestrova::ActionTests {

namespace {

constexpr int launchPolls = 50;
constexpr double launchGap = 0.2;
constexpr double relaunchSettle = 1.5;
constexpr double shellLimit = 10;

void print(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool inScope(const ProcessScope& scope, std::int32_t pid) { return !scope || scope(pid); }

// The first running Calculator in scope, lowest pid first.
std::optional<RunningApp> runningCalculator(const ProcessScope& scope) {
    for (const auto& [pid, app] : RunningApps::current(std::nullopt))
        if (KnownApps::calculators().count(app.bundleIdentifier) && inScope(scope, pid)) return app;
    return std::nullopt;
}

// The Calculator whose main process is `main`, in a monitor sample one
// second wide, as the reports take it.
std::optional<AppUsage> calculatorUsage(std::int32_t main) {
    LiveProbes probes;
    MonitorCore monitor(SystemClock::shared(), nullptr, nullptr, probes);
    monitor.sampleForTools(1.0);
    for (const auto& app : monitor.apps())
        if (app.bundleID && KnownApps::calculators().count(*app.bundleID) && app.mainPID == main) return app;
    return std::nullopt;
}

// `pid` and every live process below it.
std::vector<ProcessIdentity> familyOf(std::int32_t pid, const std::vector<ProcStatus>& all) {
    std::vector<std::int32_t> pids{pid};
    std::vector<ProcessIdentity> family;
    for (std::size_t i = 0; i < pids.size(); ++i)
        for (const auto& p : all)
            if (p.ppid == pids[i] && std::find(pids.begin(), pids.end(), p.pid) == pids.end()) {
                pids.push_back(p.pid);
                family.push_back({p.pid, p.startTicks});
            }
    return family;
}

// An installed Calculator: a bundle, else a desktop entry.
std::optional<std::string> installedCalculator() {
    const BundleCatalog bundles(applicationFolders(Environment::current().home, SystemPaths::current()));
    const auto catalogue = DesktopCatalogue::live();
    for (const auto& id : KnownApps::calculators()) {
        if (auto path = bundles.pathOf(id)) return path;
        if (const auto* entry = catalogue->find(id)) return entry->file;
    }
    return std::nullopt;
}

// Starts `command` in the background, detached from the test, through a
// shell that prints its pid and ends at once.
std::optional<std::int32_t> spawn(const std::string& command) {
    const auto out = Shell::run(SystemPaths::current().sh,
                                {"-c", "nohup " + command + " >/dev/null 2>&1 & echo $!"}, shellLimit);
    return parsePid(out.text);
}

class Checks {
public:
    Checks(Scheduler& scheduler, ProcessScope scope) : scheduler_(scheduler), scope_(std::move(scope)) {}

    void start(std::function<void(bool)> finished) {
        finished_ = std::move(finished);
        pass_ = true;
        if (runningCalculator(scope_)) {
            print("SKIP  Quit and Relaunch: Calculator was already open, so it is left alone.");
            return stopCheck();
        }
        launch([this](std::optional<ProcessIdentity> app) { quitCheck(app); });
    }

    // Our own test processes end as our zombies (we adopt orphans); only
    // those pids are ever reaped, never any child.
    void reapKnown() {
        for (const auto pid : reapable_) ::waitpid(pid, nullptr, WNOHANG);
    }

private:
    void report(const std::string& name, bool ok, const std::string& detail) {
        print(std::string(ok ? "PASS" : "FAIL") + "  " + name + ": " + detail);
        if (!ok) pass_ = false;
    }

    // Opens Calculator in the background unless it runs, then waits until it
    // is listed as running; none when it could not be found or opened.
    void launch(std::function<void(std::optional<ProcessIdentity>)> then) {
        if (auto running = runningCalculator(scope_)) return then(processes_.identify(running->pid));
        const auto path = installedCalculator();
        if (!path || apps_.open(*path, {})) return then(std::nullopt);
        awaitLaunch(launchPolls, std::move(then));
    }

    void awaitLaunch(int left, std::function<void(std::optional<ProcessIdentity>)> then) {
        if (auto running = runningCalculator(scope_)) {
            const auto who = processes_.identify(running->pid);
            if (who) {
                reapable_.push_back(who->pid);
                started_.push_back(*who);
            }
            return then(who);
        }
        if (left <= 0) return then(std::nullopt);
        scheduler_.after(launchGap, [this, left, then] { awaitLaunch(left - 1, then); });
    }

    void quitCheck(std::optional<ProcessIdentity> launched) {
        const auto app = launched ? calculatorUsage(launched->pid) : std::nullopt;
        if (!app) {
            report("Quit", false, "could not start Calculator");
            return stopCheck();
        }
        noteFamily();
        Actions::quit(services(), *app, [this, launched](Actions::Outcome outcome) {
            const bool quit = apps_.isTerminated(*launched);
            report("Quit", outcome.isDone() && quit,
                   outcome.description() + ", Calculator " + (quit ? "quit" : "still running"));
            launch([this](std::optional<ProcessIdentity> again) { relaunchCheck(again); });
        });
    }

    void relaunchCheck(std::optional<ProcessIdentity> launched) {
        const auto app = launched ? calculatorUsage(launched->pid) : std::nullopt;
        if (!app) {
            report("Relaunch", false, "could not start Calculator a second time");
            return stopCheck();
        }
        const std::int32_t oldPid = launched->pid;
        noteFamily();
        Actions::relaunch(services(), *app, [this, oldPid](Actions::Outcome outcome) {
            scheduler_.after(relaunchSettle, [this, oldPid, outcome] {
                const auto now = runningCalculator(scope_);
                report("Relaunch", outcome.isDone() && now && now->pid != oldPid,
                       outcome.description() + ", old pid " + std::to_string(oldPid) + ", new pid " +
                           (now ? std::to_string(now->pid) : std::string("none")));
                if (now) {
                    reapable_.push_back(now->pid);
                    if (const auto who = processes_.identify(now->pid)) {
                        started_.push_back(*who);
                        apps_.requestQuit(*who);
                    }
                }
                stopCheck();
            });
        });
    }

    void stopCheck() {
        std::vector<ProcessIdentity> started;
        for (const char* command : {"/bin/sleep 600", R"(/usr/bin/perl -e '$SIG{TERM}="IGNORE"; sleep 600')"}) {
            const auto pid = spawn(command);
            if (!pid) continue;
            reapable_.push_back(*pid);
            if (const auto who = processes_.identify(*pid)) started.push_back(*who);
        }
        if (started.size() < 2) {
            report("Stop", false, "could not start the test processes");
            for (const auto& who : started) processes_.signal(who, SIGKILL);
            return finish();
        }
        std::vector<Leftover> leftovers;
        for (const auto& who : started)
            leftovers.emplace_back(who.pid, std::vector<std::int32_t>{who.pid}, "test", Environment::current().home,
                                   "", SystemClock::shared().now(), 0, std::vector<std::uint64_t>{who.startTicks});
        const auto begin = std::chrono::steady_clock::now();
        Actions::stop(services(), leftovers, [this, started, begin](int stopped) {
            reapKnown();
            bool allGone = true;
            for (const auto& who : started) allGone = allGone && processes_.identify(who.pid) != who;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            // Qt took on the user's locale: the seconds keep their point.
            report("Stop", stopped == 2 && allGone,
                   std::to_string(stopped) + " of 2 stopped in " + Num::fixed(seconds, 1) +
                       " s, one ignored the polite stop");
            for (const auto& who : started)
                if (processes_.signal(who, SIGKILL) == SignalOutcome::sent) ::waitpid(who.pid, nullptr, 0);
            finish();
        });
    }

    void finish() {
        print("SKIP  Restart: never run in a test, it asks the desktop's own restart dialog, and some desktops "
              "restart by themselves when its countdown ends.");
        endStarted();
        reapKnown();
        finished_(pass_);
    }

    // Notes what the Calculators this run started run now: a helper they
    // start may outlive them, and a daemon's double fork leaves it below
    // no Calculator, though still below us, the adopter of every orphan.
    void noteFamily() {
        const auto all = ProcTable::live().processes();
        auto note = [this](const ProcessIdentity& who) {
            if (std::find(family_.begin(), family_.end(), who) == family_.end()) family_.push_back(who);
        };
        for (const auto& main : started_) {
            if (processes_.identify(main.pid) != main) continue;
            note(main);
            for (const auto& who : familyOf(main.pid, all)) note(who);
        }
        for (const auto& who : familyOf(static_cast<std::int32_t>(::getpid()), all)) note(who);
    }

    // Everything the Calculators this run started ran, whether they quit or
    // ignored the polite quit, is ended here: each by its identity (pid and
    // start time), so a process that took over a pid meanwhile is never hit.
    void endStarted() {
        noteFamily();
        for (const auto& who : family_)
            if (processes_.signal(who, SIGKILL) == SignalOutcome::sent) ::waitpid(who.pid, nullptr, 0);
    }

    Actions::Services services() { return {scheduler_, processes_, apps_}; }

    Scheduler& scheduler_;
    ProcessScope scope_;
    Actions::LiveProcessControl processes_;
    Actions::LiveAppControl apps_{processes_, desktopWindows()};
    std::vector<std::int32_t> reapable_;
    std::vector<ProcessIdentity> started_;  // every Calculator this run started
    std::vector<ProcessIdentity> family_;   // what they ran, and what we adopted
    std::function<void(bool)> finished_;
    bool pass_ = true;
};

}  // namespace

std::optional<std::int32_t> parsePid(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    if (errno != 0 || end == trimmed.c_str() || *end != '\0' || value < INT_MIN || value > INT_MAX) return std::nullopt;
    if (value <= 1) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool run(ProcessScope scope) {
    // Orphans of what we start come to us, not to an init that may never
    // reap them: a zombie would still count as running.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    TimerScheduler scheduler;
    Checks checks(scheduler, std::move(scope));
    bool done = false;
    bool result = false;
    checks.start([&](bool ok) {
        result = ok;
        done = true;
    });
    while (!done) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        checks.reapKnown();
    }
    return result;
}

}  // namespace kestrova::ActionTests
