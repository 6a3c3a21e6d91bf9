#include "tests/support/ChildRun.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace kestrova {
namespace {

double peak(const Curve& c) {
    double top = 0;
    for (double t = 0; t <= c.seconds(); t += 0.001) top = std::max(top, c.at(t));
    return top;
}

struct SpringCase {
    const char* name;
    Curve curve;
    bool overshoots;
};

TEST(Curve, SpringsSettleAndOnlyTheBouncyOnesOvershoot) {
    const SpringCase cases[] = {
        {"press", Curve::spring(0.20, 0.72), true},  // about 4 %
        {"snappy", Curve::spring(0.30, 0.86), false},  {"smooth", Curve::spring(0.44, 0.88), false},
        {"bouncy", Curve::spring(0.38, 0.62), true},  // about 8 %
        {"ring draw-in", Curves::ringDrawIn(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double settle = c.curve.seconds();
        EXPECT_GT(settle, c.curve.response);
        EXPECT_LT(settle, 4 * c.curve.response);
        EXPECT_EQ(c.curve.at(0), 0);
        EXPECT_EQ(c.curve.at(settle), 1);
        // Within 0.1 % of the target for the last stretch before it snaps.
        for (double t = settle * 0.999; t < settle; t += settle / 5000) EXPECT_NEAR(c.curve.at(t), 1, 0.0011);
        if (c.overshoots)
            EXPECT_GT(peak(c.curve), 1.02);
        else
            EXPECT_LT(peak(c.curve), 1.01);
    }
    EXPECT_GT(peak(Curve::spring(0.38, 0.62)), 1.07);
    EXPECT_LT(peak(Curve::spring(0.38, 0.62)), 1.10);
}

// A spring asked to be done within a share of its change ends sooner, never
// while it is still further off than that, and a share past the usual
// 0.1 % or the whole change is held to them.
TEST(Curve, ASpringWithinAShareEndsOnceItStaysThatNear) {
    const Curve spring = Curves::stackedBar();
    double last = spring.seconds();
    for (double share : {0.002, 0.01, 0.05, 0.3}) {
        SCOPED_TRACE(share);
        const Curve near = spring.within(share);
        EXPECT_LT(near.seconds(), last);
        last = near.seconds();
        EXPECT_EQ(near.at(near.seconds()), 1);
        // The same path up to its end, and from there the full spring
        // stays within the share.
        EXPECT_EQ(near.at(near.seconds() / 2), spring.at(near.seconds() / 2));
        for (double t = near.seconds(); t < spring.seconds(); t += 0.002) EXPECT_NEAR(spring.at(t), 1, share);
    }
    EXPECT_EQ(spring.within(0.0001).seconds(), spring.seconds());
    EXPECT_EQ(spring.within(5).seconds(), spring.within(1).seconds());
    EXPECT_GE(spring.within(5).seconds(), 0);
    // Only springs settle; a timed curve keeps its time.
    EXPECT_EQ(Curve::easeOut(0.28).within(0.3).seconds(), 0.28);
}

TEST(Curve, EaseOutIsTheCubicBezierAndEndsOnTime) {
    Curve c = Curve::easeOut(0.28);
    EXPECT_DOUBLE_EQ(c.seconds(), 0.28);
    EXPECT_EQ(c.at(0.28), 1);
    double last = 0;
    for (double t = 0.01; t < 0.28; t += 0.01) {
        EXPECT_GT(c.at(t), last);
        last = c.at(t);
    }
    // cubic-bezier(0, 0, 0.58, 1) at its parameter 0.5: x = 0.3425, y = 0.5.
    EXPECT_NEAR(c.at(0.3425 * 0.28), 0.5, 1e-4);
    EXPECT_NEAR(Curve::easeInOut(1).at(0.5), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(Curve::linear(4).at(1), 0.25);
}

TEST(Curve, TokensBecomeCurvesOfTheirKind) {
    EXPECT_EQ(Curve::of(Motion::quick()), Curve::easeOut(Motion::quick().duration));
    EXPECT_EQ(Curve::of(Motion::bouncy()).kind, Curve::Kind::spring);
    EXPECT_DOUBLE_EQ(Curve::of(Motion::bouncy()).damping, 0.62);
}

// The slow-motion factor is read once per process, so its cases run in a
// fresh copy of this binary started with KESTROVA_SLOWMO set.
TEST(Curve, SlowMotionScalesTokensButNotFixedAnimations) {
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto r = test::runProgram(
        self, {"--gtest_filter=SlowMotionChild.*"},
        {{"KESTROVA_SLOWMO", "2"}, {"KESTROVA_DESIGN_CHILD", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 2 tests"), std::string::npos) << r.output;
}

TEST(SlowMotionChild, CurvesAtFactorTwo) {
    if (!std::getenv("KESTROVA_DESIGN_CHILD"))
        GTEST_SKIP() << "runs inside SlowMotionScalesTokensButNotFixedAnimations";
    ASSERT_DOUBLE_EQ(Env::slow(), 2);
    // Tokens: twice as long, same shape.
    Curve press = Curve::of(Motion::press());
    Curve base = Curve::spring(0.20, 0.72);
    EXPECT_NEAR(press.seconds(), 2 * base.seconds(), 1e-9);
    for (double t : {0.02, 0.05, 0.1, 0.2}) EXPECT_NEAR(press.at(2 * t), base.at(t), 1e-9);
    EXPECT_NEAR(Curve::of(Motion::hover()).seconds(), 0.32, 1e-9);
    // Layer animations multiply their own times.
    EXPECT_NEAR(Curves::shineSweep(Env::slow()).seconds(), 1.5, 1e-9);
    EXPECT_NEAR(Curves::emitterStop(Env::slow()), 0.24, 1e-9);
    EXPECT_NEAR(Curves::staggerDelay(8, Env::slow()), 0.56, 1e-9);
    // Fixed animations keep theirs.
    EXPECT_DOUBLE_EQ(Curves::armCountdown().seconds(), 4.0);
    EXPECT_DOUBLE_EQ(Curves::failShake().seconds(), 0.45);
    EXPECT_DOUBLE_EQ(Curves::iconHover().seconds(), 0.18);
    EXPECT_DOUBLE_EQ(Curves::hoverWash().seconds(), 0.18);
    EXPECT_EQ(Curves::countBadge(), Curve::spring(0.3, 0.825));
    EXPECT_EQ(Curves::ringDrawIn(), Curve::spring(1.0, 0.9));
}

}  // namespace
}  // namespace kestrova
