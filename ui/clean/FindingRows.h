#pragma once

#include "core/Finding.h"
#include "ui/clean/CleanText.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kestrova {

// The rows of a tier section as pictures: the findings list lays them out
// at fixed heights, paints the visible ones and asks each for the places a
// click or a hover means something.

// The section header: icon, title, count, explanation mark, the tier total
// and the link that ticks or unticks the whole tier.
namespace TierHeader {
inline constexpr double height = 44;
inline constexpr double linkWidth = 82;
struct Look {
    Tier tier = Tier::safe;
    long long count = 0;       // locked findings included
    long long oldCount = 0;    // the count rolling out while countRoll < 1
    double countRoll = 1;      // how far a change of the count has rolled, 0..1
    std::int64_t total = 0;    // unlocked findings only
    bool hasUnlocked = false;  // the link shows
    bool allTicked = false;    // "Deselect all" instead of "Select all"
    double infoHover = 0;
    double linkHover = 0;
};
QString linkText(bool allTicked);
QRectF infoRect(const QRectF& row, const Look& look);
QRectF countRect(const QRectF& row, const Look& look);
std::optional<QRectF> linkRect(const QRectF& row, const Look& look);
void paint(QPainter& p, const QRectF& row, const Look& look);
}  // namespace TierHeader

// A finding: tick box, icon, name and badge, note and location, the reveal
// button, the size and its bar.
namespace ItemRow {
inline constexpr double height = 56;
inline constexpr double dividerInset = 94;
struct Look {
    const CleanItem* item = nullptr;
    double ticked = 0;     // the tick box, 0..1 with its spring
    double barTicked = 0;  // the bar's colour, with the row's spring
    std::int64_t maxSize = 1;
    std::optional<CleanText::Badge> badge;
    double hover = 0;        // the row's wash
    double finderHover = 0;  // the button's plate
};
QRectF finderRect(const QRectF& row);
// The badge's place, when the row has one.
std::optional<QRectF> badgeRect(const QRectF& row, const Look& look);
void paint(QPainter& p, const QRectF& row, const Look& look);
QString finderLabel(const CleanItem& item);  // "Show <name> in <file manager>"
}  // namespace ItemRow

// The collapsed rest of a tier.
namespace MoreRow {
inline constexpr double height = 46;
void paint(QPainter& p, const QRectF& row, const std::vector<CleanItem>& hidden, const CleanText::More& more,
           double hover);
}  // namespace MoreRow

// The message of an empty tier and the link that folds a tier again.
namespace TierRows {
inline constexpr double messageHeight = 54;
inline constexpr double showFewerHeight = 40;
// `locked`: a lock instead of the tick, for a message that is no all-clear.
void paintMessage(QPainter& p, const QRectF& row, const QString& message, bool locked = false);
void paintShowFewer(QPainter& p, const QRectF& row, double hover);
}  // namespace TierRows

}  // namespace kestrova
