/*
 * Decides whether transparency will show by asking the X server who owns screen 0's compositing
 * selection; platforms other than xcb, and a missing connection, answer true without a request.
 */
#include "platform/desktop/Compositor.h"

#include "platform/desktop/XcbReplies.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace kestrova::Compositor {

bool translucentWindows() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    const xcb_atom_t selection = Xcb::atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE) return false;
    Xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    // A failed request gives a null reply, which counts as no compositor.
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace kestrova::Compositor
