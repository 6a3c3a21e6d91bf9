// Draws the main window in every named state of the passive render scene
// into <folder>/<state>.png, then reads each back and checks it: written,
// 2120x1520, not blank. Usage: window_snapshots <output folder>.

#include "tests/ui/SnapshotCheck.h"
#include "ui/design/Theme.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace kestrova;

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
        RenderScene scene(home.path().toStdString());
        scene.apply(state);
        if (!test::writeChecked(scene.draw(), path, QSize(2120, 1520))) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
