#include "engine/storage/StorageScan.h"

#include "tests/support/ChildRun.h"
#include "tests/support/DiskUsage.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include "platform/PathText.h"
#include "platform/Quitting.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova {
namespace {

using test::MiB;

using test::du;
using test::own;

void bundle(test::FakeTree& t, const std::string& rel, const std::string& id, std::int64_t bytes) {
    t.file(rel + "/Contents/Info.plist", 0,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleIdentifier</key><string>" +
               id +
               "</string>\n"
               "<key>CFBundleExecutable</key><string>app</string>\n</dict>\n</plist>\n");
    t.file(rel + "/Contents/MacOS/app", bytes);
}

// A timer the test drives: it fires once as soon as it starts, then as
// often as it can from its own thread until stopped.
class BusyTimer final : public PartialTimer {
public:
    double first = -1, every = -1;
    std::atomic<int> fired{0};
    void start(double f, double e, std::function<void()> fire) override {
        first = f;
        every = e;
        fire_ = std::move(fire);
        std::thread([this] {
            fire_();
            ++fired;
        }).join();
        thread_ = std::thread([this] {
            while (!stop_) {
                fire_();
                ++fired;
            }
        });
    }
    void stop() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        stopped = true;
    }
    std::atomic<bool> stopped{false};

private:
    std::function<void()> fire_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Fixture {
    test::FakeTree t{"storage"};
    test::FakeTree::Home h = t.fakeHome("home");
    std::string home = h.path;

    StorageScan::Options options(std::unique_ptr<PartialTimer> timer = nullptr) {
        StorageScan::Options o;
        o.plan.home = home;
        o.plan.paths.applicationFolders = {t.path("Applications")};
        o.plan.paths.applications = t.path("Applications");
        o.plan.paths.homebrewPrefix = t.path("opt/homebrew");
        o.plan.paths.homebrewRepository = t.path("usr/local/Homebrew");
        o.plan.paths.localCellar = t.path("usr/local/Cellar");
        o.plan.paths.commandLineTools = t.path("none");
        o.plan.paths.assetFolders = {t.path("AssetsV2"), "/System/Library/AssetsV2"};
        o.plan.trashFolder = home + "/.local/share/Trash";
        o.plan.applicationPath = [this](const std::string& id) -> std::optional<std::string> {
            if (id == "com.example.alpha") return t.path("Applications/Alpha.app");
            return std::nullopt;
        };
        o.timer = timer ? std::move(timer) : std::make_unique<BusyTimer>();
        o.volumes = [] { return std::optional<SystemVolumes>(); };
        o.disk = [](const std::string&) { return DiskInfo{"Disk", 1000 * GB, 400 * GB}; };
        o.threads = 4;
        o.floor = MiB;
        return o;
    }
};

const StorageItem* item(const StorageReport& r, const std::string& path) {
    for (const auto& c : r.categories)
        for (const auto& i : c.items)
            if (i.path == path) return &i;
    return nullptr;
}
const BigFile* bigFile(const StorageReport& r, const std::string& path) {
    for (const auto& f : r.biggest)
        if (f.path == path) return &f;
    return nullptr;
}

TEST(StorageScanRun, FakeHomeMeasured) {
    Fixture f;
    auto& t = f.t;
    const std::string& h = f.home;
    bundle(t, "Applications/Alpha.app", "com.example.alpha", 2 * MiB);
    bundle(t, "Applications/Utilities/Beta.app", "com.microsoft.VSCode", 512 * 1024);
    t.file("AssetsV2/com_apple_MobileAsset_Font7/a.ttf", 64 * 1024);
    t.file("AssetsV2/com_apple_MobileAsset_Font8/b.ttf", 64 * 1024);
    t.file("opt/homebrew/bin/brew", 8192);
    t.file("usr/local/Cellar/node/bin/node", 64 * 1024);
    t.file("home/Library/Caches/com.example.alpha/blob", 256 * 1024);
    t.file("home/Library/Application Support/Alpha/state", 128 * 1024);
    t.file("home/Library/Application Support/Code/ext", 96 * 1024);
    t.file("home/Library/Mail/V10/msg", 32 * 1024);
    bundle(t, "home/Downloads/Tool.app", "com.example.tool", 3 * MiB);
    t.file("home/Downloads/movie.MOV", 2 * MiB);
    t.file("home/Downloads/small.zip", MiB - 4096);  // below the floor
    t.file("home/Pictures/Photos Library.photoslibrary/originals/a.jpg", 2 * MiB);
    t.file("home/Pictures/Photos Library.photoslibrary/originals/b.jpg", 2 * MiB);
    t.folder("home/Documents/work/a/b/c/proj4/.git");
    t.file("home/Documents/work/a/b/c/proj4/big.bin", 2 * MiB);
    t.file("home/Documents/work/a/b/c/d/proj5/package.json", 4096);
    t.file("home/Documents/work/a/b/c/d/proj5/src.c", 8192);
    t.folder("home/Documents/work/a/node_modules/.git");
    t.file("home/Documents/work/a/node_modules/lib.js", 4096);
    t.file("home/.local/lib/shared.bin", MiB);
    t.hardLink("home/.local/lib/shared.bin", "home/Documents/notes/shared-link.bin");
    t.file("home/.local/share/Trash/files/old.iso", MiB);
    t.file("home/.local/share/Trash/info/old.iso.trashinfo", 0, "[Trash Info]\n");
    t.file("home/notes.txt", 4096);
    t.symlink("/nowhere", "home/dangling");

    ScanToken token;
    std::vector<StorageReport> partials;
    std::mutex partialsLock;
    auto opts = f.options();
    auto* timer = static_cast<BusyTimer*>(opts.timer.get());
    StorageScan scan(token, std::move(opts));
    const StorageReport r = scan.run([&](const StorageReport& p) {
        std::lock_guard lock(partialsLock);
        partials.push_back(p);
    });
    EXPECT_TRUE(timer->stopped);
    EXPECT_EQ(timer->first, 0.4);
    EXPECT_EQ(timer->every, 0.5);

    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.diskTotal, 1000 * GB);
    EXPECT_EQ(r.diskUsed, 600 * GB);
    EXPECT_FALSE(r.vm);
    EXPECT_FALSE(r.category(StorageKind::macOS));
    for (std::size_t i = 1; i < r.categories.size(); ++i)
        EXPECT_GE(r.categories[i - 1].bytes, r.categories[i].bytes);

