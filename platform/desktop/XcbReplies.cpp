#include "platform/desktop/XcbReplies.h"

#include <cstring>

namespace kestrova::Xcb {

std::optional<Display> open(const std::optional<std::string>& display) {
    int screenNumber = 0;
    Display d;
    d.connection.reset(xcb_connect(display ? display->c_str() : nullptr, &screenNumber));
    if (!d.connection || xcb_connection_has_error(d.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(d.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0 || !screens.data) return std::nullopt;
    d.screen = screens.data;
    d.screenNumber = screenNumber;
    return d;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t count) {
    if (name == XCB_ATOM_NONE) return {};
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, count);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(bytes > 0 ? bytes / 4 : 0));
    if (!out.empty()) std::memcpy(out.data(), xcb_get_property_value(reply.get()), out.size() * 4);
    return out;
}

}  // namespace kestrova::Xcb
