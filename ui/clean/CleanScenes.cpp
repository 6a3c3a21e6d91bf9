#include "ui/window/SceneStates.h"

#include "core/FS.h"
#include "platform/TrashProblems.h"
#include "ui/clean/CleanFooter.h"
#include "ui/design/Timeline.h"
#include "ui/window/RenderScene.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>

namespace kestrova {

namespace {

constexpr std::int64_t MBs = 1'000'000;
constexpr Date day = 86'400;

CleanItem finding(Tier tier, const std::string& id, const std::string& name, const std::string& location,
                  std::int64_t size, const std::string& note = {}) {
    CleanItem i;
    i.id = id;
    i.tier = tier;
    i.name = name;
    i.location = location;
    i.paths = {location};
    i.reveal = {location};
    i.note = note;
    i.size = size;
    return i;
}

CleanItem cache(const std::string& id, const std::string& name, const std::string& location, std::int64_t size,
                std::optional<CacheKind> kind, const std::string& note = "Cache") {
    CleanItem i = finding(Tier::safe, id, name, location, size, note);
    i.cacheKind = kind;
    return i;
}

// Ten caches, four build folders (one in use, one changed today) and four
// big things for the Trash.
std::vector<CleanItem> listed() {
    CleanItem idle = cache("zoom", "Zoom cache", "~/.cache/zoom", 640 * MBs, CacheKind::idle);
    idle.lastUsed = RenderScene::fixedNow - 47 * day;
    CleanItem target = finding(Tier::rebuildable, "target", "Rust build folders", "~/code/kestrel/target",
                               5'460 * MBs, "Build output \u00B7 3 projects");
    target.lockedReason = "cargo is building in it \u00B7 pid 4121";
    std::vector<CleanItem> items{
        cache("chrome-cache", "Google Chrome cache", "~/.cache/google-chrome/Default/Cache", 2'180 * MBs,
              CacheKind::active, "Browser cache \u00B7 open now"),
        cache("thumbnails", "Thumbnails", "~/.cache/thumbnails", 1'840 * MBs, CacheKind::leftover,
              "Pictures of files, made again when needed"),
        cache("spotify", "Spotify cache", "~/.cache/spotify", 1'320 * MBs, CacheKind::orphan, "Songs played before"),
        cache("npm", "npm cache", "~/.npm/_cacache", 2'310 * MBs, CacheKind::active, "Packages \u00B7 used today"),
        cache("pip", "pip cache", "~/.cache/pip", 912 * MBs, CacheKind::active, "Packages"),
        cache("brew", "Homebrew downloads", "~/.cache/Homebrew", 1'204 * MBs, CacheKind::leftover, "Old bottles"),
        idle,
        cache("slack", "Slack cache", "~/.config/Slack/Cache", 488 * MBs, CacheKind::active, "Chat media"),
        cache("code", "VS Code cache", "~/.config/Code/CachedData", 356 * MBs, CacheKind::active, "Editor data"),
        cache("mesa", "Shader cache", "~/.cache/mesa_shader_cache", 212 * MBs, CacheKind::active, "Graphics"),
        finding(Tier::rebuildable, "gradle", "Gradle caches", "~/.gradle/caches", 3'120 * MBs, "Downloaded packages"),
        target,
        finding(Tier::rebuildable, "node-modules", "node_modules of old projects", "~/code/site/node_modules",
                1'530 * MBs, "Packages \u00B7 changed today"),
        finding(Tier::rebuildable, "go-build", "Go build cache", "~/.cache/go-build", 820 * MBs, "Build output"),
        finding(Tier::yourCall, "download:fedora.iso", "Fedora-Workstation-39.iso", "~/Downloads", 2'140 * MBs,
                "Installer \u00B7 not opened in 4 months"),
        finding(Tier::yourCall, "vm", "Unused virtual machine", "~/VirtualBox VMs/Fedora 38", 12'800 * MBs,
                "Virtual disk \u00B7 last started in January"),
        finding(Tier::yourCall, "download:screencasts", "Screencasts", "~/Videos/Screencasts", 2'050 * MBs,
                "Video \u00B7 changed today"),
        finding(Tier::yourCall, "project:/home/me/code/old-site", "old-site", "~/code/old-site", 1'380 * MBs,
                "Project \u00B7 untouched for a year"),
    };
    for (auto& i : items)
        if (i.tier == Tier::yourCall) i.removal = Removal::trash();
    return items;
}

void showList(AppModel& m) {
    DiskInfo disk = m.disk();
    disk.swapOnDisk = 2'400 * MBs;  // a swap file in the home file system
    m.setDisk(disk);
    auto items = listed();
    std::set<std::string> ticked;
    for (const auto& i : items)
        if (i.cacheKind && *i.cacheKind != CacheKind::active) ticked.insert(i.id);
    ticked.insert("gradle");
    ticked.insert("target");  // ticked before a rescan found it in use
    ticked.insert("vm");
    m.setItems(std::move(items));
    m.setSelected(std::move(ticked));
    m.setTab(Tab::clean);
}

// The list after a snapshot of the home: every finding's blocks are the
// snapshot's too, but `newer` bytes the Slack cache gained since.
void showSnapshot(AppModel& m, std::int64_t newer) {
    showList(m);
    auto items = m.items();
    for (auto& i : items) {
        i.kept = i.size;
        i.size = i.id == "slack" ? newer : 0;
    }
    m.setItems(std::move(items));
    m.setExpanded({Tier::safe});
}

// The list on a disk that compresses files: the caches and build folders
// lie compressed, so their sizes are the most clearing them frees.
void showCompressed(AppModel& m) {
    showList(m);
    auto items = m.items();
    for (auto& i : items)
        if (i.tier != Tier::yourCall) i.compressed = i.size;
    m.setItems(std::move(items));
}

// What a clean of compressed caches came to, and the less the disk gave back.
CleanReport compressedReport() {
    CleanReport r;
    r.freed = 1'840 * MBs;
    r.listed = 6'210 * MBs;
    r.compressed = true;
    r.removedCount = 6;
    r.date = RenderScene::fixedNow - 60;
    return r;
}

void showEmpty(AppModel& m, std::optional<Date> lastScan) {
    m.setItems({});
    m.setSelected({});
    m.setLastScan(lastScan);
    m.setTab(Tab::clean);
}

// Many findings over the tiers, the first tier opened, for the paint benchmark.
std::vector<CleanItem> many(int count) {
    const char* names[] = {"npm cache", "Chrome cache", "Gradle caches", "Thumbnails", "pip cache", "Slack cache",
                           "Cargo registry", "Go build cache", "Screencasts", "Old installer"};
    std::vector<CleanItem> items;
    for (int k = 0; k < count; ++k) {
        const Tier tier = TierInfo::allCases[std::size_t(k % 3)];
        const std::string n = std::to_string(k);
        const std::string id = std::string("f").append(n);
        CleanItem i = finding(tier, id, std::string(names[k % 10]).append(" ").append(n),
                              std::string("~/.cache/place-").append(n), (40 + (k * 37) % 900) * MBs,
                              k % 4 == 0 ? "Cache \u00B7 changed today" : "Cache \u00B7 rebuilt when needed");
        if (k % 7 == 0) i.cacheKind = CacheKind::idle;
        if (k % 23 == 0) i.lockedReason = "in use";
        items.push_back(std::move(i));
    }
    return items;
}

// Runs `fn` once the window is up and `delay` seconds into the picture's
// settling time, for states only a press or a change after showing reaches.
// Bound to the scene's model: a scene dropped before its picture is drawn
// leaves nothing to run on the next one.
void later(AppModel& m, double delay, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        &m, [&m, delay, fn = std::move(fn)] { Timeline::shared().after(delay, &m, fn); }, Qt::QueuedConnection);
}

// A clean of the twelve shared findings, the 3rd being cleared.
CleanProgress running(int done) {
    CleanProgress p;
    p.items = SceneFixtures::findings();
    // One finding for the Trash among the first rows.
    auto trash = std::find_if(p.items.begin(), p.items.end(), [](const CleanItem& i) { return i.removal.isTrash(); });
    if (trash - p.items.begin() > 4) std::rotate(p.items.begin() + 4, trash, trash + 1);
    p.total = int(p.items.size());
    p.done = done;
    p.label = done < p.total ? p.items[std::size_t(done)].name : std::string();
    return p;
}

// Five failures with names as long as files in Downloads get, the first
// two not moved to the Trash, the third not removed.
std::vector<std::string> longFailures() {
    const std::string tail = " - screen recording of the planning meeting with the whole team, uncut original.mov";
    const std::string moved = "Old VM images" + tail, locked = "locked-backups" + tail;
    return {moved + ": " + TrashProblems::notMoved(moved, ENOTCONN),
            locked + ": " + TrashProblems::notMoved(locked, EACCES),
            "Docker images: not cleared, a disk is mounted there",
            "Slack cache: partly cleared, the app is still open",
            "Empty Trash: old-build.log: Permission denied."};
}

CleanReport report(std::int64_t freed, std::int64_t trashed, std::vector<std::string> failures) {
    CleanReport r;
    r.freed = freed;
    r.trashed = trashed;
    r.failures = std::move(failures);
    r.removedCount = 9;
    r.date = RenderScene::fixedNow - 60;
    return r;
}

}  // namespace

std::vector<SceneState> cleanScenes() {
    using Mon = MonitorCore::State;
    return {
        {"clean-no-scan", [](AppModel& m, Mon&) { showEmpty(m, std::nullopt); }},
        {"clean-first-scan",
         [](AppModel& m, Mon&) {
             showEmpty(m, std::nullopt);
             ScanProgress p;
             m.setScanProgress(p);
         }},
        {"clean-first-measuring",
         [](AppModel& m, Mon&) {
             showEmpty(m, std::nullopt);
             ScanProgress p;
             p.stage = ScanProgress::Stage::measuring;
             p.checked = 12'345;
             p.done = 450;
             p.total = 850;  // 0.15 + 0.85 × 450 / 850 = 60 %
             p.label = "Gradle caches in ~/.gradle/caches/modules-2/files-2.1/org.jetbrains.kotlin/kotlin-stdlib";
             p.found = 7'420 * MBs;
             m.setScanProgress(p);
         }},
        {"clean-idle", [](AppModel& m, Mon&) { showList(m); }},
        {"clean-folders-unreadable",
         [](AppModel& m, Mon&) {
             showList(m);
             // A cache sudo left to root and two more folders of the user's own.
             m.setUnreadableFolders({{FS::home() + "/.cache/pip", FS::home() + "/Downloads/old"}, 3});
         }},
        // The lower tiers alone, so their rows (in use, changed today, to the Trash) fit the window.
        {"clean-idle-lower",
         [](AppModel& m, Mon&) {
             showList(m);
             auto items = m.items();
             std::erase_if(items, [](const CleanItem& i) { return i.tier == Tier::safe; });
             m.setItems(std::move(items));
         }},
        {"clean-expanded",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setExpanded({Tier::safe});
         }},
        {"clean-rescan",
         [](AppModel& m, Mon&) {
             showList(m);
             ScanProgress p;
             p.checked = 12'345;
             m.setScanProgress(p);
         }},
        {"clean-rescan-measuring",
         [](AppModel& m, Mon&) {
             showList(m);
             ScanProgress p;
             p.stage = ScanProgress::Stage::measuring;
             p.done = 1200;
             p.total = 1350;
             m.setScanProgress(p);
         }},
        // A snapshot of the home holds every finding's blocks (but a newer
        // part of one cache): deleting them frees nothing until it goes.
        {"clean-snapshot", [](AppModel& m, Mon&) { showSnapshot(m, 0); }},
        {"clean-snapshot-newer", [](AppModel& m, Mon&) { showSnapshot(m, 120 * MBs); }},
        {"clean-nothing", [](AppModel& m, Mon&) { showEmpty(m, RenderScene::fixedNow - 120); }},
        {"clean-home-unreadable",
         [](AppModel& m, Mon&) {
             m.setHomeUnreadable(true);
             showEmpty(m, RenderScene::fixedNow - 120);
         }},
        {"clean-compressed", [](AppModel& m, Mon&) { showCompressed(m); }},
        {"clean-compressed-sheet-done",
         [](AppModel& m, Mon&) {
             showCompressed(m);
             CleanSummary s;
             for (const auto& i : SceneFixtures::findings())
                 if (i.tier == Tier::safe) s.items.push_back(i);
             s.before = m.disk().available - 1'840 * MBs;
             s.report = compressedReport();
             m.setReport(s.report);
             m.setCleanSummary(s);
         }},
        {"clean-compressed-banner",
         [](AppModel& m, Mon&) {
             showCompressed(m);
             m.setReport(compressedReport());
         }},
        {"clean-all-ticked",
         [](AppModel& m, Mon&) {
             showList(m);
             for (Tier t : TierInfo::allCases) m.setAll(t, true);
         }},
        {"clean-nudged",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setSelected({});
             // Pressed shortly before the picture is taken: the hint is still red.
             later(m, 9, [] {
                 for (auto* w : QApplication::allWidgets())
                     if (auto* footer = qobject_cast<CleanFooter*>(w)) footer->free();
             });
         }},
        {"clean-sheet-running",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setCleanProgress(running(1));
             // The list centres the row being cleared when the clean moves on.
             later(m, 0.5, [&m] { m.setCleanProgress(running(2)); });
         }},
        {"clean-sheet-finishing",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setCleanProgress(running(12));
         }},
        {"clean-sheet-done",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             s.items = SceneFixtures::findings();
             s.before = m.disk().available - 6'200 * MBs;
             s.report = report(6'200 * MBs, 2'140 * MBs,
                               {"Slack cache: a file is open in Slack", "Gradle caches: permission denied"});
             m.setReport(s.report);
             m.setCleanSummary(s);
         }},
        // A folder the user may not change, ticked alone: nothing moved to the Trash.
        {"clean-sheet-not-moved",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             for (auto& i : SceneFixtures::findings())
                 if (i.removal.isTrash()) {
                     i.name = "locked-backups";
                     s.items.push_back(i);
                     break;
                 }
             s.before = m.disk().available;
             s.report =
                 report(0, 0, {"locked-backups: " + TrashProblems::notMoved("locked-backups", EACCES)});
             s.report.removedCount = 0;
             s.report.notMoved = 1;
             m.setReport(s.report);
             m.setCleanSummary(s);
         }},
        // Emptied from the sheet: one of the clean's entries had changed in the Trash and stayed.
        {"clean-sheet-trash-emptied",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             s.items = SceneFixtures::findings();
             s.before = m.disk().available - 7'850 * MBs;
             s.report = report(6'200 * MBs, 2'140 * MBs, {});
             auto emptied = s.report;
             emptied.freed += 1'650 * MBs;
             emptied.trashed = 0;
             emptied.emptied = Expunged{2, 1'650 * MBs, 1, 0};
             m.setReport(emptied);
             m.setCleanSummary(s);
         }},
        // Emptied from the sheet, but the emptying failed part-way: what went
        // is counted, the rest is still in the Trash.
        {"clean-sheet-trash-part-way",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             s.items = SceneFixtures::findings();
             s.before = m.disk().available - 7'200 * MBs;
             s.report = report(6'200 * MBs, 2'140 * MBs, {"Slack cache: a file is open in Slack"});
             auto partWay = s.report;
             partWay.freed += 1'000 * MBs;
             partWay.trashed -= 1'000 * MBs;
             partWay.failures.push_back("Empty Trash: old-build.log: Permission denied.");
             m.setReport(partWay);
             m.setCleanSummary(s);
         }},
        {"clean-sheet-five-failures",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             s.items = SceneFixtures::findings();
             s.before = m.disk().available - 4'100 * MBs;
             s.report = report(4'100 * MBs, 1'200 * MBs, longFailures());
             s.report.notMoved = 2;
             s.report.notRemoved = 1;
             m.setReport(s.report);
             m.setCleanSummary(s);
         }},
        {"clean-sheet-done-safe",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             for (auto& i : SceneFixtures::findings())
                 if (i.tier == Tier::safe) s.items.push_back(i);
             s.before = m.disk().available - 3'400 * MBs;
             s.report = report(3'400 * MBs, 0, {});
             m.setReport(s.report);
             m.setCleanSummary(s);
         }},
        // A clean that only moved to the Trash, then an Empty Trash that
        // found both of its entries changed: nothing at all went.
        {"clean-sheet-nothing-emptied",
         [](AppModel& m, Mon&) {
             showList(m);
             CleanSummary s;
             for (auto& i : SceneFixtures::findings())
                 if (i.removal.isTrash()) s.items.push_back(i);
             s.before = m.disk().available;
             s.report = report(0, 1'650 * MBs, {});
             s.report.removedCount = int(s.items.size());
             auto emptied = s.report;
             emptied.trashed = 0;
             emptied.emptied = Expunged{0, 0, 2, 0};
             emptied.stillInTrash = 1'650 * MBs;
             m.setReport(emptied);
             m.setCleanSummary(s);
         }},
        {"clean-banner-nothing-emptied",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(0, 0, {});
             r.emptied = Expunged{0, 0, 2, 0};
             r.stillInTrash = 1'650 * MBs;
             m.setReport(r);
         }},
        // Emptied, one entry kept: it could not be told apart from another.
        {"clean-banner-trash-unsure",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(7'200 * MBs, 0, {});
             r.emptied = Expunged{1, 1'000 * MBs, 0, 0, 1};
             r.stillInTrash = 650 * MBs;
             m.setReport(r);
         }},
        // Home's recommendation cleared one cache, of which nothing went.
        {"clean-banner-nothing-went",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(0, 0, {"npm cache: not cleared, a disk is mounted there"});
             r.removedCount = 0;
             r.notRemoved = 1;
             r.source = "home";
             m.setReport(r);
             m.setToast(Toast{"Nothing was cleared. The Clean tab says why.", Toast::Kind::problem, {}, 3.8, 1});
         }},
        // A clean refused whole under a mount, after one that left 2.1 GB in
        // the Trash: its banner still offers to empty that.
        {"clean-banner-refused-trash-kept",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(0, 2'140 * MBs,
                             {"pip cache: ~/.cache is covered by a mount made since Kestrova scanned it, so Kestrova "
                              "touches nothing in it. Once that mount is gone, try again; or scan again to see what "
                              "it shows now."});
             r.removedCount = 0;
             r.notRemoved = 1;
             m.setReport(r);
         }},
        // Projects' recommendation freed one project of two.
        {"clean-banner-part-went",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(2'400 * MBs, 0, {"shop/node_modules: partly cleared, a file is open in Code"});
             r.removedCount = 1;
             r.source = "projects";
             m.setReport(r);
             m.setToast(Toast{"Freed 2.4 GB. 1 of 2 could not be fully cleared. The Clean tab says why.",
                              Toast::Kind::problem, {}, 3.8, 1});
         }},
        {"clean-banner-emptied",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setReport(report(8'340 * MBs, 0, {}));
         }},
        {"clean-banner-trash-kept",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(7'850 * MBs, 0, {});
             r.emptied = Expunged{2, 1'650 * MBs, 1, 0};
             m.setReport(r);
         }},
        // Emptied with two of the clean's entries kept, after a clean that
        // left the longest failures: the title reads whole beside the buttons.
        {"clean-banner-kept-failures",
         [](AppModel& m, Mon&) {
             showList(m);
             auto r = report(7'850 * MBs, 0, longFailures());
             r.notMoved = 2;
             r.notRemoved = 1;
             r.emptied = Expunged{2, 1'650 * MBs, 1, 0, 1};
             m.setReport(r);
         }},
        {"clean-banner-failures",
         [](AppModel& m, Mon&) {
             showList(m);
             m.setReport(report(6'200 * MBs, 2'140 * MBs,
                                {"Slack cache: a file is open in Slack", "Gradle caches: permission denied",
                                 "Empty Trash: the Trash could not be read"}));
         }},
        {"clean-many",
         [](AppModel& m, Mon&) {
             auto items = many(300);
             std::set<std::string> ticked;
             for (std::size_t k = 0; k < items.size(); k += 2) ticked.insert(items[k].id);
             m.setItems(std::move(items));
             m.setSelected(std::move(ticked));
             m.setExpanded({Tier::safe});
             m.setTab(Tab::clean);
         }},
    };
}

}  // namespace kestrova