    // Partial reports came before the end and look like partial ones.
    ASSERT_GE(partials.size(), 1u);
    for (const auto& p : partials) {
        EXPECT_FALSE(p.complete);
        EXPECT_TRUE(p.apps.empty());
        EXPECT_LE(p.measured(), r.measured());
        for (const auto& c : p.categories) EXPECT_LE(c.items.size(), 6u);
    }

    // Rows.
    struct RowCase {
        std::string path;
        StorageKind kind;
        const char* name;
        std::int64_t bytes;
    } rows[] = {
        {t.path("opt/homebrew"), StorageKind::developer, "Homebrew", du(t.path("opt/homebrew"))},
        {t.path("usr/local/Cellar"), StorageKind::developer, "Homebrew packages",
         du(t.path("usr/local/Cellar"))},
        {"asset:Fonts", StorageKind::assets, "Fonts",
         du(t.path("AssetsV2/com_apple_MobileAsset_Font7")) +
             du(t.path("AssetsV2/com_apple_MobileAsset_Font8"))},
        {h + "/Library/Caches/com.example.alpha", StorageKind::appData, "Alpha",
         du(h + "/Library/Caches/com.example.alpha")},
        {h + "/Library/Mail", StorageKind::mail, "Mail", du(h + "/Library/Mail")},
        {h + "/Downloads/Tool.app", StorageKind::downloads, "Tool.app", du(h + "/Downloads/Tool.app")},
        {h + "/.local/share/Trash", StorageKind::trash, "Trash", du(h + "/.local/share/Trash")},
        // ~/.local's tools without ~/.local/share, which holds the Trash.
        {h + "/.local", StorageKind::developer, "Local tools",
         du(h + "/.local") - own(h + "/.local") - du(h + "/.local/share")},
        // The hard link is counted in the `first` unit only.
        {h + "/Documents/notes", StorageKind::documents, "notes", du(h + "/Documents/notes") - MiB},
        {t.path("Applications/Alpha.app"), StorageKind::apps, "Alpha", du(t.path("Applications/Alpha.app"))},
        {h + "/notes.txt", StorageKind::other, "notes.txt", own(h + "/notes.txt")},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.path);
        const auto* i = item(r, c.path);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->name, c.name);
        EXPECT_EQ(i->bytes, c.bytes);
        ASSERT_TRUE(r.category(c.kind));
        const auto& items = r.category(c.kind)->items;
        EXPECT_TRUE(
            std::any_of(items.begin(), items.end(), [&](const StorageItem& x) { return x.path == c.path; }));
    }
    EXPECT_EQ(item(r, "asset:Fonts")->reveal, std::optional<std::string>("/System/Library/AssetsV2"));
    EXPECT_EQ(item(r, h + "/Library/Caches/com.example.alpha")->detail, std::optional<std::string>("Caches"));
    EXPECT_FALSE(item(r, h + "/notes.txt")->isFolder);
    EXPECT_TRUE(item(r, h + "/.local")->isFolder);

    // Projects: the deepest level that counts, and not one below it.
    const std::string proj4 = h + "/Documents/work/a/b/c/proj4";
    const auto* project = item(r, proj4);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "proj4");
    EXPECT_EQ(project->detail, std::optional<std::string>("~/Documents/work/a/b/c"));
    EXPECT_EQ(project->bytes, du(proj4) - own(proj4));
    EXPECT_FALSE(item(r, h + "/Documents/work/a/b/c/d/proj5"));
    EXPECT_FALSE(item(r, h + "/Documents/work/a/node_modules"));
    EXPECT_EQ(r.category(StorageKind::projects)->bytes, project->bytes);
    EXPECT_EQ(item(r, h + "/Documents/work")->bytes, du(h + "/Documents/work") - project->bytes);

    // Big files: packages as one file, an app bundle in Downloads of kind app.
    struct BigCase {
        std::string path;
        FileKind kind;
        StorageKind category;
        std::int64_t bytes;
    } bigs[] = {
        {h + "/Downloads/Tool.app", FileKind::app, StorageKind::downloads,
         du(h + "/Downloads/Tool.app") - own(h + "/Downloads/Tool.app")},
        {h + "/Downloads/movie.MOV", FileKind::video, StorageKind::downloads,
         own(h + "/Downloads/movie.MOV")},
        {h + "/Pictures/Photos Library.photoslibrary", FileKind::image, StorageKind::pictures,
         du(h + "/Pictures/Photos Library.photoslibrary") -
             own(h + "/Pictures/Photos Library.photoslibrary")},
        {proj4 + "/big.bin", FileKind::other, StorageKind::projects, own(proj4 + "/big.bin")},
        {h + "/.local/lib/shared.bin", FileKind::other, StorageKind::developer, MiB},
        {h + "/.local/share/Trash/files/old.iso", FileKind::diskImage, StorageKind::trash, MiB},
    };
    for (const auto& c : bigs) {
        SCOPED_TRACE(c.path);
        const auto* b = bigFile(r, c.path);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->kind, c.kind);
        EXPECT_EQ(b->category, c.category);
        EXPECT_EQ(b->bytes, c.bytes);
        EXPECT_TRUE(b->modified);
        EXPECT_FALSE(b->opened);
    }
    EXPECT_EQ(r.biggest.size(), std::size(bigs));  // nothing inside a package, no app units, nothing small
    EXPECT_FALSE(bigFile(r, h + "/Downloads/Tool.app/Contents/MacOS/app"));
    EXPECT_FALSE(bigFile(r, t.path("Applications/Alpha.app")));
    for (std::size_t i = 1; i < r.biggest.size(); ++i) EXPECT_GE(r.biggest[i - 1].bytes, r.biggest[i].bytes);

    // Applications with their Library data.
    ASSERT_EQ(r.apps.size(), 2u);
    const AppSize& alpha = r.apps[0];
    EXPECT_EQ(alpha.name, "Alpha");
    EXPECT_EQ(alpha.bundleID, std::optional<std::string>("com.example.alpha"));
    EXPECT_EQ(alpha.appBytes, du(t.path("Applications/Alpha.app")));
    EXPECT_EQ(alpha.dataBytes,
              du(h + "/Library/Caches/com.example.alpha") + du(h + "/Library/Application Support/Alpha"));
    EXPECT_FALSE(alpha.lastUsed);
    const AppSize& beta = r.apps[1];
    EXPECT_EQ(beta.name, "Beta");
    EXPECT_EQ(beta.bundleID, std::optional<std::string>("com.microsoft.VSCode"));
    EXPECT_EQ(beta.dataBytes, du(h + "/Library/Application Support/Code"));

    // Everything below the measured roots is counted exactly once.
    std::int64_t expected = du(h) - MiB;  // the hard link once
    for (const char* notCounted : {"", "/Downloads", "/Documents", "/Desktop", "/Pictures", "/Library",
                                   "/Library/Caches", "/Library/Application Support", "/.local", "/.local/share",
                                   "/.cache", "/.config"})
        expected -= own(h + notCounted);  // folders split into units count only their contents
    for (const char* root :
         {"Applications/Alpha.app", "Applications/Utilities/Beta.app", "opt/homebrew", "usr/local/Cellar",
          "AssetsV2/com_apple_MobileAsset_Font7", "AssetsV2/com_apple_MobileAsset_Font8"})
        expected += du(t.path(root));
    EXPECT_EQ(r.measured(), expected);
}

