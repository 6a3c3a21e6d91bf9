/*
 * Pure decisions over readings, findings and clean reports, turned into colours, fractions, ticks
 * and words. Nothing is kept between calls: each function works from its arguments, and only
 * noteReading changes one, the caller's Warnings. How a finished clean is judged starts in
 * cleanEnd, which the title, the freed words, the card's line and the toast all consult, so they
 * cannot disagree about whether something went. Ticking, sorting and the caches-only clean
 * likewise share one test for a stale cache.
 */
#include "app/ModelRules.h"

#include "core/Fmt.h"

#include <algorithm>

namespace kestrova {

// The bounds are literals and do not follow the enum: a tab numbered above 5 is refused until the
// 5 is raised.
std::optional<Tab> TabInfo::fromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Tab>(raw);
}

std::string_view TabInfo::title(Tab t) {
    switch (t) {
        case Tab::home: return "Home";
        case Tab::storage: return "Storage";
        case Tab::clean: return "Clean";
        case Tab::projects: return "Projects";
        case Tab::speed: return "Speed";
        case Tab::week: return "This week";
    }
    // Reached only by a value that matches no case. With no default in the switch, compilers can
    // still warn about a tab that lacks a title.
    return "Home";
}

namespace ModelRules {

namespace {

// A finding without a cache kind is never stale; the optional has to be tested before it is read.
bool isStaleCache(const CleanItem& item) { return item.cacheKind && CacheKindInfo::isStale(*item.cacheKind); }

}  // namespace

Color freeColor(std::int64_t available) {
    if (available < warnCritical) return Palette::red;
    if (available < warnBelow) return Palette::amber;
    return Palette::text;
}

std::optional<double> scanFraction(const std::optional<ScanProgress>& progress, std::int64_t scanFolders) {
    if (!progress) return std::nullopt;
    if (progress->stage == ScanProgress::Stage::measuring) {
        // 50 of 200 done gives 0.2125 + 0.15 = 0.3625. The max keeps a total of 0 from dividing by
        // zero.
        const double f = progress->done * 0.85 / std::max(progress->total, 1) + 0.15;
        return std::min(f, 0.99);
    }
    if (scanFolders < 1) return std::nullopt;
    // The last scan's folder count is only an estimate. 300 checked against 1000 gives 0.045; 2000
    // against 1000 would give 0.30, so the cap holds it at 0.14, below where measuring begins, and
    // the bar does not jump back.
    const double f = progress->checked * 0.15 / static_cast<double>(scanFolders);
    return std::min(f, 0.14);
}

bool startsTicked(const CleanItem& item, std::optional<bool> remembered, bool refillsFast, bool spaceLow) {
    // Comes before the remembered choice, so an old tick cannot select a finding that is locked
    // now.
    if (item.isLocked()) return false;
    // Tests whether a choice exists, not its value: a remembered "off" also ends the decision
    // here.
    if (remembered) return *remembered;
    // Precedes the stale test: with enough space, even a stale safe cache starts unticked if it
    // refills fast.
    if (refillsFast && !spaceLow) return false;
    if (item.tier == Tier::safe && isStaleCache(item)) return true;
    if (item.tier == Tier::safe && item.cacheKind == CacheKind::active) return spaceLow;
    return item.defaultOn;
}

std::vector<CleanItem> tierItems(const std::vector<CleanItem>& items, Tier tier) {
    std::vector<CleanItem> out;
    for (const auto& item : items)
        if (item.tier == tier) out.push_back(item);
    // Each key decides only when the ones before it tie. Findings equal in all three compare false
    // both ways, as a sort needs, and keep their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const CleanItem& a, const CleanItem& b) {
        if (a.isLocked() != b.isLocked()) return !a.isLocked();
        if (isStaleCache(a) != isStaleCache(b)) return isStaleCache(a);
        return a.size > b.size;
    });
    return out;
}

// When space is low, any unlocked safe finding qualifies, whether or not it has a cache kind;
// otherwise only stale caches do.
bool clearsAsCache(const CleanItem& item, bool spaceLow) {
    return item.tier == Tier::safe && !item.isLocked() && (spaceLow || isStaleCache(item));
}

std::string scanDoneLine(const std::vector<CleanItem>& findings) {
    std::int64_t cleanable = 0;
    for (const auto& item : findings)
        if (!item.isLocked()) cleanable += item.size;
    return "scan done: " + std::to_string(findings.size()) + " items, " + Fmt::bytes(cleanable) +
           " cleanable";
}

// Readings of 9, 11, 9, 13 and 9 GB return true, false, false, false, true: 11 does not pass the
// 12 GB re-arm level, 13 does. A drop straight to 4 GB sets both flags but returns true once, so
// one warning covers both.
bool noteReading(Warnings& flags, std::int64_t available) {
    bool fresh = false;
    if (available < warnBelow && !flags.warned) {
        flags.warned = true;
        fresh = true;
    }
    if (available > rearmAbove) flags.warned = false;
    if (available < warnCritical && !flags.critical) {
        flags.critical = true;
        fresh = true;
    }
    if (available > rearmCriticalAbove) flags.critical = false;
    return fresh;
}

LowSpaceNote lowSpaceNote(const DiskInfo& disk, std::int64_t clearable) {
    LowSpaceNote note;
    note.title = "Only " + Fmt::bytes(disk.available) + " free on " + disk.nameInSentence();
    // Exactly 1 GB is already enough to offer clearing; below it the click leads to storage.
    if (clearable >= GB) {
        note.body = "Kestrova found " + Fmt::bytes(clearable) + " you can clear safely. Click to review.";
        note.tab = "clean";
    } else {
        note.body = "Click to see what is using the space.";
        note.tab = "storage";
    }
    return note;
}

