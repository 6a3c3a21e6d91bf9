#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QRect>

#include <functional>
#include <optional>
#include <string>

namespace kestrova {

// The colour of the tray symbol: light on a dark panel, dark on a light one.
enum class TrayShade { light, dark };

// Where the shade comes from, in order: the panel behind an XEmbed icon, as
// the screen shows it; else the desktop's colour scheme; else light, as most
// panels are dark. A status-notifier host draws the icon itself, somewhere
// we cannot look, so only the scheme counts there.
struct TrayShadeSource {
    // Whether the desktop hosts status-notifier items (the icon then goes
    // over the bus, not into an XEmbed tray).
    std::function<bool()> notifierHost;
    // The average colour of the panel around the icon at `icon` (screen
    // coordinates); none when it cannot be seen.
    std::function<std::optional<QColor>(QRect icon)> panelBehind;
    // The desktop's preference; none when it states none.
    std::function<std::optional<TrayShade>()> colorScheme;

    TrayShade decide(std::optional<QRect> icon) const;

    // The live desktop: the session bus and the X display.
    static TrayShadeSource live();
};

namespace TrayShades {

// A dark symbol on a panel lighter than middle grey.
TrayShade onPanel(const QColor& panel);
// The portal's "color-scheme" value: 1 prefers dark, 2 light, anything else none.
std::optional<TrayShade> fromColorScheme(quint32 value);
// org.freedesktop.appearance color-scheme from the desktop portal on `bus`.
std::optional<TrayShade> portalScheme(const QDBusConnection& bus);
// Whether org.kde.StatusNotifierWatcher has an owner on `bus`.
bool notifierHost(const QDBusConnection& bus);
// The average of the one-pixel ring just outside `icon` on the root window
// of `display` (the default display when none).
std::optional<QColor> ringAround(QRect icon, const std::optional<std::string>& display = std::nullopt);

}  // namespace TrayShades

}  // namespace kestrova