// The Trash's big files are named as the Trash shows them: an entry that
// got another name in files/ on a clash by the name its record gives, a
// file inside such a folder with the folder's; without a record, or with one
// reached only through a link, by its name in files/.
TEST(StorageScanRun, BigFilesInTheTrashNamedAsTheTrashShowsThem) {
    Fixture f;
    auto& t = f.t;
    const std::string trash = f.home + "/.local/share/Trash";
    const struct {
        std::string file;    // below files/
        std::string record;  // the record's text, under the entry's name in info/; "" none
        std::string name, inTrash;
        FileKind kind;
        bool linked = false;  // the record in info/ is a link to it
    } cases[] = {
        {"a.2.iso", "[Trash Info]\nPath=/home/u/Downloads/a.iso\nDeletionDate=2026-01-02T03:04:05\n", "a.iso",
         "a.iso", FileKind::diskImage},
        {"Photos.2/2019/b.raw", "[Trash Info]\nPath=/home/u/Photos\nDeletionDate=2026-01-02T03:04:05\n", "b.raw",
         "Photos/2019/b.raw", FileKind::image},
        {"c.2", "[Trash Info]\nPath=/home/u/My%20Films/c%20d.mkv\n", "c d.mkv", "c d.mkv", FileKind::video},
        {"e.iso", "", "e.iso", "e.iso", FileKind::diskImage},
        {"g.2.iso", "[Trash Info]\nPath=/home/u/other.iso\n", "g.2.iso", "g.2.iso", FileKind::diskImage, true},
    };
    for (const auto& c : cases) {
        t.file("home/.local/share/Trash/files/" + c.file, 2 * MiB);
        if (c.record.empty()) continue;
        const std::string top = c.file.substr(0, c.file.find('/'));
        const std::string info = "home/.local/share/Trash/info/" + top + ".trashinfo";
        if (c.linked)
            t.symlink(t.file("elsewhere/" + top + ".trashinfo", 0, c.record), info);
        else
            t.file(info, 0, c.record);
    }
    ScanToken token;
    const StorageReport r = StorageScan(token, f.options()).run({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto* b = bigFile(r, trash + "/files/" + c.file);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->name, c.name);
        EXPECT_EQ(b->inTrash, c.inTrash);
        EXPECT_EQ(b->kind, c.kind);
    }
    const auto stored = StorageReport::fromJson(r.toJson());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->biggest, r.biggest) << "kept as stored";
}

