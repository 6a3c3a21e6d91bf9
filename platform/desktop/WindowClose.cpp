#include "platform/desktop/WindowClose.h"

#include "platform/desktop/XcbReplies.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::WindowClose {

namespace {

using Xcb::atom;
using Xcb::Reply;
using Xcb::values32;

struct Window {
    xcb_window_t id = 0;
    bool dialog = false;
};

// The managed windows of `pid` on this machine.
std::vector<Window> windowsOf(const Xcb::Display& c, std::int32_t pid) {
    std::vector<Window> found;
    const xcb_window_t root = c.screen->root;
    const xcb_atom_t wmPid = atom(c.get(), "_NET_WM_PID");
    const xcb_atom_t type = atom(c.get(), "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialogType = atom(c.get(), "_NET_WM_WINDOW_TYPE_DIALOG");
    for (const auto window : values32(c.get(), root, atom(c.get(), "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096)) {
        const auto owner = values32(c.get(), window, wmPid, XCB_ATOM_CARDINAL, 1);
        if (owner.size() != 1 || owner[0] != static_cast<std::uint32_t>(pid)) continue;
        // A pid names a process of one machine only: a remote client's
        // window with the same number is someone else's.
        if (!Xcb::onThisMachine(c.get(), window)) continue;
        const auto types = values32(c.get(), window, type, XCB_ATOM_ATOM, 32);
        const auto transient = values32(c.get(), window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
        const bool dialog = (!transient.empty() && transient[0] != XCB_WINDOW_NONE) ||
                            (dialogType != XCB_ATOM_NONE &&
                             std::find(types.begin(), types.end(), dialogType) != types.end());
        found.push_back({window, dialog});
    }
    return found;
}

}  // namespace

std::optional<Shown> shown(std::int32_t pid, const std::optional<std::string>& display) {
    if (pid < 1) return Shown{};
    const auto c = Xcb::open(display);
    if (!c) return std::nullopt;
    Shown shown;
    for (const auto& window : windowsOf(*c, pid)) {
        ++shown.windows;
        if (window.dialog) ++shown.dialogs;
    }
    return shown;
}

std::optional<int> request(std::int32_t pid, const std::optional<std::string>& display) {
    if (pid < 1) return 0;
    const auto c = Xcb::open(display);
    if (!c) return std::nullopt;
    const xcb_window_t root = c->screen->root;

    const xcb_atom_t close = atom(c->get(), "_NET_CLOSE_WINDOW");
    if (close == XCB_ATOM_NONE) return 0;
    // A window manager that does not handle the request would leave the
    // application running: then the caller signals instead.
    const auto supported = values32(c->get(), root, atom(c->get(), "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (std::find(supported.begin(), supported.end(), close) == supported.end()) return 0;
    int asked = 0;
    for (const auto& [window, dialog] : windowsOf(*c, pid)) {
        if (dialog) continue;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = close;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2;  // source: a pager or tool acting for the user
        xcb_send_event(c->get(), 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        ++asked;
    }
    // A round trip, so the requests reached the server before we hang up.
    Reply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c->get(), xcb_get_input_focus(c->get()), nullptr));
    return asked;
}

}  // namespace kestrova::WindowClose
