// Paints the main window at 2120x1520 (1060x760 points, pixel ratio 2)
// offscreen, per built screen and dialog, from the passive render scene.
// Target: under 8 ms a frame. Also reports the resident memory with the
// window open on the fixture model (target: under 150 MB). The animFrame
// cases let the window repaint what one frame of a running animation asks
// for (target: under 4 ms). Times are the whole process's processor time:
// the raster engine hands large fills to a pool thread. With
// KESTROVA_BENCH_FRAMES set to a folder, each case writes its last picture
// there.

#include "core/Rendering.h"
#include "ui/clean/FindingsList.h"
#include "ui/design/Hover.h"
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
#include <QPixmapCache>
#include <QRegion>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

// Every case in milliseconds of the whole process's processor time.
void timed(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime(); }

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

BENCHMARK_CAPTURE(paintClean, halfway, 0.5)->Apply(timed);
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

BENCHMARK_CAPTURE(openMenu, first_open, true, false)->Apply(timed);
BENCHMARK_CAPTURE(openMenu, reopen, false, false)->Apply(timed);
// Every section on: none of them walks the disk or measures.
BENCHMARK_CAPTURE(openMenu, first_open_all_sections, true, true)->Apply(timed);
BENCHMARK_CAPTURE(openMenu, reopen_all_sections, false, true)->Apply(timed);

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

BENCHMARK(previewPanel)->Apply(timed);
BENCHMARK_CAPTURE(paint, toolbar_first_scan, std::string("first-scan"))->Apply(timed);
BENCHMARK_CAPTURE(paint, home_hero, std::string("home-hero-cpu"))->Apply(timed);
BENCHMARK_CAPTURE(paint, home_panels, std::string("home-panels"))->Apply(timed);
BENCHMARK_CAPTURE(paint, home_running, std::string("home-panels-running"))->Apply(timed);
BENCHMARK_CAPTURE(paint, confirm, std::string("confirm"))->Apply(timed);
BENCHMARK_CAPTURE(paint, restart, std::string("restart"))->Apply(timed);
BENCHMARK_CAPTURE(paint, toast, std::string("toast-action"))->Apply(timed);
BENCHMARK_CAPTURE(paint, speed, std::string("speed-busy"))->Apply(timed);
BENCHMARK_CAPTURE(paint, projects, std::string("projects-full"))->Apply(timed);
BENCHMARK_CAPTURE(paint, clean_sheet, std::string("clean-sheet-running"))->Apply(timed);
BENCHMARK_CAPTURE(paint, clean_result, std::string("clean-sheet-done"))->Apply(timed);
BENCHMARK_CAPTURE(paint, storage, std::string("storage-open"))->Apply(timed);
BENCHMARK_CAPTURE(paint, week, std::string("week-forecast"))->Apply(timed);
BENCHMARK_CAPTURE(paint, settings, std::string("settings-custom"))->Apply(timed);

double processMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window's own repaints, as the application makes them: the window is
// at pixel ratio 2 (see main), so each frame is painted and flushed by Qt's
// repaint manager at the benchmark's resolution, and what effects keep
// between frames stays kept. Counts the area each repaint covered.
class WindowFrames final : public QObject {
public:
    explicit WindowFrames(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~WindowFrames() override { qApp->removeEventFilter(this); }
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

    // Delivers the update requests the frame posted, which paints it (only
    // posted events: the scene's timers would move its state on). Returns
    // the processor ms the paint took, or nothing when none came.
    std::optional<double> paint() {
        painted_ = false;
        frame_ = QRegion();
        const double start = processMs();
        QCoreApplication::sendPostedEvents();
        const double spent = processMs() - start;
        for (const QRect& r : frame_) area_ += double(r.width()) * r.height();
        return painted_ ? std::optional<double>(spent) : std::nullopt;
    }
    double area() const { return area_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != &window_) return false;
        painted_ = true;
        frame_ += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(&window_, QPoint()));
        return false;
    }

