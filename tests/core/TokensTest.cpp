#include "core/Palette.h"
#include "core/ScanProgress.h"

#include <gtest/gtest.h>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace kestrova;

namespace {

TEST(ScanToken, CancelSeenByEveryReader) {
    ScanToken token;
    EXPECT_FALSE(token.isCancelled());
    std::atomic<int> started{0};
    std::atomic<bool> cancelReturned{false};
    std::atomic<int> staleAfterCancel{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] {
            ++started;
            while (true) {
                const bool returned = cancelReturned.load();
                if (token.isCancelled()) break;
                if (returned) ++staleAfterCancel;  // cancel returned yet the flag read false
            }
        });
    while (started.load() < 8) std::this_thread::yield();
    token.cancel();
    cancelReturned = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(staleAfterCancel.load(), 0);
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
}

TEST(ScanProgress, DefaultsAndEquality) {
    ScanProgress p;
    EXPECT_EQ(
        p, (ScanProgress{ScanProgress::Stage::finding, 0, 0, 0, "Looking for caches and build folders", 0}));
    ScanProgress q = p;
    q.label = "Measuring";
    EXPECT_NE(p, q);
    EXPECT_EQ(ScanProgress::stageFromRaw(1), ScanProgress::Stage::measuring);
    EXPECT_FALSE(ScanProgress::stageFromRaw(2));
    EXPECT_FALSE(ScanProgress::stageFromRaw(-1));
}

TEST(Palette, ColoursAndTiers) {
    const Color c = Color::hex(0xFF8A5B);
    EXPECT_DOUBLE_EQ(c.r, 1.0);
    EXPECT_DOUBLE_EQ(c.g, 138 / 255.0);
    EXPECT_DOUBLE_EQ(c.b, 91 / 255.0);
    EXPECT_DOUBLE_EQ(c.a, 1.0);
    EXPECT_EQ(Color::hex(0xAAFF8A5B), c);

    std::set<std::string_view> names;
    for (const auto& [name, colour] : Palette::all()) {
        names.insert(name);
        if (name == "hover") {
            EXPECT_EQ(colour, Color::hex(0xFFFFFF, 0.035));
        } else {
            EXPECT_DOUBLE_EQ(colour.a, 1.0) << name;
        }
    }
    EXPECT_EQ(names.size(), Palette::all().size());  // no name listed twice
    EXPECT_EQ(Palette::toolbarLine, Palette::track);
    EXPECT_EQ(Palette::window, Color::hex(0x18191D));

    EXPECT_EQ(TierInfo::color(Tier::safe), Palette::amber);
    EXPECT_EQ(TierInfo::color(Tier::rebuildable), Palette::blue);
    EXPECT_EQ(TierInfo::color(Tier::yourCall), Palette::purple);
    EXPECT_EQ(TierInfo::symbol(Tier::safe), "bubbles.and.sparkles");
    EXPECT_EQ(TierInfo::symbol(Tier::rebuildable), "hammer");
    EXPECT_EQ(TierInfo::symbol(Tier::yourCall), "questionmark.circle");
}

}  // namespace
