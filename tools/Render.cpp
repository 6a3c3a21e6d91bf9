#include "tools/Render.h"

#include "app/ModelServices.h"
#include "core/DiskInfo.h"
#include "core/FS.h"
#include "core/Support.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "engine/storage/Growth.h"
#include "ui/design/Theme.h"
#include "ui/window/RenderScene.h"
#include "ui/window/Screens.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cctype>
#include <cstdio>
#include <functional>
#include <vector>

namespace kestrova::Tools {

namespace {

struct Picture {
    std::string file;
    std::function<void(AppModel&)> set;
    std::function<void(AppModel&)> reset;
    int menuHeight = 0;  // the tray's panel in the menu form, this high, instead of the window
};

// "This week" is written this-week.png.
std::string tabPicture(Tab tab) {
    std::string name(TabInfo::title(tab));
    for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + ".png";
}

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

    // A stored growth report is shown as it was loaded; without one, this
    // machine's is measured now (and not stored).
    if (growth && !model.growth()) model.setGrowth(Growth::scan(now));

    std::vector<Picture> pictures;
    // A picture of each tab whose screen is built, named after its title.
    for (const Tab tab : TabInfo::allCases) {
        if (!hasScreen(tab)) continue;
        pictures.push_back({tabPicture(tab), [tab](AppModel& m) { m.setTab(tab); }, [](AppModel&) {}});
    }
    if (hasScreen(Tab::speed))
        pictures.push_back({"speed-memory.png",
                            [](AppModel& m) {
                                m.setTab(Tab::speed);
                                m.setWhoMode(WhoMode::memory);
                            },
                            [](AppModel& m) { m.setWhoMode(WhoMode::cpu); }});
    const std::vector<Picture> dialogs{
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
        // The panel in the user's own shape, last.
        {"menu.png", [](AppModel&) {}, [](AppModel&) {}, 600},
    };
    pictures.insert(pictures.end(), dialogs.begin(), dialogs.end());
    bool allWritten = true;
    for (const auto& picture : pictures) {
        picture.set(model);
        const std::string path = folder + "/" + picture.file;
        const QImage image = picture.menuHeight ? scene.drawPanel(picture.menuHeight) : scene.draw();
        if (writePicture(image, path)) {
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
