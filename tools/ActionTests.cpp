#include "tools/ActionTests.h"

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
#include "platform/desktop/WindowClose.h"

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

// The first running Calculator, lowest pid first.
std::optional<RunningApp> runningCalculator() {
    for (const auto& [pid, app] : RunningApps::current(std::nullopt))
        if (KnownApps::calculators().count(app.bundleIdentifier)) return app;
    return std::nullopt;
}

// A monitor sample one second wide, as the reports take it.
std::optional<AppUsage> calculatorUsage() {
    LiveProbes probes;
    MonitorCore monitor(SystemClock::shared(), nullptr, nullptr, probes);
    monitor.sampleForTools(1.0);
    for (const auto& app : monitor.apps())
        if (app.bundleID && KnownApps::calculators().count(*app.bundleID)) return app;
    return std::nullopt;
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
    explicit Checks(Scheduler& scheduler) : scheduler_(scheduler) {}

    void start(std::function<void(bool)> finished) {
        finished_ = std::move(finished);
        pass_ = true;
        if (runningCalculator()) {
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
        if (auto running = runningCalculator()) return then(processes_.identify(running->pid));
        const auto path = installedCalculator();
        if (!path || apps_.open(*path, {})) return then(std::nullopt);
        awaitLaunch(launchPolls, std::move(then));
    }

    void awaitLaunch(int left, std::function<void(std::optional<ProcessIdentity>)> then) {
        if (auto running = runningCalculator()) {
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
        const auto app = launched ? calculatorUsage() : std::nullopt;
        if (!app) {
            report("Quit", false, "could not start Calculator");
            return stopCheck();
        }
        Actions::quit(services(), *app, [this, launched](Actions::Outcome outcome) {
            const bool quit = apps_.isTerminated(*launched);
            report("Quit", outcome.isDone() && quit,
                   outcome.description() + ", Calculator " + (quit ? "quit" : "still running"));
            launch([this](std::optional<ProcessIdentity> again) { relaunchCheck(again); });
        });
    }

    void relaunchCheck(std::optional<ProcessIdentity> launched) {
        const auto app = launched ? calculatorUsage() : std::nullopt;
        if (!app) {
            report("Relaunch", false, "could not start Calculator a second time");
            return stopCheck();
        }
        const std::int32_t oldPid = launched->pid;
        Actions::relaunch(services(), *app, [this, oldPid](Actions::Outcome outcome) {
            scheduler_.after(relaunchSettle, [this, oldPid, outcome] {
                const auto now = runningCalculator();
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
        print("SKIP  Restart: never run in a test, macOS restarts after its own countdown.");
        endStarted();
        reapKnown();
        finished_(pass_);
    }

    // A Calculator this run started that ignored the polite quit is ended
    // here, with everything it started: each by its identity (pid and start
    // time), so a process that took over a pid meanwhile is never hit.
    void endStarted() {
        const auto all = ProcTable::live().processes();
        for (const auto& main : started_) {
            if (processes_.identify(main.pid) != main) continue;  // it quit
            std::vector<ProcessIdentity> family{main};
            for (std::size_t i = 0; i < family.size(); ++i)
                for (const auto& p : all)
                    if (p.ppid == family[i].pid && p.startTicks >= family[i].startTicks &&
                        std::find(family.begin(), family.end(), ProcessIdentity{p.pid, p.startTicks}) == family.end())
                        family.push_back({p.pid, p.startTicks});
            for (const auto& who : family)
                if (processes_.signal(who, SIGKILL) == SignalOutcome::sent) ::waitpid(who.pid, nullptr, 0);
        }
    }

    Actions::Services services() { return {scheduler_, processes_, apps_}; }

    Scheduler& scheduler_;
    Actions::LiveProcessControl processes_;
    Actions::LiveAppControl apps_{processes_, [](std::int32_t pid) {
                                      const auto asked = WindowClose::request(pid);
                                      return asked && *asked > 0;
                                  }};
    std::vector<std::int32_t> reapable_;
    std::vector<ProcessIdentity> started_;  // every Calculator this run started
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

bool run() {
    // Orphans of what we start come to us, not to an init that may never
    // reap them: a zombie would still count as running.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    TimerScheduler scheduler;
    Checks checks(scheduler);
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