// A vault's cipher folder holds the user's own files, encrypted: its row is
// the vault's among the other files, not a tool's, and its big files are
// named by the vault, never by their cipher names. A hidden folder that is
// no vault stays a tool's; a ".Private" without eCryptfs's own folder too.
// A vault applet's own folder of vaults holds the user's files too.
TEST(StorageScanRun, VaultsNamedAsVaults) {
    Fixture f;
    auto& t = f.t;
    const std::string& h = f.home;
    const struct {
        std::string cipher;  // below the home
        const char* marker;  // a file that makes it a vault's, "" none
        const char* row;     // its row's name, "" where it has no row of its own
        const char* vault;   // the name its big file is given; "" its own
    } cases[] = {
        {".Private", "", "Private (encrypted vault)", "Private"},  // eCryptfs: beside .ecryptfs
        {".gocrypt", "gocryptfs.conf", "gocrypt (encrypted vault)", "gocrypt"},
        {".encfs", ".encfs6.xml", "encfs (encrypted vault)", "encfs"},
        // Where Plasma Vault keeps its vaults.
        {".local/share/plasma-vault/Work.enc", "cryfs.config", "Work (encrypted vault)", "Work"},
        {"Documents/.Private", "", "", ""},  // no eCryptfs beside it
        {".mystery", "", "", ""},
    };
    t.folder("home/.ecryptfs");
    const std::string cipherName = "KIcvAAlIK6HYnrRBq5AXZgZlpe4lr4FMV47QLtE5N7E";
    for (const auto& c : cases) {
        t.file("home/" + c.cipher + "/" + cipherName, 2 * MiB);
        if (*c.marker) t.file("home/" + c.cipher + "/" + c.marker, 0, "{}");
    }
    ScanToken token;
    const StorageReport r = StorageScan(token, f.options()).run({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher);
        const std::string path = h + "/" + c.cipher;
        const auto* b = bigFile(r, path + "/" + cipherName);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->name, *c.vault ? "A file of the encrypted vault " + std::string(c.vault) : cipherName);
        if (*c.row) {
            const auto* i = item(r, path);
            ASSERT_TRUE(i);
            EXPECT_EQ(i->name, c.row);
            EXPECT_EQ(b->category, StorageKind::other);
        }
    }
    EXPECT_EQ(bigFile(r, h + "/.mystery/" + cipherName)->category, StorageKind::developer);
}

