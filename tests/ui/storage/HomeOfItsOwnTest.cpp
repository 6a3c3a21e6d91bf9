#include "engine/storage/StorageScan.h"
#include "ui/storage/StorageRules.h"

#include "tests/support/DiskUsage.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::du;
using test::FakeTree;
using test::inOwnMounts;

constexpr std::int64_t MiB = 1024 * 1024;

// A home on a file system of its own, as a separate /home partition is,
// with applications on the system's disk beside it: one unpacked in a
// folder of its own, one whose package lists its files. The home's disk
// holds a program of its own in ~/Applications too. The home disk's bar and
// legend hold only what lies on it; the rest shows apart, named by its disk.
TEST(StorageOnAHomeOfItsOwn, TheHomeDisksBarHoldsOnlyWhatLiesOnIt) {
    FakeTree tree("home-of-its-own");
    tree.folder("home");
    tree.folder("system");
    auto r = inOwnMounts([&] {
        for (const char* at : {"home", "system"})
            if (::mount("tmpfs", tree.path(at).c_str(), "tmpfs", 0, "size=96m") != 0) {
                std::printf("no tmpfs at %s: %s", at, std::strerror(errno));
                return 77;
            }
        const std::string home = tree.folder("home/ada");
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
            tree.folder(std::string("home/ada/") + folder);
        tree.file("home/ada/Documents/letter.pdf", MiB / 2);
        tree.file("home/ada/Downloads/disk.iso", 2 * MiB);
        tree.file("home/ada/Applications/Tool.app/Contents/MacOS/tool", MiB);
        tree.file("system/opt/editor/editor", 12 * MiB);
        tree.file("system/opt/editor/lib/libeditor.so", 6 * MiB);
        tree.file("system/usr/bin/viewer", 10 * MiB);
        tree.file("system/usr/share/applications/viewer.desktop", 4096, "[Desktop Entry]\n");

        StorageScan::Options o;
        o.plan.home = home;
        o.plan.paths.applicationFolders = {tree.path("system/Applications")};
        o.plan.paths.applications = tree.path("system/Applications");
        for (std::string* none : {&o.plan.paths.homebrewPrefix, &o.plan.paths.homebrewRepository,
                                  &o.plan.paths.localCellar, &o.plan.paths.commandLineTools})
            *none = tree.path("system/none");
        o.plan.paths.assetFolders = {};
        o.plan.trashFolder = home + "/.local/share/Trash";
        o.plan.installed = {
            InstalledApp{"editor.desktop", "Editor", tree.path("system/opt/editor"), {}, {}, false},
            InstalledApp{"viewer.desktop", "Viewer", tree.path("system/usr/share/applications/viewer.desktop"),
                         {tree.path("system/usr/bin/viewer")}, {}, false}};
        o.volumes = [] { return std::optional<SystemVolumes>(); };
        o.threads = 2;
        ScanToken token;
        StorageScan scan(token, std::move(o));
        const StorageReport report = scan.run([](const StorageReport&) {});
        const DiskInfo disk = DiskInfo::of(home);

        ChildChecks check;
        const auto slices = StorageRules::slices(report, disk);
        std::int64_t drawn = 0;
        std::string bar;
        for (const auto& s : slices)
            if (s.id != "free") {
                drawn += s.bytes;
                bar += " " + s.id + " " + std::to_string(s.bytes);
            }
        check.expect(drawn <= disk.used(), "the bar and legend hold" + bar + ", more than the " +
                                               std::to_string(disk.used()) + " bytes the home's disk uses");
        const auto apps = std::find_if(slices.begin(), slices.end(), [](const Slice& s) { return s.id == "apps"; });
        const std::int64_t tool = du(home + "/Applications/Tool.app");
        check.expect(apps != slices.end() && apps->bytes == tool,
                     "the bar's Apps is not the program on the home's disk alone, " + std::to_string(tool));
        check.expect(StorageRules::system(report, disk) == disk.used() - report.measuredOnHomeDisk(),
                     "System data is not the used space less what was measured on the home's disk");

        const std::int64_t outside = du(tree.path("system/opt/editor")) + du(tree.path("system/usr/bin/viewer"));
        const std::vector<StorageRules::Apart> expected{
            {"the disk at " + tree.path("system"), outside, {{StorageKind::apps, outside}}}};
        const auto apart = StorageRules::apart(report);
        std::string shown;
        for (const auto& a : apart) shown += " " + a.disk + " " + std::to_string(a.bytes);
        check.expect(apart == expected, "apart:" + shown + ", not the applications' " + std::to_string(outside) +
                                            " bytes on the disk at " + tree.path("system"));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
