/*
 * Checks how a scan candidate turns into a clean item, and the small value types both carry. A
 * candidate's item() call takes a measured size and yields the finished item, which derives the
 * reveal list, the lock and the default tick from the candidate's fields. The other tests cover
 * the display text for locations, refill tracking, equality with hashing, and conversion between
 * enums and their raw values.
 */
#include "core/Finding.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace kestrova;

namespace {

// Sets only the descriptive fields and two paths. The reveal list, lock reason, minimum size,
// measure and removal keep their defaults, and the Defaults test relies on that.
Candidate candidate() {
    Candidate c;
    c.id = "cache:Slack";
    c.tier = Tier::safe;
    c.name = "Slack";
    c.location = "~/Library/Caches/Slack";
    c.note = "refills on its own";
    c.paths = {"/home/u/Library/Caches/Slack", "/home/u/Library/Application Support/Slack/Cache"};
    return c;
}

TEST(Candidate, ItemCopiesFieldsAndAppliesTheRules) {
    Candidate c = candidate();
    c.cacheKind = CacheKind::idle;
    c.lastUsed = 1'700'000'000;
    CleanItem it = c.item(42);
    EXPECT_EQ(it.id, c.id);
    EXPECT_EQ(it.size, 42);
    EXPECT_TRUE(it.defaultOn);
    EXPECT_FALSE(it.isLocked());
    EXPECT_EQ(it.reveal, c.paths);  // empty reveal falls back to the paths
    EXPECT_EQ(it.cacheKind, CacheKind::idle);
    EXPECT_EQ(it.lastUsed, 1'700'000'000);

    // The same candidate is changed and converted again, so the two results differ only through
    // these fields and the size: a non-empty reveal list replaces the paths, and a lock reason
    // turns the default tick off.
    c.reveal = {"/elsewhere"};
    c.lockedReason = "Slack is open";
    it = c.item(1);
    EXPECT_EQ(it.reveal, std::vector<std::string>{"/elsewhere"});
    EXPECT_TRUE(it.isLocked());
    EXPECT_FALSE(it.defaultOn);  // a locked finding never starts ticked
}

TEST(Candidate, Defaults) {
    Candidate c = candidate();
    EXPECT_EQ(c.minSize, 10'000'000);
    EXPECT_TRUE(c.measure.isTree());
    EXPECT_TRUE(c.removal.isDelete());
    EXPECT_TRUE(c.defaultOn);
    // A measure built from a callable is not a tree measure. Only the kind is checked; the value 3
    // is not read here.
    EXPECT_FALSE(Measure::with([] { return std::optional<std::int64_t>(3); }).isTree());
}

// The short form drops the leading ~/Library/, shortens Application Support to App Support and
// turns " and " between two places into " + ". A path outside that folder stays whole, and the
// lower-case row shows that the match is case-sensitive.
TEST(CleanItem, ShortAndFullLocation) {
    const struct {
        const char* location;
        const char* shortLocation;
    } cases[] = {
        {"~/Library/Caches/com.example.app", "Caches/com.example.app"},
        {"~/Library/Application Support/Code/Cache", "App Support/Code/Cache"},
        {"~/Library/Caches and Application Support", "Caches + App Support"},
        {"~/Developer/app/node_modules", "~/Developer/app/node_modules"},
        {"~/library/caches/x", "~/library/caches/x"},
    };
    for (const auto& c : cases) {
        CleanItem it;
        it.location = c.location;
        EXPECT_EQ(it.shortLocation(), c.shortLocation) << c.location;
    }

    CleanItem it;
    it.location = "~/Library/Caches/Slack";
    EXPECT_EQ(it.fullLocation(), "~/Library/Caches/Slack");
    it.paths = {"/a"};
    EXPECT_EQ(it.fullLocation(), "~/Library/Caches/Slack");
    // The suffix counts all paths, so three paths give "3 folders", while zero or one path adds
    // nothing.
    it.paths = {"/a", "/b", "/c"};
    EXPECT_EQ(it.fullLocation(), "~/Library/Caches/Slack, 3 folders");
}

// Tier::safe tracks a refill with a cache id. In the other tiers the id decides, and it must match
// in full: "device-support" tracks in both, while "device-support2" guards against a prefix match.
TEST(CleanItem, TracksRefill) {
    const struct {
        Tier tier;
        const char* id;
        bool tracks;
    } cases[] = {
        {Tier::safe, "cache:x", true},
        {Tier::yourCall, "device-support", true},
        {Tier::rebuildable, "device-support", true},
        {Tier::rebuildable, "project:/p", false},
        {Tier::yourCall, "device-support2", false},
    };
    for (const auto& c : cases) {
        CleanItem it;
        it.tier = c.tier;
        it.id = c.id;
        EXPECT_EQ(it.tracksRefill(), c.tracks) << c.id;
    }
}

TEST(CleanItem, EqualityAndHashCoverEveryField) {
    CleanItem a = candidate().item(10);
    CleanItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.lastUsed = 5;
    EXPECT_NE(a, b);
    EXPECT_NE(a.hash(), b.hash());
    b = a;
    b.cacheKind = CacheKind::active;
    EXPECT_NE(a, b);
    // The repeated a collapses into one entry and b stays apart through its cacheKind alone, which
    // needs hash and equality to agree.
    std::unordered_set<CleanItem> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Removal, Equality) {
    EXPECT_EQ(Removal::del(), Removal::del());
    EXPECT_NE(Removal::del(), Removal::trash());
    const Removal brew = Removal::command({"/opt/homebrew/bin/brew", "cleanup", "--prune=all"});
    EXPECT_EQ(brew, Removal::command({"/opt/homebrew/bin/brew", "cleanup", "--prune=all"}));
    EXPECT_EQ(brew.hash(), Removal::command({"/opt/homebrew/bin/brew", "cleanup", "--prune=all"}).hash());
    EXPECT_NE(brew, Removal::command({"/opt/homebrew/bin/brew", "cleanup", "--prune=all", "-n"}));
    // The kind counts as well as the arguments: a command with no arguments is still not a delete.
    EXPECT_NE(Removal::command({}), Removal::del());
}

TEST(RawValues, TierAndCacheKind) {
    // Goes from raw to tier and back, so a renumbered tier fails here. Values just outside the
    // range, 3 and -1, give no tier.
    for (int raw : {0, 1, 2}) {
        ASSERT_TRUE(TierInfo::fromRaw(raw));
        EXPECT_EQ(TierInfo::raw(*TierInfo::fromRaw(raw)), raw);
    }
    EXPECT_FALSE(TierInfo::fromRaw(3));
    EXPECT_FALSE(TierInfo::fromRaw(-1));
    EXPECT_EQ(TierInfo::title(Tier::yourCall), "Your call");
    EXPECT_EQ(TierInfo::shortName(Tier::rebuildable), "rebuild");
    EXPECT_EQ(TierInfo::blurb(Tier::safe), "caches that refill on their own");
    EXPECT_LT(Tier::safe, Tier::rebuildable);

    for (CacheKind k : CacheKindInfo::allCases) EXPECT_EQ(CacheKindInfo::fromRaw(CacheKindInfo::raw(k)), k);
    // Raw names match exactly: a capital letter or an empty string gives no kind.
    EXPECT_FALSE(CacheKindInfo::fromRaw("Active"));
    EXPECT_FALSE(CacheKindInfo::fromRaw(""));
    EXPECT_TRUE(CacheKindInfo::isStale(CacheKind::orphan));
    EXPECT_FALSE(CacheKindInfo::isStale(CacheKind::active));
}

}  // namespace
