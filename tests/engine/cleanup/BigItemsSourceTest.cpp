/*
 * Checks which large items and which downloads a cleanup scan offers, and with what texts, paths,
 * size floors and locks. A test lays out files in a temporary home, may replace hooks or add
 * processes in the scan context, then has a source turn the scanner's view into rows. The context
 * has to be filled before that, since the rows are computed from it. Rows are compared by
 * position, so their order is part of what is tested, and a size or id assertion comes before the
 * indexing.
 */
#include "ScanFixture.h"

#include "core/Fmt.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

// Ends in a slash, so a folder name can be appended directly.
const std::string support = "Library/Application Support/";

TEST(BigItemsSource, RowsInOrderWithTheirPlaces) {
    ScanHome h;
    h.dir(support + "Claude/vm_bundles/claudevm.bundle");
    h.dir(support + "Google/Chrome/OptGuideOnDeviceModel");
    h.dir(support + "Microsoft Edge/OptGuideOnDeviceModel");
    // A plain file where Brave's model folder would be gives no row, which is why "brave-model" is
    // missing from the ids below.
    h.file(support + "BraveSoftware/Brave-Browser/OptGuideOnDeviceModel", 0, "not a folder");
    h.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 0, "x");
    h.tree.folder("Applications/Docker.app");
    h.dir(support + "MobileSync/Backup/00008030-A");
    h.dir(support + "MobileSync/Backup/00008030-B");
    // Hidden, so it must not turn up among the backup paths checked at the end.
    h.file(support + "MobileSync/Backup/.DS_Store", 0, "x");

    const auto rows = rowsOf(BigItemsSource(), *h.scanner());
    // Has to be fatal: the loop and the fixed indexes below rely on exactly five rows in this
    // order.
    ASSERT_THAT(ids(rows), ElementsAre("claude-vm", "chrome-model", "edge-model", "docker", "ios-backups"));
    struct Expect {
        std::string name, note, location;
        std::int64_t minSize;
    };
    const std::vector<Expect> expected{
        {"Claude sandbox VM", "Linux VM image the Claude app downloads again when it needs it",
         "~/Library/Application Support/Claude/vm_bundles", 100 * MB},
        {"Chrome's built-in AI model", "Comes back unless you turn it off in chrome://flags",
         "~/Library/Application Support/Google/Chrome/OptGuideOnDeviceModel", 100 * MB},
        {"Edge's built-in AI model", "Comes back unless you turn it off in edge://flags",
         "~/Library/Application Support/Microsoft Edge/OptGuideOnDeviceModel", 100 * MB},
        {"Docker disk image", "Every container, image and volume",
         "~/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 500 * MB},
        {"iPhone and iPad backups", "Local device backups", "~/Library/Application Support/MobileSync/Backup",
         100 * MB},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].note, expected[i].note);
        EXPECT_EQ(rows[i].location, expected[i].location);
        EXPECT_EQ(rows[i].minSize, expected[i].minSize);
        // From here on the values are the same for all five rows: the user decides, so nothing is
        // ticked in advance, and removal goes through the trash.
        EXPECT_EQ(rows[i].tier, Tier::yourCall);
        EXPECT_TRUE(rows[i].removal.isTrash());
        EXPECT_FALSE(rows[i].defaultOn);
        EXPECT_FALSE(rows[i].lockedReason);
        EXPECT_FALSE(rows[i].cacheKind);
    }
    // The two device folders are what gets removed, while the parent Backup folder is what gets
    // revealed. The row therefore lists several paths but has one location.
    EXPECT_THAT(rows[4].paths, ElementsAre(h.path(support + "MobileSync/Backup/00008030-A"),
                                           h.path(support + "MobileSync/Backup/00008030-B")));
    EXPECT_THAT(rows[4].reveal, ElementsAre(h.path(support + "MobileSync/Backup")));
    // The path is the whole vm_bundles folder, not the claudevm.bundle created inside it.
    EXPECT_THAT(rows[0].paths, ElementsAre(h.path(support + "Claude/vm_bundles")));
    EXPECT_TRUE(rows[0].reveal.empty());
}

