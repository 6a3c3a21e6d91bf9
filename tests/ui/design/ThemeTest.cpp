#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Icons.h"
#include "ui/design/Theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>

namespace kestrova {
namespace {

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void picture(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
}

// The desktop's icon theme is the one it set for GTK programs, the newer
// toolkit's first; a value that is a path, or none, leaves hicolor.
TEST(Theme, DesktopIconThemeComesFromTheGtkSettings) {
    struct Case {
        const char* name;
        QByteArray gtk3, gtk4;
        QString expected;
    } cases[] = {
        {"none", {}, {}, "hicolor"},
        {"gtk3", "[Settings]\ngtk-icon-theme-name=Adwaita\n", {}, "Adwaita"},
        {"gtk4 first", "[Settings]\ngtk-icon-theme-name=Adwaita\n", "[Settings]\ngtk-icon-theme-name = Papirus\n",
         "Papirus"},
        {"a path", "[Settings]\ngtk-icon-theme-name=../../tmp/x\n", {}, "hicolor"},
        {"another key", "[Settings]\ngtk-theme-name=Adwaita-dark\n", {}, "hicolor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        if (!c.gtk3.isEmpty()) write(config.path() + "/gtk-3.0/settings.ini", c.gtk3);
        if (!c.gtk4.isEmpty()) write(config.path() + "/gtk-4.0/settings.ini", c.gtk4);
        EXPECT_EQ(Theme::desktopIconTheme(config.path().toStdString()), c.expected);
    }
}

// Offscreen there is no platform theme: an entry's icon by name comes from
// the data folders' hicolor theme or their pixmaps once the desktop's icons
// are in use, and no longer as the generic tile.
TEST(Theme, OffscreenPicturesFindApplicationIconsByName) {
    test::designApp();
    QTemporaryDir data, config;
    write(data.path() + "/icons/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    picture(data.path() + "/icons/hicolor/48x48/apps/kestrova-themed-test.png");
    picture(data.path() + "/pixmaps/kestrova-loose-test.png");
    const QString entry = data.path() + "/applications/themed.desktop";
    write(entry, "[Desktop Entry]\nType=Application\nName=Themed\nExec=true\nIcon=kestrova-themed-test\n");
    EXPECT_TRUE(QIcon::fromTheme("kestrova-themed-test").isNull());

    Theme::useDesktopIcons(config.path().toStdString(), {data.path().toStdString()});
    EXPECT_EQ(QIcon::themeName(), "hicolor");
    EXPECT_FALSE(QIcon::fromTheme("kestrova-themed-test").isNull());
    EXPECT_FALSE(QIcon::fromTheme("kestrova-loose-test").isNull());
    AppIcons::icon(entry);
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(30)));  // the bound guards against a hang only
    const QImage shown = AppIcons::icon(entry).pixmap(48, 48).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(24, 24), QColor(Qt::red)) << "the entry's own picture, not the generic tile";
}

}  // namespace
}  // namespace kestrova
