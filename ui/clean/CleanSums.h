#pragma once

#include "app/ModelRecords.h"
#include "core/Finding.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

// The sums and sentences of the Clean tab's header, tiles and footer, the
// clean sheet and the report banner, as pure rules.
namespace CleanSums {

// --- Header.
// Used space nothing here can clear: never below 0.
std::int64_t other(std::int64_t used, std::int64_t cleanable, std::int64_t swap);
// `cleanable` is what clearing every unlocked finding frees now, `held` what
// a snapshot or copy still holds of them besides.
QString title(bool scanned, std::int64_t cleanable, std::int64_t held = 0);
// What a snapshot or copy holds of the unlocked findings.
std::int64_t held(const std::vector<CleanItem>& items);
// `ticked` and `toTrash` over the ticked unlocked findings only;
// `compressed`: some of them lie compressed, so that is the most they free.
QString sentence(std::int64_t available, std::int64_t ticked, std::int64_t toTrash, bool compressed = false);
// The ticked unlocked bytes and those of them bound for the Trash.
struct Ticked {
    std::int64_t bytes = 0;
    std::int64_t toTrash = 0;
    bool compressed = false;
};
Ticked ticked(const std::vector<CleanItem>& selectedItems);

// --- Tier tile.
struct Tile {
    std::int64_t total = 0;
    std::int64_t ticked = 0;
    bool hasUnlocked = false;
    bool allTicked = false;
    bool measuring = false;
    bool anyTicked = false;  // findings a snapshot holds tick without bytes
    bool compressed = false;  // some of its findings lie compressed
};
// The tile's figure: "Up to …" where its findings lie compressed.
QString amount(const Tile& t);
bool partial(const Tile& t);
double fraction(const Tile& t);
QString status(const Tile& t);
QString accessibleName(const Tile& t, Tier tier);

// --- Footer.
struct Counts {
    std::int64_t total = 0;  // what clearing them frees now
    std::int64_t held = 0;   // what a snapshot or copy holds of them besides
    int count = 0;
    int trashCount = 0;
    bool compressed = false;  // some of them lie compressed: `total` is the most they free
    int deleteCount() const { return count - trashCount; }
};
Counts counts(const std::vector<CleanItem>& selectedItems);
QString headline(const Counts& c);
QString footerSentence(const Counts& c, bool nudge);
QString freeLabel(const Counts& c);
// Each tier's share of the ticked bytes, 0 for all when nothing is ticked.
std::vector<double> tierFractions(const std::vector<std::int64_t>& tickedByTier, std::int64_t total);
inline constexpr double nudgeSeconds = 1.8;

// --- Clean sheet.
enum class RowState { waiting, current, handled };
RowState rowState(int index, int done);
int position(int done, int total);
QString statusLine(const CleanProgress& p);
std::int64_t titleBytes(const std::vector<CleanItem>& items);
// The row to centre after `done` changed from `before`: none on the same
// value and once every finding is handled.
std::optional<int> scrollTarget(std::optional<int> before, int done, int count);

// --- Result. The sheet follows the model's report `r` of the summary's
// clean, which Empty Trash changes.
// Free space now: the disk reading, or in a dry run before plus the pretended bytes.
std::int64_t freeNow(const CleanSummary& s, const CleanReport& r, std::int64_t available, bool dryRun);
QString resultSentence(const CleanSummary& s, const CleanReport& r, std::int64_t freeNow);
// What Empty Trash found of the clean's entries when not all of them went,
// else "" (also before it ran).
QString trashOutcome(const CleanReport& r);
struct FreeBar {
    double solid = 0;   // shares of the bar's width
    double gained = 0;
};
FreeBar freeBar(std::int64_t before, std::int64_t after, std::int64_t total);
// What the report's failures come to, in the sheet's box and on the banner
// alike: how many did not move to the Trash at all, how many were not
// removed at all and how many only in part, each where there are some.
QString failureTitle(const CleanReport& r);
// The result's title, "Freed …" unless nothing went, and whether the green
// check shows: the model's one rule of how a clean ended.
QString resultTitle(const CleanReport& r);
bool allWent(const CleanReport& r);

// --- Banner.
QString bannerSecond(const CleanReport& r, std::int64_t available);
QString bannerTip(const std::vector<std::string>& failures);

}  // namespace CleanSums

}  // namespace kestrova
