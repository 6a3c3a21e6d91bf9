#include "platform/desktop/ActiveWindow.h"

#include "platform/desktop/XcbReplies.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace

std::optional<std::int32_t> pid(const std::optional<std::string>& display) {
    const auto c = Xcb::open(display);
    if (!c) return std::nullopt;

    const auto window =
        property32(c->get(), c->screen->root, atom(c->get(), "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == 0) return std::nullopt;
    const auto owner = property32(c->get(), *window, atom(c->get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!owner || *owner == 0 || *owner > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*owner);
}

}  // namespace kestrova::ActiveWindow
