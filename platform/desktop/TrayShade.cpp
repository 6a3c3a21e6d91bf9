/*
 * Chooses a light or dark tray icon so that it stands out from what is behind it. decide() tries
 * its sources in order: the pixels around the icon, unless a status notifier watcher is on the
 * bus, then the desktop portal's colour scheme, then plain light. The sources are callbacks that
 * live() binds to the session bus and the X display, and an unset one is skipped. The bus and X
 * queries block the caller until they are answered or give up.
 */
#include "platform/desktop/TrayShade.h"

#include "platform/desktop/XcbReplies.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

namespace kestrova {

TrayShade TrayShadeSource::decide(std::optional<QRect> icon) const {
    const bool overBus = notifierHost && notifierHost();
    if (!overBus && icon && icon->isValid() && panelBehind)
        if (const auto panel = panelBehind(*icon)) return TrayShades::onPanel(*panel);
    if (colorScheme)
        if (const auto scheme = colorScheme()) return *scheme;
    return TrayShade::light;
}

TrayShadeSource TrayShadeSource::live() {
    TrayShadeSource s;
    s.notifierHost = [] { return TrayShades::notifierHost(QDBusConnection::sessionBus()); };
    s.panelBehind = [](QRect icon) { return TrayShades::ringAround(icon); };
    s.colorScheme = [] { return TrayShades::portalScheme(QDBusConnection::sessionBus()); };
    return s;
}

namespace TrayShades {

TrayShade onPanel(const QColor& panel) {
    // Relative luminance of sRGB, near enough for light against dark.
    const double y = 0.2126 * panel.redF() + 0.7152 * panel.greenF() + 0.0722 * panel.blueF();
    // The shade is the icon's, so it opposes the panel: grey 128 gives about 0.502 and a dark
    // icon, grey 127 about 0.498 and a light one.
    return y > 0.5 ? TrayShade::dark : TrayShade::light;
}

// The portal's 1 prefers a dark desktop, which needs a light icon, and 2 the reverse. Other
// values, such as 0 for no preference, leave the choice to the caller.
std::optional<TrayShade> fromColorScheme(quint32 value) {
    if (value == 1) return TrayShade::light;
    if (value == 2) return TrayShade::dark;
    return std::nullopt;
}

std::optional<TrayShade> portalScheme(const QDBusConnection& bus) {
    if (!bus.isConnected()) return std::nullopt;
    // ReadOne answers the value itself; older portals only have Read, which
    // wraps it in one more variant.
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.portal.Settings", method);
        call << QString("org.freedesktop.appearance") << QString("color-scheme");
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        QVariant value = reply.arguments().front();
        while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        bool ok = false;
        const quint32 scheme = value.toUInt(&ok);
        // A readable number ends the search even when it states no preference; only a failed,
        // empty or non-numeric reply moves on to the next method.
        if (ok) return fromColorScheme(scheme);
    }
    return std::nullopt;
}

bool notifierHost(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered("org.kde.StatusNotifierWatcher").value();
}

std::optional<QColor> ringAround(QRect icon, const std::optional<std::string>& display) {
    const auto c = Xcb::open(display);
    if (!c) return std::nullopt;
    const xcb_screen_t& screen = *c->screen;

    // A 24x24 icon at (100, 50) gives a 26x26 ring at (99, 49). Clipping matters because the
    // server refuses an image request reaching outside the root window.
    const QRect ring = icon.adjusted(-1, -1, 1, 1) & QRect(0, 0, screen.width_in_pixels, screen.height_in_pixels);
    // Also catches an icon wholly off screen, and leaves at least 8 border pixels, so n is never
    // zero below.
    if (ring.width() < 3 || ring.height() < 3) return std::nullopt;
    const auto cookie = xcb_get_image(c->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, std::int16_t(ring.x()),
                                      std::int16_t(ring.y()), std::uint16_t(ring.width()),
                                      std::uint16_t(ring.height()), ~0u);
    const Xcb::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c->get(), cookie, nullptr));
    if (!image || (image->depth != 24 && image->depth != 32)) return std::nullopt;
    // Depth 24 and 32 come as 4 bytes a pixel, blue first.
    const int w = ring.width(), h = ring.height();
    if (xcb_get_image_data_length(image.get()) < w * h * 4) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    long long r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Skips the inside, where the icon itself is drawn; a 26x26 ring averages 100 pixels.
            if (y != 0 && y != h - 1 && x != 0 && x != w - 1) continue;
            const std::uint8_t* px = data + (std::size_t(y) * w + x) * 4;
            b += px[0];
            g += px[1];
            r += px[2];
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

}  // namespace TrayShades

}  // namespace kestrova
