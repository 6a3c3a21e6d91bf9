// Paints the main window at 2120x1520 (1060x760 points, pixel ratio 2)
// offscreen, per built screen and dialog, from the passive render scene.
// Target: under 8 ms a frame. Also reports the resident memory with the
// window open on the fixture model (target: under 150 MB). The anim_*
// cases paint what one frame of a running animation asks to repaint
// (target: under 4 ms). With KESTROVA_BENCH_FRAMES set to a folder, each
// case writes its last picture there.

#include "core/Rendering.h"
#include "ui/clean/FindingsList.h"
#include "ui/design/Theme.h"
#include "ui/design/Timeline.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuTray.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

double residentMB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * 4096 / 1e6;
}

void keepFrame(const QImage& image, const std::string& name) {
    const QString folder = qEnvironmentVariable("KESTROVA_BENCH_FRAMES");
    if (!folder.isEmpty()) image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// One full frame; kept out of line so a profiler can count frames by it.
[[gnu::noinline]] void paintFrame(QWidget& view, QImage& image) {
    view.render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void paint(benchmark::State& state, const std::string& scene_state) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.apply(scene_state);
    (void)scene.draw();  // built and laid out once
    QImage image(2120, 1520, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(RenderScene::pixelRatio);
    for (auto _ : state) paintFrame(scene.view(), image);
    state.counters["resident_MB"] = residentMB();
    keepFrame(image, scene_state);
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
    for (auto _ : state) paintFrame(scene.view(), image);
    state.counters["resident_MB"] = residentMB();
    state.counters["rows_painted"] = list->paintedRows();
    keepFrame(image, "clean-many");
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


double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the window would repaint after a frame: every paint event the
// window's repaint manager sends, as a region of the window. The events are
// eaten; the benchmark paints the region itself at pixel ratio 2.
class DirtyRegion final : public QObject {
public:
    explicit DirtyRegion(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~DirtyRegion() override { qApp->removeEventFilter(this); }
    DirtyRegion(const DirtyRegion&) = delete;
    DirtyRegion& operator=(const DirtyRegion&) = delete;

    QRegion take() {
        collecting_ = true;
        QCoreApplication::sendPostedEvents();
        collecting_ = false;
        QRegion out;
        out.swap(region_);
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!collecting_ || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != &window_) return false;
        region_ += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(&window_, QPoint()));
        return true;
    }

private:
    QWidget& window_;
    QRegion region_;
    bool collecting_ = false;
};

// One animation running in a scene: `kick` starts it again (called every
// half second of frames), the timeline moves one frame at a time and each
// frame paints what it asked to repaint. Decoration moves as in the
// application.
void animFrame(benchmark::State& state, const std::string& scene_state,
               const std::function<void(RenderScene&, int)>& kick) {
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
    scene.apply(scene_state);
    (void)scene.draw();
    MainView& view = scene.view();
    Timeline& timeline = Timeline::shared();
    Tools::rendering = false;
    timeline.setManual(true);
    QImage image(2120, 1520, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(RenderScene::pixelRatio);
    view.render(&image);
    DirtyRegion dirty(view);
    (void)dirty.take();
    constexpr int framesPerKick = 30;
    int frame = 0;
    double area = 0;
    std::vector<double> painting;  // processor ms of each frame that painted
    for (auto _ : state) {
        state.PauseTiming();
        if (frame % framesPerKick == 0) {
            kick(scene, frame / framesPerKick);
            // What the kick let go (the left tab's screen) goes before the
            // next frame, as the event loop would drop it; kept, every
            // screen ever left would pile up under the new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ++frame;
        timeline.advance(1.0 / 60);
        const QRegion region = dirty.take();
        for (const QRect& r : region) area += double(r.width()) * r.height();
        state.ResumeTiming();
        if (!region.isEmpty()) {
            const double start = threadMs();
            view.render(&image, QPoint(), region, QWidget::DrawChildren);
            painting.push_back(threadMs() - start);
        }
        benchmark::DoNotOptimize(image.bits());
    }
    timeline.setManual(false);
    Tools::rendering = true;
    // Window points painted a frame (the whole window: 805,600).
    state.counters["points_painted"] = frame ? area / frame : 0;
    // The figures against the target: frames that painted something.
    std::sort(painting.begin(), painting.end());
    const auto n = painting.size();
    state.counters["painting_ms"] = n ? std::accumulate(painting.begin(), painting.end(), 0.0) / double(n) : 0;
    state.counters["p90_ms"] = n ? painting[n * 9 / 10] : 0;
    keepFrame(image, "anim-" + scene_state);
}

// The running clean moves on to its next row: the freed counter rolls and
// the rows change.
void cleanRunning(RenderScene& scene, int kick) {
    scene.model().modifyCleanProgress([kick](std::optional<CleanProgress>& p) {
        if (!p || p->total < 2) return;
        p->done = 1 + kick % (p->total - 1);
        p->label = p->items[std::size_t(p->done)].name;
    });
}

// Home and Storage by turns: each tab's screen comes in.
void tabChange(RenderScene& scene, int kick) { scene.model().setTab(kick % 2 ? Tab::home : Tab::storage); }

// A new sample on Home: the tiles' figures roll.
void newSample(RenderScene& scene, int kick) {
    const MonitorCore& core = scene.monitor().core();
    MonitorCore::State mon{core.vitals(), core.apps(), core.leftovers(), core.measuredAt(), core.allMinutes(),
                           core.pressureMinutes()};
    mon.vitals.cpu = kick % 2 ? 31 : 78;
    mon.vitals.freePercent = kick % 2 ? 22 : 14;
    scene.monitor().core().restore(std::move(mon));
}

void nothing(RenderScene&, int) {}

BENCHMARK_CAPTURE(animFrame, clean_running, std::string("clean-sheet-running"), cleanRunning)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(animFrame, tab_entrance, std::string("home-panels"), tabChange)->Unit(benchmark::kMillisecond);
// A row moving to the Trash shows a spinner.
BENCHMARK_CAPTURE(animFrame, row_spinner, std::string("storage-open"), nothing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(animFrame, home_figures, std::string("home-panels"), newSample)->Unit(benchmark::kMillisecond);

// The offscreen platform says so on every raise and size hint of a window.
QtMessageHandler platformDefault = nullptr;
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message == QLatin1String("This plugin does not support raise()") ||
        message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (platformDefault)
        platformDefault(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    platformDefault = qInstallMessageHandler(quietPlatform);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
