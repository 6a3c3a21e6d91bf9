// Draws the main window in every named state of the passive render scene
// into <folder>/<state>.png, then reads each back and checks it: written,
// 2120x1520, not blank. Usage: window_snapshots <output folder>.

#include "ui/design/Theme.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace kestrova;

namespace {

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: window_snapshots <output folder>\n", stderr);
        return 2;
    }
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    int failures = 0;
    for (const auto& state : RenderScene::states()) {
        QTemporaryDir home;
        const std::string path = (out + "/" + QString::fromStdString(state) + ".png").toStdString();
        {
            RenderScene scene(home.path().toStdString());
            scene.apply(state);
            if (!writePicture(scene.draw(), path)) {
                std::fprintf(stderr, "could not write %s\n", path.c_str());
                ++failures;
                continue;
            }
        }
        const QImage back(QString::fromStdString(path));
        if (back.size() != QSize(2120, 1520) || blank(back)) {
            std::fprintf(stderr, "%s: %dx%d%s\n", path.c_str(), back.width(), back.height(),
                         blank(back) ? ", blank" : "");
            ++failures;
            continue;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    return failures == 0 ? 0 : 1;
}
