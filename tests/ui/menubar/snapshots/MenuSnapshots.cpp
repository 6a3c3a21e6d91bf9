// Draws the tray's panel in the menu form (320x600 points at pixel ratio 2)
// in each state below into <folder>/<state>.png, and the tray icon's four
// looks at 22 and 44 pixels into <folder>/tray-icons.png; reads each back
// and checks it: written, of its size, not blank.
// Usage: menu_snapshots <output folder>.

#include "tests/ui/SnapshotCheck.h"
#include "ui/design/Theme.h"
#include "ui/menubar/MenuLabel.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace kestrova;

namespace {

constexpr std::int64_t GBs = 1'000'000'000;

// Hides each section of MenuSections::all that is not in `on`, and hands the result over as the
// whole hidden set. The caller names what stays visible; an empty `on` hides every section in the
// list, as menu-hint does.
void only(Prefs& prefs, std::set<MenuSection> on) {
    std::set<MenuSection> hidden;
    for (MenuSection s : MenuSections::all)
        if (!on.count(s)) hidden.insert(s);
    prefs.setMenuHidden(hidden);
}

// One picture. The name becomes the file name, so two states sharing a name would overwrite each
// other. `set` runs before the monitor takes its state, which is why it can still edit the State.
struct MenuState {
    const char* name;
    std::function<void(AppModel&, MonitorCore::State&, Prefs&)> set;
    // Runs once the monitor holds its state (for what follows from the
    // recommendations it gives).
    std::function<void(AppModel&)> after = {};
};

constexpr std::int64_t MBs = 1'000'000;
// Ages are counted back from this constant and not from the wall clock, so a report made 60
// seconds ago has the same age on each run.
constexpr Date now = RenderScene::fixedNow;

// The findings with the first three safe ones old enough to clear.
std::vector<CleanItem> oldCaches() {
    auto items = SceneFixtures::findings();
    // Indexes without a size check, so the fixture must hold at least three findings.
    for (std::size_t i = 0; i < 3; ++i) items[i].cacheKind = CacheKind::orphan;
    return items;
}

// Starts from the fixture's slow app and replaces only its identity, pid and cores; the other
// fields keep the fixture's values. The id doubles as the bundle path.
AppUsage busyApp(const std::string& id, const std::string& name, std::int32_t pid, double cores) {
    AppUsage a = SceneFixtures::slowApp();
    a.id = id;
    a.bundlePath = id;
    a.name = name;
    a.bundleID = "org.example." + name;
    a.mainPID = pid;
    a.pids = {pid};
    a.cores = cores;
    return a;
}

// Replaces the whole app list rather than adding to it. measuredAt equals now, so the reading is
// zero seconds old.
void twoSlow(MonitorCore::State& mon) {
    mon.vitals.cpu = 71;
    mon.measuredAt = now;
    mon.apps = {SceneFixtures::slowApp(), busyApp("/opt/apps/Sketchpad", "Sketchpad", 5101, 1.1)};
}

// Changes only the memory figures, so it can follow twoSlow on the same State without undoing the
// processor load or the apps.
void tight(MonitorCore::State& mon) {
    mon.vitals.pressure = 2;
    mon.vitals.freePercent = 14;
}

// Eleven days left: 61 GB free, about 5.5 GB lost a day over the last four.
void amberPace(AppModel& m) { m.history()->recordFree(83 * GBs, 3'400 * MBs, now - 4 * 86'400.0); }

// A finished measurement from two days before now. Its four categories come to 84 + 52 + 31 + 12 =
// 179 GB.
StorageReport measured() {
    StorageReport r;
    r.made = now - 2 * 86'400.0;
    r.complete = true;
    const std::pair<StorageKind, std::int64_t> sizes[] = {{StorageKind::developer, 84 * GBs},
                                                          {StorageKind::apps, 52 * GBs},
                                                          {StorageKind::movies, 31 * GBs},
                                                          {StorageKind::documents, 12 * GBs}};
    for (auto [kind, bytes] : sizes) {
        StorageCategory c;
        c.kind = kind;
        c.bytes = bytes;
        r.categories.push_back(c);
    }
    return r;
}

// Hands the first recommendation's id to fn. The recommendations follow from the monitor's state,
// so this belongs in `after`; `set` runs too early for it. With no recommendation it does nothing,
// and the picture is drawn without an armed or busy row.
void firstNow(AppModel& m, const std::function<void(AppModel&, const std::string&)>& fn) {
    // A copy, which keeps the id valid while fn changes the model it came from.
    const auto recs = m.nowRecs();
    if (!recs.empty()) fn(m, recs.front().id);
}

// Built on the first call and kept for the life of the process. Main gives each entry a new scene,
// Prefs and State, so an entry cannot lean on the one before it.
const std::vector<MenuState>& states() {
    static const std::vector<MenuState> all{
        {"menu-frame",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setItems(SceneFixtures::findings());
             m.setDisk(DiskInfo{"Home", 500 * GBs, 61 * GBs, 2 * GBs});
             only(p, {MenuSection::freeSpace, MenuSection::openApp});
         }},
        {"menu-hint", [](AppModel&, MonitorCore::State&, Prefs& p) { only(p, {}); }},
        {"menu-low-scanning",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setItems(SceneFixtures::findings());
             m.setDisk(DiskInfo{"Home", 500 * GBs, 3'200'000'000, 2 * GBs});
             ScanProgress progress;
             progress.checked = 412;
             m.setScanProgress(progress);
             only(p, {MenuSection::freeSpace, MenuSection::openApp});
         }},
        // Another tree at the home's path: the last reading of the home's disk, said so.
        {"menu-home-away",
         [](AppModel& m, MonitorCore::State&, Prefs&) {
             m.setItems(SceneFixtures::findings());
             m.setDisk(DiskInfo{"Home", 500 * GBs, 61 * GBs, 2 * GBs});
             m.setDiskAway(true);
         }},
        {"menu-defaults",
         [](AppModel& m, MonitorCore::State&, Prefs&) { m.setItems(SceneFixtures::findings()); }},
        // The sections' states.
        {"menu-sections-defaults",
         [](AppModel& m, MonitorCore::State& mon, Prefs&) {
             m.setItems(oldCaches());
             mon.vitals.cpu = 64;
             mon.measuredAt = now;
             mon.apps = {SceneFixtures::slowApp()};
         }},
        // A clean from the tray's caches row of which part went, and one of
        // which nothing went: amber, never the green "Freed".
        {"menu-caches-part-went",
         [](AppModel& m, MonitorCore::State&, Prefs&) {
             m.setItems(oldCaches());
             CleanReport r;
             r.freed = 1'200 * MBs;
             r.source = "menu";
             r.date = now - 60;
             r.removedCount = 2;
             r.failures = {"Slack cache: partly cleared, the app is still open"};
             m.setReport(r);
         }},
        // On a disk that compresses files: the caches' size is the most
        // clearing them frees; after a clean, what the disk gave back.
        {"menu-caches-compressed",
         [](AppModel& m, MonitorCore::State&, Prefs&) {
             auto items = oldCaches();
             // By reference, so the list moved into the model is the changed one.
             for (auto& i : items) i.compressed = i.size;
             m.setItems(std::move(items));
         }},
        {"menu-caches-compressed-cleaned",
         [](AppModel& m, MonitorCore::State&, Prefs&) {
             auto items = oldCaches();
             for (auto& i : items) i.compressed = i.size;
             m.setItems(std::move(items));
             CleanReport r;
             r.freed = 1'840 * MBs;
             // Listed is 4.8 GB and freed 1.84 GB, far enough apart for the picture to show which
             // figure the text uses.
             r.listed = 4'800 * MBs;
             r.compressed = true;
             r.source = "menu";
             r.date = now - 60;
             r.removedCount = 3;
             m.setReport(r);
         }},
        {"menu-caches-nothing-went",
         [](AppModel& m, MonitorCore::State&, Prefs&) {
             m.setItems(oldCaches());
             CleanReport r;
             r.source = "menu";
             r.date = now - 60;
             r.failures = {"npm cache: not cleared, a disk is mounted there"};
             r.notRemoved = 1;
             m.setReport(r);
         }},
        {"menu-sections-all",
         [](AppModel& m, MonitorCore::State& mon, Prefs& p) {
             p.setMenuHidden({});
             m.setItems(oldCaches());
             amberPace(m);
             twoSlow(mon);
             tight(mon);
             m.setStorage(measured());
         },
         [](AppModel& m) {
             firstNow(m, [](AppModel& model, const std::string& id) { model.setArmed("rec:" + id); });
         }},
        {"menu-sections-clean-armed",
         [](AppModel& m, MonitorCore::State& mon, Prefs& p) {
             p.setMenuHidden({});
             m.setItems(oldCaches());
             amberPace(m);
             twoSlow(mon);
             tight(mon);
             m.setStorage(measured());
             // The same content as menu-sections-all, with the armed key "menu" in place of a
             // recommendation's. It needs no id from the monitor, so it can be set here and not in
             // `after`.
             m.setArmed("menu");
         }},
        {"menu-sections-cleaning",
         [](AppModel& m, MonitorCore::State& mon, Prefs&) {
             m.setItems(oldCaches());
             mon.vitals.cpu = 64;
             mon.measuredAt = now;
             mon.apps = {SceneFixtures::slowApp()};
             CleanProgress progress;
             progress.done = 3;
             progress.total = 8;
             progress.label = "npm cache";
             progress.source = "menu";
             m.setCleanProgress(progress);
         },
         [](AppModel& m) {
             firstNow(m, [](AppModel& model, const std::string& id) {
                 model.modifyActing([&](std::map<std::string, RecState>& table) { table[id] = RecState::busy; });
             });
         }},
        {"menu-sections-calm",
         [](AppModel& m, MonitorCore::State& mon, Prefs& p) {
             p.setMenuHidden({});
             m.setItems({});
             m.setStorage(std::nullopt);
             mon.vitals.swapUsed = 0;
             mon.vitals.swapTotal = 2'000 * MBs;
             mon.vitals.freePercent = 46;
         }},
        {"menu-home-unreadable",
         [](AppModel& m, MonitorCore::State& mon, Prefs& p) {
             p.setMenuHidden({});
             m.setItems({});
             m.setStorage(std::nullopt);
             // The one difference from menu-sections-calm, so comparing the two pictures shows
             // what the flag changes.
             m.setHomeUnreadable(true);
             mon.vitals.swapUsed = 0;
             mon.vitals.swapTotal = 2'000 * MBs;
             mon.vitals.freePercent = 46;
         }},
        // Swap in zram only: compressed memory, not the disk.
        {"menu-sections-zram",
         [](AppModel& m, MonitorCore::State& mon, Prefs& p) {
             p.setMenuHidden({});
             m.setItems({});
             m.setStorage(std::nullopt);
             mon.vitals.swapUsed = 2'600 * MBs;
             mon.vitals.swapTotal = 8'000 * MBs;
             mon.vitals.swapPlaces = {false, true, Compressor::zram};
             mon.vitals.freePercent = 31;
         }},
        {"menu-login-on",
         [](AppModel& m, MonitorCore::State&, Prefs& p) {
             m.setLoginItemOn(true);
             m.setItems(SceneFixtures::findings());
             // The order in the braces has no effect, since `only` takes a set; the changed order
             // comes from the move.
             only(p, {MenuSection::openApp, MenuSection::freeSpace});
             p.move({3}, 0);  // the button above the header
         }},
    };
    return all;
}

// The four looks in a row per size, on a dark bar as a tray shows them.
QImage trayStrip() {
    // 61 GB and 3 GB free, each with the flag off and then on.
    const MenuLabel looks[] = {
        MenuLabel::of(61 * GBs, false, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(61 * GBs, true, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(3 * GBs, false, 42, MenuLabelStyle::freeSpace),
        MenuLabel::of(3 * GBs, true, 42, MenuLabelStyle::freeSpace),
    };
    // Four columns of 56 and a left margin of 8 make 232 pixels. The height is both icon sizes
    // plus three gaps of 8: 22 + 44 + 24 = 90. Main checks the picture against the same sums, so
    // change both together.
    QImage strip(4 * 56 + 8, 22 + 44 + 24, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(0x23, 0x25, 0x2A));
    QPainter p(&strip);
    for (int i = 0; i < 4; ++i) {
        // The 11 centres the small icon over the large one: (44 - 22) / 2. Columns step by 56,
        // which leaves 12 pixels between the large icons.
        p.drawImage(QPoint(8 + i * 56 + 11, 8), trayIcon(looks[i], 22));
        p.drawImage(QPoint(8 + i * 56, 8 + 22 + 8), trayIcon(looks[i], 44));
    }
    return strip;
}

}  // namespace

// Returns 0 when every picture passed, 1 when a check failed and 2 without an output folder. A
// failed check does not stop the run, so the remaining pictures are still drawn and checked.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: menu_snapshots <output folder>\n", stderr);
        return 2;
    }
    RenderScene::prepareProcess();
    QApplication app(argc, argv);
    Theme::install(app);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    int failures = 0;
    const auto check = [&](const QImage& image, const QString& name, QSize size) {
        if (!test::writeChecked(image, (out + "/" + name + ".png").toStdString(), size)) ++failures;
    };
    for (const auto& state : states()) {
        // Declared before the scene, so it is destroyed after it and the folder outlives the scene
        // that uses it.
        QTemporaryDir home;
        RenderScene scene(home.path().toStdString());
        Prefs prefs(nullptr);
        MonitorCore::State mon = SceneFixtures::monitor();
        // The order matters: set edits the local State, restore moves it into the monitor, and
        // only then can `after` read the recommendations that follow from it. Edits to mon after
        // the move would reach nothing.
        state.set(scene.model(), mon, prefs);
        scene.monitor().core().restore(std::move(mon));
        if (state.after) state.after(scene.model());
        check(scene.drawPanel(600, &prefs), state.name, QSize(640, 1200));
    }
    check(trayStrip(), "tray-icons", QSize(4 * 56 + 8, 22 + 44 + 24));
    return failures == 0 ? 0 : 1;
}
