/*
 * Carries out fixes one after another and tells the user how they went. A list of recommendations
 * goes to perform, which keeps it in a shared FixRun; performStep marks the current one busy and
 * hands it to execute, which passes it to ProcessFixes and reports an outcome. The callback
 * records that outcome and calls performStep again, at once after a failure and after a pause on
 * success. Meanwhile the acting table holds the state by id and snaps_ a copy of the
 * recommendation, and both entries go when the fix ends.
 */
#include "app/AppModel.h"

#include "app/Monitor.h"
#include "app/ProcessFixes.h"
#include "core/Fmt.h"
#include "engine/monitor/Probe.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

std::string upperFirst(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The toast of one fix that worked on its own.
std::string doneToast(const Rec& rec) {
    switch (rec.action.kind) {
        case RecAction::Kind::quit:
        case RecAction::Kind::stopLeftovers:
            if (rec.effect.empty()) return rec.doneChip + ".";
            return rec.doneChip + ". " + upperFirst(rec.effect) + ".";
        case RecAction::Kind::relaunch: return rec.doneChip + " with your tabs.";
        default: return rec.doneChip + ".";
    }
}

// "Done: 2 fixes. About 41% of the processor and 1.3 GB of memory back."
std::string batchSummary(const std::vector<Rec>& list) {
    double share = 0;
    std::int64_t memory = 0;
    for (const auto& rec : list) {
        share += rec.cpuShare;
        memory += rec.memory;
    }
    // Casting NaN or infinity to an integer is undefined, so such a sum counts as nothing and its
    // part is left out.
    if (!std::isfinite(share)) share = 0;
    std::vector<std::string> parts;
    // Appended piece by piece: GCC 12 at -O3 misreads "text" + std::string as an overflow.
    if (share >= 1.0) {
        std::string cpu = "about ";
        // The cast cuts the fraction, so 41.9 reads as 41. The test for 1.0 above keeps it from
        // reading 0%.
        cpu += std::to_string(static_cast<long long>(share));
        cpu += "% of the processor";
        parts.push_back(std::move(cpu));
    }
    if (memory >= 50 * MB) parts.push_back(Fmt::bytes(memory) + " of memory");
    std::string text = "Done: ";
    text += std::to_string(list.size());
    text += list.size() == 1 ? " fix." : " fixes.";
    if (!parts.empty()) {
        std::string joined = parts[0];
        if (parts.size() > 1) {
            joined += " and ";
            joined += parts[1];
        }
        text += ' ';
        text += upperFirst(joined);
        text += " back.";
    }
    return text;
}

}  // namespace

// One pass of fixes, one after another.
struct AppModel::FixRun {
    std::vector<Rec> list;
    bool batch = false;
    // Called at the end when more than one fix ran and none failed; may be empty.
    std::function<void()> finished;
    std::vector<std::string> failures;
    std::size_t index = 0;
};

void AppModel::runSafe() {
    const std::vector<Rec> list = safeRecs();
    // The batch value is set before the first fix starts, so a second call meanwhile returns here.
    if (batch() || list.empty()) return;
    setBatch(BatchProgress{0, static_cast<int>(list.size())});
    // Marks them all before the first starts: safeRecs and run pass over ids in this table, so a
    // waiting fix cannot be started twice.
    modifyActing([&](std::map<std::string, RecState>& table) {
        for (const auto& rec : list) table[rec.id] = RecState::queued;
    });
    perform(list, true, guarded([this, list] { say(batchSummary(list), Toast::Kind::ok); }));
}

void AppModel::perform(std::vector<Rec> list, bool batch, std::function<void()> finished) {
    auto run = std::make_shared<FixRun>();
    run->list = std::move(list);
    run->batch = batch;
    run->finished = std::move(finished);
    performStep(run);
}

void AppModel::performStep(const std::shared_ptr<FixRun>& run) {
    const std::size_t count = run->list.size();
    if (run->index >= count) {
        if (run->batch) setBatch(std::nullopt);
        // The first failure is shown in place of the summary. A single success has had its toast
        // already.
        if (!run->failures.empty())
            say(run->failures.front(), Toast::Kind::problem);
        else if (count > 1 && run->finished)
            run->finished();
        return;
    }
    const Rec rec = run->list[run->index];
    if (run->batch) setBatch(BatchProgress{static_cast<int>(run->index), static_cast<int>(count)});
    snaps_[rec.id] = rec;
    setActingEntry(rec.id, RecState::busy);

    execute(rec, guarded([this, run, rec, count](Actions::Outcome outcome) {
        // Moves on before either branch, as both lead to performStep, which would otherwise run
        // the same fix again.
        ++run->index;
        if (outcome.failure) {
            run->failures.push_back(*outcome.failure);
            setActingEntry(rec.id, std::nullopt);
            snaps_.erase(rec.id);
            setFailedRec(rec.id);
            // Another fix may fail before the time is up; its mark then stays.
            services_.scheduler->after(failedSeconds, guarded([this, id = rec.id] {
                                           if (failedRec() == id) setFailedRec(std::nullopt);
                                       }));
            performStep(run);
            return;
        }
        setActingEntry(rec.id, RecState::done);
        // A relaunched application is running again, so its share is not noted as freed.
        if (rec.action.kind == RecAction::Kind::quit && rec.cpuShare >= 1.0)
            modifyRecentlyFreed([&](std::map<std::string, FreedShare>& freed) {
                freed[rec.id] = FreedShare{rec.cpuShare, now()};
            });
        if (!rec.doneChip.empty())
            modifyDoneToday([&](std::vector<std::string>& chips) { chips.push_back(rec.doneChip); });
        double pause = batchFixDoneSeconds;
        // Goes by the length of the list, not the batch flag: a batch of one gets its own toast
        // here, since `finished` is not called for it.
        if (count == 1) {
            say(doneToast(rec), Toast::Kind::ok);
            pause = fixDoneSeconds;
        }
        // So the freed processor shows.
        if (services_.monitor) services_.monitor->sample(resampleSeconds);
        services_.scheduler->after(pause, guarded([this, run, id = rec.id] {
                                       setActingEntry(id, std::nullopt);
                                       snaps_.erase(id);
                                       performStep(run);
                                   }));
    }));
}

