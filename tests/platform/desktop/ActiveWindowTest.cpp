#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/XcbReplies.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstring>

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

// A desktop's window manager in small: it names the active window on the
// root, and each window its process.
class Desktop {
public:
    explicit Desktop(const std::string& name) : display_(Xcb::open(name)) {}
    bool ready() const { return display_.has_value(); }
    xcb_window_t window(std::uint32_t pid) {
        xcb_connection_t* c = display_->get();
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, display_->screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, display_->screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, made("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        return w;
    }
    void activate(xcb_window_t w) {
        xcb_connection_t* c = display_->get();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, display_->screen->root, made("_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &w);
        roundTrip(c);
    }

private:
    xcb_atom_t made(const char* name) {
        const auto cookie = xcb_intern_atom(display_->get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        Xcb::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(display_->get(), cookie, nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    // Until the server has carried out what was sent.
    static void roundTrip(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    std::optional<Xcb::Display> display_;
};

// Asked every few seconds, over a connection kept between asks: it follows
// the active window, learns of the desktop's names once a window manager
// makes them, and moves on to another display or a server started again.
TEST(ActiveWindow, FollowsTheActiveWindowAcrossAsksAndServers) {
    std::string first;
    {
        test::VirtualDisplay x;
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
        first = x.name();
        Desktop desk(x.name());
        ASSERT_TRUE(desk.ready());
        // No window manager yet: the server knows neither name.
        EXPECT_EQ(ActiveWindow::pid(x.name()), std::nullopt);
        const auto a = desk.window(4242), b = desk.window(777);
        desk.activate(a);
        EXPECT_EQ(ActiveWindow::pid(x.name()), 4242);
        desk.activate(b);
        EXPECT_EQ(ActiveWindow::pid(x.name()), 777);
    }
    // That server is gone: nothing, and no hang.
    EXPECT_EQ(ActiveWindow::pid(first), std::nullopt);
    test::VirtualDisplay again;
    ASSERT_FALSE(again.name().empty());
    Desktop desk(again.name());
    ASSERT_TRUE(desk.ready());
    desk.activate(desk.window(31337));
    EXPECT_EQ(ActiveWindow::pid(again.name()), 31337);
}

}  // namespace
}  // namespace kestrova
