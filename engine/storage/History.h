#pragma once

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Finding.h"
#include "engine/storage/HistoryData.h"
#include "engine/storage/Saving.h"
#include "platform/FileLock.h"
#include "platform/HeldFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// How fast free space is being lost; computed on demand, never stored.
struct Pace {
    double bytesPerDay = 0;  // cleaned bytes added back; negative when space grows
    double days = 1;         // length of the span measured, at least 1
    Date since = 0;          // time of the first reading used

    bool filling() const { return bytesPerDay > 50'000'000; }
    bool operator==(const Pace&) const = default;
};

// What a save came to. Busy: another process held the history's lock for
// longer than the save waits. Away: the folder's home is not the one held
// (another tree at its path, its mount gone), so nothing was read or written
// anywhere. Either way the change stays in memory for the next save.
enum class Saved { written, busy, away, failed };

// The application's memory of the disk and of what it already told the user,
// kept in "history.json" in the support folder, held as its home is: each
// of its files is read and written only through that folder, and while the
// home is away, not at all. Every change rewrites the file whole: under a
// lock on "history.lock" beside it the file is read again and what another
// writer (the command-line tools, another copy) saved meanwhile is merged
// in, so no update is lost. A save waits for the lock no longer
// than it is told (by default not at all: the application saves on its UI
// thread). Used from one thread.
class History final {
public:
    // A history kept in `folder`/history.json (the folder is made now unless
    // saving is off), read once now; nothing is written until the first
    // change, and with saving off never.
    explicit History(HeldFolder folder, const Clock& clock = SystemClock::shared(), Saving saving = Saving::on);
    // In a folder held as a root of its own.
    explicit History(const std::string& folder, const Clock& clock = SystemClock::shared(),
                     Saving saving = Saving::on);
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The history in the support folder `env` names; outside tests the older
    // "Brush Wheel" folder is first moved to the new name.
    static std::unique_ptr<History> inSupportFolder(const Environment& env, Saving saving = Saving::on);
    // The process's history: inSupportFolder(Environment::current()), made
    // on first use.
    static History& shared();
    // Renames `legacy` to `current` when `current` does not exist (a dangling
    // link counts as existing) and `legacy` does. True when it moved.
    static bool moveLegacyFolder(const std::string& legacy, const std::string& current);

    const HistoryData& data() const { return data_; }
    const std::string& url() const { return url_; }
    // The lock file every writer of the history takes while it saves.
    std::string lockPath() const;

    // How long each later save waits for another writer's lock.
    void setLockWait(LockWait wait) { lockWait_ = std::move(wait); }
    // Told whenever a save gives up on another writer's lock or finds the
    // home away, so the owner can save again soon rather than at the next
    // change; empty: nobody.
    void onHeldBack(std::function<void()> fn) { heldBack_ = std::move(fn); }

    // Merges what the file holds now and writes the result atomically, then
    // holds the result in memory too; nothing with saving off. A file that
    // could not be read as a history is first renamed aside to
    // "history.json.corrupt-<unix time>", so nothing the user had is lost.
    // When the file was not written the change stays in memory.
    Saved save();
    // Whether a change is still held in memory only (a save met another
    // writer's lock).
    bool unsaved() const { return saving_ == Saving::on && data_ != base_; }
    // On the way out, when the lock is still held: the change is written
    // beside the history ("history.json.pending-<pid>-<unix time>", what was
    // last read and what is held now, one line each) for the next start to
    // merge. Written when kept (or nothing to keep), failed otherwise.
    Saved keepAside();
    // At the start: merges every change an earlier run kept aside into the
    // file, under the lock, and removes each one merged. A reading merged
    // twice is still one reading. The number merged.
    int mergeKeptAside();

    // Every `now` left out means the clock's current time. Readings dated
    // after now (a clock that ran ahead) count for nothing.
    void recordFree(std::int64_t free, std::int64_t swap, std::optional<Date> now = std::nullopt);
    void recordClean(std::int64_t freed, const std::string& label);
    void recordCacheClears(const std::vector<CleanItem>& cleared, std::optional<Date> now = std::nullopt);
    void noteRefills(const std::vector<CleanItem>& found, std::optional<Date> now = std::nullopt);
    bool refillsFast(const std::string& id) const;
    std::optional<std::string> refillNote(const CleanItem& item,
                                          std::optional<Date> now = std::nullopt) const;
    std::int64_t freedToday(std::optional<Date> now = std::nullopt) const;
    // Swap is left out: a swap file keeps its size whatever memory it holds.
    std::optional<Pace> pace(std::int64_t free, std::optional<Date> now = std::nullopt) const;
    void snooze(const std::string& id, Date until);
    bool isSnoozed(const std::string& id, std::optional<Date> now = std::nullopt) const;
    bool alertedRecently(const std::string& key, std::optional<Date> now = std::nullopt) const;
    void markAlerted(const std::string& key);
    Saved setGrowth(const GrowthReport& report);
    void setRestartReminder(std::optional<Date> date);

private:
    Date at(std::optional<Date> now) const { return now ? *now : clock_.now(); }
    bool setAside(const Folder& folder);

    const Clock& clock_;
    Saving saving_;
    HeldFolder folder_;
    std::string url_;
    HistoryData data_;
    HistoryData base_;          // what the file held when last read or written
    bool unreadable_ = false;  // the file on disk is not ours to replace yet
    LockWait lockWait_;
    std::function<void()> heldBack_;
};

// The reading a pace is measured from: the oldest of the last 14 days that
// is not dated after now. None without one: older readings count for
// nothing, here and in whatever says how long the history has been learning.
std::optional<FreeSample> paceStart(const std::vector<FreeSample>& samples, Date now);

// The end of a snooze: 30 hours after the start of the date's calendar day
// (06:00 of the next day on an ordinary day); the date plus a day when the
// calendar cannot tell.
Date tomorrowMorning(Date date);
Date tomorrowMorning();

}  // namespace kestrova
