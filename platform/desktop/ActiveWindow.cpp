#include "platform/desktop/ActiveWindow.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestrova::ActiveWindow {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// One 32-bit value of a property, or none.
std::optional<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                        xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, 1);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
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
