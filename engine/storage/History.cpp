/*
 * Keeps the record of free-space readings, cleans, cache clears, alerts, snoozes and the growth
 * report, and answers questions such as the daily pace from it. Each change goes into `data_`
 * first and then through save(), which merges it with what stands on the disk under a lock and
 * writes the result. `base_` holds the state last read or written, so a merge can tell this
 * process's changes from another's. A change that cannot be written stays in `data_` for the next
 * save, or goes by keepAside() into a file of its own that mergeKeptAside() takes in later.
 */
#include "engine/storage/History.h"

#include "core/CalendarDay.h"
#include "core/FS.h"
#include "core/Support.h"
#include "platform/AtomicFile.h"
#include "engine/storage/HistoryMerge.h"
#include "platform/FileLock.h"
#include "platform/SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kestrova {

namespace {

constexpr double kSampleSpacing = 1'800;   // 30 minutes between readings
constexpr double kSampleAge = 5'184'000;   // 60 days
constexpr double kCleanAge = 7'776'000;    // 90 days
constexpr double kRefillAge = 2'592'000;   // 30 days
constexpr double kRefillMin = 3'600;       // more than an hour after the clear
constexpr double kRefillMax = 172'800;     // at most two days after it
constexpr double kPaceWindow = 1'209'600;  // 14 days
constexpr double kAlertSpacing = 72'000;   // 20 hours

bool present(const std::string& path) { return FS::exists(path); }

constexpr const char* kFile = "history.json";
constexpr const char* kLock = "history.lock";
// keepAside() starts its file names with this and mergeKeptAside() finds them by it, so changing
// it strands the changes already waiting.
constexpr std::string_view kKeptPrefix = "history.json.pending-";

// What was last read and what was held then, from a kept-aside change.
std::optional<std::pair<HistoryData, HistoryData>> readKept(const Folder& folder, const std::string& name) {
    // Two documents lie in one file, hence twice the cap of one.
    const auto bytes = SmallFile::readAt(folder.fd(), name, 2 * SmallFile::kDocumentCap);
    if (!bytes) return std::nullopt;
    const std::string_view text(*bytes);
    // The first newline ends the base, so an encoded document must hold none itself. The newline
    // written at the very end stays with the second part, and decode has to accept it.
    const auto cut = text.find('\n');
    if (cut == std::string_view::npos) return std::nullopt;
    auto base = HistoryData::decode(text.substr(0, cut));
    auto ours = HistoryData::decode(text.substr(cut + 1));
    if (!base || !ours) return std::nullopt;
    return std::pair{std::move(*base), std::move(*ours)};
}

}  // namespace

// Starts empty when there is no folder or no file. A file that cannot be read or decoded also
// leaves the data empty but sets `unreadable_`, which makes save() move that file aside before it
// writes.
History::History(HeldFolder folder, const Clock& clock, Saving saving)
    : clock_(clock), saving_(saving), folder_(std::move(folder)), url_(folder_.path() + "/" + kFile) {
    const auto dir = folder_.open(saving_ == Saving::on);
    if (!dir) return;
    const auto bytes = SmallFile::readAt(dir->fd(), kFile, SmallFile::kDocumentCap);
    if (!bytes) {
        // No file is the normal first start; anything else that is there but
        // cannot be read must not be overwritten blindly.
        unreadable_ = dir->has(kFile);
        return;
    }
    if (auto decoded = HistoryData::decode(*bytes)) {
        data_ = std::move(*decoded);
        // The common ancestor for the next merge: what differs from it in `data_` was changed
        // here.
        base_ = data_;
    } else
        unreadable_ = true;
}

History::History(const std::string& folder, const Clock& clock, Saving saving)
    : History(HeldFolder::root(folder, true), clock, saving) {}

std::unique_ptr<History> History::inSupportFolder(const Environment& env, Saving saving) {
    // The move has to come before the folder is opened: moveLegacyFolder() does nothing once the
    // current folder exists.
    if (!Support::testing(env)) moveLegacyFolder(Support::legacyDir(env), Support::dir(env));
    return std::make_unique<History>(Support::folderOf(env), SystemClock::shared(), saving);
}

History& History::shared() {
    // Made on the first call and never deleted, so the reference stays good while other statics
    // are torn down at exit.
    static History* history = [] {
        const Environment& env = Environment::current();
        if (!Support::testing(env)) moveLegacyFolder(Support::legacyDir(env), Support::dir(env));
        // The process's one hold of its support folder, on the home held at the start.
        return new History(Support::folder());
    }();
    return *history;
}

