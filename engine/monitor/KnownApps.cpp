/*
 * Supplies fixed lookup tables of application ids, program file names and program paths. Each
 * function builds its table on the first call, in a local static that the language constructs once
 * even when threads race for it, and returns a constant reference to that one copy. The tables are
 * independent and some overlap, so a hit in one says nothing about another. Entries are
 * case-sensitive strings, and a lookup has to use the same kind of name and the same spelling as
 * the entry.
 */
#include "engine/monitor/KnownApps.h"

namespace kestrova::KnownApps {

// Shares entries with nothingToSave: com.apple.ActivityMonitor and org.gnome.SystemMonitor, for
// example, are in both. A caller that consults both has to let this table win, or it would offer
// to quit a system monitor.
const std::set<std::string>& kept() {
    // A set lookup compares whole strings, so qterminal does not cover qterminal_drop and each
    // needs its own entry.
    static const std::set<std::string> ids{
        // Bundle identifiers.
        "com.anthropic.claudefordesktop", "com.apple.finder", "com.apple.Terminal", "com.googlecode.iterm2",
        "com.mitchellh.ghostty", "dev.warp.Warp-Stable", "dev.zed.Zed", "com.apple.dt.Xcode",
        "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92",
        "com.exafunction.windsurf", "app.kestrova.Kestrova", "com.apple.ActivityMonitor",
        // Desktop ids: terminals.
        "org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xfce4-terminal", "debian-xterm",
        "debian-uxterm", "dev.warp.Warp", "org.wezfurlong.wezterm", "kitty", "Alacritty", "lxterminal",
        "qterminal", "qterminal_drop", "mate-terminal", "terminator", "com.gexperts.Tilix", "sakura",
        "rxvt-unicode", "terminology", "guake", "tilda",
        // File managers.
        "org.gnome.Nautilus", "org.kde.dolphin", "thunar", "nemo", "pcmanfm",
        // Editors.
        "code", "code-insiders", "cursor", "windsurf",
        // System monitors.
        "gnome-system-monitor", "org.gnome.SystemMonitor", "org.kde.plasma-systemmonitor"};
    return ids;
}

// File names often differ from the desktop ids in kept: org.gnome.Console runs as kgx, and
// Alacritty is spelled alacritty here. A terminal added to one table usually needs its counterpart
// in the other.
const std::set<std::string>& terminalPrograms() {
    static const std::set<std::string> names{
        // GNOME's, KDE's and Xfce's, and those of any desktop.
        "gnome-terminal-server", "kgx", "konsole", "xfce4-terminal", "xterm", "uxterm", "kitty", "alacritty",
        "wezterm-gui", "warp-terminal",
        // LXDE's, LXQt's, MATE's and the others Debian packages.
        "lxterminal", "qterminal", "mate-terminal", "terminator", "tilix", "sakura", "urxvt", "urxvtd",
        "rxvt-unicode", "terminology", "guake", "tilda"};
    return names;
}

// Only a listed id makes a statement; absence means that unsaved work has to be assumed possible.
// An application that can hold a user's document or draft does not belong here.
const std::set<std::string>& nothingToSave() {
    static const std::set<std::string> ids{
        // Bundle identifiers.
        "com.apple.systempreferences", "com.apple.ActivityMonitor", "com.apple.AppStore", "com.apple.Passwords",
        "com.apple.findmy", "com.apple.weather", "com.apple.stocks",
        // Desktop ids.
        "org.gnome.Settings", "gnome-control-center", "systemsettings", "org.gnome.Software", "org.kde.discover",
        "org.gnome.Weather", "gnome-system-monitor", "org.gnome.SystemMonitor", "org.kde.plasma-systemmonitor"};
    return ids;
}

// The family is Chromium's, so Firefox is absent although programLocations knows where it is
// installed.
const std::set<std::string>& browsers() {
    // com.google.Chrome and com.brave.Browser are also the Flatpak ids that programLocations
    // returns, so one entry serves both systems. Edge needs separate ones, com.microsoft.edgemac
    // and com.microsoft.Edge.
    static const std::set<std::string> ids{
        // Bundle identifiers.
        "com.google.Chrome", "com.google.Chrome.beta", "com.microsoft.edgemac", "com.brave.Browser",
        "company.thebrowser.Browser", "com.vivaldi.Vivaldi", "org.chromium.Chromium",
        // Desktop ids (org.chromium.Chromium is the Flatpak's too).
        "google-chrome", "google-chrome-beta", "chromium", "brave-browser", "microsoft-edge",
        "com.microsoft.Edge", "vivaldi-stable"};
    return ids;
}

// The set sorts its strings, so the order written here is no order of preference: iteration
// reaches galculator before org.gnome.Calculator.
const std::set<std::string>& calculators() {
    static const std::set<std::string> ids{"com.apple.calculator", "org.gnome.Calculator", "gnome-calculator",
                                           "org.kde.kcalc", "galculator", "mate-calc", "org.mate.Calculator"};
    return ids;
}

// One set holds both kinds of key, so a component can be recognised with or without a desktop
// entry: org.gnome.Shell is an id, gnome-shell a file name. A component whose two names differ
// needs both.
const std::set<std::string>& desktopComponents() {
    // Compare whole strings only. Entries as short as X or i3 would match unrelated programs as
    // prefixes, and nemo-desktop has to stay distinct from nemo, the file manager in kept.
    static const std::set<std::string> ids{
        // Shells, window managers and compositors.
        "org.gnome.Shell", "gnome-shell", "org.gnome.Shell.Extensions", "org.gnome.Shell.PortalHelper",
        "gnome-wayland-session", "openbox", "xfwm4", "xfce-wm-settings", "kwin", "kwin_x11", "kwin_wayland",
        "org.kde.kwin", "org.kde.plasmashell", "plasmashell", "cinnamon", "cinnamon2d", "muffin", "marco",
        "metacity", "mutter", "fluxbox", "icewm", "icewm-session", "i3", "sway", "awesome", "enlightenment",
        "lxqt-panel", "lxsession", "lxde-wm", "labwc", "wayfire", "weston", "compton", "picom", "xcompmgr",
        // Panels, desktops and session managers.
        "xfce4-panel", "panel-desktop-handler", "panel-preferences", "xfdesktop", "xfce4-session",
        "xfce-session-settings", "mate-panel", "caja", "mate-session-properties", "nemo-desktop",
        "org.kde.plasma-desktop", "lxpanel", "pcmanfm-desktop", "tint2", "trayer", "stalonetray", "polybar",
        "gnome-session", "gnome-session-properties", "ksmserver", "mate-session", "lxqt-session",
        // Settings daemons, notifications, portals and agents.
        "org.gnome.SettingsDaemon.A11ySettings", "org.gnome.SettingsDaemon.Color",
        "org.gnome.SettingsDaemon.Datetime", "org.gnome.SettingsDaemon.Housekeeping",
        "org.gnome.SettingsDaemon.Keyboard", "org.gnome.SettingsDaemon.MediaKeys",
        "org.gnome.SettingsDaemon.Power", "org.gnome.SettingsDaemon.PrintNotifications",
        "org.gnome.SettingsDaemon.Rfkill", "org.gnome.SettingsDaemon.ScreensaverProxy",
        "org.gnome.SettingsDaemon.Sharing", "org.gnome.SettingsDaemon.Smartcard",
        "org.gnome.SettingsDaemon.Sound", "org.gnome.SettingsDaemon.UsbProtection",
        "org.gnome.SettingsDaemon.Wacom", "org.gnome.SettingsDaemon.XSettings", "xfsettingsd",
        "xfce4-settings-manager", "mate-settings-daemon", "cinnamon-settings-daemon", "org.kde.kded6",
        "org.freedesktop.IBus.Panel.Extension.Gtk3", "org.freedesktop.IBus.Panel.Wayland.Gtk3", "ibus-daemon",
        "xdg-desktop-portal", "xdg-desktop-portal-gnome", "xdg-desktop-portal-gtk", "xdg-desktop-portal-kde",
        "polkit-gnome-authentication-agent-1", "polkit-mate-authentication-agent-1",
        "org.kde.polkit-kde-authentication-agent-1", "lxpolkit", "xfce-polkit", "gnome-keyring-daemon",
        "gnome-keyring-pkcs11", "gnome-keyring-secrets", "gnome-keyring-ssh", "xfce4-notifyd", "dunst",
        "mate-notification-daemon", "org.kde.plasma.notifications", "xfce4-power-manager", "nm-applet",
        "blueman", "at-spi-dbus-bus", "geoclue-demo-agent", "user-dirs-update-gtk", "xdg-user-dirs",
        "xdg-user-dirs-gtk", "xscreensaver", "light-locker", "xfce4-screensaver", "org.kde.kscreenlocker",
        // Programs of the same roles that have no entry of their own.
        "gnome-session-binary", "gnome-session-ctl", "cinnamon-session", "startplasma-x11",
        "startplasma-wayland", "plasma_session", "Xorg", "Xwayland", "X", "kded5", "kded6",
        "polkit-kde-authentication-agent-1", "at-spi-bus-launcher", "at-spi2-registryd"};
    return ids;
}

// The key is the full path because file names are ambiguous: /opt/google/chrome/chrome and
// /opt/google/chrome-beta/chrome both end in chrome but lead to different ids. Look paths up with
// find and test for end, since at throws on an unknown one.
const std::map<std::string, std::vector<std::string>>& programLocations() {
    // The ids sit in a vector because their order counts: /usr/lib/firefox/firefox gives firefox
    // before firefox-esr. A second entry with the same path would not be merged, so further ids
    // belong in the existing list.
    static const std::map<std::string, std::vector<std::string>> locations{
        // Debian's own packages.
        {"/usr/lib/chromium/chromium", {"chromium", "org.chromium.Chromium"}},
        {"/usr/lib/firefox-esr/firefox-esr", {"firefox-esr"}},
        {"/usr/lib/firefox/firefox", {"firefox", "firefox-esr"}},
        {"/usr/lib/thunderbird/thunderbird", {"thunderbird", "org.mozilla.Thunderbird"}},
        // Vendors' packages.
        {"/opt/google/chrome/chrome", {"google-chrome", "com.google.Chrome"}},
        {"/opt/google/chrome-beta/chrome", {"google-chrome-beta"}},
        {"/opt/google/chrome-unstable/chrome", {"google-chrome-unstable"}},
        {"/opt/brave.com/brave/brave", {"brave-browser", "com.brave.Browser"}},
        {"/opt/brave.com/brave-beta/brave", {"brave-browser-beta"}},
        {"/opt/microsoft/msedge/msedge", {"microsoft-edge", "com.microsoft.Edge"}},
        {"/opt/microsoft/msedge-beta/msedge", {"microsoft-edge-beta"}},
        {"/opt/microsoft/msedge-dev/msedge", {"microsoft-edge-dev"}},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", {"opera"}},
        {"/usr/lib/x86_64-linux-gnu/opera-beta/opera-beta", {"opera-beta"}},
        {"/opt/vivaldi/vivaldi-bin", {"vivaldi-stable", "com.vivaldi.Vivaldi"}},
        {"/opt/vivaldi-snapshot/vivaldi-bin", {"vivaldi-snapshot"}},
        {"/usr/share/code/code", {"code", "com.visualstudio.code"}},
        {"/usr/share/code-insiders/code-insiders", {"code-insiders"}},
        {"/usr/share/codium/codium", {"codium", "com.vscodium.codium"}},
        {"/usr/share/cursor/cursor", {"cursor"}},
        {"/usr/share/windsurf/windsurf", {"windsurf"}},
        {"/opt/sublime_text/sublime_text", {"sublime_text"}},
        {"/opt/firefox/firefox", {"firefox"}},
        {"/opt/thunderbird/thunderbird", {"thunderbird"}},
        // Flatpaks, as their processes see their own files.
        {"/app/chromium/chromium", {"org.chromium.Chromium"}},
        {"/app/extra/chrome", {"com.google.Chrome"}},
        {"/app/brave/brave", {"com.brave.Browser"}},
        {"/app/extra/msedge", {"com.microsoft.Edge"}},
        {"/app/extra/vscode/code", {"com.visualstudio.code"}},
        {"/app/share/codium/codium", {"com.vscodium.codium"}},
        {"/app/lib/firefox/firefox", {"org.mozilla.firefox"}},
        {"/app/lib/thunderbird/thunderbird", {"org.mozilla.Thunderbird"}},
    };
    return locations;
}

}  // namespace kestrova::KnownApps
