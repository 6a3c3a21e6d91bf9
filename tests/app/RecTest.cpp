/*
 * Pins down the value semantics that recommendation records rely on: what a record holds when
 * fields are left out, what makes two records equal, and how a reason maps to its tag. The cases
 * build records, actions and impacts directly and compare them, with no model or clock involved,
 * so they share no state and can run in any order.
 */
#include "app/Rec.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(RecRecords, TheSixDefaultedFields) {
    const Rec r{.id = "space", .now = true, .reason = RecReason::disk, .title = "See what can go"};
    EXPECT_FALSE(r.safe);
    EXPECT_EQ(r.caveat, std::nullopt);
    EXPECT_FALSE(r.arm);
    EXPECT_EQ(r.appPath, std::nullopt);
    EXPECT_EQ(r.cpuShare, 0);
    EXPECT_EQ(r.memory, 0);
}

TEST(RecRecords, EqualityTakesEveryField) {
    const Rec base{.id = "quit:a", .title = "Quit A", .tint = Palette::pink, .action = RecAction::quit("a")};
    Rec other = base;
    EXPECT_EQ(other, base);
    // The same pink, only slightly less opaque: a comparison that ignored opacity would fail here.
    other.tint = Palette::pink.opacity(0.99);
    EXPECT_NE(other, base) << "tint alone";
    // Going back to base before each change leaves one differing field, so every inequality is
    // down to the field just set.
    other = base;
    other.caveat = "";
    EXPECT_NE(other, base) << "a present caveat, even empty, differs from none";
    other = base;
    other.cpuShare = 0.5;
    EXPECT_NE(other, base);
    other = base;
    other.impact = RecImpact::memory("a");
    EXPECT_NE(other, base);
}

TEST(RecRecords, ActionsAndImpactsCompareByKindAndPayload) {
    EXPECT_EQ(RecImpact::memory("leftovers"), RecImpact::memory("leftovers"));
    EXPECT_NE(RecImpact::memory("leftovers"), RecImpact::memory("/Applications/Chrome.app"));
    // Same payload, different kind; the line above has the same kind and different payloads. Both
    // halves must take part in the comparison.
    EXPECT_NE(RecImpact::cpu("x"), RecImpact::memory("x"));
    EXPECT_EQ(RecImpact::disk(5), RecImpact::disk(5));
    EXPECT_NE(RecImpact::disk(5), RecImpact::disk(6));
    EXPECT_EQ(RecImpact::swap(), RecImpact::swap());

    EXPECT_EQ(RecAction::freeItems({"a", "b"}), RecAction::freeItems({"a", "b"}));
    EXPECT_NE(RecAction::freeItems({"a", "b"}), RecAction::freeItems({"b", "a"})) << "order counts";
    EXPECT_NE(RecAction::quit("a"), RecAction::relaunch("a"));
    EXPECT_NE(RecAction::quit("a"), RecAction::quit("b"));
    EXPECT_EQ(RecAction::open(Tab::clean), RecAction::open(Tab::clean));
    EXPECT_NE(RecAction::open(Tab::clean), RecAction::open(Tab::storage));
    EXPECT_NE(RecAction::restart(), RecAction::clearCaches());
}

TEST(RecRecords, ReasonTags) {
    struct Row {
        RecReason reason;
        std::string label, symbol;
        Color fg, bg;
    };
    // Shared by the last two rows, which also have the same symbol and text colour, so only the
    // label tells them apart.
    const Color grey = Color::hex(0x2A2C33);
    const std::vector<Row> rows{
        {RecReason::slow, "Slow now", "bolt.fill", Palette::orangeText, Palette::orange.opacity(0.14)},
        {RecReason::memory, "Memory tight", "memorychip", Palette::memText, Palette::browser.opacity(0.15)},
        {RecReason::disk, "Disk low", "internaldrive", Palette::amberText, Palette::amber.opacity(0.14)},
        {RecReason::wait, "Can wait", "clock", Palette::text2, grey},
        {RecReason::snoozed, "Not now", "clock", Palette::text2, grey},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RecReasonInfo::label(row.reason), row.label);
        EXPECT_EQ(RecReasonInfo::symbol(row.reason), row.symbol);
        // Strings show which row failed by themselves; colours do not, hence the label in the
        // message.
        EXPECT_EQ(RecReasonInfo::fg(row.reason), row.fg) << row.label;
        EXPECT_EQ(RecReasonInfo::bg(row.reason), row.bg) << row.label;
    }
    // The table's five rows match values 0 to 4. With implicit numbering, a reason inserted ahead
    // of snoozed moves it to 5 and fails here.
    EXPECT_EQ(static_cast<int>(RecReason::snoozed), 4);
}

}  // namespace
}  // namespace kestrova
