#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

namespace {

// The built program starts and hands its arguments to the dispatch first.
TEST(Program, StartsAndDispatches) {
    auto r = kestrova::test::runProgram(KESTROVA_BINARY, {"--render"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
