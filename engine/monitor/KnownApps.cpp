#include "engine/monitor/KnownApps.h"

namespace kestrova::KnownApps {

const std::set<std::string>& kept() {
    static const std::set<std::string> ids{
        // Bundle identifiers.
        "com.anthropic.claudefordesktop", "com.apple.finder", "com.apple.Terminal", "com.googlecode.iterm2",
        "com.mitchellh.ghostty", "dev.warp.Warp-Stable", "dev.zed.Zed", "com.apple.dt.Xcode",
        "com.microsoft.VSCode", "com.microsoft.VSCodeInsiders", "com.todesktop.230313mzl4w4u92",
        "com.exafunction.windsurf", "app.kestrova.Kestrova", "com.apple.ActivityMonitor",
        // Desktop ids: terminals.
        "org.gnome.Terminal", "org.gnome.Console", "org.kde.konsole", "xfce4-terminal", "debian-xterm",
        "debian-uxterm", "dev.warp.Warp", "org.wezfurlong.wezterm", "kitty", "Alacritty",
        // File managers.
        "org.gnome.Nautilus", "org.kde.dolphin", "thunar", "nemo", "pcmanfm",
        // Editors.
        "code", "code-insiders", "cursor", "windsurf",
        // System monitors.
        "gnome-system-monitor", "org.gnome.SystemMonitor", "org.kde.plasma-systemmonitor"};
    return ids;
}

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

const std::set<std::string>& browsers() {
    static const std::set<std::string> ids{
        // Bundle identifiers.
        "com.google.Chrome", "com.google.Chrome.beta", "com.microsoft.edgemac", "com.brave.Browser",
        "company.thebrowser.Browser", "com.vivaldi.Vivaldi", "org.chromium.Chromium",
        // Desktop ids (org.chromium.Chromium is the Flatpak's too).
        "google-chrome", "google-chrome-beta", "chromium", "brave-browser", "microsoft-edge",
        "com.microsoft.Edge", "vivaldi-stable"};
    return ids;
}

const std::set<std::string>& calculators() {
    static const std::set<std::string> ids{"com.apple.calculator", "org.gnome.Calculator", "gnome-calculator",
                                           "org.kde.kcalc", "galculator", "mate-calc", "org.mate.Calculator"};
    return ids;
}

}  // namespace kestrova::KnownApps
