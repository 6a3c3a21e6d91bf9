#pragma once

#include "core/Finding.h"
#include "core/ScanProgress.h"

#include <QColor>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// The texts and numbers of the Clean tab's list, as pure rules.
namespace CleanText {

// The one tag after a finding's name.
struct Badge {
    QString text;
    QString symbol;
    QColor fg;
    QColor bg;
    QString tooltip;
    bool operator==(const Badge&) const = default;
};
// The first rule that holds, or none; `refillNote` is what the history says
// about the finding now.
std::optional<Badge> badge(const CleanItem& item, const std::optional<std::string>& refillNote);

// What a snapshot (or a reflink copy) still holding `kept` bytes of a
// finding means for deleting it, which frees `freed` now; empty when nothing
// is kept.
QString heldWords(std::int64_t freed, std::int64_t kept);

// The toast of a click on a locked finding.
QString lockedToast(const CleanItem& item);
// The second line's note: why a locked finding stays, else the short note.
QString noteLine(const CleanItem& item);
// "kept", "ticked" or "not ticked".
QString accessibilityValue(bool on, bool locked);
// The size bar's share of the tier's largest finding, at least 4 %.
double barFraction(std::int64_t size, std::int64_t maxSize);

// The tier header's explanation.
QString tierInfo(Tier tier);
// The row of an empty tier; a scan that could not read the home folder says so.
QString emptyMessage(bool scanned, bool homeUnreadable = false);

// How one tier's section is laid out.
struct Section {
    std::vector<CleanItem> items;  // the tier's findings in display order
    std::size_t shown = 0;         // finding rows drawn
    bool collapsed = false;        // a More row follows the rows
    bool showFewer = false;        // a "Show fewer" link follows the rows
    std::int64_t maxSize = 1;      // the largest finding of the whole tier, at least 1
    std::vector<CleanItem> hidden() const;
};
inline constexpr std::size_t preview = 6;
Section section(std::vector<CleanItem> tierItems, bool expanded);

// The collapsed rest of a tier.
struct More {
    QString count;    // "N more"
    QString ticks;    // "All ticked", "N ticked" or "None ticked"
    std::int64_t total = 0;  // every hidden finding, locked ones too
    std::size_t icons = 0;   // at most four
};
More more(const std::vector<CleanItem>& hidden, const std::set<std::string>& selected);

// The updating bar's detail; the folder count is grouped as `locale` writes it.
QString updatingDetail(const ScanProgress& progress, const QLocale& locale = QLocale());
// The bar's progress line as a share of its width: at least 3 %.
double lineFraction(std::optional<double> fraction);
// The scanning view's arc: at least 2 %.
double arcFraction(double fraction);
// The scanning view's step line.
QString stepLine(const ScanProgress& progress);

}  // namespace CleanText

}  // namespace kestrova