namespace {

// A count above 0 also proves that `emptied` is present, which noneEmptied relies on before
// reading it.
int keptInTrash(const CleanReport& r) { return r.emptied ? r.emptied->changed + r.emptied->unsure : 0; }

// The clean's findings went to the Trash, but its emptying took none of
// them and nothing else was freed.
bool noneEmptied(const CleanReport& r) { return keptInTrash(r) > 0 && r.emptied->removed == 0 && r.freed == 0; }

}  // namespace

// With three failures, nothing removed, notMoved 2 and notRemoved 1, 3 >= 3 means nothing went.
// With notRemoved 0 one failure went in part, so the result is partWent. The max stops a negative
// sum from becoming a huge unsigned number.
CleanEnd cleanEnd(const CleanReport& r) {
    if (r.failures.empty() && keptInTrash(r) == 0) return CleanEnd::allWent;
    // No finding went: each failure is one of which nothing went.
    const bool noFinding = !r.failures.empty() && r.removedCount == 0 &&
                           std::size_t(std::max(r.notMoved + r.notRemoved, 0)) >= r.failures.size();
    return noFinding || noneEmptied(r) ? CleanEnd::nothingWent : CleanEnd::partWent;
}

std::string cleanTitle(const CleanReport& r) {
    if (cleanEnd(r) != CleanEnd::nothingWent) return "Freed " + Fmt::bytes(r.freed);
    return noneEmptied(r) ? "Nothing was emptied" : "Nothing was cleared";
}

// For 100 bytes listed the limit is 90: 90 freed is not told, 89 is.
bool gaveBackLess(const CleanReport& r) {
    // Free space moves by the file system's own bookkeeping too: a tenth
    // less is told, less than that is not.
    return r.compressed && r.freed < r.listed - r.listed / 10 && cleanEnd(r) != CleanEnd::nothingWent;
}

std::string freedWords(const CleanReport& r) {
    if (!gaveBackLess(r)) return "Freed " + Fmt::bytes(r.freed);
    return "Freed " + Fmt::bytes(r.listed) + " of files; the disk gave back " + Fmt::bytes(r.freed) +
           " (it compresses files)";
}

namespace {

// How many of the `chosen` findings did not go, "fully" only of those that
// went in part.
std::string notCleared(const CleanReport& r, std::size_t chosen) {
    const std::size_t failures = r.failures.size();
    // Capped at the number of failures, so the unsigned subtraction for `partly` cannot wrap. Five
    // failures with notMoved 1 and notRemoved 1 give 2 and 3; of 8 chosen that reads "2 of 8 could
    // not be cleared and 3 only in part."
    const std::size_t none = std::min(std::size_t(std::max(r.notMoved + r.notRemoved, 0)), failures),
                      partly = failures - none;
    const std::string of = " of " + std::to_string(chosen);
    return none == 0     ? std::to_string(partly) + of + " could not be fully cleared."
           : partly == 0 ? std::to_string(none) + of + " could not be cleared."
                         : std::to_string(none) + of + " could not be cleared and " + std::to_string(partly) +
                               " only in part.";
}

}  // namespace

std::string stayedLine(const CleanReport& r, std::size_t chosen) {
    switch (cleanEnd(r)) {
        case CleanEnd::allWent: return {};
        case CleanEnd::nothingWent: return "Nothing was cleared. The Clean tab says why.";
        case CleanEnd::partWent: break;
    }
    return notCleared(r, chosen) + " The Clean tab says why.";
}

std::optional<ToastText> cleanToast(const std::string& source, const CleanReport& r, std::size_t chosen) {
    const CleanEnd end = cleanEnd(r);
    if (source == CleanSource::home || source == CleanSource::projects) {
        if (end == CleanEnd::nothingWent) return ToastText{stayedLine(r, chosen), Toast::Kind::problem};
        if (end == CleanEnd::partWent)
            return ToastText{freedWords(r) + ". " + stayedLine(r, chosen), Toast::Kind::problem};
        return ToastText{
            freedWords(r) + (source == CleanSource::home ? ". Apps refill their caches as you use them."
                                                         : ". The next install brings the packages back."),
            Toast::Kind::ok};
    }
    // A menu clean gets the count without the pointer to the Clean tab that stayedLine adds.
    if (source == CleanSource::menu && end != CleanEnd::allWent)
        return ToastText{notCleared(r, chosen), Toast::Kind::problem};
    return std::nullopt;
}

std::string homeAway(const char* usual, const char* what,
                     const std::optional<std::pair<std::string, std::string>>& respelled, bool lastShown) {
    if (!lastShown) {
        // Builds the full wording first, with lastShown at its default of true, then swaps the
        // sentences that promise a last measurement. The search is for exact text: rewording such
        // a sentence here or in the header's constants without changing the pairs below would
        // leave the promise standing. Words containing neither phrase come back unchanged.
        std::string words = homeAway(usual, what, respelled);
        for (const auto& [shown, none] :
             {std::pair<std::string, std::string>{
                  " It shows the last measurement until your home folder is back.",
                  " It has no earlier measurement to show until your home folder is back."},
              {" It shows the last measurement and keeps", " It keeps"}})
            if (const auto at = words.find(shown); at != std::string::npos)
                words.replace(at, shown.size(), none);
        return words;
    }
    if (!respelled) return usual;
    const auto& [held, now] = *respelled;
    return std::string(what) + " was not measured again: your home folder is mounted again from " + now +
           ", not from " + held +
           " as when Kestrova started, and Kestrova cannot tell that they are the same. It "
           "shows the last measurement and keeps its history and settings waiting until your home folder is "
           "mounted "
           "from " +
           held + " again; what changed meanwhile is lost if Kestrova quits before then.";
}

}  // namespace ModelRules

}  // namespace kestrova