// The same three rows also come from config folders, including one below .var/app. The location
// shown follows the folder actually found, while the ids and names stay as they are for the
// Library paths.
TEST(BigItemsSource, BrowserModelsInTheBrowsersLinuxDataFolders) {
    ScanHome h;
    // The row stands for OptGuideOnDeviceModel itself; the version folder inside it does not
    // appear in the path.
    h.dir(".config/google-chrome/OptGuideOnDeviceModel/2024.1");
    h.dir(".var/app/com.microsoft.Edge/config/microsoft-edge/OptGuideOnDeviceModel");
    h.dir(".config/BraveSoftware/Brave-Browser/OptGuideOnDeviceModel");
    h.dir(".config/chromium/OptGuideOnDeviceModel");  // no row of its own

    const auto rows = rowsOf(BigItemsSource(), *h.scanner());
    ASSERT_THAT(ids(rows), ElementsAre("chrome-model", "edge-model", "brave-model"));
    EXPECT_EQ(rows[0].name, "Chrome's built-in AI model");
    EXPECT_EQ(rows[0].location, "~/.config/google-chrome/OptGuideOnDeviceModel");
    EXPECT_THAT(rows[0].paths, ElementsAre(h.path(".config/google-chrome/OptGuideOnDeviceModel")));
    EXPECT_EQ(rows[1].location, "~/.var/app/com.microsoft.Edge/config/microsoft-edge/OptGuideOnDeviceModel");
    EXPECT_EQ(rows[2].note, "Comes back unless you turn it off in brave://flags");
    EXPECT_THAT(rows[2].paths,
                ElementsAre(h.path(".config/BraveSoftware/Brave-Browser/OptGuideOnDeviceModel")));
}

// Both items exist on disk here but lack a condition the first test meets: Docker.raw has no
// Docker.app beside it in the setup, and the Backup folder holds nothing but a hidden file.
TEST(BigItemsSource, DockerNeedsTheAppAndBackupsNeedAVisibleEntry) {
    ScanHome h;
    h.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 0, "x");
    h.file(support + "MobileSync/Backup/.DS_Store", 0, "x");
    EXPECT_TRUE(rowsOf(BigItemsSource(), *h.scanner()).empty());
}

// The lock depends on the process name and on its open files. A virtual machine process whose
// files cannot be read counts as holding the bundle, so doubt keeps the data; an unreadable
// process of another name does not lock.
TEST(BigItemsSource, ClaudeVmLockedWhileAVirtualMachineHoldsIt) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> open;  // relative to the bundle folder; none: unreadable
        bool locked;
    };
    // The third case shares the text "vm_bundles" with the real folder but lies in a sibling,
    // "vm_bundles-other". A bare prefix comparison would lock it wrongly.
    const std::vector<Case> cases{
        {"com.apple.Virtualization.VirtualMachine",
         std::vector<std::string>{"/vm_bundles/claudevm.bundle/rootfs.img"}, true},
        {"com.apple.Virtualization.VirtualMachine", std::nullopt, true},
        {"com.apple.Virtualization.VirtualMachine", std::vector<std::string>{"/vm_bundles-other/x"}, false},
        {"qemu-system", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so a process from an earlier case cannot cause the lock.
        ScanHome h;
        const std::string base = h.dir(support + "Claude");
        h.dir(support + "Claude/vm_bundles");
        // The working folder is "/", so a lock can't come from where the process runs, only from
        // its name and open files.
        h.process(7, c.name, "/");
        // Captures the case and base by reference, so the rows must be computed within this
        // iteration.
        h.ctx.openPaths = [&](std::int32_t) -> std::optional<std::vector<std::string>> {
            if (!c.open) return std::nullopt;
            std::vector<std::string> out;
            // base is the Claude folder, so the first case becomes an absolute path ending in
            // Claude/vm_bundles/claudevm.bundle/rootfs.img.
            for (const auto& p : *c.open) out.push_back(base + p);
            return out;
        };
        const auto rows = rowsOf(BigItemsSource(), *h.scanner());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].lockedReason.has_value(), c.locked);
        // Reading the reason is valid only when there is one; the check above does not stop the
        // test if it is missing.
        if (c.locked) {
            EXPECT_EQ(*rows[0].lockedReason, "Claude's VM is running from it · quit Claude to free it");
        }
    }
}

