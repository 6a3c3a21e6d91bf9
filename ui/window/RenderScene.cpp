/*
 * Builds a real model and monitor on services that do nothing, puts them into a named state and
 * paints the result into an image. The constructor wires the services, apply looks the name up
 * among the scenes of the window and its screens, and draw lays out the main view, runs its
 * animations to the end and renders it. Scene setters change the model directly but fill in a
 * separate monitor state, which apply hands over afterwards. Times are set relative to fixedNow,
 * so the pictures do not depend on the day they are made.
 */
#include "ui/window/RenderScene.h"

#include "core/Rendering.h"
#include "engine/monitor/ProbeSource.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/DefaultsStore.h"
#include "ui/design/Timeline.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/SceneStates.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLocale>
#include <QPainter>

#include <cstdlib>
#include <ctime>

namespace kestrova {

namespace {

// Decimal units in 64 bits: 12'800 * MBs is 12.8 billion bytes, which a 32-bit int could not hold.
constexpr std::int64_t GBs = 1'000'000'000;
constexpr std::int64_t MBs = 1'000'000;
// How far draw moves the timeline in one step. An animation that needs longer than this would be
// pictured before its end.
constexpr double settleSeconds = 10;

// Timers that never fire, work that never starts: a picture shows what was
// set by hand and nothing else.
struct StillScheduler final : Scheduler {
    // Handles count up from 1, so two timers never share one and a caller can store them as usual,
    // although there is nothing for cancel to stop.
    Handle next = 0;
    Handle after(double, std::function<void()>) override { return ++next; }
    Handle every(double, std::function<void()>) override { return ++next; }
    void cancel(Handle) override {}
};

// Both directions drop the closure, so work is not started and no result is delivered to the main
// thread. Whatever a scene needs has to be set on the model by hand.
struct StillExecutor final : Executor {
    void run(TaskPriority, std::function<void()>) override {}
    void toMain(std::function<void()>) override {}
};

struct StillScanner final : FindingsScanner {
    std::vector<RunningApp> runningApps() override { return {}; }
    Result run(std::vector<RunningApp>, const ScanToken&, const std::function<void(const ScanProgress&)>&) override {
        return {};
    }
};

struct StillRemover final : FindingsRemover {
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return items; }
    RemovalResult run(const std::vector<CleanItem>&, const Remover::Progress&) override { return {}; }
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>&) override { return {}; }
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
};

struct StillProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

CleanItem finding(const std::string& id, const std::string& name, const std::string& location, std::int64_t size,
                  Removal removal = Removal::del(), Tier tier = Tier::safe) {
    CleanItem i;
    i.id = id;
    i.name = name;
    i.location = location;
    // A finding starts with its location as the one path; a finding of several folders gets the
    // others added afterwards.
    i.paths = {location};
    i.size = size;
    i.removal = std::move(removal);
    i.tier = tier;
    return i;
}

// Twelve findings, both groups, one cleared by a command and one of two folders.
}  // namespace

