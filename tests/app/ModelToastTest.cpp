/*
 * Checks the two short-lived states of the model: the toast, with its timeout, hover hold and
 * button, and the armed control that needs a second click. Both run on the fixture's scheduler, so
 * each time limit is tested just before and at its end. In both, newer input replaces the older
 * and starts its own countdown.
 */
#include "tests/app/ModelFixture.h"

namespace kestrova {
namespace {

class ModelToast : public test::ModelTest {};

TEST_F(ModelToast, StaysItsTimeByWhetherItHasAnAction) {
    auto& m = make();
    m.say("Plain", Toast::Kind::ok);
    ASSERT_TRUE(m.toast());
    EXPECT_DOUBLE_EQ(m.toast()->seconds, 3.8);
    scheduler.advance(3.7);
    EXPECT_TRUE(m.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(m.toast());

    // An action lengthens the stay from 3.8 s to 7 s.
    m.say("With button", Toast::Kind::info, "Undo", [] {});
    EXPECT_DOUBLE_EQ(m.toast()->seconds, 7.0);
    EXPECT_EQ(m.toast()->action, "Undo");
    scheduler.advance(6.9);
    EXPECT_TRUE(m.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(m.toast());
}

TEST_F(ModelToast, ANewerToastReplacesAndOutlivesTheOlderOnesDismissal) {
    auto& m = make();
    m.say("First", Toast::Kind::ok);
    scheduler.advance(2);
    m.say("Second", Toast::Kind::ok);
    scheduler.advance(1.9);  // the first one's 3.8 s have passed
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Second");
    // The second toast is now 1.9 + 1.8 = 3.7 s old, so it has 0.1 s left of its own 3.8 s. The
    // first one's timeout must not have cut it short.
    scheduler.advance(1.8);
    EXPECT_TRUE(m.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(m.toast());
}

TEST_F(ModelToast, HoveringHoldsAndLeavingGivesTwoSeconds) {
    auto& m = make();
    m.say("Held", Toast::Kind::ok);
    m.holdToast(true);
    scheduler.advance(10);
    EXPECT_TRUE(m.toast());
    // Leaving starts a new 2 s countdown, whatever was left of the original time; coming back
    // after 1.5 s cancels it again.
    m.holdToast(false);
    scheduler.advance(1.5);
    m.holdToast(true);  // back within the 2 s
    scheduler.advance(10);
    EXPECT_TRUE(m.toast());
    m.holdToast(false);
    scheduler.advance(1.9);
    EXPECT_TRUE(m.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(m.toast());
}

TEST_F(ModelToast, TheButtonHidesTheToastThenRunsItsActionOnce) {
    auto& m = make();
    int runs = 0;
    bool shownWhileRunning = true;
    m.say("Moved", Toast::Kind::ok, "Undo", [&] {
        ++runs;
        // Read from inside the action, which shows that the toast is hidden before the action runs
        // and not after it.
        shownWhileRunning = m.toast().has_value();
    });
    m.runToastAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shownWhileRunning);
    m.runToastAction();
    EXPECT_EQ(runs, 1) << "at most once";

    m.say("Again", Toast::Kind::ok, "Undo", [&] { ++runs; });
    scheduler.advance(7);
    EXPECT_FALSE(m.toast());
    m.runToastAction();
    EXPECT_EQ(runs, 1) << "never after the toast timed out";

    m.say("Replaced", Toast::Kind::ok, "Undo", [&] { ++runs; });
    m.say("Newer", Toast::Kind::ok);
    m.runToastAction();
    EXPECT_EQ(runs, 1) << "a replaced toast's action is dropped";
}

TEST_F(ModelToast, TwoClicksWithinFourSecondsRunTheActionOnce) {
    auto& m = make();
    int runs = 0;
    m.arm("menu", [&] { ++runs; });
    EXPECT_EQ(m.armed(), "menu");
    EXPECT_EQ(runs, 0);
    scheduler.advance(3.9);
    // The same key within 4 s counts as the confirming click: it runs the action and disarms, so a
    // third click would have to arm again.
    m.arm("menu", [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(m.armed());
    scheduler.advance(10);
    EXPECT_EQ(runs, 1);

    m.arm("menu", [&] { ++runs; });
    scheduler.advance(4);
    EXPECT_FALSE(m.armed()) << "disarmed after 4 s";
    m.arm("menu", [&] { ++runs; });
    EXPECT_EQ(runs, 1) << "a click after 4 s arms again";
    EXPECT_EQ(m.armed(), "menu");
}

TEST_F(ModelToast, ArmingAnotherControlMovesTheArmedState) {
    auto& m = make();
    int runs = 0;
    m.arm("A", [&] { ++runs; });
    scheduler.advance(1);
    m.arm("B", [&] { ++runs; });
    EXPECT_EQ(m.armed(), "B");
    scheduler.advance(1);
    // This is the second click on A, but B was armed in between, so it arms A afresh instead of
    // running anything.
    m.arm("A", [&] { ++runs; });
    EXPECT_EQ(m.armed(), "A");
    EXPECT_EQ(runs, 0);
    scheduler.advance(3.9);
    EXPECT_EQ(m.armed(), "A") << "each arming restarts the 4 s";
    scheduler.advance(0.1);
    EXPECT_FALSE(m.armed());
}

}  // namespace
}  // namespace kestrova
