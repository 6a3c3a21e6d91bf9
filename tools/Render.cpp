#include "tools/Render.h"

#include "app/ModelServices.h"
#include "core/DiskInfo.h"
#include "core/FS.h"
#include "core/Support.h"
#include "engine/storage/Growth.h"
#include "ui/design/Theme.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace kestrova::Tools {

namespace {

struct Picture {
    const char* file;
    std::function<void(AppModel&)> set;
    std::function<void(AppModel&)> reset;
};

}  // namespace

bool render(const std::string& folder, bool growth) {
    RenderScene::prepareProcess();
    // Pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Theme::install(app);
    QDir().mkpath(QString::fromStdString(folder));

    // The model loads the stored history and storage measurement as the
    // application would, when there are any; nothing is saved.
    QTemporaryDir home;
    const std::string support = Support::dir();
    RenderScene scene(home.path().toStdString(), nullptr, FS::isDir(support) ? support : std::string());
    AppModel& model = scene.model();
    scene.clock().set(SystemClock::shared().now());
    const Date now = scene.clock().now();

    LiveFindingsScanner scanner;
    ScanToken token;
    auto found = scanner.run(scanner.runningApps(), token, [](const ScanProgress&) {});
    std::set<std::string> ticked;
    for (const auto& item : found.findings)
        if (item.defaultOn && !item.isLocked()) ticked.insert(item.id);
    model.setItems(std::move(found.findings));
    model.setSelected(std::move(ticked));
    model.setLastScan(now - 120);
    model.setLastScanSeconds(14);
    model.setDisk(DiskInfo::current());

    // Two probes of the live machine, then its figures into the scene's monitor.
    Monitor& live = Monitor::shared();
    live.core().sampleForTools();
    MonitorCore::State state;
    state.vitals = live.vitals();
    state.apps = live.apps();
    state.leftovers = live.leftovers();
    state.measuredAt = live.measuredAt();
    scene.monitor().core().restore(std::move(state));

    // A stored growth report is shown as it was loaded; without one, this
    // machine's is measured now (and not stored).
    if (growth && !model.growth()) model.setGrowth(Growth::scan(now));

    const std::vector<Picture> pictures{
        {"this-week.png", [](AppModel& m) { m.setTab(Tab::week); }, [](AppModel&) {}},
        {"confirm.png",
         [](AppModel& m) {
             m.setTab(Tab::clean);
             m.setConfirming(true);
         },
         [](AppModel& m) { m.setConfirming(false); }},
        {"restart.png",
         [](AppModel& m) {
             m.setTab(Tab::home);
             m.setRestartSheet(true);
         },
         [](AppModel& m) { m.setRestartSheet(false); }},
    };
    bool allWritten = true;
    for (const auto& picture : pictures) {
        picture.set(model);
        const std::string path = folder + "/" + picture.file;
        if (writePicture(scene.draw(), path)) {
            std::printf("wrote %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "kestrova: could not write %s\n", path.c_str());
            allWritten = false;
        }
        picture.reset(model);
    }
    return allWritten;
}

}  // namespace kestrova::Tools
