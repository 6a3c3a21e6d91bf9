#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include "ui/design/Colors.h"
#include "ui/design/Shape.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace kestrova {

namespace {

using Mon = MonitorCore::State;

constexpr std::int64_t GBs = 1'000'000'000;
constexpr std::int64_t MBs = 1'000'000;
constexpr Date now = RenderScene::fixedNow;

// An application bundle with its own picture, made once per process, so the
// hero can show an application's icon.
std::string fixtureBundle() {
    static QTemporaryDir folder;
    static const std::string path = [] {
        const QString bundle = folder.path() + "/Sketchpad.app";
        QDir().mkpath(bundle + "/Contents/Resources");
        QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r(24, 24, 208, 208);
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, QColor(0x7B, 0x6C, 0xF6));
            g.setColorAt(1, QColor(0x2F, 0xB4, 0xE8));
            Shape::fill(p, r, 48, g);
            p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(80, 170), QPointF(170, 84));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(168, 168), 16, 16);
        }
        icon.save(bundle + "/Contents/Resources/AppIcon.png");
        return bundle.toStdString();
    }();
    return path;
}

AppUsage app(const std::string& id, const std::string& name, const std::string& bundleID, std::int32_t pid,
             double cores, std::int64_t memory) {
    AppUsage a;
    a.id = id;
    a.name = name;
    a.bundlePath = id;
    a.bundleID = bundleID;
    a.mainPID = pid;
    a.pids = {pid};
    a.cores = cores;
    a.memory = memory;
    a.cpuNanos = static_cast<std::uint64_t>(cores * 2'400) * 1'000'000'000ULL;
    a.started = now - 4 * 3600;
    return a;
}

// Busy in the background: the hero's application, with its own icon.
// Its id stays the same from run to run (the colour an application gets comes
// from it); its picture lies in the made bundle.
constexpr const char* sketchpadId = "/opt/apps/Sketchpad.app";
AppUsage sketchpad() {
    AppUsage a = app(sketchpadId, "Sketchpad", "org.example.Sketchpad", 5101, 2.6, 1'400 * MBs);
    a.bundlePath = fixtureBundle();
    return a;
}
// Two with nothing to save, so quitting them is safe.
AppUsage weather() {
    return app("/opt/apps/Weather.app", "Weather", "com.apple.weather", 5102, 0.9, 420 * MBs);
}
AppUsage clipboard() {
    AppUsage a = app("/opt/apps/Clipboard Sync.app", "Clipboard Sync", "org.example.ClipSync", 5103, 0.7, 260 * MBs);
    a.accessory = true;
    return a;
}
AppUsage chrome() {
    return app("/opt/google/chrome", "Google Chrome", "com.google.Chrome", 5104, 0.2, 4'600 * MBs);
}
// Quiet ones that fill the memory bar.
std::vector<AppUsage> quietApps() {
    return {app("/opt/apps/Mail.app", "Mail", "org.example.Mail", 5201, 0.02, 780 * MBs),
            app("/opt/apps/Editor.app", "Editor", "org.example.Editor", 5202, 0.03, 1'150 * MBs),
            app("/opt/apps/Music.app", "Music", "org.example.Music", 5203, 0.01, 390 * MBs)};
}

std::vector<Leftover> leftovers() {
    return {Leftover(7001, {7001, 7002}, "vite dev server", "/home/me/code/site", "site", now - 26 * 3600,
                     640 * MBs),
            Leftover(7010, {7010}, "jest --watch", "/home/me/code/kestrel", "kestrel", now - 9 * 3600, 410 * MBs)};
}

// Findings with old caches and idle projects among them.
std::vector<CleanItem> findingsWithIdle() {
    auto items = SceneFixtures::findings();
    for (std::size_t i = 0; i < 3; ++i) items[i].cacheKind = CacheKind::orphan;
    for (auto& item : items)
        if (item.tier == Tier::rebuildable) item.id = "project:" + item.id;
    return items;
}

void busy(Mon& mon, double cpu) {
    mon.vitals.cpu = cpu;
    mon.measuredAt = now;
}

// The slow-apps hero with its freed chip.
void heroCpu(AppModel& m, Mon& mon) {
    busy(mon, 64);
    mon.apps = {sketchpad()};
    for (const auto& a : quietApps()) mon.apps.push_back(a);
    mon.leftovers = leftovers();
    if (History* history = m.history()) history->recordClean(2'400 * MBs, "Caches");
}

// Three slow apps, tight memory with leftovers, a week-old machine with much
// swap, old caches and idle projects: every panel filled.
void panels(AppModel& m, Mon& mon) {
    busy(mon, 78);
    mon.vitals.pressure = 2;
    mon.vitals.freePercent = 14;
    mon.vitals.boot = now - (12 * 86400 + 3 * 3600);
    mon.apps = {sketchpad(), weather(), clipboard()};
    for (const auto& a : quietApps()) mon.apps.push_back(a);
    mon.leftovers = leftovers();
    m.setItems(findingsWithIdle());
    m.setArmed("rec:idle-projects");
}

void withActing(AppModel& m, const std::string& id, RecState state) {
    m.modifyActing([&](std::map<std::string, RecState>& table) { table[id] = state; });
}

std::string heroId() { return std::string("quit:") + sketchpadId; }

}  // namespace

std::vector<SceneState> homeScenes() {
    return {
        {"home-hero-cpu", heroCpu},
        {"home-hero-queued",
         [](AppModel& m, Mon& mon) {
             heroCpu(m, mon);
             withActing(m, heroId(), RecState::queued);
         }},
        {"home-hero-busy",
         [](AppModel& m, Mon& mon) {
             heroCpu(m, mon);
             withActing(m, heroId(), RecState::busy);
         }},
        {"home-hero-done",
         [](AppModel& m, Mon& mon) {
             heroCpu(m, mon);
             withActing(m, heroId(), RecState::done);
         }},
        {"home-hero-leftovers",
         [](AppModel&, Mon& mon) {
             busy(mon, 31);
             mon.vitals.pressure = 2;
             mon.vitals.freePercent = 11;
             mon.apps = quietApps();
             mon.apps.push_back(chrome());
             mon.leftovers = leftovers();
         }},
        {"home-hero-armed",
         [](AppModel& m, Mon& mon) {
             busy(mon, 35);
             mon.vitals.pressure = 4;
             mon.vitals.freePercent = 6;
             mon.apps = quietApps();
             mon.apps.push_back(chrome());
             m.setArmed("rec:relaunch:/opt/google/chrome");
         }},
        {"home-hero-disk",
         [](AppModel& m, Mon& mon) {
             busy(mon, 18);
             m.setDisk(DiskInfo{"", 500 * GBs, 3'200 * MBs});
             m.setItems(SceneFixtures::findings());
         }},
        // The recommendation's clean left one cache of three: the card
        // offers again what stayed and the toast says so.
        {"home-hero-disk-stayed",
         [](AppModel& m, Mon& mon) {
             busy(mon, 18);
             m.setDisk(DiskInfo{"", 500 * GBs, 3'700 * MBs});
             m.setItems(SceneFixtures::findings());
             m.setRecStayed({{"caches", "1 of 3 could not be fully cleared. The Clean tab says why."}});
             m.setToast(Toast{"Freed 500 MB. 1 of 3 could not be fully cleared. The Clean tab says why.",
                              Toast::Kind::problem, {}, 3.8, 1});
         }},
        // Space is low on a disk that compresses files: what clearing the
        // caches gives back is said as "up to", and why.
        {"home-hero-disk-compressed",
         [](AppModel& m, Mon& mon) {
             busy(mon, 18);
             m.setDisk(DiskInfo{"", 500 * GBs, 3'200 * MBs});
             auto items = SceneFixtures::findings();
             for (auto& i : items)
                 if (i.tier != Tier::yourCall) i.compressed = i.size;
             m.setItems(std::move(items));
         }},
        // A clean from Home of compressed caches: the disk gave back less
        // than they came to.
        {"home-compressed-cleaned",
         [](AppModel& m, Mon& mon) {
             busy(mon, 18);
             m.setDisk(DiskInfo{"", 500 * GBs, 5'040 * MBs});
             // What is left: build folders that lie compressed too, and your call.
             auto items = SceneFixtures::findings();
             std::erase_if(items, [](const CleanItem& i) { return i.tier == Tier::safe; });
             for (auto& i : items)
                 if (i.tier == Tier::rebuildable) i.compressed = i.size;
             m.setItems(std::move(items));
             m.setToast(
                 Toast{"Freed 6.2 GB of files; the disk gave back 1.8 GB (it compresses files). Apps refill "
                       "their caches as you use them.",
                       Toast::Kind::ok,
                       {},
                       3.8,
                       1});
         }},
        {"home-checking-start",
         [](AppModel& m, Mon&) {
             m.setLastScan(std::nullopt);
             m.setScanProgress(ScanProgress{});
         }},
        {"home-checking-measuring",
         [](AppModel& m, Mon&) {
             m.setLastScan(std::nullopt);
             ScanProgress p;
             p.stage = ScanProgress::Stage::measuring;
             p.checked = 12'480;
             p.done = 37;
             p.total = 120;
             m.setScanProgress(p);
         }},
        {"home-all-clear", [](AppModel&, Mon&) {}},
        {"home-home-unreadable", [](AppModel& m, Mon&) { m.setHomeUnreadable(true); }},
        // Another tree at the home's path: the disk's last reading stays, and says so.
        {"home-disk-away", [](AppModel& m, Mon&) { m.setDiskAway(true); }},
        {"home-all-clear-done",
         [](AppModel& m, Mon&) {
             m.setDoneToday({"Caches cleared", "Sketchpad quit", "Leftovers stopped", "Caches cleared",
                             "Google Chrome relaunched", "Idle projects freed", "Old caches cleared",
                             "Weather quit"});
         }},
        {"home-panels", panels},
        {"home-panels-running",
         [](AppModel& m, Mon& mon) {
             panels(m, mon);
             m.setBatch(BatchProgress{1, 3});
             withActing(m, "quit:/opt/apps/Weather.app", RecState::done);
             withActing(m, "quit:/opt/apps/Clipboard Sync.app", RecState::busy);
             withActing(m, "leftovers", RecState::queued);
         }},
    };
}

}  // namespace kestrova