TEST(DownloadsSource, KindsDatesAndSkippedEntries) {
    ScanHome h;
    // Files that could reach the floor; anything smaller is never a row.
    for (const char* f :
         {"Setup.DMG", "movie.MKV", "backup.tar.gz", "notes.txt", "README", ".hidden.zip", "clip.webm"})
        h.file(std::string("Downloads/") + f, 100 * MB, "x");
    // Just 4096 bytes below the floor, so it gives no row although .iso is a known kind.
    h.file("Downloads/small.iso", 100 * MB - 4096, "x");
    h.dir("Downloads/Tool.app/Contents");
    h.dir("Downloads/photos");
    // A project with a build folder: demo gets no download row, while the plain folder photos
    // does.
    h.dir("Downloads/demo/node_modules");
    h.age("Downloads/notes.txt", 1 * kDay);
    h.age("Downloads/README", 3 * kDay);
    // An added date from this hook decides the note where there is one, as for clip.webm at two
    // days. For the rest it has no answer and the file's own age is used, so README shows three
    // days.
    h.ctx.dateAdded = [&](const std::string& p) -> std::optional<Date> {
        if (p == h.path("Downloads/clip.webm")) return h.ctx.now - 2 * kDay;
        return std::nullopt;
    };

    auto s = h.scanner();
    // Must run before the rows are made, so that the scanner already knows the build folder inside
    // demo.
    s->walkBuildFolders();
    const auto rows = rowsOf(DownloadsSource(), *s);
    // Ids sort by byte value, so capitals come first: README, Setup.DMG and Tool.app precede
    // backup.tar.gz. The notes below follow this order.
    ASSERT_THAT(ids(rows), ElementsAre("download:README", "download:Setup.DMG", "download:Tool.app",
                                       "download:backup.tar.gz", "download:clip.webm", "download:movie.MKV",
                                       "download:notes.txt", "download:photos"));
    const Date now = h.ctx.now;
    const std::string today = middleDot + "added today";
    const std::vector<std::string> notes{
        "File" + middleDot + "added " + Fmt::day(now - 3 * kDay, now),
        "Installer" + today,
        "App" + today,
        "Archive" + today,
        "Video" + middleDot + "added " + Fmt::day(now - 2 * kDay, now),
        "Video" + today,
        "File" + middleDot + "added yesterday",
        "Folder" + today,
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].note, notes[i]);
        // "download:" has nine characters, so the rest of the id is the file name with its case
        // kept.
        EXPECT_EQ(rows[i].name, rows[i].id.substr(9));
        EXPECT_EQ(rows[i].location, "~/Downloads");
        EXPECT_THAT(rows[i].paths, ElementsAre(h.path("Downloads/" + rows[i].name)));
        EXPECT_EQ(rows[i].minSize, 100 * MB);
        EXPECT_EQ(rows[i].tier, Tier::yourCall);
        EXPECT_TRUE(rows[i].removal.isTrash());
        EXPECT_FALSE(rows[i].defaultOn);
    }
}

// A Linux download installs from a package or a self-installing script, as
// from a disk image; an AppImage is the program itself. The extension's
// case does not matter.
TEST(DownloadsSource, LinuxPackagesAreInstallersAndAnAppImageIsAnApp) {
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {
        {"code_1.90.0_amd64.deb", "Installer"},
        {"fedora-tool-2.1.x86_64.RPM", "Installer"},
        {"Editor.flatpak", "Installer"},
        {"org.example.Editor.flatpakref", "Installer"},
        {"tool_42.snap", "Installer"},
        {"NVIDIA-Linux-x86_64-550.run", "Installer"},
        {"debian-12.5.0-amd64-netinst.iso", "Installer"},
        {"Kestrova-1.0-x86_64.AppImage", "App"},
        {"tool.appimage", "App"},
        {"notes.debx", "File"},
    };
    ScanHome h;
    // Exactly at the floor, which is enough for a row.
    for (const auto& c : cases) h.file(std::string("Downloads/") + c.name, 100 * MB, "x");
    const auto rows = rowsOf(DownloadsSource(), *h.scanner());
    // With equal counts and each name found below, no file is dropped or listed twice.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up by name because the rows are not in the order of the table.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == c.name; });
        ASSERT_NE(row, rows.end());
        // The kind is the text before the first separator; the date after it is left out.
        // "notes.debx" yields "File", so an extension that merely starts with "deb" is not enough.
        EXPECT_EQ(row->note.substr(0, row->note.find(middleDot)), c.kind);
    }
}

}  // namespace
}  // namespace kestrova::test
