#include "tools/Render.h"

#include "app/ModelServices.h"
#include "core/DiskInfo.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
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
    (void)growth;  // the week screen, the only reader of a growth report, is not built yet
    RenderScene::prepareProcess();
    // Pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Theme::install(app);
    QDir().mkpath(QString::fromStdString(folder));

    // The model's own files live apart from the user's, and nothing is saved.
    QTemporaryDir home;
    RenderScene scene(home.path().toStdString());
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

    // The project cards of that probe, and the first insight among cards of
    // three applications or more.
    if (const auto& snapshot = live.snapshot()) {
        model.setProjects(Projects::build(model.items(), *snapshot, live.leftovers()));
        std::optional<SharedPackages> insight;
        for (const auto& card : model.projects()) {
            if (card.apps.size() < 3) continue;
            if ((insight = Projects::sharedPackages(card))) break;
        }
        model.setShared(std::move(insight));
    }

    const std::vector<Picture> pictures{
        {"projects.png", [](AppModel& m) { m.setTab(Tab::projects); }, [](AppModel&) {}},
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