// Sizes add up to 6.954 GB for the safe tier, 10.11 GB for rebuildable and 20.93 GB for yourCall,
// 37.994 GB in total. Changing one size changes the sums a picture may show.
std::vector<CleanItem> SceneFixtures::findings() {
    std::vector<CleanItem> items{
        finding("thumbnails", "Thumbnails", "~/.cache/thumbnails", 1'840 * MBs),
        finding("npm", "npm cache", "~/.npm/_cacache", 2'310 * MBs),
        finding("pip", "pip cache", "~/.cache/pip", 912 * MBs),
        finding("brew", "Homebrew downloads", "~/.cache/Homebrew", 1'204 * MBs,
                Removal::command({"/home/linuxbrew/.linuxbrew/bin/brew", "cleanup", "-s"})),
        finding("chrome-cache", "Chrome cache", "~/.cache/google-chrome/Default/Cache", 688 * MBs),
        finding("gradle", "Gradle caches", "~/.gradle/caches", 3'120 * MBs, Removal::del(), Tier::rebuildable),
        finding("target", "Rust build folders", "~/code/kestrel/target", 5'460 * MBs, Removal::del(),
                Tier::rebuildable),
        finding("node-modules", "node_modules of old projects", "~/code/site/node_modules", 1'530 * MBs,
                Removal::del(), Tier::rebuildable),
        finding("downloads-iso", "Old installers in Downloads", "~/Downloads", 4'700 * MBs, Removal::trash(),
                Tier::yourCall),
        finding("vm", "Unused virtual machine", "~/VirtualBox VMs/Fedora 38", 12'800 * MBs, Removal::trash(),
                Tier::yourCall),
        finding("videos", "Screen recordings", "~/Videos/Screencasts", 2'050 * MBs, Removal::trash(),
                Tier::yourCall),
        finding("flatpak", "Unused Flatpak runtimes", "~/.local/share/flatpak/runtime", 1'380 * MBs,
                Removal::trash(), Tier::yourCall),
    };
    // Index 1 is the npm cache. An entry inserted above it would receive this second folder
    // instead.
    items[1].paths.push_back("~/.npm/_logs");
    return items;
}

AppUsage SceneFixtures::slowApp() {
    AppUsage a;
    a.id = "/usr/lib/slack";
    a.name = "Slack";
    a.bundlePath = a.id;
    a.bundleID = "com.slack.Slack";
    a.mainPID = 4242;
    a.pids = {4242};
    a.cores = 1.6;
    a.memory = 900 * MBs;
    return a;
}

MonitorCore::State SceneFixtures::monitor() {
    MonitorCore::State mon;
    // 5 hours 40 minutes are 20,400 seconds before the fixed moment. The swap figures below make
    // 3.4 of 4 GB, or 85 percent in use.
    mon.vitals = Vitals(RenderScene::fixedNow - (5 * 3600 + 40 * 60));
    mon.vitals.cpu = 23;
    mon.vitals.swapUsed = 3'400 * MBs;
    mon.vitals.swapTotal = 4'000 * MBs;
    mon.vitals.swappedOut = 18'600 * MBs;
    mon.vitals.swapPlaces.disk = true;  // a swap file, as a default install makes
    return mon;
}

std::vector<SceneState> windowScenes() {
    using Mon = MonitorCore::State;
    // The scenes capture this by value because their setters outlive the call that returns them.
    // The ticked ids come from the same list as the items, so each selected id has its finding;
    // unticked, the sheet opens on an empty selection.
    const auto confirm = [](AppModel& m, bool ticked) {
        const auto items = SceneFixtures::findings();
        m.setItems(items);
        std::set<std::string> ids;
        if (ticked)
            for (const auto& i : items) ids.insert(i.id);
        m.setSelected(ids);
        m.setTab(Tab::clean);
        m.setConfirming(true);
    };
    return {
        {"confirm", [confirm](AppModel& m, Mon&) { confirm(m, true); }},
        {"confirm-nothing", [confirm](AppModel& m, Mon&) { confirm(m, false); }},
        {"restart", [](AppModel& m, Mon&) { m.setRestartSheet(true); }},
        {"restart-days",
         [](AppModel& m, Mon& mon) {
             // 12 days and 3 hours back is 5 March, 07:00 UTC. This replaces the boot time of a
             // few hours ago that SceneFixtures::monitor gives.
             mon.vitals.boot = RenderScene::fixedNow - (12 * 86400 + 3 * 3600);
             m.setRestartSheet(true);
         }},
        // Swap in zram only: compressed memory, nothing on the disk.
        {"restart-zram",
         [](AppModel& m, Mon& mon) {
             mon.vitals.boot = RenderScene::fixedNow - (12 * 86400 + 3 * 3600);
             // Assigns the whole struct, so the disk flag set in SceneFixtures::monitor does not
             // carry over.
             mon.vitals.swapPlaces = {false, true, Compressor::zram};
             mon.vitals.compressed.zram = 1'100 * MBs;
             m.setRestartSheet(true);
         }},
        {"toast",
         [](AppModel& m, Mon&) {
             m.setToast(Toast{"Freed 12.4 GB. The caches come back as apps need them.", Toast::Kind::ok, {}, 3.8, 1});
         }},
        {"toast-action",
         [](AppModel& m, Mon&) {
             m.setTab(Tab::storage);
             m.setToast(Toast{"Moved \u201cFedora 38\u201d to the Trash.", Toast::Kind::info, "Undo", 7, 2});
         }},
        {"first-scan",
         [](AppModel& m, Mon&) {
             // The constructor records a scan three hours ago; it has to be cleared for the model
             // to look as if none had finished yet.
             m.setLastScan(std::nullopt);
             ScanProgress p;
             p.checked = 412;
             m.setScanProgress(p);
         }},
        {"cleaning",
         [](AppModel& m, Mon&) {
             CleanProgress c;
             c.done = 4;
             c.total = 12;
             c.label = "npm cache";
             c.source = std::string(CleanSource::menu);
             m.setCleanProgress(c);
         }},
        {"speed-dot",
         [](AppModel&, Mon& mon) {
             mon.apps = {SceneFixtures::slowApp()};
             // Equal to the scene's clock, so the measurement has an age of zero.
             mon.measuredAt = RenderScene::fixedNow;
         }},
    };
}


// Owns the idle services on the heap, where their addresses stay put while the model and the
// monitor use them.
struct RenderScene::Passive {
    StillScheduler scheduler;
    StillExecutor executor;
    StillScanner scanner;
    StillRemover remover;
    StillProbes probes;
};

void RenderScene::prepareProcess() {
    Tools::rendering = true;
    // The 1 replaces a TZ that is already set. tzset makes the C library read the variable again,
    // so it has to come second.
    setenv("TZ", "UTC", 1);
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The model receives raw pointers to members of this scene, so those are created first and must
// outlive it. Without storedIn the history reads from folder and storage stays null; with it both
// read from there, while defaults stay in folder. A scheduler passed in replaces the idle one, but
// the executor is always the idle one, so a timer that fires still starts no background work.
RenderScene::RenderScene(const std::string& folder, Scheduler* scheduler, const std::string& storedIn,
                         ProcessFixes* fixes)
    : passive_(std::make_unique<Passive>()) {
    history_ = std::make_unique<History>(storedIn.empty() ? folder : storedIn, clock_, Saving::off);
    if (!storedIn.empty()) storage_ = std::make_unique<StorageStore>(storedIn, Saving::off);
    defaults_ = std::make_unique<DefaultsStore>(folder + "/render-defaults.json");
    monitor_ = std::make_unique<Monitor>(clock_, nullptr, nullptr, passive_->probes);
    ModelServices s;
    s.clock = &clock_;
    s.scheduler = scheduler ? scheduler : &passive_->scheduler;
    s.executor = &passive_->executor;
    s.scanner = &passive_->scanner;
    s.remover = &passive_->remover;
    s.history = history_.get();
    s.storage = storage_.get();
    s.defaults = defaults_.get();
    s.monitor = monitor_.get();
    s.fixes = fixes;
    s.readDisk = [] { return DiskInfo{"Home", 500 * GBs, 61 * GBs}; };
    // Every path of the environment lies under folder, so the model is not pointed at the user's
    // own directories.
    s.env.home = folder;
    s.env.xdgDataHome = folder + "/.local/share";
    s.env.xdgConfigHome = folder + "/.config";
    s.env.xdgCacheHome = folder + "/.cache";
    s.env.logPath = folder + "/render.log";
    model_ = std::make_unique<AppModel>(std::move(s));
    // The same figures as readDisk returns, so reading the disk again would not change the
    // picture.
    model_->setDisk(DiskInfo{"Home", 500 * GBs, 61 * GBs});
    model_->setLastScan(fixedNow - 3 * 3600);
}

// The view is built on the model, and the model on the services, so they go in that order and the
// services follow as members. The destructor is defined here because the unique_ptr to Passive
// needs the complete type.
RenderScene::~RenderScene() {
    view_.reset();
    model_.reset();
}

namespace {

const std::vector<SceneState>& allScenes() {
    static const std::vector<SceneState> all = [] {
        std::vector<SceneState> out;
        // The list deduces a single function pointer type, so a new group of scenes must take no
        // arguments and return the same vector. The order here is the order of states(), and of
        // two scenes with one name apply would find the first.
        for (auto part : {windowScenes, homeScenes, storageScenes, cleanScenes, projectsScenes, speedScenes,
                          weekScenes, settingsScenes}) {
            auto states = part();
            out.insert(out.end(), std::make_move_iterator(states.begin()), std::make_move_iterator(states.end()));
        }
        return out;
    }();
    return all;
}

}  // namespace

const std::vector<std::string>& RenderScene::states() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& s : allScenes()) out.push_back(s.name);
        return out;
    }();
    return names;
}

bool RenderScene::apply(const std::string& state) {
    for (const auto& s : allScenes()) {
        if (s.name != state) continue;
        // The monitor starts from the fixture on each call, but the model is not reset here, so
        // settings of an earlier state can remain. An unknown name leaves both untouched.
        MonitorCore::State mon = SceneFixtures::monitor();
        s.set(*model_, mon);
        monitor_->core().restore(std::move(mon));
        return true;
    }
    return false;
}

MainView& RenderScene::view() {
    // Created on first use and then kept, so later changes to the model reach the same view.
    if (!view_) view_ = std::make_unique<MainView>(*model_, *monitor_, clock_);
    return *view_;
}

QImage RenderScene::draw() {
    MainView& v = view();
    // Set before show, so the widget goes through its normal show and layout steps without a
    // window appearing on the screen.
    v.setAttribute(Qt::WA_DontShowOnScreen);
    v.resize(widthPoints, heightPoints);
    v.show();
    QCoreApplication::sendPostedEvents();
    // No event loop runs here, so posted events are delivered by hand and the layout is forced to
    // place its children before sync and painting.
    v.layout()->activate();
    v.sync();
    // Whatever still moves (a tab pill gliding to a new tab) lands now: the
    // picture shows end states. Decoration stands still while rendering.
    Timeline& timeline = Timeline::shared();
    // The timeline is shared by the whole process, so its earlier mode is put back, whether it was
    // manual or not.
    const bool wasManual = timeline.manual();
    timeline.setManual(true);
    timeline.advance(settleSeconds);
    timeline.setManual(wasManual);
    QImage image(static_cast<int>(widthPoints * pixelRatio), static_cast<int>(heightPoints * pixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    // The image has 2120 by 1520 pixels. With the ratio set, the painter works in points; without
    // it the view would cover just the top left quarter.
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialized memory, so it is cleared before the view paints over it.
    image.fill(Qt::transparent);
    v.render(&image);
    return image;
}

// The parameter hides the class constant of the same name, so the panel's height is the caller's
// and not 760.
QImage RenderScene::drawPanel(int heightPoints, Prefs* prefs) {
    return MenuBarView::picture(*model_, *monitor_, prefs ? *prefs : Prefs::shared(), clock_, heightPoints);
}

}  // namespace kestrova
