// Paints the main window at 2120x1520 (1060x760 points, pixel ratio 2)
// offscreen, per built screen and dialog, from the passive render scene.
// Target: under 8 ms a frame. Also reports the resident memory with the
// window open on the fixture model (target: under 150 MB).

#include "core/Rendering.h"
#include "ui/clean/FindingsList.h"
#include "ui/design/Theme.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuTray.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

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

// 300 findings, the first tier opened, the list scrolled halfway down.
void paintClean(benchmark::State& state, double scrolled) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.apply("clean-many");
    (void)scene.draw();
    auto* list = scene.view().findChild<FindingsList*>();
    if (!list) {
        state.SkipWithError("no findings list");
        return;
    }
    list->scrollTo(list->contentHeight() * scrolled);
    QImage image(2120, 1520, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(RenderScene::pixelRatio);
    for (auto _ : state) {
        scene.view().render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["resident_MB"] = residentMB();
    state.counters["rows_painted"] = list->paintedRows();
}

BENCHMARK_CAPTURE(paintClean, halfway, 0.5)->Unit(benchmark::kMillisecond);
// From a click on the tray icon to the panel's first frame, the panel made
// afresh each time, on the fixture model with a stale scan. Opening runs
// what the application's does (live sampling, the disk reading, the stale
// check, whose scan goes to a worker that never runs here); it walks no disk.
void openMenu(benchmark::State& state, bool cold, bool allSections) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.model().setItems(SceneFixtures::findings());
    Prefs prefs(nullptr);
    if (allSections) prefs.setMenuHidden({});
    Tools::rendering = false;
    std::unique_ptr<MenuTray> tray;
    QImage image;
    for (auto _ : state) {
        if (cold || !tray) {
            state.PauseTiming();
            tray = std::make_unique<MenuTray>(scene.model(), scene.monitor(), prefs, scene.clock(), true);
            state.ResumeTiming();
        }
        tray->toggle(QRect(900, 0, 24, 24), {});
        MenuBarView& panel = tray->panel()->view();
        image = QImage(panel.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image);
        benchmark::DoNotOptimize(image.bits());
        state.PauseTiming();
        tray->toggle(std::nullopt, {});
        state.ResumeTiming();
    }
    Tools::rendering = true;
    state.counters["resident_MB"] = residentMB();
    state.counters["measuring"] = scene.model().storageBusy() ? 1 : 0;
}

BENCHMARK_CAPTURE(openMenu, first_open, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openMenu, reopen, false, false)->Unit(benchmark::kMillisecond);
// Every section on: none of them walks the disk or measures.
BENCHMARK_CAPTURE(openMenu, first_open_all_sections, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openMenu, reopen_all_sections, false, true)->Unit(benchmark::kMillisecond);

// The settings sheet's preview of the panel with every section on, made and
// drawn: it starts nothing (no scan, no measurement, no sampling).
void previewPanel(benchmark::State& state) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.model().setItems(SceneFixtures::findings());
    scene.model().setLastScan(std::nullopt);  // a real panel would scan now
    Prefs prefs(nullptr);
    prefs.setMenuHidden({});
    Tools::rendering = false;
    QImage image;
    for (auto _ : state) {
        MenuBarView panel(scene.model(), scene.monitor(), prefs, scene.clock(), true);
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.show();
        image = QImage(panel.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    Tools::rendering = true;
    state.counters["started"] = (scene.model().isScanning() ? 1 : 0) + (scene.model().storageBusy() ? 1 : 0);
}

BENCHMARK(previewPanel)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, toolbar_first_scan, std::string("first-scan"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, home_hero, std::string("home-hero-cpu"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, home_panels, std::string("home-panels"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, home_running, std::string("home-panels-running"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, confirm, std::string("confirm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, restart, std::string("restart"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, toast, std::string("toast-action"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, speed, std::string("speed-busy"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, projects, std::string("projects-full"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, clean_sheet, std::string("clean-sheet-running"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, clean_result, std::string("clean-sheet-done"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, storage, std::string("storage-open"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, week, std::string("week-forecast"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paint, settings, std::string("settings-custom"))->Unit(benchmark::kMillisecond);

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
