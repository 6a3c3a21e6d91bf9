/*
 * Checks the wording and arithmetic that CleanText supplies to the Clean screen: badges, locked
 * rows, folded sections, the More row, size bars and scan progress. Many tests walk a table of
 * named cases, building CleanItem values with small helpers and comparing the returned text or
 * numbers. No widget is created, so a failure here points at the rules and not at drawing or
 * layout. One test runs a real History on a hand-set clock, to show that the refill note it
 * produces is the one the badge accepts.
 */
#include "ui/clean/CleanText.h"

#include "core/Clock.h"
#include "core/Palette.h"
#include "engine/storage/History.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"
#include "ui/design/Colors.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrova {
namespace {

constexpr std::int64_t MB = 1'000'000;
// Wednesday 17 March 2027, 10:00 UTC.
constexpr Date now = 1'805'277'600;

// The id doubles as the display name, so texts that quote the name can be predicted from the id.
// The defaults give an unlocked safe finding of 100 MB, which by itself earns no badge, as the
// "nothing" case shows.
CleanItem finding(std::string id, Tier tier = Tier::safe, std::int64_t size = 100 * MB) {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.tier = tier;
    i.size = size;
    return i;
}

// Takes the item by value and returns the changed copy, so a case can be built inside a table
// initializer and the item passed in stays as it was.
CleanItem with(CleanItem i, std::function<void(CleanItem&)> fn) {
    fn(i);
    return i;
}

// ---- badges

TEST(CleanBadge, FirstRuleThatHoldsWithItsTooltip) {
    // The idle case prints a calendar day, and the day depends on the time zone. 47 days before
    // 10:00 UTC on 17 March is 10:00 UTC on 29 January, which is still 28 January in a zone eleven
    // hours behind.
    test::ScopedTz utc("UTC0");
    const std::optional<std::string> refill = "Back to 80% within a day of the last clear";
    const struct {
        const char* what;
        CleanItem item;
        std::optional<std::string> refill;
        // No text means that no badge is expected, and symbol and tooltip are then not compared.
        std::optional<QString> text;
        QString symbol;
        QString tooltip;
    } cases[] = {
        {"locked beats all",
         with(finding("a"),
              [](CleanItem& i) {
                  // Lock, refill note, orphan kind and "open now" all apply here, so the case
                  // fails if another rule is tried before the lock. The tooltip also shows the
                  // reason split at the middle dot, with each part capitalised and closed with a
                  // full stop.
                  i.lockedReason = "Docker is running \u00B7 pid 12";
                  i.cacheKind = CacheKind::orphan;
                  i.note = "x \u00B7 open now";
              }),
         refill, "In use", "lock.fill",
         "Docker is running. Pid 12. Kestrova never touches a folder something is running in."},
        {"locked by a program in it, each part a sentence",
         with(finding("a2"), [](CleanItem& i) { i.lockedReason = "In use by Python \u00B7 kept"; }),
         std::nullopt, "In use", "lock.fill",
         "In use by Python. Kept. Kestrova never touches a folder something is running in."},
        {"refill note", with(finding("b"), [](CleanItem& i) { i.note = "x \u00B7 open now"; }), refill,
         "Refills fast", "arrow.clockwise",
         "Back to 80% within a day of the last clear. Clearing it again only buys space for a day or two, and the "
         "app is slower while it rebuilds."},
        {"open now",
         with(finding("c"),
              [](CleanItem& i) {
                  // Both trailing "cache" words must go, because the tooltip names the app as
                  // plain "Slack". The orphan kind set below shows that "open now" is tried before
                  // the cache kind.
                  i.name = "Slack cache cache";
                  i.note = "Chat \u00B7 open now";
                  i.cacheKind = CacheKind::orphan;
              }),
         std::nullopt, "Open", "bolt.fill",
         "Slack is open, so a little of this refills right away. Quit it first for a full clean."},
        {"orphan", with(finding("d"), [](CleanItem& i) { i.cacheKind = CacheKind::orphan; }), std::nullopt,
         "App removed", "checkmark", "The app this belongs to is not on this computer any more, so nothing refills it."},
        {"leftover", with(finding("e"), [](CleanItem& i) { i.cacheKind = CacheKind::leftover; }), std::nullopt,
         "Leftovers", "checkmark", "Update files, logs or old downloads that nothing reads again."},
        {"idle without a date", with(finding("f"), [](CleanItem& i) { i.cacheKind = CacheKind::idle; }),
         std::nullopt, "Unused", "moon.zzz", "Not used for over a month, so clearing it slows down nothing you use."},
        {"idle with a date",
         with(finding("g"),
              [](CleanItem& i) {
                  i.cacheKind = CacheKind::idle;
                  // 17 days back from 17 March is 28 February, 28 more is 31 January, and the last
                  // 2 reach 29 January.
                  i.lastUsed = now - 47 * 86400;
              }),
         std::nullopt, "Unused since Jan 29", "moon.zzz",
         "Not used for over a month, so clearing it slows down nothing you use."},
        {"stale kind hides To Trash and change labels",
         with(finding("h"),
              [](CleanItem& i) {
                  // The kind wins over both the removal and the note, so a leftover headed for the
                  // Trash is still labelled by what it is.
                  i.cacheKind = CacheKind::leftover;
                  i.removal = Removal::trash();
                  i.note = "x \u00B7 changed today";
              }),
         std::nullopt, "Leftovers", "checkmark", "Update files, logs or old downloads that nothing reads again."},
        {"to trash hides the change label",
         with(finding("i"),
              [](CleanItem& i) {
                  i.removal = Removal::trash();
                  i.note = "x \u00B7 changed today";
              }),
         std::nullopt, "To Trash", "trash",
         "This goes to the Trash instead of being deleted, so you can still get it back."},
        {"active trash", with(finding("j"), [](CleanItem& i) {
             // An active kind earns no badge of its own, so the choice falls through to the
             // removal rule.
             i.cacheKind = CacheKind::active;
             i.removal = Removal::trash();
         }),
         std::nullopt, "To Trash", "trash",
         "This goes to the Trash instead of being deleted, so you can still get it back."},
        {"changed yesterday",
         with(finding("k", Tier::rebuildable), [](CleanItem& i) { i.note = "Build output \u00B7 changed yesterday"; }),
         std::nullopt, "Changed yesterday", "clock",
         "You worked on this yesterday, so it starts unticked. Tick it if you are done with it."},
        {"changed today", with(finding("l"), [](CleanItem& i) { i.note = "x \u00B7 changed today"; }), std::nullopt,
         "Changed today", "clock", "You worked on this today, so it starts unticked. Tick it if you are done with it."},
        {"nothing", finding("m"), std::nullopt, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = CleanText::badge(c.item, c.refill);
        // ASSERT leaves the whole test on a mismatch, which keeps the dereferences below from
        // running on an empty optional. The cases after the failing one are then not run.
        ASSERT_EQ(b.has_value(), c.text.has_value());
        if (!b) continue;
        EXPECT_EQ(b->text, *c.text);
        EXPECT_EQ(b->symbol, c.symbol);
        EXPECT_EQ(b->tooltip, c.tooltip);
    }
}

TEST(CleanBadge, ColoursByKind) {
    // The empty braces pass no refill note, so the lock, the removal and the item's note decide
    // the badge in turn.
    const auto locked = CleanText::badge(with(finding("a"), [](CleanItem& i) { i.lockedReason = "x"; }), {});
    EXPECT_EQ(locked->fg, Colors::q(Palette::blueText));
    EXPECT_EQ(locked->bg, Colors::q(Palette::blue, 0.14));
    const auto trash = CleanText::badge(with(finding("b"), [](CleanItem& i) { i.removal = Removal::trash(); }), {});
    EXPECT_EQ(trash->fg, Colors::q(Palette::purpleText));
    const auto recent = CleanText::badge(with(finding("c"), [](CleanItem& i) { i.note = "x \u00B7 changed today"; }), {});
    EXPECT_EQ(recent->fg, Colors::q(Palette::text2));
    EXPECT_EQ(recent->bg, Colors::hex(0x2A2C33));
}

TEST(CleanBadge, RefillNoteFromTheHistory) {
    test::FakeTree tree("badge");
    // The clear is dated two hours before now, well inside the one-day window that the note speaks
    // of.
    ManualClock clock(now - 7200);
    History history(tree.folder("support"), clock, Saving::off);
    const CleanItem chrome = finding("chrome", Tier::safe, 900 * MB);
    // Only the size differs in the copy, so the cleared item and the one measured later share an
    // id. 1000 MB cleared and 900 MB found again gives the 90% in the tooltip.
    history.recordCacheClears({with(chrome, [](CleanItem& i) { i.size = 1000 * MB; })});
    // The clock has to move between the two calls, or the refill would carry the same time as the
    // clear.
    clock.set(now);
    history.noteRefills({chrome});
    const auto b = CleanText::badge(chrome, history.refillNote(chrome));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text, "Refills fast");
    EXPECT_TRUE(b->tooltip.startsWith("Back to 90% within a day of the last clear. Clearing it again")) << b->tooltip.toStdString();
    // A finding the history has never seen cleared has no note.
    EXPECT_FALSE(CleanText::badge(finding("other"), history.refillNote(finding("other"))));
}

// ---- locked rows

TEST(CleanLocked, ToastTexts) {
    const struct {
        const char* what;
        std::optional<std::string> reason;
        QString want;
    } cases[] = {
        {"one part", "Docker is running", "db is kept. Docker is running."},
        {"two parts", "cargo is building in it \u00B7 pid 4121", "db is kept. cargo is building in it."},
        {"no reason", std::nullopt, "db is kept. It is in use."},
        {"reason ending in a full stop", "Open in Slack.", "db is kept. Open in Slack.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CleanItem i = finding("db");
        i.lockedReason = c.reason;
        EXPECT_EQ(CleanText::lockedToast(i), c.want);
    }
}

TEST(CleanLocked, NoteLineAndAccessibility) {
    CleanItem i = finding("db");
    // The part after the dot is a state that the badge already shows, so the note line drops it.
    i.note = "Images \u00B7 open now";
    EXPECT_EQ(CleanText::noteLine(i), "Images");
    // The note is still set, so this shows that a lock replaces the line and does not add to it.
    i.lockedReason = "in use";
    EXPECT_EQ(CleanText::noteLine(i), "Kept while it runs");
    // The first argument is the tick and the second the lock. A locked row reads as kept even
    // while it is ticked.
    EXPECT_EQ(CleanText::accessibilityValue(true, true), "kept");
    EXPECT_EQ(CleanText::accessibilityValue(true, false), "ticked");
    EXPECT_EQ(CleanText::accessibilityValue(false, false), "not ticked");
}

// ---- sections

std::vector<CleanItem> several(int n, std::int64_t size = 10 * MB) {
    std::vector<CleanItem> out;
    // Ids run f0, f1 and so on, and the selection sets in the More row test rely on them.
    for (int k = 0; k < n; ++k) out.push_back(finding("f" + std::to_string(k), Tier::safe, size));
    return out;
}

TEST(CleanSections, SevenShowAllEightFold) {
    // A folded section shows six rows but folds only from eight, so the More row stands for at
    // least two findings. With seven, folding would hide a single row behind another row.
    const struct {
        const char* what;
        int count;
        bool expanded;
        std::size_t shown;
        bool collapsed, showFewer;
    } cases[] = {
        {"empty", 0, false, 0, false, false},
        {"seven", 7, false, 7, false, false},
        {"seven, expanded: no Show fewer", 7, true, 7, false, false},
        {"eight", 8, false, 6, true, false},
        {"eight, expanded", 8, true, 8, false, true},
        {"forty", 40, false, 6, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = CleanText::section(several(c.count), c.expanded);
        EXPECT_EQ(s.shown, c.shown);
        EXPECT_EQ(s.collapsed, c.collapsed);
        EXPECT_EQ(s.showFewer, c.showFewer);
        // Six rows stay in view when folded, so 8 findings hide 2 and 40 hide 34. Otherwise
        // nothing is hidden.
        EXPECT_EQ(s.hidden().size(), c.collapsed ? std::size_t(c.count) - 6 : 0u);
    }
    EXPECT_EQ(CleanText::more(CleanText::section(several(8), false).hidden(), {}).count, "2 more");
}

TEST(CleanSections, MoreRowIconsTicksAndTotal) {
    auto hidden = several(6);
    // The locked finding stays in the hidden set, so "All ticked" needs its id too, and the total
    // still includes its size.
    hidden[5].lockedReason = "in use";
    const struct {
        const char* what;
        std::set<std::string> selected;
        QString ticks;
    } cases[] = {
        {"all", {"f0", "f1", "f2", "f3", "f4", "f5"}, "All ticked"},
        {"some", {"f0", "f3"}, "2 ticked"},
        {"a locked one still counts by the selection", {"f5"}, "1 ticked"},
        {"none", {}, "None ticked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CleanText::more(hidden, c.selected).ticks, c.ticks);
    }
    const auto m = CleanText::more(hidden, {});
    // Six findings are hidden but the icons stop at four. With two hidden there are two icons.
    EXPECT_EQ(m.icons, 4u);
    EXPECT_EQ(m.total, 60 * MB) << "locked ones too";
    EXPECT_EQ(CleanText::more(several(2), {}).icons, 2u);
}

TEST(CleanSections, BarsScaledToTheLargestOfTheWholeTier) {
    // Nine findings fold to six, so the largest, at index 8, is out of view. Its size must still
    // set the scale, or the bars would change length when the section is expanded.
    auto items = several(9, 10 * MB);
    items[8].size = 1000 * MB;  // hidden behind the More row
    const auto folded = CleanText::section(items, false);
    const auto open = CleanText::section(items, true);
    EXPECT_EQ(folded.maxSize, 1000 * MB);
    EXPECT_EQ(open.maxSize, folded.maxSize);
    EXPECT_DOUBLE_EQ(CleanText::barFraction(1000 * MB, folded.maxSize), 1.0);
    EXPECT_DOUBLE_EQ(CleanText::barFraction(1 * MB, folded.maxSize), 0.04) << "a thousandth is raised to 4 %";
    EXPECT_DOUBLE_EQ(CleanText::barFraction(500 * MB, folded.maxSize), 0.5);
    // An empty section reports 1 and not 0, so a fraction taken against it does not divide by
    // zero.
    EXPECT_EQ(CleanText::section({}, false).maxSize, 1);
}

TEST(CleanSections, TierTextsAndEmptyMessage) {
    EXPECT_EQ(CleanText::emptyMessage(false), QString::fromUtf8("Measuring\u2026"));
    EXPECT_EQ(CleanText::emptyMessage(true), "Nothing left to clear here.");
    // A scan that could not read the home folder found nothing because of it.
    EXPECT_EQ(CleanText::emptyMessage(true, true), "Kestrova cannot read your home folder.");
    // Until a scan has finished the message stays "Measuring…", even with the unreadable flag set.
    EXPECT_EQ(CleanText::emptyMessage(false, true), QString::fromUtf8("Measuring\u2026"));
    EXPECT_EQ(CleanText::tierInfo(Tier::rebuildable),
              "Build output and downloaded packages. They come back the next time you install or build.");
}

// ---- scan views

TEST(CleanScanText, DetailLineAndArc) {
    ScanProgress finding0;
    // This local hides the helper function of the same name for the rest of the test.
    ScanProgress finding;
    finding.checked = 12'345;
    ScanProgress measuring;
    measuring.stage = ScanProgress::Stage::measuring;
    measuring.done = 1200;
    measuring.total = 1350;
    measuring.label = "npm cache";
    // The locale is passed in, so the digit grouping does not depend on the machine running the
    // test: 12,345 in English and 12.345 in German.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(CleanText::updatingDetail(finding0, en), "Looking for caches");
    EXPECT_EQ(CleanText::updatingDetail(finding, en), "Looking through 12,345 folders");
    EXPECT_EQ(CleanText::updatingDetail(finding, QLocale(QLocale::German, QLocale::Germany)),
              "Looking through 12.345 folders");
    // The measuring counts are printed without grouping, unlike the folder count above.
    EXPECT_EQ(CleanText::updatingDetail(measuring, en), "Measuring 1200 of 1350");
    EXPECT_EQ(CleanText::stepLine(measuring), "Measuring npm cache");
    EXPECT_EQ(CleanText::stepLine(finding0), "Looking for caches and build folders");
    // An unknown fraction and a very small one both give the 0.03 minimum of the line. The arc has
    // its own minimum of 0.02, and 0.6 passes through both unchanged.
    EXPECT_DOUBLE_EQ(CleanText::lineFraction(std::nullopt), 0.03);
    EXPECT_DOUBLE_EQ(CleanText::lineFraction(0.01), 0.03);
    EXPECT_DOUBLE_EQ(CleanText::lineFraction(0.6), 0.6);
    EXPECT_DOUBLE_EQ(CleanText::arcFraction(0.01), 0.02);
    EXPECT_DOUBLE_EQ(CleanText::arcFraction(0.6), 0.6);
}

}  // namespace
}  // namespace kestrova