// A vault kept anywhere in the home is the user's encrypted files, not the
// folder's around it: a row of its own among the other files, named after
// its cipher folder, its big files the vault's. Its bytes leave the
// category around it and count once: the same tree measured with the file
// that makes each a vault named otherwise counts the same in all, and no
// category but the other files grows. A vault in the Trash stays the Trash's.
TEST(StorageScanRun, VaultsWhereverTheyLieCountOnceAsVaults) {
    Fixture f;
    auto& t = f.t;
    const std::string& h = f.home;
    const struct {
        std::string cipher;  // below the home
        const char* marker;
        const char* vault;  // its name; "": it is no vault of its own
    } cases[] = {
        {"Documents/keys/vault.enc", "gocryptfs.conf", "vault"},
        {"Documents/Box", "cryfs.config", "Box"},  // an entry of Documents itself
        {"work/.secret", ".encfs6.xml", "secret"},
        {"work/app/.vault", "gocryptfs.conf", "vault"},  // in a project
        {".work/safe/box", "gocryptfs.conf", "box"},
        {".local/share/notes/store/v", "gocryptfs.conf", "v"},
        {".local/share/Trash/files/old.enc", "gocryptfs.conf", ""},
    };
    const std::string cipherName = "KIcvAAlIK6HYnrRBq5AXZgZlpe4lr4FMV47QLtE5N7E";
    t.file("home/Documents/keys/notes.txt", MiB);
    t.file("home/work/app/.git/HEAD", 0, "ref");
    t.file("home/work/app/main.c", MiB);
    t.file("home/.work/safe/log", MiB);
    for (const auto& c : cases) {
        t.file("home/" + c.cipher + "/" + cipherName, 2 * MiB);
        t.file("home/" + c.cipher + "/d/" + cipherName, 3 * MiB);
        t.file("home/" + c.cipher + "/" + c.marker + ".off", 0, "{}");
    }
    const auto totals = [](const StorageReport& r) {
        std::map<StorageKind, std::int64_t> by;
        for (const auto& c : r.categories) by[c.kind] = c.bytes;
        return by;
    };
    ScanToken token;
    const StorageReport plain = StorageScan(token, f.options()).run({});
    for (const auto& c : cases)
        ASSERT_EQ(::rename((h + "/" + c.cipher + "/" + c.marker + ".off").c_str(),
                           (h + "/" + c.cipher + "/" + c.marker).c_str()),
                  0);
    const StorageReport r = StorageScan(token, f.options()).run({});

    EXPECT_EQ(r.measured(), plain.measured()) << "the vaults' bytes counted once";
    for (const auto& [kind, bytes] : totals(r)) {
        if (kind != StorageKind::other) {
            EXPECT_LE(bytes, totals(plain)[kind]) << StorageKinds::rawValue(kind) << " grew";
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher);
        const std::string path = h + "/" + c.cipher;
        const auto* b = bigFile(r, path + "/d/" + cipherName);
        ASSERT_TRUE(b);
        if (!*c.vault) {
            EXPECT_EQ(b->category, StorageKind::trash);
            continue;
        }
        EXPECT_EQ(b->category, StorageKind::other);
        EXPECT_EQ(b->name, "A file of the encrypted vault " + std::string(c.vault));
        const auto* i = item(r, path);
        ASSERT_TRUE(i) << "no row of its own";
        EXPECT_EQ(i->name, std::string(c.vault) + " (encrypted vault)");
        EXPECT_GE(i->bytes, du(path) - own(path));
        EXPECT_EQ(r.countedIn(path + "/d"), StorageKind::other);
        for (const auto& category : r.categories)
            for (const auto& row : category.items) {
                if (&row != i) {
                    EXPECT_FALSE(PathText::isSameOrInside(row.path, path)) << row.path << " counts it too";
                }
            }
    }
}

// A vault met inside a FUSE mount, whose units are walked on threads of
// their own, is a unit of its own there too; the unit around it keeps the
// rest.
TEST(StorageScanRun, AVaultInsideAFuseMountIsTheVaults) {
    Fixture f;
    const std::string& h = f.home;
    f.t.file("served/notes.bin", 2 * MiB);
    f.t.file("served/keys/vault.enc/gocryptfs.conf", 0, "{}");
    f.t.file("served/keys/vault.enc/KIcvAA", 3 * MiB);
    f.t.folder("home/share");
    const auto r = test::inOwnMounts([&] {
        test::BindfsMount mount(f.t.path("served"), h + "/share");
        if (mount.problem()) return test::skipped(*mount.problem());
        ScanToken token;
        const StorageReport report = StorageScan(token, f.options()).run(nullptr);
        test::ChildChecks check;
        const auto* vault = item(report, h + "/share/keys/vault.enc");
        check.expect(vault && vault->name == "vault (encrypted vault)" && vault->bytes >= 3 * MiB,
                     vault ? vault->name + " holds " + std::to_string(vault->bytes) : "the vault has no row");
        const auto* share = item(report, h + "/share");
        check.expect(share && share->bytes >= 2 * MiB && share->bytes < 3 * MiB,
                     share ? "~/share holds " + std::to_string(share->bytes) : "~/share has no row");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(StorageScanRun, CancelledBeforeStartIsEmptyAndIncomplete) {
    Fixture f;
    f.t.file("home/Downloads/movie.mov", 2 * MiB);
    bundle(f.t, "Applications/Alpha.app", "com.example.alpha", MiB);
    ScanToken token;
    token.cancel();
    int partials = 0;
    StorageScan scan(token, f.options());
    const StorageReport r = scan.run([&](const StorageReport&) { ++partials; });
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.categories.empty());
    EXPECT_TRUE(r.biggest.empty());
    EXPECT_TRUE(r.apps.empty());
    EXPECT_EQ(r.files, 0);
    EXPECT_EQ(r.diskTotal, 1000 * GB);
    EXPECT_FALSE(r.vm);
    EXPECT_EQ(partials, 0);  // none once the token is cancelled
}

TEST(StorageScanRun, AQuitStopsTheMeasurementIncomplete) {
    Fixture f;
    f.t.file("home/Downloads/movie.mov", 2 * MiB);
    ScanToken token;
    StorageScan scan(token, f.options());
    Quitting::begin();
    const StorageReport r = scan.run([](const StorageReport&) {});
    Quitting::reset();
    EXPECT_FALSE(r.complete) << "so it is never stored";
    EXPECT_EQ(r.files, 0);
}

TEST(StorageScanRun, SystemVolumesAddMacOSCategory) {
    Fixture f;
    f.t.file("home/notes.txt", 4096);
    auto opts = f.options();
    opts.volumes = [] {
        SystemVolumes v;
        v.macOS = {{"The system", "volume:System", 12 * GB, true, "Macintosh HD", std::nullopt}};
        v.vm = 3 * GB;
        return std::optional<SystemVolumes>(v);
    };
    ScanToken token;
    const StorageReport r = StorageScan(token, std::move(opts)).run(nullptr);
    ASSERT_FALSE(r.categories.empty());
    EXPECT_EQ(r.categories.front().kind, StorageKind::macOS);
    EXPECT_EQ(r.categories.front().bytes, 12 * GB);
    EXPECT_EQ(r.vm, std::optional<std::int64_t>(3 * GB));

    auto empty = f.options();
    empty.volumes = [] { return std::optional<SystemVolumes>(SystemVolumes{{}, 5}); };
    const StorageReport r2 = StorageScan(token, std::move(empty)).run(nullptr);
    EXPECT_FALSE(r2.category(StorageKind::macOS));
    EXPECT_EQ(r2.vm, std::optional<std::int64_t>(5));
}

// A home that cannot be listed is said so in the report, which keeps it
// when stored; one that can be is not.
TEST(StorageScanRun, AnUnreadableHomeIsSaidInTheReport) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        Fixture f;
        f.t.file("home/Documents/notes.txt", 4096);
        auto opts = f.options();
        const std::string home = f.home;
        opts.refuseFolder = [home, refused](const std::string& path) { return refused && path == home; };
        ScanToken token;
        const StorageReport r = StorageScan(token, std::move(opts)).run(nullptr);
        EXPECT_EQ(r.homeUnreadable, refused);
        const auto back = StorageReport::fromJson(r.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->homeUnreadable, refused);
    }
}

