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
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(
        xcb_connect(display ? display->c_str() : nullptr, &screenNumber), &xcb_disconnect);
    if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0 || !screens.data) return std::nullopt;

    const auto window =
        property32(c.get(), screens.data->root, atom(c.get(), "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == 0) return std::nullopt;
    const auto owner = property32(c.get(), *window, atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!owner || *owner == 0 || *owner > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*owner);
}

}  // namespace kestrova::ActiveWindow
