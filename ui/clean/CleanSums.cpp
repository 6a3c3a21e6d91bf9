/*
 * Turns a clean's findings, progress and report into the figures and sentences shown before,
 * during and after it. Nothing here keeps state: callers pass in what they hold and get a value
 * back. Lists of findings are first folded into small sums, which the wording functions then read,
 * so a label and the bar beside it can rest on the same numbers. The result and banner texts ask
 * ModelRules how the clean ended instead of deciding it again, and both build on the same wording
 * for compressed files and for what Empty Trash left behind.
 */
#include "ui/clean/CleanSums.h"

#include "app/ModelRules.h"
#include "core/Fmt.h"
#include "ui/design/Typeset.h"

#include <QStringList>

#include <algorithm>

namespace kestrova::CleanSums {

namespace {

QString b(std::int64_t n) { return QString::fromStdString(Fmt::bytes(n)); }
// The size goes along because a string_view need not end in a null byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// None of the clean's findings went: they are all still in the list.
bool noFinding(const CleanReport& r) {
    // Both tests must hold, so one finding counted as removed is enough to drop the "still in the
    // list" sentence from the sheet and the banner.
    return r.removedCount == 0 && ModelRules::cleanEnd(r) == ModelRules::CleanEnd::nothingWent;
}

// Where the disk gave back less than the files came to, said before the
// rest; "" otherwise.
QString gaveBack(const CleanReport& r) {
    if (!ModelRules::gaveBackLess(r)) return {};
    // The trailing space belongs to the sentence: callers put the next one straight after it.
    return QStringLiteral("The files came to %1; the disk compresses files, so it gave back less. ")
        .arg(b(r.listed));
}

}  // namespace

std::int64_t other(std::int64_t used, std::int64_t cleanable, std::int64_t swap) {
    // The parts can overlap or be read at different moments: 100 used, 70 cleanable and 40 swap
    // would give -10, which becomes 0.
    return std::max<std::int64_t>(used - cleanable - swap, 0);
}

QString title(bool scanned, std::int64_t cleanable, std::int64_t held) {
    if (!scanned) return QStringLiteral("Measuring what can go");
    // Space that can go now wins over held space, so the held wording shows only when clearing
    // frees nothing at once.
    if (cleanable > 0) return QStringLiteral("Up to %1 can go").arg(b(cleanable));
    // Findings are there; deleting them frees nothing while a copy or a snapshot holds them.
    if (held > 0) return QStringLiteral("A copy or a snapshot still holds all %1 found").arg(b(held));
    return QStringLiteral("Nothing left to clean");
}

std::int64_t held(const std::vector<CleanItem>& items) {
    std::int64_t sum = 0;
    for (const auto& i : items)
        if (!i.isLocked()) sum += i.kept;
    return sum;
}

// With 50 available and 20 ticked, 5 of them bound for the Trash, the sentence names 65.
QString sentence(std::int64_t available, std::int64_t ticked, std::int64_t toTrash, bool compressed) {
    if (ticked < 1) return QStringLiteral("Tick something to see what you would get back");
    // What goes to the Trash still takes room until the Trash is emptied.
    const QString left = b(available + ticked - toTrash);
    // The figures of compressed files are the most they take: said once, here.
    if (compressed)
        return QStringLiteral("Clearing what is ticked leaves up to %1 free: the disk compresses files")
            .arg(left);
    return QStringLiteral("Clearing what is ticked leaves %1 free").arg(left);
}

Ticked ticked(const std::vector<CleanItem>& selectedItems) {
    Ticked t;
    for (const auto& i : selectedItems) {
        // A locked finding adds nothing even when it is in the selection.
        if (i.isLocked()) continue;
        t.bytes += i.size;
        // These bytes were also added to the total above, so toTrash is a part of bytes and
        // sentence() can subtract it.
        if (i.removal.isTrash()) t.toTrash += i.size;
        if (i.compressed > 0) t.compressed = true;
    }
    return t;
}

// Bytes alone would miss ticked findings whose size is 0, hence anyTicked as well.
bool partial(const Tile& t) { return (t.ticked > 0 || t.anyTicked) && !t.allTicked; }

// An empty tile gives 0 instead of a division by zero.
double fraction(const Tile& t) { return t.total >= 1 ? double(t.ticked) / double(t.total) : 0.0; }

QString status(const Tile& t) {
    // The order matters: sums are not worded while measuring, and a tile with nothing unlocked
    // must not reach the tick wording below.
    if (t.measuring) return QStringLiteral("Measuring\u2026");
    if (!t.hasUnlocked) return QStringLiteral("Nothing here");
    // The same test as partial(). Past this line, a tile that is not fully ticked has nothing
    // ticked at all.
    if (!t.allTicked && (t.ticked > 0 || t.anyTicked)) return b(t.ticked) + QStringLiteral(" ticked");
    if (!t.allTicked) return QStringLiteral("None ticked");
    return QStringLiteral("All ticked");
}

QString amount(const Tile& t) { return (t.compressed ? QStringLiteral("Up to ") : QString()) + b(t.total); }

QString accessibleName(const Tile& t, Tier tier) {
    // Names what a press does, not the present state, so a partly ticked tile reads "Tick all".
    return (t.allTicked ? QStringLiteral("Untick all ") : QStringLiteral("Tick all ")) + q(TierInfo::title(tier));
}

Counts counts(const std::vector<CleanItem>& selectedItems) {
    Counts c;
    for (const auto& i : selectedItems) {
        if (i.isLocked()) continue;
        c.total += i.size;
        c.held += i.kept;
        ++c.count;
        // Raised only for items already in count, which keeps deleteCount() from going below 0.
        if (i.removal.isTrash()) ++c.trashCount;
        if (i.compressed > 0) c.compressed = true;
    }
    return c;
}

QString headline(const Counts& c) {
    // Goes by the count, not the bytes: ticked findings that free nothing now are still not
    // "Nothing ticked".
    return c.count == 0 ? QStringLiteral("Nothing ticked") : b(c.total) + QStringLiteral(" ticked");
}

QString footerSentence(const Counts& c, bool nudge) {
    if (c.count == 0)
        return nudge ? QStringLiteral("Tick something in the list first") : QStringLiteral("Tick what you want gone");
    // What the button frees is only what no copy or snapshot holds.
    if (c.held > 0 && c.total < 1)
        return QStringLiteral("A copy or a snapshot still holds all %1: no space back until it goes.")
            .arg(b(c.held));
    // The total is at least 1 here, so "more" means on top of the figure in the headline. Both
    // held sentences come before the item counts, which therefore show only when nothing is held.
    if (c.held > 0)
        return QStringLiteral("A copy or a snapshot still holds %1 more: that comes back once it goes.")
            .arg(b(c.held));
    const QString n = QString::number(c.count);
    if (c.trashCount == 0)
        return n + (c.count == 1 ? QStringLiteral(" item") : QStringLiteral(" items")) +
               QStringLiteral(". All of it comes back on its own.");
    if (c.deleteCount() == 0)
        return n + (c.count == 1 ? QStringLiteral(" item goes") : QStringLiteral(" items go")) +
               QStringLiteral(" to the Trash.");
    // Both kinds are present here: 5 ticked with 2 bound for the Trash reads "3 deleted, 2 to the
    // Trash."
    return QStringLiteral("%1 deleted, %2 to the Trash.").arg(c.deleteCount()).arg(c.trashCount);
}

QString freeLabel(const Counts& c) {
    if (c.count == 0) return QStringLiteral("Free space");
    return (c.compressed ? QStringLiteral("Free up to ") : QStringLiteral("Free ")) + b(c.total);
}

std::vector<double> tierFractions(const std::vector<std::int64_t>& tickedByTier, std::int64_t total) {
    std::vector<double> out;
    // One share per tier in the order given. They add up to 1 only if the total passed in is the
    // sum of the tiers.
    for (auto t : tickedByTier) out.push_back(total < 1 ? 0.0 : double(t) / double(total));
    return out;
}

RowState rowState(int index, int done) {
    // `done` is both the number of handled rows and the index of the current one: at 2, rows 0 and
    // 1 are handled and row 2 is current. Once it equals the row count, no row is current.
    if (index < done) return RowState::handled;
    return index == done ? RowState::current : RowState::waiting;
}

// Counts from 1: with 5 in total, 2 done gives 3, and 5 done stays at 5 instead of 6.
int position(int done, int total) { return std::min(done + 1, total); }

QString statusLine(const CleanProgress& p) {
    const QString tail = p.label.empty() ? QStringLiteral(", finishing up") : QStringLiteral(", ") + q(p.label);
    // The tail is added after both arg() calls, so a percent sign and digit in a label cannot be
    // taken for a place marker.
    return QStringLiteral("%1 of %2").arg(position(p.done, p.total)).arg(p.total) + tail;
}

std::int64_t titleBytes(const std::vector<CleanItem>& items) {
    std::int64_t sum = 0;
    // Locked items count here too, unlike in held(), ticked() and counts().
    for (const auto& i : items) sum += i.size;
    return sum;
}

std::optional<int> scrollTarget(std::optional<int> before, int done, int count) {
    // Without an earlier value there is no change to follow, so the first reading does not scroll.
    if (!before || *before == done) return std::nullopt;
    // With 4 rows, going from 1 to 2 centres row 2, while going from 3 to 4 has no row left to
    // centre.
    if (done < 0 || done >= count) return std::nullopt;
    return done;
}

std::int64_t freeNow(const CleanSummary& s, const CleanReport& r, std::int64_t available, bool dryRun) {
    return dryRun ? s.before + r.freed : available;
}

QString trashOutcome(const CleanReport& r) {
    if (!r.emptied) return {};
    const Expunged& e = *r.emptied;
    QStringList stayed;
    if (e.changed > 0)
        stayed << (e.changed == 1
                       ? QStringLiteral("1 item stayed in the Trash: it has changed since this clean.")
                       : QStringLiteral("%1 items stayed in the Trash: they have changed since this clean.")
                             .arg(e.changed));
    if (e.unsure > 0)
        stayed << (e.unsure == 1
                       ? QStringLiteral("1 item stayed in the Trash: Kestrova could not tell it apart from another one.")
                       : QStringLiteral("%1 items stayed in the Trash: Kestrova could not tell them apart from others.")
                             .arg(e.unsure));
    if (!stayed.isEmpty()) {
        // "It" or "They" follows both reasons together: one changed and one unsure item make
        // "They".
        if (r.stillInTrash)
            stayed << (e.changed + e.unsure == 1 ? QStringLiteral("It still holds %1.") : QStringLiteral("They still hold %1."))
                          .arg(b(*r.stillInTrash));
        // Said once: the title says it where nothing at all went.
        const bool said = ModelRules::cleanEnd(r) == ModelRules::CleanEnd::nothingWent;
        return (e.removed == 0 && !said ? QStringLiteral("Nothing was emptied. ") : QString()) + stayed.join(u' ');
    }
    // Nothing stayed and nothing was removed. If some were removed and none stayed, there is
    // nothing to add and the result is empty.
    if (e.removed == 0) return QStringLiteral("Nothing was left to empty: this clean\u2019s items had already left the Trash.");
    return {};
}

QString resultSentence(const CleanSummary& s, const CleanReport& r, std::int64_t freeNow) {
    QString out = gaveBack(r) + QStringLiteral("You have %1 free now.").arg(b(freeNow));
    // The first case that fits adds its sentence. An emptied Trash ends the chain even when its
    // outcome is empty, so the later sentences are not added then.
    if (r.trashed >= 1) {
        out += QStringLiteral(" %1 is in the Trash until you empty it.").arg(b(r.trashed));
    } else if (r.emptied) {
        if (const QString outcome = trashOutcome(r); !outcome.isEmpty()) out += QStringLiteral(" ") + outcome;
    } else if (noFinding(r)) {
        out += QStringLiteral(" What stayed is still in the list.");
    } else if (std::all_of(s.items.begin(), s.items.end(), [](const CleanItem& i) { return i.tier == Tier::safe; })) {
        out += QStringLiteral(" Apps refill their caches as you use them.");
    }
    return out;
}

FreeBar freeBar(std::int64_t before, std::int64_t after, std::int64_t total) {
    const double scale = double(std::max<std::int64_t>(total, 1));
    // With 40 before, 55 after and a total of 100, the shares are 0.40 solid and 0.15 gained. If
    // free space fell from 40 to 30, gained is 0 and solid is 0.30. The scale is at least 1, so a
    // total of 0 does not divide by zero.
    const std::int64_t gained = std::max<std::int64_t>(after - before, 0);
    return {double(std::max<std::int64_t>(after - gained, 0)) / scale, double(gained) / scale};
}

QString resultTitle(const CleanReport& r) { return QString::fromStdString(ModelRules::cleanTitle(r)); }

bool allWent(const CleanReport& r) { return ModelRules::cleanEnd(r) == ModelRules::CleanEnd::allWent; }

QString failureTitle(const CleanReport& r) {
    const std::int64_t all = std::int64_t(r.failures.size());
    const std::int64_t notMoved = std::clamp<std::int64_t>(r.notMoved, 0, all);
    // The first clamp keeps this upper bound from going below 0, which std::clamp needs. Together
    // they make the three parts add up to the number of failures: 5 failures with 2 not moved and
    // 1 not removed leave 2 partly removed.
    const std::int64_t notRemoved = std::clamp<std::int64_t>(r.notRemoved, 0, all - notMoved);
    const std::int64_t partly = all - notMoved - notRemoved;
    QStringList parts;
    if (notMoved > 0) parts << QStringLiteral("%1 not moved to the Trash").arg(notMoved);
    if (notRemoved > 0) parts << QStringLiteral("%1 not removed").arg(notRemoved);
    if (partly > 0) parts << QStringLiteral("%1 not fully removed").arg(partly);
    return parts.join(QStringLiteral(", "));
}

QString bannerSecond(const CleanReport& r, std::int64_t available) {
    if (r.trashed < 1) {
        // Empty before Empty Trash has run, so no separate check is needed. Unlike in
        // resultSentence(), the outcome and the "still in the list" sentence can both appear.
        const QString outcome = trashOutcome(r);
        return gaveBack(r) + QStringLiteral("You have %1 free now.").arg(b(available)) +
               (outcome.isEmpty() ? QString() : QStringLiteral(" ") + outcome) +
               (noFinding(r) ? QStringLiteral(" What stayed is still in the list.") : QString());
    }
    // With items in the Trash, the free space figure gives way to the bytes still to be had.
    return gaveBack(r) +
           QStringLiteral("%1 is in the Trash. Empty it to get that space too.").arg(b(r.trashed));
}

QString bannerTip(const std::vector<std::string>& failures) {
    QStringList lines;
    // One paragraph each, set apart by a blank line: a name in one cannot
    // start a paragraph of its own.
    for (const auto& f : failures) lines << Typeset::oneLine(QString::fromStdString(f));
    return lines.join(QStringLiteral("\n\n"));
}

}  // namespace kestrova::CleanSums
