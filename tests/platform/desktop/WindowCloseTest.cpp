/*
 * Tests asking a process's windows to close through the X11 window manager, and counting the
 * windows it shows. The first test names displays that cannot be reached and expects no value
 * instead of a count. The second starts a virtual display, takes the window manager's place on its
 * root window and creates six windows that differ in pid, machine and kind. The close requests
 * come back as events on the test's own connection, so the root's properties must reach the server
 * before WindowClose is called.
 */
#include "platform/desktop/WindowClose.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::VirtualDisplay;
using test::xServer;

// Without an X11 display no window can be asked to close, so the caller
// falls back to the signal.
TEST(WindowClose, NoReachableDisplayAsksNoWindow) {
    for (const char* display : {":4093", "garbage"}) {
        EXPECT_EQ(WindowClose::request(1234, std::string(display)), std::nullopt) << display;
        EXPECT_EQ(WindowClose::shown(1234, std::string(display)), std::nullopt) << display;
    }
    test::ScopedEnv noDisplay{{"DISPLAY", std::nullopt}};
    EXPECT_EQ(WindowClose::request(1234), std::nullopt);
}

// The 0 (only_if_exists) makes the server create a name it does not know yet, as a fresh display
// may not know the _NET_ names. Without a reply the result is XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window manager's side: every window of the process is asked to close
// through the root window; its dialogs (of the dialog type, or transient for
// another window), a remote client's window with the same pid and another
// process's window are not: closing a dialog would answer its question.
TEST(WindowClose, AsksTheWindowManagerToCloseEachWindowOfTheProcess) {
    if (::access(xServer, X_OK) != 0)
        GTEST_SKIP() << xServer << " is missing (Debian package xvfb, which scripts/setup installs)";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty());
    // Declared after the display, so it disconnects before the display is destroyed.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> wm(xcb_connect(display.name().c_str(), nullptr),
                                                                        &xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(wm.get()));
    xcb_connection_t* c = wm.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Events sent to the root with this mask go to the client that selected it, which is how the
    // test receives the requests. X11 lets only one client at a time select it on a window.
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &redirect);

    const std::uint32_t target = 4242, other = 4343;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    enum class Kind { normal, dialogType, transient };
    struct Made {
        std::uint32_t pid;
        const char* machine;  // nullptr: none set
        Kind kind = Kind::normal;
        xcb_window_t id = 0;
    };
    // Indexes 0 and 1 are to be asked: no machine set, or this host's. Index 2 names another
    // machine, 3 has another pid, 4 and 5 are dialogs. The transient one points at windows[0],
    // whose id is set by then because the loop creates it first.
    std::vector<Made> windows{{target, nullptr},          {target, host},
                              {target, "elsewhere"},      {other, nullptr},
                              {target, host, Kind::dialogType}, {target, nullptr, Kind::transient}};
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t windowType = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialogType = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    std::vector<xcb_window_t> list;
    for (auto& w : windows) {
        w.id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w.id, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, wmPid, XCB_ATOM_CARDINAL, 32, 1, &w.pid);
        if (w.machine)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(std::strlen(w.machine)), w.machine);
        if (w.kind == Kind::dialogType)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, windowType, XCB_ATOM_ATOM, 32, 1, &dialogType);
        if (w.kind == Kind::transient)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &windows[0].id);
        list.push_back(w.id);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(list.size()), list.data());
    // xcb buffers requests. Waiting for this reply flushes them and proves the server handled
    // those before it, so WindowClose, which is given only the display's name, finds the
    // properties in place.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // A window manager that does not announce the request is not asked.
    EXPECT_EQ(WindowClose::request(static_cast<std::int32_t>(target), display.name()), 0);

    const xcb_atom_t close = atom(c, "_NET_CLOSE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1, &close);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_EQ(WindowClose::request(static_cast<std::int32_t>(target), display.name()), 2);
    EXPECT_EQ(WindowClose::request(777, display.name()), 0);
    // Of the target's five windows the one on "elsewhere" is left out, giving 4; the 2 are the
    // dialogs among them, indexes 4 and 5.
    EXPECT_EQ(WindowClose::shown(static_cast<std::int32_t>(target), display.name()), (WindowClose::Shown{4, 2}));
    EXPECT_EQ(WindowClose::shown(static_cast<std::int32_t>(other), display.name()), (WindowClose::Shown{1, 0}));
    EXPECT_EQ(WindowClose::shown(777, display.name()), (WindowClose::Shown{0, 0}));

    // The requests were sent before the call returned: one round trip
    // brings every event they caused.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::vector<xcb_window_t> asked;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
        // The top bit marks an event sent by a client: a sent client message arrives as 33 + 128 =
        // 161, and the mask brings it back to 33.
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->type == close) asked.push_back(m->window);
        }
        std::free(e);
    }
    // Compared in order, that of _NET_CLIENT_LIST; a window asked twice would fail too.
    EXPECT_EQ(asked, (std::vector<xcb_window_t>{windows[0].id, windows[1].id}));
}

}  // namespace
}  // namespace kestrova