// True only when the folder was moved. A current folder is never merged with or replaced by the
// legacy one, and a rename that fails, as across file systems, leaves the legacy folder where it
// was.
bool History::moveLegacyFolder(const std::string& legacy, const std::string& current) {
    if (present(current) || !present(legacy)) return false;
    return std::rename(legacy.c_str(), current.c_str()) == 0;
}

bool History::setAside(const Folder& folder) {
    return AtomicFile::setAsideIn(folder, kFile, static_cast<long long>(std::floor(clock_.now())));
}

std::string History::lockPath() const { return folder_.path() + "/" + kLock; }

// Reads, merges and writes under one lock, and moves `data_` and `base_` forward only after the
// write succeeded. On every other outcome `data_` still holds the change and `base_` the old
// state, so a later save merges the same difference again. With saving off it reports success
// without touching the disk.
Saved History::save() {
    if (saving_ == Saving::off) return Saved::written;
    bool away = false;
    const auto dir = folder_.open(true, &away);
    if (!dir && !away) return Saved::failed;
    if (!dir) {
        // Nothing of the user's goes into a tree that stands in the home's
        // place, nor is anything read from it: the change waits for the home.
        if (heldBack_) heldBack_();
        return Saved::away;
    }
    // Held until the return, over both the read and the write: without it, another process could
    // write in between and its change would be lost.
    const FileLock lock(*dir, kLock, lockWait_);
    if (lock.busy()) {
        if (heldBack_) heldBack_();
        return Saved::busy;
    }
    HistoryData merged = data_;
    // Read afresh, since another process may have written after `base_` was taken. With no file
    // there, `data_` is written as it is.
    if (const auto bytes = SmallFile::readAt(dir->fd(), kFile, SmallFile::kDocumentCap)) {
        if (auto onDisk = HistoryData::decode(*bytes))
            merged = mergeHistory(base_, data_, *onDisk);
        else
            unreadable_ = true;
    } else {
        unreadable_ = dir->has(kFile);
    }
    // Encoded before anything is moved, so a failure here leaves the file on the disk in its
    // place.
    auto bytes = merged.encode();
    if (!bytes) return Saved::failed;
    if (unreadable_) {
        // Keep the change in memory and try again at the next save rather
        // than destroy a file we could not set aside.
        if (!setAside(*dir)) return Saved::failed;
        unreadable_ = false;
    }
    if (!AtomicFile::writeIn(*dir, kFile, *bytes)) return Saved::failed;
    data_ = std::move(merged);
    base_ = data_;
    return Saved::written;
}

