/*
 * Runs quit and stop against a manual clock, so nothing is answered until the test itself moves
 * time on.
 */
#include "app/ProcessFixes.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// The live fixes answer through the given scheduler, never inside the call.
TEST(LiveProcessFixes, AnswerOnTheScheduler) {
    ManualClock clock(1000);
    test::VirtualScheduler scheduler(clock);
    LiveProcessFixes fixes(scheduler);

    AppUsage gone;
    gone.id = "/Applications/Gone.app";
    gone.name = "Gone";
    gone.bundlePath = gone.id;
    std::optional<Actions::Outcome> quit;
    fixes.quit(gone, [&](Actions::Outcome o) { quit = o; });
    std::optional<int> stopped;
    fixes.stop({}, [&](int n) { stopped = n; });
    EXPECT_FALSE(quit);
    EXPECT_FALSE(stopped);

    // Stepping past both delays added together covers an answer that waits for either or for one
    // after the other; the assertion on quit then guards the dereference below it.
    scheduler.advance(Actions::killDelay + Actions::settleDelay + 1);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->failure, "Gone is not running any more.");
    EXPECT_EQ(stopped, 0);
}

}  // namespace
}  // namespace kestrova
