/*
 * Builds the sample states in which the Storage tab is rendered: each scene pairs a name with a
 * function that brings an AppModel into that state. Small helpers make items, categories, big
 * files and applications; measured() joins them into a full report, and partial() cuts that down
 * to one still under way. A scene sets the view's shared start state, switches to the tab through
 * onTab() and hands the model a report, often altered for the case it shows. Dates count back from
 * RenderScene::fixedNow, so they do not drift with the real clock.
 */
#include "core/FS.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StorageView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <algorithm>

namespace kestrova {

namespace {

// Decimal units in 64 bits: 81'400 * MBs is 81.4 GB, a product that would overflow a 32-bit int.
constexpr std::int64_t MBs = 1'000'000, GBs = 1'000'000'000;
// Dates are reckoned in seconds, so now - 40 * day lies forty days back.
constexpr Date day = 86'400;
using Mon = MonitorCore::State;

// Takes a path below the home folder, without a slash at its end, since the name is what follows
// the last slash. With no slash at all, as in ".encfs", npos + 1 wraps to 0 and the whole text is
// the name.
StorageItem item(const std::string& under, std::int64_t bytes, bool folder = true) {
    StorageItem i;
    i.path = FS::home() + "/" + under;
    i.name = under.substr(under.rfind('/') + 1);
    i.bytes = bytes;
    i.isFolder = folder;
    i.detail = FS::tilde(i.path.substr(0, i.path.rfind('/')));
    return i;
}

// Fills the category by position, so the order here must follow the order of its fields. Bytes on
// other disks are not given; the scene that needs them adds them.
StorageCategory category(StorageKind kind, std::int64_t bytes, std::vector<StorageItem> items = {},
                         int unreadable = 0) {
    return {kind, bytes, std::move(items), unreadable};
}

// The kind is worked out from the file name, while the category is given by the caller. With
// neither date given, fileDate() returns nothing and the row has no date.
BigFile big(const std::string& under, std::int64_t bytes, StorageKind category, std::optional<Date> opened,
            std::optional<Date> modified = {}) {
    BigFile f;
    f.path = FS::home() + "/" + under;
    f.name = under.substr(under.rfind('/') + 1);
    f.bytes = bytes;
    f.kind = FileKinds::of(f.name);
    f.category = category;
    f.opened = opened;
    f.modified = modified;
    return f;
}

// Without a last use, usage() gives no text; that is so for the applications in measured().
AppSize app(const std::string& name, const std::string& path, std::int64_t appBytes, std::int64_t dataBytes,
            std::optional<Date> lastUsed = {}) {
    return {name, path, std::nullopt, appBytes, dataBytes, lastUsed};
}

// A lived-in 500 GB home disk, measured an hour ago.
StorageReport measured() {
    const Date now = RenderScene::fixedNow;
    StorageReport r;
    r.made = now - 3'600;
    r.seconds = 84;
    r.diskTotal = 500 * GBs;
    // The categories below add up to 367.47 GB. Keep their sum under this figure when changing
    // them, so that something is left over for System data.
    r.diskUsed = 439 * GBs;
    r.files = 1'482'113;
    r.complete = true;
    // The order counts: Downloads has to stay at index 5, where its items are sorted further down,
    // and partial() keeps just the first six categories.
    r.categories = {
        category(StorageKind::appData, 81'400 * MBs),
        category(StorageKind::movies, 71'900 * MBs),
        category(StorageKind::pictures, 45'200 * MBs),
        category(StorageKind::developer, 40'800 * MBs),
        category(StorageKind::apps, 37'600 * MBs),
        category(StorageKind::downloads, 27'300 * MBs,
                 {item("Downloads/Fedora-Workstation-Live-x86_64-39.iso", 2'140 * MBs, false),
                  item("Downloads/ubuntu-24.04-desktop-amd64.iso", 6'100 * MBs, false),
                  item("Downloads/old-laptop-backup", 5'800 * MBs),
                  item("Downloads/Blender-4.1-linux-x64.tar.xz", 1'310 * MBs, false),
                  item("Downloads/conference-talks-2026", 960 * MBs),
                  item("Downloads/Screen Recording 2027-02-11 at 14.32.08.webm", 412 * MBs, false)},
                 1),
        category(StorageKind::projects, 22'100 * MBs),
        category(StorageKind::documents, 18'400 * MBs),
        category(StorageKind::other, 11'900 * MBs),
        category(StorageKind::music, 6'200 * MBs),
        category(StorageKind::temporary, 2'600 * MBs),
        category(StorageKind::mail, 1'200 * MBs),
        category(StorageKind::trash, 870 * MBs),
    };
    // Largest first, as the measurement sorts them.
    auto& items = r.categories[5].items;
    std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.bytes > b.bytes; });
    // Eleven files, largest first. Nothing sorts them here, so a new one must be put in at its
    // place. They are more than the eight the panel lists at first, which leaves three to offer.
    // Those with {} as the opening date show when they were changed.
    r.biggest = {
        big("VirtualBox VMs/Fedora 38/Fedora 38.vdi", 24'600 * MBs, StorageKind::other, now - 40 * day),
        big("Videos/Iceland trip 2026.mov", 11'200 * MBs, StorageKind::movies, now - 3 * day),
        big("Downloads/ubuntu-24.04-desktop-amd64.iso", 6'100 * MBs, StorageKind::downloads, {}, now - 61 * day),
        big("Videos/Renders/intro-final-v7.mp4", 4'800 * MBs, StorageKind::movies, now - 1 * day),
        big("Pictures/Darktable/export-2026.tar", 3'900 * MBs, StorageKind::pictures, {}, now - 120 * day),
        big(".local/share/Steam/steamapps/common/Portal 2/pak01_dir.vpk", 3'300 * MBs, StorageKind::other, {},
            now - 200 * day),
        big("Downloads/Fedora-Workstation-Live-x86_64-39.iso", 2'140 * MBs, StorageKind::downloads, now - 150 * day),
        big("Music/Live at the Barbican (FLAC).zip", 1'620 * MBs, StorageKind::music, {}, now - 9 * day),
        big("Documents/Scans/tax-2026.pdf", 460 * MBs, StorageKind::documents, now),
        big("Videos/phone/VID_20270301.mp4", 430 * MBs, StorageKind::movies, {}, now - 16 * day),
        big("Documents/thesis-figures.psd", 310 * MBs, StorageKind::documents, {}, now - 300 * day),
    };
    // appsLargest() takes its scale from the first entry, so these must stay in order of program
    // and data together: 15.4 GB for Steam, then 9.7 GB for Android Studio.
    r.apps = {
        app("Steam", "/usr/share/applications/steam.desktop", 1'100 * MBs, 14'300 * MBs),
        app("Android Studio", "/opt/android-studio", 2'900 * MBs, 6'800 * MBs),
        app("Firefox", "/usr/share/applications/firefox.desktop", 260 * MBs, 3'400 * MBs),
        app("Blender", "/opt/blender", 1'050 * MBs, 420 * MBs),
        app("Slack", "/usr/share/applications/slack.desktop", 520 * MBs, 880 * MBs),
        app("GIMP", "/usr/share/applications/gimp.desktop", 390 * MBs, 210 * MBs),
        app("Zoom", "/opt/zoom", 430 * MBs, 150 * MBs),
        app("Inkscape", "/usr/share/applications/inkscape.desktop", 240 * MBs, 60 * MBs),
        app("VLC", "/usr/share/applications/vlc.desktop", 120 * MBs, 40 * MBs),
    };
    return r;
}

// The first half of a measurement: a few categories, no system figure yet.
StorageReport partial() {
    StorageReport r = measured();
    r.made = RenderScene::fixedNow;
    // Makes slices() draw the remainder as the striped "Not measured yet" segment instead of
    // "System data".
    r.complete = false;
    r.files = 12'345;
    // Keeps the six largest, which relies on the order in measured(). Each is then cut to a third,
    // so 81.4 GB becomes about 27.1 GB.
    r.categories.resize(6);
    for (auto& c : r.categories) {
        c.bytes /= 3;
        if (c.items.size() > 6) c.items.resize(6);
    }
    std::stable_sort(r.categories.begin(), r.categories.end(), [](auto& a, auto& b) { return a.bytes > b.bytes; });
    r.biggest.resize(3);
    // appsLargest() allows for an empty list and answers 1.
    r.apps.clear();
    return r;
}

// Replaces the view's shared start state as a whole. Without an argument it clears what an earlier
// scene left there, which is why a scene calls it even when it has nothing to preset.
void start(StorageView::Start s = {}) { StorageView::start() = std::move(s); }

// Changes a copy of the model's disk and sets it back, so the other disk figures stay as they
// were. measured() gives no vm figure, so swap() falls back on this one and the bar gets a swap
// segment.
void onTab(AppModel& m) {
    m.setTab(Tab::storage);
    DiskInfo d = m.disk();
    d.swapOnDisk = 2'100 * MBs;  // a swap file on the home file system
    m.setDisk(d);
}

}  // namespace

// The reports are built when a scene's function runs, not when this list is made. Each function
// calls start() before onTab(), so the start state is in place before the switch to the tab.
std::vector<SceneState> storageScenes() {
    return {
        {"storage-never",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             // Set outright, so that a report the model already holds does not show in this scene.
             m.setStorage(std::nullopt);
         }},
        {"storage-first-measuring",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             m.setStorage(std::nullopt);
             // Busy with no live report yet, the case in which measuringText() says just
             // "Measuring".
             m.setStorageBusy(true);
         }},
        {"storage-partial",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             m.setStorage(std::nullopt);
             m.setStorageBusy(true);
             // Goes in as the live report while the stored one stays empty, so measuringText() can
             // add the count of files.
             m.setStorageLive(partial());
         }},
        {"storage-open",
         [](AppModel& m, Mon&) {
             start({{StorageKind::downloads}, {}, false, {}});
             onTab(m);
             m.setStorage(measured());
             const std::string home = FS::home();
             // The key is "trash:" and the full path, which must be spelt as item() builds it to
             // name a listed file. This one is among the biggest files as well.
             m.setArmed("trash:" + home + "/Downloads/Fedora-Workstation-Live-x86_64-39.iso");
             // Takes plain paths, without the prefix of the armed key. It names another file than
             // the armed one, so both states appear in one picture.
             m.setTrashing({home + "/Downloads/ubuntu-24.04-desktop-amd64.iso"});
         }},
        {"storage-files",
         [](AppModel& m, Mon&) {
             start({{}, FileKind::video, true, {}});
             onTab(m);
             // Three .mov and .mp4 files are in the report already; the nine added below make
             // twelve, above the eight shown at first.
             StorageReport r = measured();
             // Enough videos to offer more, and all of them on expanding.
             for (int i = 0; i < 9; ++i)
                 r.biggest.push_back(big("Videos/phone/VID_202701" + std::to_string(10 + i) + ".mp4",
                                         (300 - i * 12) * MBs, StorageKind::movies, {},
                                         RenderScene::fixedNow - (20 + i) * day));
             // The added files run from 300 down to 204 MB, below the 310 MB that ends the list in
             // measured(). Sorting keeps the list largest first if those sizes are changed.
             std::stable_sort(r.biggest.begin(), r.biggest.end(), [](auto& a, auto& b) { return a.bytes > b.bytes; });
             m.setStorage(std::move(r));
         }},
        {"storage-home-unreadable",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             // Only the applications outside the home were measured.
             StorageReport r = measured();
             std::erase_if(r.categories, [](const StorageCategory& c) { return c.kind != StorageKind::apps; });
             // big() puts its files under the home folder, so with the home unreadable none of
             // them could have been found.
             r.biggest.clear();
             r.homeUnreadable = true;
             m.setStorage(std::move(r));
         }},
        {"storage-folders-unreadable",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             StorageReport r = measured();
             // The 3 is given apart from the two paths and is not the length of their list.
             r.unreadableFolders = {{FS::home() + "/.cache/pip", FS::home() + "/Downloads/old"}, 3};
             m.setStorage(std::move(r));
         }},
        {"storage-home-own-disk",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             // A /home of its own: most applications lie on the system's disk,
             // one unpacked under /opt on a data disk of its own.
             StorageReport r = measured();
             // 35.3 of the 37.6 GB lie elsewhere, which leaves 2.3 GB for the home disk's bar.
             // With two disks, apart() gives two rows and elsewhereNote() uses its longer wording.
             // The lookup is not checked, so measured() must keep its apps category.
             r.category(StorageKind::apps)->elsewhere = {{"the disk at /", 31'200 * MBs}, {"Data", 4'100 * MBs}};
             m.setStorage(std::move(r));
         }},
        {"storage-home-away",
         [](AppModel& m, Mon&) {
             // The reason set below starts in lower case, so that it reads on after the colon in
             // trashOffNote().
             start();
             // Another tree mounted in the place of a network home.
             m.setTrashOff(
                 "your home folder has changed since Kestrova measured it on nas.local:/export/alice: what "
                 "stands at its place now may be another folder, so Kestrova touches nothing in it. Scan or "
                 "measure it again to clean what is there now.");
             onTab(m);
             m.setDiskAway(true);
             // The figures are still handed over: with the home away the tab keeps its report, and
             // only the offer to move rows to the Trash goes.
             m.setStorage(measured());
         }},
        {"storage-vaults",
         [](AppModel& m, Mon&) {
             start({{StorageKind::other}, {}, false, {}});
             onTab(m);
             // Encrypted vaults among the user's own files: one a vault applet
             // keeps, shut; one EncFS opens at ~/Private, named after it.
             StorageReport r = measured();
             // item() would name this "Work.enc"; the name is replaced on the next line, while the
             // path stays that of the folder on disk.
             StorageItem work = item(".local/share/plasma-vault/Work.enc", 6'400 * MBs);
             work.name = "Work (encrypted vault)";
             StorageItem secret = item(".encfs", 2'300 * MBs);
             secret.name = "Private (encrypted vault)";
             // The largest category, so its open list shows first.
             StorageCategory other = *r.category(StorageKind::other);
             // The category was copied out first, because erasing moves the others and a pointer
             // into the list would no longer hold.
             std::erase_if(r.categories, [](const StorageCategory& c) { return c.kind == StorageKind::other; });
             // 82 GB puts it above movies with 71.9 GB. App data drops from 81.4 to 60 GB in turn,
             // so the categories come to 416.17 GB and stay under the 439 GB in use.
             other.bytes = 82'000 * MBs;
             r.category(StorageKind::appData)->bytes = 60'000 * MBs;
             other.items = {work, secret, item("VirtualBox VMs", 2'100 * MBs)};
             r.categories.insert(r.categories.begin(), other);
             // App data, lowered to 60 GB, now belongs behind movies, so putting the new category
             // in front is not enough.
             std::stable_sort(r.categories.begin(), r.categories.end(),
                              [](auto& a, auto& b) { return a.bytes > b.bytes; });
             // Has neither date, so its row shows none. The name and kind that big() reads from
             // the path are replaced below, as an encrypted file name tells nothing of what is
             // inside.
             BigFile inVault = big(".encfs/tiXY3LmQ0wbvk1yFFdqJgXrW", 1'900 * MBs, StorageKind::other, {});
             inVault.name = "A file of the encrypted vault Private";
             inVault.kind = FileKind::other;
             // Largest first: after the 2.14 GB disk image.
             r.biggest.insert(r.biggest.begin() + 7, inVault);
             m.setStorage(std::move(r));
         }},
        // A home on a disk that compresses files: System data says once what
        // the compressed files take at most, and a move to the Trash
        // promises what emptying gives back as "up to".
        {"storage-compressed",
         [](AppModel& m, Mon&) {
             start();
             onTab(m);
             StorageReport r = measured();
             // What the files read as comes first, then what they take. The first must be the
             // larger, or systemNote() leaves its sentence on compression out.
             r.compressed = {48'300 * MBs, 14'600 * MBs};
             // Three categories, so System data shows with its note.
             r.categories.resize(3);
             m.setStorage(std::move(r));
             m.setToast(
                 Toast{"server-2026.log is in the Trash. Empty it to get up to 37 MB back: the disk "
                       "compresses files, and that is the most it takes.",
                       Toast::Kind::ok, std::string("Undo"), 3.8, 1});
         }},
        {"storage-hover",
         [](AppModel& m, Mon&) {
             // Only the last field of the start state is set, as text and not as a StorageKind;
             // the report is the plain one from measured().
             start({{}, {}, false, std::string("movies")});
             onTab(m);
             m.setStorage(measured());
         }},
    };
}

}  // namespace kestrova
