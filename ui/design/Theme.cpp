/*
 * Sets up the application's look: style, palette, fonts, focus ring and icon theme. install()
 * applies palette() to the application and loads the fonts before it picks the default one.
 * useDesktopIcons() works apart from it on QIcon's global settings: it asks desktopIconTheme() for
 * a name where none is set and appends the data folders to the search paths.
 */
#include "ui/design/Theme.h"

#include "platform/desktop/GtkSettings.h"
#include "ui/design/Colors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Fonts.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QThreadPool>

namespace kestrova::Theme {

QPalette palette() {
    using Colors::q;
    QPalette p;
    // Gives a role one colour in all three groups, so a window that loses focus keeps its look.
    // Disabled text is set apart again further down.
    auto both = [&p](QPalette::ColorRole role, const QColor& c) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        p.setColor(QPalette::Disabled, role, c);
    };
    both(QPalette::Window, q(Palette::window));
    both(QPalette::WindowText, q(Palette::text));
    both(QPalette::Base, q(Palette::panel));
    both(QPalette::AlternateBase, q(Palette::sunken));
    both(QPalette::ToolTipBase, q(Palette::tipBg));
    both(QPalette::ToolTipText, q(Palette::tipText));
    both(QPalette::PlaceholderText, q(Palette::text4));
    both(QPalette::Text, q(Palette::text));
    both(QPalette::Button, Colors::hex(0x22242A));
    both(QPalette::ButtonText, q(Palette::text));
    both(QPalette::BrightText, q(Palette::red));
    both(QPalette::Light, q(Palette::panelStrokeHover));
    both(QPalette::Midlight, q(Palette::panelStroke));
    both(QPalette::Mid, q(Palette::line));
    both(QPalette::Dark, q(Palette::toolbar));
    both(QPalette::Shadow, QColor(0, 0, 0));
    both(QPalette::Highlight, q(Palette::amber));
    both(QPalette::HighlightedText, q(Palette::onAmber));
    both(QPalette::Link, q(Palette::amber));
    both(QPalette::LinkVisited, q(Palette::amberText));
    // Must follow the calls above, which have just given these roles the normal text colour in the
    // Disabled group too.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, q(Palette::text4));
    return p;
}

void install(QApplication& app) {
    // The factory returns null for a style it does not know, and then the current style stays. The
    // application takes ownership of the new one.
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(palette());
    // The fonts have to be registered before a font made from them becomes the default.
    Fonts::load();
    app.setFont(Fonts::font(13));
    FocusRing::watch();
    // The raster engine hands every fill 96 rows or taller to the global
    // pool in slices. For a window of cards and text the hand-offs cost
    // more than the slices save (about 40 % of a frame's processor time);
    // one worker keeps each to a single wake-up.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

// A setting that is absent, empty or contains a slash falls through to hicolor, so the result is a
// usable theme name in each case.
QString desktopIconTheme(const std::string& configHome) {
    constexpr std::string_view key = "gtk-icon-theme-name";
    const auto name = GtkSettings::value(GtkSettings::textSetting(configHome, key), key);
    // A name, not a path: the theme is looked up in the icon folders.
    if (name && !name->empty() && name->find('/') == std::string::npos) return QString::fromStdString(*name);
    return QStringLiteral("hicolor");
}

void useDesktopIcons(const std::string& configHome, const std::vector<std::string>& dataDirs) {
    // A name that is already set wins; the desktop's setting is read just when there is none.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(desktopIconTheme(configHome));
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    QStringList themes = QIcon::themeSearchPaths(), loose = QIcon::fallbackSearchPaths();
    // For "/usr/share" this adds "/usr/share/icons" for themes and "/usr/share/pixmaps" for loose
    // images. They go after the paths already there, which are thus searched first, and the
    // contains() checks keep a repeated call from growing the lists.
    for (const auto& dir : dataDirs) {
        const QString icons = QString::fromStdString(dir + "/icons"), pixmaps = QString::fromStdString(dir + "/pixmaps");
        if (!themes.contains(icons)) themes << icons;
        if (!loose.contains(pixmaps)) loose << pixmaps;
    }
    QIcon::setThemeSearchPaths(themes);
    QIcon::setFallbackSearchPaths(loose);
}

}  // namespace kestrova::Theme
