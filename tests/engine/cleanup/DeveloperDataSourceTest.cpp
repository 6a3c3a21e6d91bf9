/*
 * Checks the rows offered for Xcode and simulator data below Library/Developer: their tier, texts,
 * way of removal, tick and last use. Folders are created and then given an age, and the source
 * derives the cache kind or the device support tick from that age. Both change at about 30 days,
 * and the last test pins the exact second for device support.
 */
#include "ScanFixture.h"

#include "core/Fmt.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

// Folders with the right names in other places are ignored; only Library/Developer in the home
// counts.
TEST(DeveloperDataSource, NoDeveloperFolderNoRows) {
    ScanHome h;
    h.dir("Developer/Xcode/DerivedData");
    h.dir(".cache/Xcode/DerivedData");
    EXPECT_TRUE(rowsOf(DeveloperDataSource(), *h.scanner()).empty());
}

TEST(DeveloperDataSource, FiveRowsWithTheirTiersKindsAndTicks) {
    ScanHome h;
    for (const char* d : {"Xcode/DerivedData/App-abc", "CoreSimulator/Caches/dyld",
                          "Xcode/iOS DeviceSupport/17.0", "Xcode/Archives/2024", "CoreSimulator/Devices/X"})
        h.dir(std::string("Library/Developer/") + d);
    // Ages are set once all folders exist, because adding an entry to a folder renews its
    // modification time. 31 and 29 days lie on either side of the limit, so build data becomes
    // idle and simulator caches stay active.
    h.ageAll("Library/Developer/Xcode/DerivedData", 31 * kDay);
    h.ageAll("Library/Developer/CoreSimulator/Caches", 29 * kDay);
    h.ageAll("Library/Developer/Xcode/iOS DeviceSupport", 1 * kDay);

    const auto rows = rowsOf(DeveloperDataSource(), *h.scanner());
    ASSERT_THAT(ids(rows),
                ElementsAre("xcode-derived", "sim-caches", "device-support", "xcode-archives", "simulators"));
    struct Expect {
        Tier tier;
        std::string name, note, location;
        Removal::Kind removal;
        bool on;
        std::optional<CacheKind> kind;
        std::optional<Date> lastUsed;
    };
    const Date now = h.ctx.now;
    // Device support was used a day ago, so it is unticked and its note gains the date. Archives
    // and simulators hold data that isn't rebuilt, so they go to the trash and carry no last use.
    const std::vector<Expect> expected{
        {Tier::safe, "Xcode build data", "Rebuilt on the next build", "~/Library/Developer/Xcode/DerivedData",
         Removal::Kind::del, true, CacheKind::idle, now - 31 * kDay},
        {Tier::safe, "Simulator caches", "Rebuilt when a simulator starts",
         "~/Library/Developer/CoreSimulator/Caches", Removal::Kind::del, true, CacheKind::active,
         now - 29 * kDay},
        {Tier::rebuildable, "iOS device support files",
         "Copied again when a device connects" + middleDot + "used " + Fmt::day(now - kDay, now),
         "~/Library/Developer/Xcode/iOS DeviceSupport", Removal::Kind::del, false, std::nullopt, now - kDay},
        {Tier::yourCall, "Xcode archives", "Builds you archived for release",
         "~/Library/Developer/Xcode/Archives", Removal::Kind::trash, false, std::nullopt, std::nullopt},
        {Tier::yourCall, "Simulators", "Every simulator and its data",
         "~/Library/Developer/CoreSimulator/Devices", Removal::Kind::trash, false, std::nullopt,
         std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].tier, expected[i].tier);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].note, expected[i].note);
        EXPECT_EQ(rows[i].location, expected[i].location);
        EXPECT_EQ(rows[i].removal.kind, expected[i].removal);
        EXPECT_EQ(rows[i].defaultOn, expected[i].on);
        EXPECT_EQ(rows[i].cacheKind, expected[i].kind);
        EXPECT_EQ(rows[i].lastUsed, expected[i].lastUsed);
        EXPECT_EQ(rows[i].minSize, 20 * MB);
        // "~/Library/Developer" has 19 characters; cutting it leaves, for example,
        // "/Xcode/DerivedData", which ties the shown location to the real path.
        EXPECT_THAT(rows[i].paths, ElementsAre(h.path("Library/Developer" + rows[i].location.substr(19))));
        EXPECT_TRUE(rows[i].reveal.empty());
    }
    // The expected note was built with the same function, so this pins its actual wording.
    EXPECT_EQ(Fmt::day(now - kDay, now), "yesterday");
}

TEST(DeveloperDataSource, DeviceSupportRecentIsStrictlyUnder30Days) {
    // 30 days are 30 × 86,400 = 2,592,000 seconds. At exactly that age the row is ticked with the
    // plain note; one second less makes it recent.
    for (std::time_t ago : {std::time_t{2'592'000}, std::time_t{2'591'999}}) {
        SCOPED_TRACE(ago);
        ScanHome h;
        h.dir("Library/Developer/Xcode/iOS DeviceSupport");
        h.age("Library/Developer/Xcode/iOS DeviceSupport", ago);
        const auto rows = rowsOf(DeveloperDataSource(), *h.scanner());
        ASSERT_EQ(rows.size(), 1u);
        const bool recent = ago < 2'592'000;
        EXPECT_EQ(rows[0].defaultOn, !recent);
        // The last use is given only while it is recent, in step with the longer note and the
        // missing tick.
        EXPECT_EQ(rows[0].lastUsed.has_value(), recent);
        EXPECT_EQ(rows[0].note == "Copied again when a device connects", !recent);
    }
}

}  // namespace
}  // namespace kestrova::test