// Folders inside the home that cannot be listed are named in the report,
// which keeps them when stored: a closed user folder, a cache sudo left to
// root, a closed data folder and one deep in Documents; a closed folder of
// the system is not. Root lists any folder, so under root the measurement
// runs as nobody in a child.
TEST(StorageScanRun, UnreadableFoldersInTheHomeAreNamed) {
    Fixture f;
    const std::string& h = f.home;
    f.t.file("home/Downloads/disk.iso", 2 * MiB);
    f.t.file("home/.cache/pip/http/wheel.bin", 2 * MiB);
    f.t.file("home/.cache/thumbnails/a.png", 4096);
    f.t.file("home/.config/app/settings.ini", 4096);
    f.t.file("home/Documents/private/diary.txt", 4096);
    f.t.file("home/Documents/notes.txt", 4096);
    f.t.file("usr/local/Cellar/closed/lib.so", 4096);
    ASSERT_EQ(::chmod(f.t.root().c_str(), 0755), 0);
    const std::vector<std::string> closed{h + "/Downloads", h + "/.cache/pip", h + "/.config",
                                          h + "/Documents/private", f.t.path("usr/local/Cellar/closed")};
    for (const auto& path : closed) ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const auto r = test::runInChild({}, [&] {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            return 9;
        ScanToken token;
        const StorageReport report = StorageScan(token, f.options()).run(nullptr);
        const auto back = StorageReport::fromJson(report.toJson());
        if (!back || back->unreadableFolders != report.unreadableFolders) return 8;
        std::printf("%d", report.unreadableFolders.count);
        for (const auto& p : report.unreadableFolders.first) std::printf(" %s", p.c_str());
        return 0;
    });
    for (const auto& path : closed) ::chmod(path.c_str(), 0755);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "4 " + h + "/.cache/pip " + h + "/.config " + h + "/Documents/private");
}

// A measurement stored before the folders were kept still loads, with none;
// a list that contradicts its count does not.
TEST(StorageScanRun, StoredUnreadableFoldersAreOptional) {
    StorageReport r;
    r.unreadableFolders = {{"/home/u/Downloads"}, 2};
    auto stored = nlohmann::json::parse(r.toJson());
    ASSERT_TRUE(stored.contains("unreadableFolders"));
    auto older = stored;
    older.erase("unreadableFolders");
    const auto loaded = StorageReport::fromJson(older.dump());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->unreadableFolders.empty());
    for (const char* bad : {R"({"first":["/a","/b"],"count":1})", R"({"first":["/a","/b","/c","/d"],"count":4})",
                            R"({"first":"/a","count":1})", R"({"count":1})"}) {
        SCOPED_TRACE(bad);
        auto broken = stored;
        broken["unreadableFolders"] = nlohmann::json::parse(bad);
        EXPECT_FALSE(StorageReport::fromJson(broken.dump()));
    }
}

