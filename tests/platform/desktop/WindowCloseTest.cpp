#include "platform/desktop/WindowClose.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Without an X11 display no window can be asked to close, so the caller
// falls back to the signal.
TEST(WindowClose, NoReachableDisplayAsksNoWindow) {
    for (const char* display : {":4093", "garbage"}) {
        EXPECT_EQ(WindowClose::request(1234, std::string(display)), std::nullopt) << display;
    }
    test::ScopedEnv noDisplay{{"DISPLAY", std::nullopt}};
    EXPECT_EQ(WindowClose::request(1234), std::nullopt);
}

}  // namespace
}  // namespace kestrova