// Writes the base and the changed data side by side, so that a later merge can still tell what
// changed. It takes no lock and leaves `base_` alone: in memory the change still counts as
// unsaved.
Saved History::keepAside() {
    if (!unsaved()) return Saved::written;
    const auto base = base_.encode();
    const auto ours = data_.encode();
    if (!base || !ours) return Saved::failed;
    bool away = false;
    const auto dir = folder_.open(true, &away);
    if (!dir) return away ? Saved::away : Saved::failed;
    // Process 812 at second 1700000000 gives "history.json.pending-812-1700000000"; if that
    // exists, "-2" is added, then "-3".
    const std::string name = std::string(kKeptPrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(static_cast<long long>(std::floor(clock_.now())));
    std::string kept = name;
    // One kept earlier under the same name is never replaced.
    for (int n = 2; dir->has(kept.c_str()); ++n) kept = name + "-" + std::to_string(n);
    return AtomicFile::writeIn(*dir, kept, *base + "\n" + *ours + "\n") ? Saved::written : Saved::failed;
}

// Returns how many waiting changes were merged into the file. Zero also stands for a lock not
// obtained, a history file that cannot be decoded and a failed write; the waiting files then stay
// for another call.
int History::mergeKeptAside() {
    if (saving_ == Saving::off) return 0;
    const auto dir = folder_.open(false);
    if (!dir) return 0;
    std::vector<std::string> kept;
    FolderListing listing;
    FolderReader().list(*dir, listing, true);
    for (const auto& entry : listing.entries())
        if (std::string_view(listing.name(entry)).starts_with(kKeptPrefix)) kept.emplace_back(listing.name(entry));
    if (kept.empty()) return 0;
    // The names were listed before the lock was taken. One that another process has merged and
    // removed since fails to read below and is passed over.
    const FileLock lock(*dir, kLock, lockWait_);
    if (!lock.held()) return 0;
    HistoryData onDisk;
    if (const auto bytes = SmallFile::readAt(dir->fd(), kFile, SmallFile::kDocumentCap)) {
        auto decoded = HistoryData::decode(*bytes);
        // A file that is not ours to replace keeps what waits for it.
        if (!decoded) return 0;
        onDisk = std::move(*decoded);
    } else if (dir->has(kFile)) {
        return 0;
    }
    HistoryData merged = onDisk;
    std::vector<std::string> taken;
    for (const auto& name : kept) {
        auto change = readKept(*dir, name);
        if (!change) continue;
        // Each change is merged onto the result of the one before, so several waiting files add up
        // instead of the last one winning.
        merged = mergeHistory(change->first, change->second, merged);
        taken.push_back(name);
    }
    if (taken.empty()) return 0;
    const auto bytes = merged.encode();
    if (!bytes || !AtomicFile::writeIn(*dir, kFile, *bytes)) return 0;
    // Only once the merge is on disk: a start that stops in between merges
    // them again, which adds nothing twice.
    for (const auto& name : taken) ::unlinkat(dir->fd(), name.c_str(), 0);
    // Changes made in memory since the last save are carried over the merged file. They are not
    // written here, so `data_` may still differ from the new base.
    data_ = mergeHistory(base_, data_, merged);
    base_ = std::move(merged);
    unreadable_ = false;
    return static_cast<int>(taken.size());
}

// Relies on the samples being in date order, the newest last. A reading 1,799 seconds after the
// last one is dropped, one 1,800 seconds after it is kept.
void History::recordFree(std::int64_t free, std::int64_t swap, std::optional<Date> now) {
    const Date t = at(now);
    // A reading dated after now would hold off every later one.
    std::erase_if(data_.samples, [&](const FreeSample& s) { return s.date > t; });
    if (!data_.samples.empty() && t - data_.samples.back().date < kSampleSpacing) return;
    data_.samples.push_back({t, free, swap});
    std::erase_if(data_.samples, [&](const FreeSample& s) { return s.date < t - kSampleAge; });
    save();
}

void History::recordClean(std::int64_t freed, const std::string& label) {
    if (freed < 1) return;
    const Date t = clock_.now();
    data_.cleans.push_back({t, freed, label});
    std::erase_if(data_.cleans, [&](const CleanRecord& c) { return c.date < t - kCleanAge; });
    save();
}

// A new clear of the same cache replaces the earlier one, so refills are measured from the latest.
void History::recordCacheClears(const std::vector<CleanItem>& cleared, std::optional<Date> now) {
    const Date t = at(now);
    auto clears = data_.cacheClears.value_or(std::map<std::string, CacheClear>{});
    for (const auto& item : cleared)
        if (item.tracksRefill()) clears[item.id] = {t, item.size, item.kept};
    // Written as a negation so that a date that is not a number, for which the comparison is
    // false, is dropped too.
    std::erase_if(clears, [&](const auto& e) { return !(t - e.second.date < kRefillAge); });
    data_.cacheClears = std::move(clears);
    save();
}

// Marks a cache as fast to refill when it is found holding at least half of what was cleared, more
// than an hour and at most two days after the clear. Of 10 GB cleared, 5 GB found three hours
// later marks it; 4 GB does not.
void History::noteRefills(const std::vector<CleanItem>& found, std::optional<Date> now) {
    const Date t = at(now);
    const auto clears = data_.cacheClears.value_or(std::map<std::string, CacheClear>{});
    const auto stored = data_.fastRefill.value_or(std::map<std::string, Date>{});
    auto marks = stored;
    for (const auto& item : found) {
        // Without clears nothing new can be marked, but the loop is not the end: old marks must
        // still expire below.
        if (!item.tracksRefill() || clears.empty()) continue;
        auto it = clears.find(item.id);
        // A cache refills by what it holds, whether a snapshot taken since
        // keeps its blocks or not.
        if (it == clears.end() || it->second.bytes() < 1) continue;
        const double elapsed = t - it->second.date;
        if (elapsed > kRefillMin && elapsed <= kRefillMax &&
            static_cast<double>(item.bytes()) >= static_cast<double>(it->second.bytes()) / 2)
            marks[item.id] = t;
    }
    std::erase_if(marks, [&](const auto& e) { return !(t - e.second < kRefillAge); });
    // Same ids as stored: nothing to save, and the stored dates stay.
    if (marks.size() == stored.size() &&
        std::all_of(marks.begin(), marks.end(), [&](const auto& e) { return stored.count(e.first) > 0; }))
        return;
    data_.fastRefill = std::move(marks);
    save();
}

// Looks only at whether a mark is there; its age is checked in noteRefills().
bool History::refillsFast(const std::string& id) const {
    return data_.fastRefill && data_.fastRefill->count(id) > 0;
}

// Needs both the mark and the clear it is measured against. With 8 GB cleared and 6 GB held 20
// hours later, it reads "Back to 75% within a day of the last clear"; 12 GB would read 100%.
std::optional<std::string> History::refillNote(const CleanItem& item, std::optional<Date> now) const {
    if (!refillsFast(item.id) || !data_.cacheClears) return std::nullopt;
    auto it = data_.cacheClears->find(item.id);
    if (it == data_.cacheClears->end() || it->second.bytes() < 1) return std::nullopt;
    const double ratio = static_cast<double>(item.bytes()) / static_cast<double>(it->second.bytes()) * 100;
    // Clamped before rounding (halves away from zero): a ratio past the
    // integer range has no defined rounding.
    const long long percent = std::llround(std::clamp(ratio, -1e18, 100.0));
    const double hours = (at(now) - it->second.date) / 3'600;
    const char* phrase = hours < 30 ? "within a day" : "within two days";
    return "Back to " + std::to_string(percent) + "% " + phrase + " of the last clear";
}

std::int64_t History::freedToday(std::optional<Date> now) const {
    // The local calendar day, not the last 24 hours: a clean at 23:50 no longer counts at 00:10.
    const LocalTime today = LocalTime::of(at(now));
    std::uint64_t sum = 0;  // wrapping, like pace: stored values are not trusted
    for (const auto& c : data_.cleans)
        if (LocalTime::of(c.date).sameDay(today)) sum += static_cast<std::uint64_t>(c.freed);
    return static_cast<std::int64_t>(sum);
}

// The oldest reading of the last 14 days, both ends included, provided the samples are in date
// order. Readings after `now` are passed over.
std::optional<FreeSample> paceStart(const std::vector<FreeSample>& samples, Date now) {
    const Date windowStart = now - kPaceWindow;
    auto first = std::find_if(samples.begin(), samples.end(),
                              [&](const FreeSample& s) { return s.date >= windowStart && s.date <= now; });
    if (first == samples.end()) return std::nullopt;
    return *first;
}

// Space used up per day, negative when space was gained. With 100 GB free ten days ago, 90 GB now
// and 20 GB cleaned in between, the drop is 100 - 90 + 20 = 30 GB, or 3 GB a day.
std::optional<Pace> History::pace(std::int64_t free, std::optional<Date> now) const {
    const Date t = at(now);
    const auto first = paceStart(data_.samples, t);
    if (!first) return std::nullopt;
    const double days = (t - first->date) / 86'400;
    // Less than a day of readings would blow a short burst up into a daily rate; this also keeps
    // the divisor away from zero.
    if (days < 1.0) return std::nullopt;
    // What cleans freed is added back, or they would hide the growth. Those up to the first
    // reading are left out, as its free space is the starting point.
    std::uint64_t cleaned = 0;
    for (const auto& c : data_.cleans)
        if (c.date > first->date && c.date <= t) cleaned += static_cast<std::uint64_t>(c.freed);
    // Wrapping arithmetic: absurd stored values must not be undefined behaviour.
    const auto then = static_cast<std::uint64_t>(first->free);
    const auto current = static_cast<std::uint64_t>(free);
    const auto drop = static_cast<std::int64_t>(then - current + cleaned);
    return Pace{static_cast<double>(drop) / days, days, first->date};
}

void History::snooze(const std::string& id, Date until) {
    data_.snoozed[id] = until;
    save();
}

// The snooze ends at the stored moment itself: at exactly `until` this is already false.
bool History::isSnoozed(const std::string& id, std::optional<Date> now) const {
    auto it = data_.snoozed.find(id);
    return it != data_.snoozed.end() && it->second > at(now);
}

// The limit is short of a full day, so a check at about the same hour tomorrow may alert again
// even when it comes a little earlier.
bool History::alertedRecently(const std::string& key, std::optional<Date> now) const {
    auto it = data_.alerted.find(key);
    return it != data_.alerted.end() && at(now) - it->second < kAlertSpacing;
}

void History::markAlerted(const std::string& key) {
    data_.alerted[key] = clock_.now();
    save();
}

// Hands on how the save went; whatever the answer, the report is already the one held in memory.
Saved History::setGrowth(const GrowthReport& report) {
    data_.growth = report;
    return save();
}

// Passing no date clears the reminder.
void History::setRestartReminder(std::optional<Date> date) {
    data_.restartReminder = date;
    save();
}

Date tomorrowMorning(Date date) {
    // Thirty hours after the day's start is 06:00 the next day: any time on Tuesday, even 02:00,
    // gives Wednesday 06:00. The hours are elapsed ones, so a clock change in between shifts the
    // result by as much. Without a day start, it is simply 24 hours later.
    if (auto start = localDayStart(date)) return *start + 30 * 3'600;
    return date + 86'400;
}

Date tomorrowMorning() { return tomorrowMorning(SystemClock::shared().now()); }

}  // namespace kestrova