private:
    QWidget& window_;
    bool painted_ = false;
    QRegion frame_;  // this frame's repaint, in window points
    double area_ = 0;
};

// One animation running in a scene: `kick` starts it again (called every
// half second of frames), the timeline moves one frame at a time and each
// frame is painted by the window as the application paints it.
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
    WindowFrames frames(view);
    // Pictures kept while the scene was drawn still (a spinner at rest)
    // are dropped: the window paints everything live once.
    QPixmapCache::clear();
    // The scene draws its window without showing it; shown on the
    // offscreen screen it paints itself, once the platform's expose has come
    // through the event loop.
    view.hide();
    view.setAttribute(Qt::WA_DontShowOnScreen, false);
    view.show();
    for (int round = 0; round < 50 && !view.windowHandle()->isExposed(); ++round)
        QCoreApplication::processEvents();
    view.update();
    (void)frames.paint();
    const double before = frames.area();
    constexpr int framesPerKick = 30;
    int frame = 0;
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
        state.ResumeTiming();
        if (const auto ms = frames.paint()) painting.push_back(*ms);
    }
    timeline.setManual(false);
    Tools::rendering = true;
    // Window points painted a frame (the whole window: 805,600).
    state.counters["points_painted"] = frame ? (frames.area() - before) / frame : 0;
    // The figures against the target: frames that painted something.
    std::sort(painting.begin(), painting.end());
    const auto n = painting.size();
    state.counters["painting_ms"] = n ? std::accumulate(painting.begin(), painting.end(), 0.0) / double(n) : 0;
    state.counters["p90_ms"] = n ? painting[n * 9 / 10] : 0;
    state.counters["frames_painted"] = double(n);
    QImage image(2120, 1520, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(RenderScene::pixelRatio);
    view.render(&image);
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

// The same with nothing armed, as almost every tab change is: an armed
// button's countdown runs for 4 s after its click and, coming back within
// them, would be drawn inside a rising block, which then is drawn again on
// every frame of its rise.
void plainTabChange(RenderScene& scene, int kick) {
    scene.model().setArmed(std::nullopt);
    tabChange(scene, kick);
}

// A new sample on Home: the tiles' figures roll.
void newSample(RenderScene& scene, int kick) {
    const MonitorCore& core = scene.monitor().core();
    MonitorCore::State mon{core.vitals(), core.apps(), core.leftovers(), core.measuredAt(), core.allMinutes(),
                           core.pressureMinutes()};
    mon.vitals.cpu = kick % 2 ? 31 : 78;
    mon.vitals.freePercent = kick % 2 ? 22 : 14;
    scene.monitor().core().restore(std::move(mon));
}

// The pointer comes onto a Home health tile and leaves it: the tile rises
// with its shadow and settles back.
void tileHover(RenderScene& scene, int kick) {
    const auto lifts = scene.view().findChildren<HoverLift*>();
    if (!lifts.isEmpty()) lifts.front()->setHovered(kick % 2 == 0);
}

void nothing(RenderScene&, int) {}

BENCHMARK_CAPTURE(animFrame, clean_running, std::string("clean-sheet-running"), cleanRunning)->Apply(timed);
BENCHMARK_CAPTURE(animFrame, tab_entrance, std::string("home-panels"), plainTabChange)->Apply(timed);
BENCHMARK_CAPTURE(animFrame, tab_entrance_armed, std::string("home-panels"), tabChange)->Apply(timed);
// A row moving to the Trash shows a spinner.
BENCHMARK_CAPTURE(animFrame, row_spinner, std::string("storage-open"), nothing)->Apply(timed);
BENCHMARK_CAPTURE(animFrame, home_figures, std::string("home-panels"), newSample)->Apply(timed);
BENCHMARK_CAPTURE(animFrame, tile_hover, std::string("home-panels"), tileHover)->Apply(timed);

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
    // The window itself at the pictures' ratio: its own repaints are then
    // the frames the animations measure.
    qputenv("QT_SCALE_FACTOR", "2");
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