// Calls `done` or passes it on in each branch; performStep goes no further until it is called.
void AppModel::execute(const Rec& rec, std::function<void(Actions::Outcome)> done) {
    Monitor* monitor = services_.monitor;
    ProcessFixes* fixes = services_.fixes;
    switch (rec.action.kind) {
        case RecAction::Kind::quit:
        case RecAction::Kind::relaunch: {
            // Looked up again now, as the application may have ended since the recommendation was
            // made.
            const auto app = monitor ? monitor->app(rec.action.app) : std::nullopt;
            if (!app || !fixes) return done(Actions::Outcome::failed("That app is not running any more."));
            if (rec.action.kind == RecAction::Kind::quit)
                fixes->quit(*app, std::move(done));
            else
                fixes->relaunch(*app, std::move(done));
            return;
        }
        case RecAction::Kind::stopLeftovers: {
            // Read before the stop, so the ids forgotten afterwards are those that were handed
            // over.
            const std::vector<Leftover> trees = monitor ? monitor->leftovers() : std::vector<Leftover>{};
            auto finish = guarded([this, trees, done](int stopped) {
                std::set<std::int32_t> ids;
                for (const auto& tree : trees) ids.insert(tree.id);
                if (Monitor* m = services_.monitor) {
                    m->forgetLeftovers(ids);
                    m->sample(0);
                }
                // One stopped is enough for success, and so is an empty list, as there was nothing
                // to stop. With trees listed, 1 passes and 0 fails.
                done(stopped >= 1 || trees.empty() ? Actions::Outcome::done()
                                                   : Actions::Outcome::failed("The leftover processes would not stop."));
            });
            if (!fixes) return finish(0);
            fixes->stop(trees, finish);
            return;
        }
        default: return done(Actions::Outcome::done());
    }
}

// Stops leftovers outside a run: no acting entry or toast, just the count, which is 0 without
// ProcessFixes. `done` must hold a function, as it is called without a test.
void AppModel::stopLeftovers(const std::vector<Leftover>& trees, std::function<void(int stopped)> done) {
    if (!services_.fixes) return done(0);
    services_.fixes->stop(trees, guarded([done = std::move(done)](int stopped) { done(stopped); }));
}

void AppModel::quitFromAlert(const std::vector<std::string>& ids) {
    // An application whose quit already runs is left to that fix: a second
    // pass would report its success as a failure.
    const auto running = [this](const std::string& id) { return acting().count("quit:" + id) > 0; };
    std::vector<Rec> list;
    const std::vector<Rec> current = nowRecs();
    for (const auto& id : ids) {
        if (running(id)) continue;
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const Rec& r) { return r.action == RecAction::quit(id); });
        if (found != current.end()) list.push_back(*found);
    }
    // Applications without a recommendation are quit from here only if none of the ids had one. A
    // record is then built from the monitor's reading, and ids it does not know are passed over.
    if (list.empty() && services_.monitor) {
        const std::int64_t cores = services_.cores ? services_.cores() : Probe::cores();
        for (const auto& id : ids) {
            if (running(id)) continue;
            const auto app = services_.monitor->app(id);
            if (!app) continue;
            // The id follows the pattern `running` looks for, so a repeated alert finds this fix
            // in the acting table.
            list.push_back(Rec{
                .id = "quit:" + app->id,
                .now = true,
                .reason = RecReason::slow,
                .title = "Quit " + app->name,
                .busyLabel = "Quitting",
                .doneLabel = "Quit",
                .doneChip = app->name + " quit",
                .symbol = "power",
                .tint = Palette::pink,
                .impact = RecImpact::cpu(app->id),
                .cpuShare = Advisor::wholePercent(app->cores, cores),
                .memory = app->memory,
                .action = RecAction::quit(app->id),
            });
        }
    }
    if (!list.empty()) perform(std::move(list), false, {});
}

}  // namespace kestrova
