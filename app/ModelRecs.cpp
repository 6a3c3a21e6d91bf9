/*
 * Builds the list of recommendations and acts when one is pressed. recs() keeps the last list
 * beside a key of what it was made from and rebuilds it when the key differs; nowRecs, laterRecs
 * and safeRecs filter that list. run() opens a window, cleans through cleanFor or hands the fix to
 * perform. A clean goes from busy to done and then out of the acting table, which is part of the
 * key, so those steps show in the next list.
 */
#include "app/AppModel.h"

#include "app/Monitor.h"
#include "app/ProcessFixes.h"
#include "engine/monitor/Probe.h"

#include <algorithm>

namespace kestrova {

Advisor::Inputs AppModel::adviceInputs() const {
    Advisor::Inputs in;
    in.now = now();
    in.cores = services_.cores ? services_.cores() : Probe::cores();
    in.free = disk().available;
    in.lastScan = lastScan();
    in.items = items();
    in.monitor = services_.monitor ? &services_.monitor->core() : nullptr;
    in.history = services_.history;
    in.pendingUpdate = services_.pendingUpdate;
    return in;
}

// A change the advisor should react to must show up here, or recs() goes on returning the old
// list. The time is not part of it, so its passing alone rebuilds nothing.
AppModel::RecsKey AppModel::recsKey() const {
    RecsKey key;
    if (const Monitor* monitor = services_.monitor) {
        key.sample = monitor->measuredAt();
        for (const auto& tree : monitor->leftovers()) key.leftovers.push_back(tree.id);
    }
    key.scan = lastScan();
    key.items = items().size();
    for (const auto& item : items()) key.itemBytes += item.size;
    // Whole steps, so small changes of free space keep the cached list: with a step of 100, 250
    // and 299 both give 2 and 300 gives 3.
    key.free = disk().available / recsFreeStep;
    // A snooze is stored in the history, whose snoozes the key does not read, so this counter
    // stands for it.
    key.snooze = snoozeTick();
    key.acting = acting();
    if (services_.history) key.restart = services_.history->data().restartReminder;
    return key;
}

// The reference points into the cache and holds until a call that rebuilds the list; take a copy
// to keep it longer.
const std::vector<Rec>& AppModel::recs() const {
    RecsKey key = recsKey();
    if (recsCache_ && recsCache_->first == key) return recsCache_->second;
    std::vector<Rec> list = services_.advise ? services_.advise(*this) : Advisor::recommendations(adviceInputs());
    // A finished fix stays in view while its done state shows, even once the
    // advisor no longer gives it. The table walks ids in ascending order.
    for (const auto& [id, state] : acting()) {
        if (state != RecState::done) continue;
        const auto copy = snaps_.find(id);
        if (copy == snaps_.end()) continue;
        if (std::any_of(list.begin(), list.end(), [&](const Rec& r) { return r.id == id; })) continue;
        // Entries for now come before the later ones, so a finished one of them goes in at the
        // border: A and B now, C later and D finished give A, B, D, C. Others go to the end.
        auto at = list.end();
        if (copy->second.now) at = std::find_if(list.begin(), list.end(), [](const Rec& r) { return !r.now; });
        list.insert(at, copy->second);
    }
    recsCache_.emplace(std::move(key), std::move(list));
    return recsCache_->second;
}

std::vector<Rec> AppModel::nowRecs() const {
    std::vector<Rec> out;
    for (const auto& rec : recs())
        if (rec.now) out.push_back(rec);
    return out;
}

std::vector<Rec> AppModel::laterRecs() const {
    std::vector<Rec> out;
    for (const auto& rec : recs())
        if (!rec.now) out.push_back(rec);
    return out;
}

std::optional<Pace> AppModel::pace() const {
    if (!services_.history) return std::nullopt;
    return services_.history->pace(disk().available, now());
}

void AppModel::setActingEntry(const std::string& id, std::optional<RecState> state) {
    modifyActing([&](std::map<std::string, RecState>& table) {
        if (state)
            table[id] = *state;
        else
            table.erase(id);
    });
}

void AppModel::run(const Rec& rec) {
    if (acting().count(rec.id)) return;
    const std::string key = "rec:" + rec.id;
    // The first press arms and stops here; the second finds its key armed and goes on. Arming
    // another in between makes it start over.
    if (rec.arm && armed() != key) {
        arm(key, {});
        return;
    }
    setArmed(std::nullopt);

    switch (rec.action.kind) {
        case RecAction::Kind::open:
            showWindow(rec.action.tab);
            return;
        case RecAction::Kind::restart:
            showWindow();
            setRestartSheet(true);
            return;
        case RecAction::Kind::freeItems: {
            // Findings gone since the advice are not in items() and drop out; if none is left,
            // cleanFor says so.
            std::vector<CleanItem> findings;
            for (const auto& item : items())
                if (std::find(rec.action.items.begin(), rec.action.items.end(), item.id) != rec.action.items.end())
                    findings.push_back(item);
            cleanFor(rec, findings, std::string(CleanSource::projects));
            return;
        }
        case RecAction::Kind::clearCaches: cleanFor(rec, cachesToClear(), std::string(CleanSource::home)); return;
        case RecAction::Kind::quit:
        case RecAction::Kind::relaunch:
        case RecAction::Kind::stopLeftovers: perform({rec}, false, {}); return;
    }
}

void AppModel::cleanFor(const Rec& rec, const std::vector<CleanItem>& findings, const std::string& source) {
    if (findings.empty()) {
        say("That is already cleared. Kestrova measures again on the next scan.", Toast::Kind::info);
        return;
    }
    // Tested before any state is set, so a refusal here leaves nothing to undo.
    if (cleanProgress()) {
        say(ModelRules::stillClearing, Toast::Kind::info);
        return;
    }
    snaps_[rec.id] = rec;
    recStayed_.erase(rec.id);
    setActingEntry(rec.id, RecState::busy);
    // The callbacks can run after `rec` is gone, so they hold the id by value.
    const std::string id = rec.id;
    // Locked findings do not count as chosen: five with two locked give 3.
    const auto chosen = static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [](const CleanItem& i) { return !i.isLocked(); }));
    clean(findings, source, rec.title, guarded([this, id, chosen](const std::optional<CleanReport>& report) {
              // A refused clean leaves nothing running, so the button must
              // not stay busy.
              if (!report) {
                  setActingEntry(id, std::nullopt);
                  snaps_.erase(id);
                  return;
              }
              // Done only where everything went; else the card says what
              // stayed and offers it again, shaken as a fix that failed.
              if (ModelRules::cleanEnd(*report) != ModelRules::CleanEnd::allWent) {
                  recStayed_[id] = ModelRules::stayedLine(*report, chosen);
                  setActingEntry(id, std::nullopt);
                  snaps_.erase(id);
                  setFailedRec(id);
                  services_.scheduler->after(failedSeconds, guarded([this, id] {
                                                 if (failedRec() == id) setFailedRec(std::nullopt);
                                             }));
                  return;
              }
              setActingEntry(id, RecState::done);
              services_.scheduler->after(cleanDoneSeconds, guarded([this, id] {
                                             setActingEntry(id, std::nullopt);
                                             snaps_.erase(id);
                                         }));
          }));
}

void AppModel::snooze(const Rec& rec) {
    if (acting().count(rec.id)) return;
    if (services_.history) services_.history->snooze(rec.id, tomorrowMorning(now()));
    setSnoozeTick(snoozeTick() + 1);
    say(rec.title + " moved to Can wait. Kestrova asks again tomorrow if it still matters.", Toast::Kind::info);
}

// Clearing caches is left out even when marked safe, as it goes through cleanFor rather than
// perform. Those already in the acting table are left out too, which keeps queued ones from
// starting twice.
std::vector<Rec> AppModel::safeRecs() const {
    std::vector<Rec> out;
    for (const auto& rec : nowRecs())
        if (rec.safe && rec.action.kind != RecAction::Kind::clearCaches && !acting().count(rec.id))
            out.push_back(rec);
    return out;
}

}  // namespace kestrova
