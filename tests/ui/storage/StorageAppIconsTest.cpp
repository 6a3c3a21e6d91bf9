// The Apps panel draws each application with the icon its desktop entry
// names, also when the row stands for the program or folder the entry runs
// rather than the entry file: the way AppImage integrations, pipx, Cargo
// and Flatpak user installs lay applications out in the home.
#include "core/Clock.h"
#include "platform/DesktopEntries.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Icons.h"
#include "ui/design/Theme.h"
#include "ui/storage/StoragePanels.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kestrova {
namespace {

void write(const QString& path, const QByteArray& text, bool program = false) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (program) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
    }
}

void picture(const QString& path, QColor color) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path));
}

TEST(StorageAppIcons, AHomeInstalledAppShowsItsEntrysIcon) {
    test::designApp();
    QTemporaryDir tmp;
    const QString home = QDir(tmp.path()).canonicalPath(), data = home + "/.local/share";
    const QString hicolor = data + "/icons/hicolor", exported = data + "/flatpak/exports/share";
    write(hicolor + "/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    picture(hicolor + "/48x48/apps/sketch-tool.png", Qt::red);
    picture(hicolor + "/48x48/apps/org.example.Paint.png", Qt::green);
    picture(hicolor + "/48x48/apps/writer-pen.png", Qt::yellow);
    picture(home + "/Pictures/viewer-logo.png", Qt::blue);
    Theme::useDesktopIcons((home + "/.config").toStdString(), {data.toStdString()});

    const auto entry = [&](const QString& file, const QString& exec, const QString& icon,
                           const QByteArray& more = "") {
        write(file, "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec.toUtf8() + "\nIcon=" +
                        icon.toUtf8() + "\n" + more);
    };
    // A program alone in ~/.local/bin, as pipx and Cargo install them.
    write(home + "/.local/bin/sketch", "#!/bin/sh\n", true);
    entry(data + "/applications/sketch.desktop", home + "/.local/bin/sketch %F", "sketch-tool");
    // An AppImage whose integration names a picture file.
    write(home + "/Applications/Viewer.AppImage", "\x7f" "ELF", true);
    entry(data + "/applications/appimagekit-viewer.desktop", home + "/Applications/Viewer.AppImage",
          home + "/Pictures/viewer-logo.png");
    // A Flatpak user install, measured as its app folder.
    ASSERT_TRUE(QDir().mkpath(data + "/flatpak/app/org.example.Paint/current"));
    entry(exported + "/applications/org.example.Paint.desktop", "/usr/bin/flatpak run org.example.Paint",
          "org.example.Paint", "X-Flatpak=org.example.Paint\n");
    // A program unpacked into a folder of its own.
    write(home + "/.local/opt/writer/bin/writer", "#!/bin/sh\n", true);
    entry(data + "/applications/writer.desktop", home + "/.local/opt/writer/bin/writer", "writer-pen");

    AppIcons::lookUpAppsIn(std::make_shared<const DesktopEntries>(
        DesktopEntries::Sources{{data.toStdString(), exported.toStdString()}, "", "/usr/bin:/bin"}));
    // Each row as the measurement makes it: the installation's path and the
    // desktop id of the entry that names it.
    const struct {
        const char* what;
        QString path;
        const char* entry;
        QColor color;
    } cases[] = {
        {"a program in ~/.local/bin", home + "/.local/bin/sketch", "sketch", Qt::red},
        {"an AppImage", home + "/Applications/Viewer.AppImage", "appimagekit-viewer", Qt::blue},
        {"a Flatpak user install", data + "/flatpak/app/org.example.Paint", "org.example.Paint", Qt::green},
        {"a program's own folder", home + "/.local/opt/writer", "writer", Qt::yellow},
    };
    StorageReport report;
    report.complete = true;
    std::int64_t bytes = 900'000'000;
    for (const auto& c : cases)
        report.apps.push_back({c.what, c.path.toStdString(), c.entry, bytes -= 1'000'000, 0, {}});
    const ManualClock clock(1'700'000'000);
    AppsPanel panel(clock);
    panel.setReport(report);
    panel.resize(420, panel.heightForWidth(420));
    panel.show();
    ASSERT_TRUE(AppIcons::settle(std::chrono::seconds(30)));  // the bound guards against a hang only
    const QImage shown = panel.grab().toImage();
    test::keepPicture(shown, "storage-apps-entry-icons");
    AppIcons::lookUpAppsIn(nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The icon's middle, in the row's 26-point square at its leading edge.
        const QPoint middle(16 + 13, 46 + 44 * static_cast<int>(i) + 9 + 13);
        EXPECT_EQ(shown.pixelColor(middle * shown.devicePixelRatio()).name().toStdString(),
                  cases[i].color.name().toStdString());
    }
}

}  // namespace
}  // namespace kestrova
