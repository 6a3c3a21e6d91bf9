#include "platform/desktop/ActiveWindow.h"

#include "platform/desktop/XcbReplies.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace kestrova::ActiveWindow {

namespace {

using Xcb::atom;

// One 32-bit value of a property, or none.
std::optional<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                        xcb_atom_t type) {
    const auto values = Xcb::values32(c, window, name, type, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

// The monitor asks every few seconds: a connection made each time cost a
// handshake and two atom lookups with the server. One is kept, per display
// name, and made again once the server has dropped it.
struct Kept {
    std::string name;
    std::optional<Xcb::Display> display;
    xcb_atom_t active = XCB_ATOM_NONE, ownerPid = XCB_ATOM_NONE;
};

xcb_connection_t* connectionFor(Kept& kept, const std::optional<std::string>& display) {
    const char* env = display ? nullptr : std::getenv("DISPLAY");
    const std::string name = display ? *display : std::string(env ? env : "");
    if (kept.display && (kept.name != name || xcb_connection_has_error(kept.display->get())))
        kept.display.reset();
    if (!kept.display) {
        kept.display = Xcb::open(display);
        if (!kept.display) return nullptr;
        kept.name = name;
        kept.active = kept.ownerPid = XCB_ATOM_NONE;
    }
    // Names the server has not heard of yet (no window manager so far) are
    // asked again next time.
    if (kept.active == XCB_ATOM_NONE) kept.active = atom(kept.display->get(), "_NET_ACTIVE_WINDOW");
    if (kept.ownerPid == XCB_ATOM_NONE) kept.ownerPid = atom(kept.display->get(), "_NET_WM_PID");
    return kept.display->get();
}

}  // namespace

std::optional<std::int32_t> pid(const std::optional<std::string>& display) {
    static std::mutex lock;
    static Kept kept;
    const std::lock_guard hold(lock);
    xcb_connection_t* const c = connectionFor(kept, display);
    if (!c) return std::nullopt;

    const auto window = property32(c, kept.display->screen->root, kept.active, XCB_ATOM_WINDOW);
    if (!window || *window == 0) return std::nullopt;
    const auto owner = property32(c, *window, kept.ownerPid, XCB_ATOM_CARDINAL);
    if (!owner || *owner == 0 || *owner > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*owner);
}

}  // namespace kestrova::ActiveWindow
