// Paints the main window at 2120x1520 (1060x760 points, pixel ratio 2)
// offscreen, per built screen and dialog, from the passive render scene.
// Target: under 8 ms a frame. Also reports the resident memory with the
// window open on the fixture model (target: under 150 MB).

#include "ui/design/Theme.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace kestrova;

double residentMB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * 4096 / 1e6;
}

void paint(benchmark::State& state, const std::string& scene_state) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.apply(scene_state);
    (void)scene.draw();  // built and laid out once
    QImage image(2120, 1520, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(RenderScene::pixelRatio);
    for (auto _ : state) {
        scene.view().render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["resident_MB"] = residentMB();
}

BENCHMARK_CAPTURE(paint, home, std::string("first-scan"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, confirm, std::string("confirm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, restart, std::string("restart"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, toast, std::string("toast-action"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, week, std::string("week-forecast"))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
