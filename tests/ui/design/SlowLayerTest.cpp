/*
 * Checks which animation times follow the slow-motion factor and which keep their length. The
 * SlowLayers test starts this same binary again with the factor set and a filter for the
 * SlowLayerChild cases, then judges them by exit status and output. In an ordinary run those cases
 * skip themselves.
 */
#include "tests/support/ChildRun.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Tooltip.h"

#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace kestrova {
namespace {

// The slow-motion factor is read once per process: these cases run in a
// fresh copy of this binary with KESTROVA_SLOWMO=2.
TEST(SlowLayers, LayerAnimationsStretchFixedOnesDoNot) {
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto r = test::runProgram(
        self, {"--gtest_filter=SlowLayerChild.*"},
        {{"KESTROVA_SLOWMO", "2"}, {"KESTROVA_LAYER_CHILD", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    // Skipped cases still leave the exit status at 0, so a child that did not get its mark shows
    // up only here.
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << r.output;
}

class SlowLayerChild : public test::DesignTest {
protected:
    void SetUp() override {
        if (!std::getenv("KESTROVA_LAYER_CHILD")) GTEST_SKIP() << "runs inside SlowLayers";
        DesignTest::SetUp();
        ASSERT_DOUBLE_EQ(Env::slow(), 2);
    }
};

TEST_F(SlowLayerChild, SpinnerTurnTakesOnePointSevenSeconds) {
    Spinner s;
    s.show();
    advance(0.85);
    EXPECT_NEAR(s.angle(), 180, 4);
    advance(0.85);
    // Adding 180 before the modulo moves the wrap away from the expected value: 359 becomes 179
    // and 1 becomes 181, both within the tolerance.
    EXPECT_NEAR(std::fmod(s.angle() + 180, 360), 180, 4);  // one whole turn, back at the start
}

TEST_F(SlowLayerChild, CheckDrawInKeepsItsTimes) {
    DrawnCheck c;
    c.show();
    advance(DrawnCheck::delay + DrawnCheck::duration + 0.01);
    EXPECT_EQ(c.drawn(), 1);
}

TEST_F(SlowLayerChild, TipDelayIsNeverSlowed) {
    QWidget window;
    window.resize(200, 100);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(50, 50, 40, 20);
    window.show();
    auto& c = TipController::shared();
    quint64 owner = TipController::newOwner();
    c.show("Hint", owner, anchor, TipEdge::top);
    // The tip must appear between 0.21 and 0.23 s; a doubled delay would miss that window.
    advance(0.21);
    EXPECT_FALSE(c.showing());
    advance(0.02);
    EXPECT_TRUE(c.showing());
    advance(Tip::fade);
    EXPECT_EQ(c.bubble()->opacity(), 1);
    c.hide(owner);
}

TEST_F(SlowLayerChild, PulseAndShimmerStretch) {
    EXPECT_DOUBLE_EQ(LiveDot::pulseSeconds(Env::slow()), 3.8);
    EXPECT_DOUBLE_EQ(Skeleton::sweepSeconds(Env::slow()), 3);
}

}  // namespace
}  // namespace kestrova
