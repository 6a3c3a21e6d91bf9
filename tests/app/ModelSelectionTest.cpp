/*
 * Checks how ticks are changed, remembered, summed and ordered, with locked findings mixed in
 * because they must stay out of each tick and sum. The tests share five findings across three
 * tiers, loaded by a helper that also clears the recorded announcements, so the counts cover the
 * test's own actions. Ticks and remembered choices are separate state: unticking removes the id
 * from the selection but leaves a false in the overrides.
 */
#include "tests/app/ModelFixture.h"

namespace kestrova {
namespace {

using test::finding;
using Field = AppModel::Field;

// Reduces findings to their ids in the same order, so that a comparison checks the sequence too.
std::vector<std::string> ids(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

class ModelSelection : public test::ModelTest {
protected:
    // Shares the safe tier with npm and yarn, so tier-wide actions have a locked finding to skip;
    // the your-call tier holds nothing but a locked one.
    CleanItem locked = finding("locked", Tier::safe, 5 * GB, CacheKind::idle, true, "In use");
    CleanItem npm = finding("npm", Tier::safe, 2 * GB, CacheKind::active, false);
    CleanItem yarn = finding("yarn", Tier::safe, 1 * GB, CacheKind::idle);
    CleanItem build = finding("project:a", Tier::rebuildable, 3 * GB);
    CleanItem lockedOnly = finding("xcode", Tier::yourCall, 7 * GB, std::nullopt, true, "Open");

    // Loading findings this way ticks nothing, not even the idle and safe yarn, so tests start
    // from an empty selection.
    AppModel& withItems() {
        auto& m = make();
        m.setItems({locked, npm, yarn, build, lockedOnly});
        announced.clear();
        return m;
    }
};

TEST_F(ModelSelection, ToggleOnALockedFindingChangesNothing) {
    auto& m = withItems();
    m.toggle(locked);
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(count(Field::selected), 0);
    EXPECT_TRUE(m.overrides().empty());
}

TEST_F(ModelSelection, ToggleTwiceComesBackAndRemembersTheLastChoice) {
    auto& m = withItems();
    m.toggle(npm);
    EXPECT_EQ(m.selected(), std::set<std::string>{"npm"});
    EXPECT_EQ(m.overrides().at("npm"), true);
    m.toggle(npm);
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(m.overrides().at("npm"), false);
    EXPECT_EQ(count(Field::selected), 2);
}

// The safe tier holds three findings, one of them locked, so two announcements are expected
// although both ids were already ticked. The locked one does not stop the tier from counting as
// fully selected.
TEST_F(ModelSelection, SetAllAnnouncesOncePerUnlockedFindingEvenWhenNothingChanges) {
    auto& m = withItems();
    m.setSelected({"npm", "yarn"});
    announced.clear();
    m.setAll(Tier::safe, true);
    EXPECT_EQ(count(Field::selected), 2);
    EXPECT_EQ(m.selected(), (std::set<std::string>{"npm", "yarn"}));
    EXPECT_EQ(m.overrides(), (std::map<std::string, bool>{{"npm", true}, {"yarn", true}}));
    EXPECT_TRUE(m.allSelected(Tier::safe));

    m.setAll(Tier::safe, false);
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(m.overrides().at("yarn"), false);
}

TEST_F(ModelSelection, SetAllOnEmptyOrAllLockedTiersDoesNothing) {
    auto& m = withItems();
    m.setItems({locked, npm});
    announced.clear();
    m.setAll(Tier::rebuildable, true);
    m.setItems({lockedOnly});
    announced.clear();
    m.setAll(Tier::yourCall, true);
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(count(Field::selected), 0);
    EXPECT_TRUE(m.overrides().empty());
}

// A tier with nothing to tick must not count as fully selected, which a plain "no unticked
// finding" test would get wrong.
TEST_F(ModelSelection, AllSelectedIsFalseWithoutUnlockedFindings) {
    auto& m = withItems();
    EXPECT_FALSE(m.allSelected(Tier::yourCall)) << "only locked findings";
    m.setItems({npm});
    EXPECT_FALSE(m.allSelected(Tier::rebuildable)) << "no findings";
    m.setSelected({"npm"});
    EXPECT_TRUE(m.allSelected(Tier::safe));
}

TEST_F(ModelSelection, SumsIgnoreTicksOrLockedFindings) {
    auto& m = withItems();
    m.setSelected({"npm", "locked", "xcode"});  // locked ids as if they slipped in
    // The safe tier sums to 2 + 1 = 3 GB without the locked 5 GB. Adding the rebuildable 3 GB
    // gives 6 GB cleanable, and the locked 7 GB is left out as well.
    EXPECT_EQ(m.total(Tier::safe), 3 * GB);
    EXPECT_EQ(m.cleanable(), 6 * GB);
    EXPECT_EQ(m.ticked(Tier::safe), 2 * GB);
    EXPECT_EQ(m.ticked(Tier::yourCall), 0);
    EXPECT_EQ(ids(m.selectedItems()), std::vector<std::string>{"npm"});
}

// Unlocked findings come before locked ones, and stale ones lead within both groups whatever their
// size: the 1-byte orphan precedes the active 10 GB, and the 1-byte locked leftover precedes the
// locked 90 GB. The two 1 GB findings tie and keep their input order.
TEST(ModelRulesTierOrder, StaleUnlockedFirstThenBySize) {
    const std::vector<CleanItem> items{
        finding("active-big", Tier::safe, 10 * GB, CacheKind::active),
        finding("stale-tiny", Tier::safe, 1, CacheKind::orphan),
        finding("locked-huge", Tier::safe, 90 * GB, std::nullopt, true, "Open"),
        finding("locked-stale", Tier::safe, 1, CacheKind::leftover, true, "Open"),
        finding("plain-1gb", Tier::safe, 1 * GB),
        finding("active-1gb", Tier::safe, 1 * GB, CacheKind::active),
        finding("other-tier", Tier::rebuildable, 99 * GB),
    };
    EXPECT_EQ(ids(ModelRules::tierItems(items, Tier::safe)),
              (std::vector<std::string>{"stale-tiny", "active-big", "plain-1gb", "active-1gb", "locked-stale",
                                        "locked-huge"}));
}

}  // namespace
}  // namespace kestrova
