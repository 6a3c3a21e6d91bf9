// Draws the tray's panel in the menu form (320x600 points at pixel ratio 2)
// in each state below into <folder>/<state>.png, and the tray icon's four
// looks at 22 and 44 pixels into <folder>/tray-icons.png; reads each back
// and checks it: written, of its size, not blank.
// Usage: menu_snapshots <output folder>.

#include "ui/design/Theme.h"
#include "ui/menubar/MenuLabel.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

constexpr std::int64_t GBs = 1'000'000'000;

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return false;
    return true;
}

void only(Prefs& prefs, std::set<MenuSection> on) {
    std::set<MenuSection> hidden;
    for (MenuSection s : MenuSections::all)
        if (!on.count(s)) hidden.insert(s);
    prefs.setMenuHidden(hidden);
}

struct MenuState {
    const char* name;
    std::function<void(AppModel&, MonitorCore::State&, Prefs&)> set;
};

const std::vector<MenuState>& states() {
    static const std::vector<MenuState> all{
        {"menu-frame",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setItems(SceneFixtures::findings());
             m.setDisk(DiskInfo{"Home", 500 * GBs, 61 * GBs, 2 * GBs});
             only(p, {MenuSection::freeSpace, MenuSection::openApp});
         }},
        {"menu-hint",
         [](AppModel&, MonitorCore::State&, Prefs& p) { only(p, {}); }},
        {"menu-low-scanning",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setItems(SceneFixtures::findings());
             m.setDisk(DiskInfo{"Home", 500 * GBs, 3'200'000'000, 2 * GBs});
             ScanProgress progress;
             progress.checked = 412;
             m.setScanProgress(progress);
             only(p, {MenuSection::freeSpace, MenuSection::openApp});
         }},
        {"menu-defaults",
         [](AppModel& m, MonitorCore::State&, Prefs&) { m.setItems(SceneFixtures::findings()); }},
        {"menu-login-on",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setLoginItemOn(true);
             m.setItems(SceneFixtures::findings());
             only(p, {MenuSection::openApp, MenuSection::freeSpace});
             p.move({3}, 0);  // the button above the header
         }},
    };
    return all;
}

// The four looks in a row per size, on a dark bar as a tray shows them.
QImage trayStrip() {
    const MenuLabel looks[] = {
        MenuLabel::of(61 * GBs, false, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(61 * GBs, true, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(3 * GBs, false, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(3 * GBs, true, 42, MenuLabelStyle::freeSpace),
    };
    QImage strip(4 * 56 + 8, 22 + 44 + 24, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(0x23, 0x25, 0x2A));
    QPainter p(&strip);
    for (int i = 0; i < 4; ++i) {
        p.drawImage(QPoint(8 + i * 56 + 11, 8), trayIcon(looks[i], 22));
        p.drawImage(QPoint(8 + i * 56, 8 + 22 + 8), trayIcon(looks[i], 44));
    }
    return strip;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: menu_snapshots <output folder>\n", stderr);
        return 2;
    }
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    int failures = 0;
    const auto check = [&](const QImage& image, const QString& name, QSize size) {
        const std::string path = (out + "/" + name + ".png").toStdString();
        if (!writePicture(image, path)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failures;
            return;
        }
        const QImage back(QString::fromStdString(path));
        if (back.size() != size || blank(back)) {
            std::fprintf(stderr, "%s: %dx%d%s\n", path.c_str(), back.width(), back.height(),
                         blank(back) ? ", blank" : "");
            ++failures;
            return;
        }
        std::printf("wrote %s\n", path.c_str());
    };
    for (const auto& state : states()) {
        QTemporaryDir home;
        RenderScene scene(home.path().toStdString());
        Prefs prefs(nullptr);
        MonitorCore::State mon = SceneFixtures::monitor();
        state.set(scene.model(), mon, prefs);
        scene.monitor().core().restore(std::move(mon));
        check(scene.drawPanel(600, &prefs), state.name, QSize(640, 1200));
    }
    check(trayStrip(), "tray-icons", QSize(4 * 56 + 8, 22 + 44 + 24));
    return failures == 0 ? 0 : 1;
}