// A closed folder of the user's own is told apart from one of another user
// or of the system, and a stored measurement keeps both counts. Giving a
// folder to another user takes root; the measurement runs as that user.
TEST(StorageScanRun, UnreadableFoldersOfTheUsersOwnAreToldApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    Fixture f;
    const std::string& h = f.home;
    f.t.file("home/Documents/mine/diary.txt", 4096);
    f.t.file("home/Documents/theirs/notes.txt", 4096);
    f.t.file("home/Documents/open.txt", 4096);
    ASSERT_EQ(::chmod(f.t.root().c_str(), 0755), 0);
    ASSERT_EQ(::chown((h + "/Documents/mine").c_str(), 65534, 65534), 0);
    for (const char* rel : {"/Documents/mine", "/Documents/theirs"}) ASSERT_EQ(::chmod((h + rel).c_str(), 0), 0);
    const auto r = test::runInChild({}, [&] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) return 9;
        ScanToken token;
        const StorageReport report = StorageScan(token, f.options()).run(nullptr);
        const auto* docs = report.category(StorageKind::documents);
        const auto back = StorageReport::fromJson(report.toJson());
        if (!docs || !back || !back->category(StorageKind::documents)) return 8;
        std::printf("%d %d %d", docs->unreadable, docs->unreadableOurs,
                    back->category(StorageKind::documents)->unreadableOurs);
        return 0;
    });
    for (const char* rel : {"/Documents/mine", "/Documents/theirs"}) ::chmod((h + rel).c_str(), 0755);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "2 1 1");
}

// A measurement stored before whose folders and how many past the cap were
// told apart loads with none of the user's own and an exact count.
TEST(StorageScanRun, StoredOwnershipAndCapAreOptional) {
    StorageReport r;
    r.categories = {StorageCategory{StorageKind::documents, 4096, {}, 3, 2}};
    r.unreadableFolders = {{"/home/u/Downloads"}, 9'000, true};
    const auto back = StorageReport::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->categories.front().unreadableOurs, 2);
    EXPECT_EQ(back->unreadableFolders, r.unreadableFolders);
    auto older = nlohmann::json::parse(r.toJson());
    older["categories"][0].erase("unreadableOurs");
    older["unreadableFolders"].erase("capped");
    const auto loaded = StorageReport::fromJson(older.dump());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->categories.front().unreadableOurs, 0);
    EXPECT_FALSE(loaded->unreadableFolders.capped);
}

TEST(StorageScanRun, UnreadableFolderClosesItsPackageAndProject) {
    // The unreadable folder is a package and a project; what follows it is
    // counted for the unit and still collected as a big file.
    Fixture f;
    const std::string& h = f.home;
    f.t.file("home/Documents/stuff/Locked.app/.git/HEAD", 4096);
    f.t.file("home/Documents/stuff/Locked.app/inner.bin", 2 * MiB);
    f.t.file("home/Documents/stuff/zz-big.bin", 2 * MiB);
    auto opts = f.options();
    const std::string locked = h + "/Documents/stuff/Locked.app";
    opts.refuseFolder = [locked](const std::string& path) { return path == locked; };
    ScanToken token;
    const StorageReport r = StorageScan(token, std::move(opts)).run(nullptr);
    const auto* docs = r.category(StorageKind::documents);
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->unreadable, 1);
    const std::string stuff = h + "/Documents/stuff";
    ASSERT_TRUE(item(r, stuff));
    EXPECT_EQ(item(r, stuff)->bytes, du(stuff) - du(locked) + own(locked));
    EXPECT_TRUE(bigFile(r, stuff + "/zz-big.bin"));
    EXPECT_FALSE(bigFile(r, locked));
    EXPECT_FALSE(item(r, locked));  // its project has no bytes, so no row
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

TEST(StorageScanRun, AWideFolderKeepsOnlyTheRowsAReportShows) {
    // More entries than the scan holds before dropping small rows: thirteen
    // big ones, then many tied at the border of the fourteen kept rows (only
    // the first in path order is shown), and small ones below it.
    Fixture f;
    const int count = 1200;
    std::vector<std::pair<std::int64_t, std::string>> expected;
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(1000 + i);
        const std::int64_t pages = i < 13 ? 500 + i : i % 10 == 0 ? 1 : 100;
        f.t.file("home/Downloads/" + name, pages * 4096);
        const std::int64_t bytes = f.t.allocatedOf("home/Downloads/" + name);
        expected.emplace_back(bytes, f.home + "/Downloads/" + name);
        total += bytes;
    }
    f.t.file("home/Downloads/sub/inner", 50 * 4096);
    const std::int64_t sub = test::du(f.home + "/Downloads/sub");
    expected.emplace_back(sub, f.home + "/Downloads/sub");
    total += sub;
    // Largest first; equal sizes in path order, as the report sorts them.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    ScanToken token;
    auto options = f.options();
    options.threads = 1;
    const StorageReport r = StorageScan(token, std::move(options)).run(nullptr);
    const auto* downloads = r.category(StorageKind::downloads);
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->bytes, total);
    ASSERT_EQ(downloads->items.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(downloads->items[i].path, expected[i].second) << i;
        EXPECT_EQ(downloads->items[i].bytes, expected[i].first) << i;
    }
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// A project lying directly in the home folder, in Documents or on the
// Desktop is itself a unit: its bytes count once, under "Code projects" with
// its row, and every category's rows add up to no more than its total.
TEST(StorageScanRun, AProjectThatIsAUnitCountsOnceAsAProject) {
    const char* const places[] = {"home/rooted", "home/Documents/rooted", "home/Desktop/rooted"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        Fixture f;
        const std::string rel = place;
        f.t.folder(rel + "/.git");
        f.t.file(rel + "/src/main.c", 2 * MiB);
        f.t.file("home/Documents/letter.txt", 8192);
        ScanToken token;
        StorageScan scan(token, f.options());
        const StorageReport r = scan.run([](const StorageReport&) {});
        const std::string path = f.t.path(rel);
        const StorageCategory* projects = r.category(StorageKind::projects);
        ASSERT_TRUE(projects);
        EXPECT_EQ(projects->bytes, du(path));
        ASSERT_EQ(projects->items.size(), 1u);
        EXPECT_EQ(projects->items[0].path, path);
        EXPECT_EQ(projects->items[0].bytes, du(path)) << "the folder's own entry included";
        for (const auto& c : r.categories) {
            std::int64_t rows = 0;
            for (const auto& i : c.items) {
                rows += i.bytes;
                if (c.kind != StorageKind::projects) {
                    EXPECT_NE(i.path, path) << "a row of another category";
                }
            }
            EXPECT_LE(rows, c.bytes) << static_cast<int>(c.kind);
        }
    }
}

