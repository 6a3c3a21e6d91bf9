/*
 * Words the Clean tab's finding rows, tier sections and scan progress, and works out the numbers
 * beside them, such as bar lengths and how many rows a section shows. A row's badge is the first
 * match in a fixed order of conditions, with its colours and explanation. A section is built from
 * a tier's findings, and what it hides can then be summed up for the line that stands in for those
 * rows. Everything is computed from the arguments, with no state kept between calls.
 */
#include "ui/clean/CleanText.h"

#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/clean/FindingLook.h"
#include "ui/design/Colors.h"
#include "ui/design/Words.h"

#include <algorithm>

namespace kestrova::CleanText {

namespace {

// badge() splits a locked reason at this separator and lockedToast() cuts at it, so reasons must
// use exactly this text, spaces included.
const QString dot = QStringLiteral(" \u00B7 ");

QString q(const std::string& s) { return QString::fromStdString(s); }

// A finding without a cache kind counts as active, so it can still get the Trash and recent
// badges.
bool activeOrNone(const CleanItem& item) { return !item.cacheKind || *item.cacheKind == CacheKind::active; }

}  // namespace

// The order of the tests is the priority: a locked finding that is also held shows "In use". The
// using declaration hides this file's own q() for strings, which is why string conversions in here
// are written CleanText::q.
std::optional<Badge> badge(const CleanItem& item, const std::optional<std::string>& refillNote) {
    using Colors::q;
    const QColor tagBack = Colors::hex(0x2A2C33);
    if (item.lockedReason) {
        // "In use by Python · kept" reads as sentences: "In use by Python. Kept."
        QStringList sentences = CleanText::q(*item.lockedReason).split(dot);
        // An empty piece has no first character to raise, so it must be skipped.
        for (QString& s : sentences)
            if (!s.isEmpty()) s[0] = s[0].toUpper();
        return Badge{"In use", "lock.fill", q(Palette::blueText), q(Palette::blue, 0.14),
                     sentences.join(". ") + ". Kestrova never touches a folder something is running in."};
    }
    // Before any other: it changes what the row's size means.
    if (item.kept > 0)
        return Badge{"Copy or snapshot", "clock.arrow.circlepath", q(Palette::text2), tagBack,
                     heldWords(item.size, item.kept)};
    if (refillNote)
        return Badge{"Refills fast", "arrow.clockwise", q(Palette::amberText), q(Palette::amber, 0.14),
                     CleanText::q(*refillNote) +
                         ". Clearing it again only buys space for a day or two, and the app is slower while it "
                         "rebuilds."};
    if (FindingLook::isOpen(item)) {
        // Every " cache" is taken out so that the sentence names the app: "Foo cache" becomes "Foo
        // is open".
        QString name = CleanText::q(item.name);
        name.remove(" cache");
        return Badge{"Open", "bolt.fill", q(Palette::amberText), q(Palette::amber, 0.14),
                     name + " is open, so a little of this refills right away. Quit it first for a full clean."};
    }
    // An unset cache kind equals none of the kinds compared here and below, so such a finding
    // falls through to the Trash and recent tests.
    if (item.cacheKind == CacheKind::orphan)
        return Badge{"App removed", "checkmark", q(Palette::greenText), q(Palette::green, 0.12),
                     QString("The app this belongs to is not on this ") + PlatformWords::computer +
                         " any more, so nothing refills it."};
    if (item.cacheKind == CacheKind::leftover)
        return Badge{"Leftovers", "checkmark", q(Palette::greenText), q(Palette::green, 0.12),
                     "Update files, logs or old downloads that nothing reads again."};
    // The kind can be idle without a known last use; the label then leaves out the date.
    if (item.cacheKind == CacheKind::idle)
        return Badge{item.lastUsed ? "Unused since " + CleanText::q(Fmt::dayMonth(*item.lastUsed)) : "Unused",
                     "moon.zzz", q(Palette::greenText), q(Palette::green, 0.12),
                     "Not used for over a month, so clearing it slows down nothing you use."};
    if (activeOrNone(item) && item.removal.isTrash())
        return Badge{"To Trash", "trash", q(Palette::purpleText), q(Palette::purple, 0.14),
                     "This goes to the Trash instead of being deleted, so you can still get it back."};
    if (const auto label = FindingLook::recentLabel(item); activeOrNone(item) && label) {
        // The day in the explanation hangs on the label's exact text: any label other than
        // "Changed today" reads as yesterday. A change of wording in recentLabel() has to be made
        // here too.
        const bool today = *label == "Changed today";
        return Badge{CleanText::q(*label), "clock", q(Palette::text2), tagBack,
                     QString("You worked on this ") + (today ? "today" : "yesterday") +
                         ", so it starts unticked. Tick it if you are done with it."};
    }
    return std::nullopt;
}

// `freed` is what deleting gives back now and `kept` what stays held besides; badge() passes the
// finding's size and kept bytes. Nothing held gives an empty string.
QString heldWords(std::int64_t freed, std::int64_t kept) {
    if (kept < 1) return {};
    // Kestrova cannot tell a reflink copy from a snapshot: both are named.
    const QString held =
        QStringLiteral("A copy of these files or a snapshot of your home still holds %1 of this")
            .arg(q(Fmt::bytes(kept)));
    // With nothing freed now, the sentence must not promise a figure.
    if (freed < 1)
        return held +
               QStringLiteral(", so deleting it gives no space back until that copy or snapshot goes.");
    return held +
           QStringLiteral(". Deleting it gives back %1 now, the rest only once that copy or snapshot goes.")
               .arg(q(Fmt::bytes(freed)));
}

QString lockedToast(const CleanItem& item) {
    QString why = "It is in use";
    if (item.lockedReason) {
        why = q(*item.lockedReason);
        // Cuts off what follows the first separator, as the toast already says "is kept": "In use
        // by Python · kept" leaves "In use by Python".
        if (const auto at = why.indexOf(dot); at >= 0) why = why.left(at);
    }
    return q(item.name) + " is kept. " + why + ".";
}

QString noteLine(const CleanItem& item) {
    return item.isLocked() ? QStringLiteral("Kept while it runs") : q(FindingLook::shortNote(item));
}

QString accessibilityValue(bool on, bool locked) {
    // Locked wins, whatever the tick says.
    if (locked) return "kept";
    return on ? "ticked" : "not ticked";
}

double barFraction(std::int64_t size, std::int64_t maxSize) {
    const double share = static_cast<double>(size) / static_cast<double>(std::max<std::int64_t>(maxSize, 1));
    // Small findings keep a visible sliver: 1 of 100 gives 0.04, while 50 of 100 gives 0.5.
    // Nothing caps the top, so maxSize has to be the largest size in the list, as section() works
    // it out.
    return std::max(share, 0.04);
}

QString tierInfo(Tier tier) {
    switch (tier) {
    case Tier::safe:
        return "Caches apps rebuild by themselves. Old ones start ticked: apps you removed or have not used in a "
               "month, and update leftovers. Caches of apps you use start unticked unless space is low, because "
               "clearing them makes those apps slower for a while and the space comes back.";
    case Tier::rebuildable:
        return "Build output and downloaded packages. They come back the next time you install or build.";
    case Tier::yourCall:
        return "Big things only you can judge. They go to the Trash, so you can still get them back.";
    }
    // Reached only by a value that none of the cases names.
    return {};
}

QString emptyMessage(bool scanned, bool homeUnreadable) {
    // An unreadable home is reported only after the scan; until then the message stays
    // "Measuring…".
    if (scanned && homeUnreadable) return QString::fromUtf8(Words::homeUnreadable);
    return scanned ? QStringLiteral("Nothing left to clear here.") : QStringLiteral("Measuring\u2026");
}

std::vector<CleanItem> Section::hidden() const {
    if (!collapsed) return {};
    // The start stays inside the list because section() collapses only lists longer than `shown`.
    // Any other code that fills a Section must keep to that.
    return {items.begin() + static_cast<std::ptrdiff_t>(shown), items.end()};
}

Section section(std::vector<CleanItem> tierItems, bool expanded) {
    Section s;
    s.items = std::move(tierItems);
    // A list just one longer than the preview shows in full, so a collapsed section hides at least
    // two rows and its last line is not spent on "1 more".
    const bool long_ = s.items.size() > preview + 1;
    s.collapsed = !expanded && long_;
    s.showFewer = !s.collapsed && long_;
    s.shown = s.collapsed ? preview : s.items.size();
    // Taken over hidden items too, so the bars keep their scale when the section is expanded.
    for (const auto& i : s.items) s.maxSize = std::max(s.maxSize, i.size);
    return s;
}

More more(const std::vector<CleanItem>& hidden, const std::set<std::string>& selected) {
    More m;
    const auto n = static_cast<long long>(hidden.size());
    m.count = QString::number(n) + " more";
    long long ticked = 0;
    for (const auto& i : hidden) {
        m.total += i.size;
        if (selected.count(i.id)) ++ticked;
    }
    // With 5 hidden, 5 ticked reads "All ticked", 2 reads "2 ticked" and 0 reads "None ticked".
    m.ticks = ticked == n ? QStringLiteral("All ticked")
              : ticked    ? QString::number(ticked) + " ticked"
                          : QStringLiteral("None ticked");
    // Two hidden findings give 2 icons, nine give 4.
    m.icons = std::min<std::size_t>(hidden.size(), 4);
    return m;
}

QString updatingDetail(const ScanProgress& progress, const QLocale& locale) {
    // Only the measuring stage has a known total. Before it, the folders looked through are the
    // sole measure, and a count of 0 gets words instead of a number.
    if (progress.stage == ScanProgress::Stage::measuring)
        return "Measuring " + QString::number(progress.done) + " of " + QString::number(progress.total);
    if (progress.checked < 1) return "Looking for caches";
    return "Looking through " + locale.toString(static_cast<qlonglong>(progress.checked)) + " folders";
}

// An unknown fraction and one below 0.03 both draw as 0.03, so the line shows from the start.
double lineFraction(std::optional<double> fraction) { return std::max(fraction.value_or(0.03), 0.03); }

// The same idea for the arc, with a floor of 0.02.
double arcFraction(double fraction) { return std::max(fraction, 0.02); }

QString stepLine(const ScanProgress& progress) {
    const QString label = q(progress.label);
    // Outside the measuring stage the label stands alone, with no verb put before it.
    return progress.stage == ScanProgress::Stage::measuring ? "Measuring " + label : label;
}

}  // namespace kestrova::CleanText
