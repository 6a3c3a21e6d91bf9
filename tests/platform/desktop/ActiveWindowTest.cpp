#include "platform/desktop/ActiveWindow.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Without an X11 display no process owns the active window, so no
// application counts as active.
TEST(ActiveWindow, NoReachableDisplayGivesNoPid) {
    for (const char* display : {":4093", "garbage"}) {
        EXPECT_EQ(ActiveWindow::pid(std::string(display)), std::nullopt) << display;
    }
    test::ScopedEnv noDisplay{{"DISPLAY", std::nullopt}};
    EXPECT_EQ(ActiveWindow::pid(), std::nullopt);
}

}  // namespace
}  // namespace kestrova
