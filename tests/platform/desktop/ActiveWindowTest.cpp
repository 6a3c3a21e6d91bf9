#include "platform/desktop/ActiveWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/platform/desktop/X11Desktop.h"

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

// Asked every few seconds, over a connection kept between asks: it follows
// the active window, learns of the desktop's names once a window manager
// makes them, and moves on to another display or a server started again.
TEST(ActiveWindow, FollowsTheActiveWindowAcrossAsksAndServers) {
    std::string first;
    {
        test::VirtualDisplay x;
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
        first = x.name();
        test::X11Desktop desk(x.name());
        ASSERT_TRUE(desk.ready());
        // No window manager yet: the server knows neither name.
        EXPECT_EQ(ActiveWindow::pid(x.name()), std::nullopt);
        const auto a = desk.window(4242), b = desk.window(777);
        desk.rootWindows("_NET_ACTIVE_WINDOW", {a});
        EXPECT_EQ(ActiveWindow::pid(x.name()), 4242);
        desk.rootWindows("_NET_ACTIVE_WINDOW", {b});
        EXPECT_EQ(ActiveWindow::pid(x.name()), 777);
    }
    // That server is gone: nothing, and no hang.
    EXPECT_EQ(ActiveWindow::pid(first), std::nullopt);
    test::VirtualDisplay again;
    ASSERT_FALSE(again.name().empty());
    test::X11Desktop desk(again.name());
    ASSERT_TRUE(desk.ready());
    desk.rootWindows("_NET_ACTIVE_WINDOW", {desk.window(31337)});
    EXPECT_EQ(ActiveWindow::pid(again.name()), 31337);
}

}  // namespace
}  // namespace kestrova
