#pragma once

#include "app/Monitor.h"
#include "app/ProcessFixes.h"
#include "tests/app/ModelFixture.h"
#include "tests/support/ScopedTz.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova {

inline void PrintTo(const Rec& r, std::ostream* os) {
    *os << "Rec{" << r.id << (r.now ? " now" : " later") << " | " << r.title << " | " << r.why << " | "
        << r.effect << "}";
}

namespace test {

// A monitor whose state the test sets by hand; its probes never finish on
// their own, so a resample shows as one waiting job in `jobs`.
struct IdleProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

// Process fixes that answer `delay` seconds later with scripted outcomes;
// every call is kept as "quit <id>", "relaunch <id>", "stop <roots>" or "restart".
struct ScriptedFixes final : ProcessFixes {
    explicit ScriptedFixes(Scheduler& scheduler) : scheduler(scheduler) {}

    void quit(const AppUsage& app, std::function<void(Actions::Outcome)> done) override {
        calls.push_back("quit " + app.id);
        answer(app.id, std::move(done));
    }
    void relaunch(const AppUsage& app, std::function<void(Actions::Outcome)> done) override {
        calls.push_back("relaunch " + app.id);
        answer(app.id, std::move(done));
    }
    void stop(const std::vector<Leftover>& leftovers, std::function<void(int)> done) override {
        std::string roots;
        for (const auto& tree : leftovers) roots += " " + std::to_string(tree.id);
        calls.push_back("stop" + roots);
        scheduler.after(delay, [done, n = stopped] { done(n); });
    }
    void restart(std::function<void(Actions::Outcome)> done) override {
        calls.push_back("restart");
        scheduler.after(delay, [done, outcome = restartOutcome] { done(outcome); });
    }

    void answer(const std::string& id, std::function<void(Actions::Outcome)> done) {
        const auto it = failing.find(id);
        const auto outcome = it == failing.end() ? Actions::Outcome::done() : Actions::Outcome::failed(it->second);
        scheduler.after(delay, [done, outcome] { done(outcome); });
    }

    Scheduler& scheduler;
    double delay = 0.5;
    std::map<std::string, std::string> failing;  // app id -> sentence
    int stopped = 1;
    Actions::Outcome restartOutcome = Actions::Outcome::done();
    std::vector<std::string> calls;
};

inline AppUsage appUsage(const std::string& name, double cores, std::int64_t memory = 0,
                         std::optional<std::string> bundleID = std::nullopt) {
    AppUsage a;
    a.id = "/Applications/" + name + ".app";
    a.name = name;
    a.bundlePath = a.id;
    a.bundleID = bundleID ? bundleID : "com.example." + name;
    a.mainPID = 100 + static_cast<std::int32_t>(name.size());
    a.cores = cores;
    a.memory = memory;
    return a;
}

inline Leftover leftover(std::int32_t id, const std::string& label, const std::string& project, Date started,
                         std::int64_t memory) {
    return Leftover(id, {id}, label, "/home/u/" + project, project, started, memory);
}

// A model with a monitor set by hand and scripted fixes, on 8 cores.
class RecsTest : public ModelTest {
protected:
    ManualExecutor jobs;  // the monitor's probes
    IdleProbes probes;
    Monitor live{clock, &scheduler, &jobs, probes};
    ScriptedFixes fixes{scheduler};
    MonitorCore::State state;
    std::int64_t cores = 8;
    std::optional<Browsers::PendingUpdate> pending;
    int advised = 0;
    std::optional<std::vector<Rec>> scripted;  // the advisor's list when set
    std::vector<std::optional<Tab>> shown;

    RecsTest() {
        state.measuredAt = t0;
        state.vitals = Vitals(t0 - 3600);
    }

    void setState() { live.core().restore(state); }

    AppModel& makeRecs() {
        monitor = &live;
        setState();
        moreServices = [this](ModelServices& s) {
            s.fixes = &fixes;
            s.cores = [this] { return cores; };
            s.pendingUpdate = [this](const Browsers::App&, const Snapshot*) { return pending; };
            s.advise = [this](const AppModel& model) {
                ++advised;
                return scripted ? *scripted : Advisor::recommendations(model.adviceInputs());
            };
        };
        auto& m = make();
        // The tab the window comes forward on.
        m.hooks.activate = [this, &m] { shown.push_back(m.tab()); };
        return m;
    }

    void TearDown() override { model.reset(); }

    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }
    std::optional<Toast::Kind> toastKind() const {
        return model->toast() ? std::optional(model->toast()->kind) : std::nullopt;
    }
};

// A recommendation with the given id, group and action.
inline Rec rec(const std::string& id, bool now, RecAction action = RecAction::restart()) {
    return Rec{.id = id, .now = now, .title = "Title " + id, .doneChip = id + " done", .action = std::move(action)};
}

}  // namespace test
}  // namespace kestrova
