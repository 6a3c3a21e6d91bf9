#include "tools/Render.h"

#include "app/ModelServices.h"
#include "core/DiskInfo.h"
#include "core/Environment.h"
#include "core/FS.h"
#include "core/Rendering.h"
#include "core/Support.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "engine/storage/Growth.h"
#include "platform/DesktopEntries.h"
#include "tools/Tools.h"
#include "ui/design/Icons.h"
#include "ui/design/PictureFile.h"
#include "ui/design/Theme.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/Screens.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace kestrova::Tools {

namespace {

// Each screen is given this long on a running event loop before it is
// drawn, for the views' deferred work. What moves lands as it is drawn (the
// scene's timeline is advanced by hand) and app icons are waited for there,
// so nothing else is worth waiting for.
constexpr double settleSeconds = 0.1;
constexpr int menuHeightPoints = 600;

// "This week" is written this-week.png.
std::string tabPicture(Tab tab) {
    std::string name(TabInfo::title(tab));
    for (char& c : name) c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + ".png";
}

}  // namespace

namespace RenderJob {

void putFindings(AppModel& model, FindingsScanner::Result found, Date now) {
    std::set<std::string> ticked;
    for (const auto& item : found.findings)
        if (item.defaultOn && !item.isLocked()) ticked.insert(item.id);
    model.setItems(std::move(found.findings));
    model.setHomeUnreadable(found.homeUnreadable);
    model.setUnreadableFolders(std::move(found.unreadable));
    model.setSelected(std::move(ticked));
    model.setLastScan(now - 120);
    model.setLastScanSeconds(14);
}

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    // A picture of each tab whose screen is built, named after its title.
    for (const Tab tab : TabInfo::allCases) {
        if (!hasScreen(tab)) continue;
        out.push_back({tabPicture(tab), [tab](AppModel& m) { m.setTab(tab); }, [](AppModel&) {}});
    }
    if (hasScreen(Tab::speed))
        out.push_back({"speed-memory.png",
                       [](AppModel& m) {
                           m.setTab(Tab::speed);
                           m.setWhoMode(WhoMode::memory);
                       },
                       [](AppModel& m) { m.setWhoMode(WhoMode::cpu); }});
    out.push_back({"confirm.png",
                   [](AppModel& m) {
                       m.setTab(Tab::clean);
                       m.setConfirming(true);
                   },
                   [](AppModel& m) { m.setConfirming(false); }});
    out.push_back({"restart.png",
                   [](AppModel& m) {
                       m.setTab(Tab::home);
                       m.setRestartSheet(true);
                   },
                   [](AppModel& m) { m.setRestartSheet(false); }});
    // The panel in the user's own shape, last.
    out.push_back({"menu.png", [](AppModel&) {}, [](AppModel&) {}, menuHeightPoints});
    return out;
}

void prepare() { Tools::rendering = true; }

QImage snap(RenderScene& scene, const Picture& picture, double settle) {
    picture.set(scene.model());
    if (!picture.menuHeight) {
        // The window is on (the offscreen) screen while the loop runs.
        MainView& view = scene.view();
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(RenderScene::widthPoints, RenderScene::heightPoints);
        view.show();
    }
    if (settle > 0) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(settle * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    }
    const auto draw = [&] { return picture.menuHeight ? scene.drawPanel(picture.menuHeight) : scene.draw(); };
    QImage image = draw();
    // An application's picture file first asked for by that drawing is
    // waited for a while, then drawn.
    if (!AppIcons::settled() && AppIcons::settle(std::chrono::seconds(2))) image = draw();
    picture.reset(scene.model());
    return image;
}

}  // namespace RenderJob

bool render(const std::string& folder, bool growth) {
    RenderJob::prepare();
    // Pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Theme::install(app);
    // Offscreen there is no platform theme: the pictures take the
    // applications' icons from the desktop's theme, as the window does.
    const Environment& env = Environment::current();
    Theme::useDesktopIcons(env.xdgConfigHome,
                           DesktopEntries::dataFoldersFor(env.home, env.xdgDataHome, env.xdgDataDirs));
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
    RenderJob::putFindings(model, std::move(found), now);
    model.setDisk(DiskInfo::of(Environment::read().home));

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
        model.setProjects(Projects::build(model.items(), *snapshot, live.leftovers(),
                                          ProjectFacts::live(live.runningApps())));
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

    bool allWritten = true;
    for (const auto& picture : RenderJob::pictures()) {
        const std::string path = folder + "/" + picture.file;
        allWritten &= reportWrite(PictureFile::write(RenderJob::snap(scene, picture, settleSeconds), path), path);
    }
    return allWritten;
}

}  // namespace kestrova::Tools
