#pragma once

#include "core/Clock.h"
#include "core/Finding.h"
#include "core/Palette.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "ui/design/Labels.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// What a chip shows, before it is a widget.
struct ChipSpec {
    std::string text{};
    std::optional<std::string> symbol{};
    ChipStyle style = ChipStyle::plain;
    bool live = false;
    std::optional<std::string> mono{};

    bool operator==(const ChipSpec&) const = default;
};

// The texts, figures and choices of the Projects tab, apart from any widget.
namespace ProjectsText {

// ---- The screen.

// The six figures every screen draw derives from the cards; both maxima are
// at least 1, so bars never divide by zero.
struct Figures {
    std::int64_t running = 0;
    std::int64_t leftovers = 0;
    std::int64_t memory = 0;
    std::int64_t build = 0;
    std::int64_t maxMem = 1;
    std::int64_t maxBuild = 1;
    bool operator==(const Figures&) const = default;
};
Figures figures(const std::vector<ProjectCard>& cards);
// What runs in the project and its leftover trees, in bytes.
std::int64_t memoryTotal(const ProjectCard& card);

// Few applications (or the older-projects card): two go side by side.
bool isCompact(const ProjectCard& card);
// The cards in rows of one or two, by index, in their order.
std::vector<std::vector<std::size_t>> rows(const std::vector<ProjectCard>& cards);
// A lone card of at most two applications keeps to half the row.
bool wantsPartner(const std::vector<ProjectCard>& cards, const std::vector<std::size_t>& row);

inline constexpr const char* title = "Projects";
inline constexpr const char* subtitle = "Every folder you code in, with what runs inside it and what it weighs.";
// `scanned`: a findings scan has finished in this run.
std::vector<ChipSpec> headerChips(const std::vector<ProjectCard>& cards, bool scanned);
// While there are no cards: whether the line shows a spinner (a rebuild or
// a findings scan runs), and its text.
bool waiting(bool projectsBusy, bool scanning);
std::string waitingLine(bool projectsBusy, bool scanning);

// ---- The shared-packages insight.

std::string insightHeadline(const SharedPackages& shared);
std::string insightSecondLine(const SharedPackages& shared);
// The explanation as runs; `mono` runs are folder names.
struct Run {
    std::string text{};
    bool mono = false;
    bool operator==(const Run&) const = default;
};
std::vector<Run> insightExplanation(const SharedPackages& shared);
// The Shared bar against the Today bar.
double sharedFraction(const SharedPackages& shared);
// A bar in an area `width` wide: never narrower than 6 points.
double barWidth(double width, double fraction);
inline constexpr double minBar = 6;
std::string howButton(bool open);

// ---- A card.

// h = h × 31 + byte over the UTF-8 bytes, in 16 bits.
std::uint16_t nameHash(const std::string& name);
Color accent(const ProjectCard& card);
// The count of gathered projects on the older card, else the name's first
// character (a whole one), lower-cased.
QString tileText(const ProjectCard& card);
int columns(const ProjectCard& card);
double clampFraction(double fraction);
std::string memoryValue(const ProjectCard& card);
std::string buildValue(const ProjectCard& card, bool scanned);

enum class Status { running, leftovers, idle };
Status status(const ProjectCard& card);
std::string pillLabel(const ProjectCard& card);
std::string statusSentence(const ProjectCard& card, Date now);
std::vector<ChipSpec> cardChips(const ProjectCard& card, Date now);

// ---- A card's action.

enum class Action { none, stop, free, kept };
Action action(const ProjectCard& card);
std::string armKey(const ProjectCard& card);

std::string stopLabel(const ProjectCard& card);
inline constexpr const char* stopTip = "The session that started them is gone, so nothing reads their output.";
// The toast of a stop, from the trees as they were at the click.
std::string stopToast(const std::string& name, const std::vector<Leftover>& trees);
inline constexpr const char* stopFailed = "Those processes would not stop.";

std::string freeOffer(const ProjectCard& card);
inline constexpr const char* freeArmed = "Click again to free";
std::string freeTip(const ProjectCard& card);
// The re-check before freeing found something running in the card's folders.
std::string freeRefused(const std::string& name);
inline constexpr const char* keptTip = "Kestrova never deletes build folders while something runs in the project.";

// The findings a Free removes: those of the card's idle build folders, in
// the order of `items`; ids no longer found are skipped.
std::vector<CleanItem> findingsToFree(const ProjectCard& card, const std::vector<CleanItem>& items);
std::string cleanLabel(const ProjectCard& card);
// The applications a Free marks as freed: those with a finding to free.
std::set<std::string> idleApps(const ProjectCard& card);
// Of those, the ones whose finding the clean really removed.
std::set<std::string> freedApps(const ProjectCard& card, const std::set<std::string>& removedIDs);

}  // namespace ProjectsText

}  // namespace kestrova