// A FUSE mount in the home that does not answer is left out and named,
// the measurement asking each such mount once and nothing below one that
// did not answer; the rest of the home is measured as ever. The answer is
// the seam's, so nothing waits on a real bound.
TEST(StorageScanRun, AMountThatDoesNotAnswerIsLeftOutAndNamed) {
    Fixture f;
    const std::string& h = f.home;
    f.t.file("home/Downloads/kept.bin", 2 * MiB);
    f.t.file("served/far.bin", 2 * MiB);
    f.t.folder("home/remote");
    f.t.folder("home/Documents/share");
    const auto r = test::inOwnMounts([&] {
        test::BindfsMount silent(f.t.path("served"), h + "/remote");
        test::BindfsMount answering(f.t.path("served"), h + "/Documents/share");
        if (silent.problem()) return test::skipped(*silent.problem());
        if (answering.problem()) return test::skipped(*answering.problem());
        std::vector<std::string> asked;
        auto options = f.options();
        options.askMount = [&](const MountEntry& m) {
            asked.push_back(m.mountPoint);
            return m.mountPoint != h + "/remote";
        };
        ScanToken token;
        const StorageReport report = StorageScan(token, std::move(options)).run(nullptr);
        test::ChildChecks check;
        std::sort(asked.begin(), asked.end());
        check.expect(asked == std::vector<std::string>{h + "/Documents/share", h + "/remote"},
                     "asked other mounts than the two");
        check.expect(report.leftOut == std::vector<std::string>{h + "/remote"}, "~/remote is not named as left out");
        check.expect(item(report, h + "/Downloads/kept.bin") || report.measured() >= 2 * MiB,
                     "the rest of the home was not measured");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A mount that answers when the measurement starts and stops once the walk
// is inside it (its server waits on a stopped mount of its own) is given up
// at the bound, left out and named; the rest of the home is measured. A
// unit at the mount and a folder whose entries are units alike. Should the
// walk wait on it, the stopped server goes on far past the bound, so the
// run fails instead of hanging.
TEST(StorageScanRun, AMountThatStopsOnceTheWalkIsInsideIsGivenUpAndNamed) {
    for (const char* at : {"remote", "Documents"}) {
        SCOPED_TRACE(at);
        Fixture f;
        const std::string& h = f.home;
        f.t.file("home/Downloads/kept.bin", 2 * MiB);
        f.t.file("served/far.bin", 2 * MiB);
        f.t.folder("served/deeper");
        f.t.file("deeper/deep.bin", 4096);
        f.t.folder(std::string("home/") + at);
        const std::string pidFile = f.t.path("server.pid");
        const auto r = test::inOwnMounts([&] {
            test::BindfsMount mount(f.t.path("served"), h + "/" + at);
            if (mount.problem()) return test::skipped(*mount.problem());
            test::BindfsMount deeper(f.t.path("deeper"), f.t.path("served/deeper"), {"-o", "attr_timeout=0"});
            if (const auto why = deeper.notStoppable()) return test::skipped(*why);
            const int server = deeper.serverPid();
            auto options = f.options();
            options.askMount = [](const MountEntry&) { return true; };
            options.mountBound = std::chrono::milliseconds(200);
            test::ChildChecks check;
            StorageReport report;
            {
                test::StoppedServer stopped(server, pidFile);
                check.expect(stopped.endsWhileStopped([&] {
                    ScanToken token;
                    report = StorageScan(token, std::move(options)).run(nullptr);
                }),
                             "the walk waited on the stopped mount until it went on");
            }
            check.expect(report.leftOut == std::vector<std::string>{h + "/" + at},
                         "the mount is not named as left out: " + ::testing::PrintToString(report.leftOut));
            check.expect(item(report, h + "/Downloads/kept.bin") || report.measured() >= 2 * MiB,
                         "the rest of the home was not measured");
            check.expect(!item(report, h + "/" + at + "/far.bin"), "a file of the mount given up is listed");
            return check.status();
        });
        test::resumeStopped(pidFile);
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
