#include "engine/storage/StorageScan.h"
#include "ui/storage/StorageRules.h"

#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/ui/storage/MeasureOnDisk.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;

constexpr std::int64_t MiB = 1024 * 1024;

StorageReport measure(const FakeTree& tree, const std::string& home, std::vector<InstalledApp> installed = {}) {
    return test::measureOnDisk(tree, home, std::move(installed));
}

// Bytes that do not compress, so a file takes on the disk what it holds.
std::string noise(std::int64_t bytes) {
    std::mt19937_64 random(7);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Disk {
    const char* name;
    const char* mkfs;
    std::vector<std::string> options;
    int megabytes;
    bool snapshots;
};

void PrintTo(const Disk& d, std::ostream* out) { *out << d.name; }

class StorageOnSharedBlocks : public ::testing::TestWithParam<Disk> {};

// Two reflink copies of a 30 MB file in a home on a file system that shares
// extents, made with cp as coreutils makes them: the blocks count once, so
// the home disk's figures fit the space `df` says is used. On btrfs, a
// read-only snapshot of the home's subvolume mounted inside the home shows
// the same blocks again: they still count once. An application on another
// disk of the same kind, laid out as the home is, lies at the same block
// addresses there: its blocks count for it, apart from the home's disk.
TEST_P(StorageOnSharedBlocks, ABlockSeveralFilesShareCountsOnce) {
    const Disk& d = GetParam();
    FakeTree tree(std::string("shared-blocks-") + d.name);
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", d.mkfs, d.options, d.megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::string home = tree.path("disk/ada");
        if (d.snapshots && !run("btrfs -q subvolume create '" + home + "' >/dev/null")) {
            std::printf("no btrfs subvolume could be made");
            return 77;
        }
        for (const char* folder :
             {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/doc.bin", 0, noise(30 * MiB));
        tree.folder("disk/ada/Videos");
        tree.folder("disk/ada/Music");
        if (!run("cp --reflink=always '" + home + "/Documents/doc.bin' '" + home + "/Videos/doc-copy.bin'") ||
            !run("cp --reflink=always '" + home + "/Documents/doc.bin' '" + home + "/Music/doc-copy.bin'")) {
            std::printf("no reflink copy on %s", d.name);
            return 77;
        }
        ::sync();

        ChildChecks check;
        const auto fits = [&](const std::string& what) {
            const StorageReport report = measure(tree, home);
            const DiskInfo disk = DiskInfo::of(home);
            const std::int64_t measured = report.measuredOnHomeDisk();
            std::printf("%s: %lld bytes measured on %lld used\n", what.c_str(),
                        static_cast<long long>(measured), static_cast<long long>(disk.used()));
            check.expect(measured >= 30 * MiB && measured <= disk.used(),
                         what + ": the home disk holds " + std::to_string(measured) + " bytes on " +
                             std::to_string(disk.used()) + " used");
            check.expect(measured < 31 * MiB,
                         what + ": the file counts more than once: " + std::to_string(measured));
            check.expect(
                StorageRules::system(report, disk) == disk.used() - measured,
                what + ": System and the rest " + std::to_string(StorageRules::system(report, disk)));
        };
        fits("two reflink copies");
        {
            if (const auto why = test::mountImage(tree, "system", d.mkfs, d.options, d.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string editor = tree.path("system/opt/editor");
            tree.file("system/opt/editor/editor.bin", 0, noise(30 * MiB));
            if (!run("cp --reflink=always '" + editor + "/editor.bin' '" + editor + "/editor-copy.bin'")) {
                std::printf("no reflink copy on %s", d.name);
                return 77;
            }
            ::sync();
            const StorageReport report =
                measure(tree, home, {InstalledApp{"editor.desktop", "Editor", editor, {}, {}, false}});
            std::int64_t apart = 0;
            for (const auto& a : StorageRules::apart(report)) apart += a.bytes;
            std::printf("an application on another disk: %lld bytes apart\n", static_cast<long long>(apart));
            check.expect(apart >= 30 * MiB && apart < 31 * MiB,
                         "the application on another disk counts " + std::to_string(apart) + " bytes");
            check.expect(
                report.measuredOnHomeDisk() < 31 * MiB,
                "with the application, the home disk holds " + std::to_string(report.measuredOnHomeDisk()));
        }
        if (d.snapshots) {
            tree.folder("disk/snapshots");
            tree.folder("disk/ada/snap");
            if (!run("btrfs -q subvolume snapshot -r '" + home + "' '" + tree.path("disk/snapshots/ada-1") +
                     "' >/dev/null") ||
                !run("mount -o subvol=/snapshots/ada-1 \"$(findmnt -no SOURCE '" + tree.path("disk") +
                     "')\" '" + home + "/snap'")) {
                std::printf("no snapshot mounted in the home");
                return 77;
            }
            ::sync();
            fits("a snapshot of the home mounted in it");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Lines of a few words and numbers, as logs and caches hold: they compress
// about fourfold.
std::string text(std::int64_t bytes, unsigned seed) {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta",    "pip",   "wheel",
                                        "cache", "http", "json",  "metadata", "error", "info"};
    std::mt19937 random(seed);
    std::string out;
    for (std::uint64_t line = 0; static_cast<std::int64_t>(out.size()) < bytes; ++line)
        out += std::string(words[random() % 12]) + " " + words[random() % 12] + " " + std::to_string(line) +
               " " + std::to_string(random() % 100000) + "\n";
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

class StorageOnACompressedDisk : public ::testing::TestWithParam<const char*> {};

// A btrfs home that compresses, with a text log, a text cache of small
// files and a reflink copy of the log: st_blocks counts what they read,
// several times what they take, yet the home disk's figures fit the space
// `df` says is used, and "System and the rest" is what is left of it.
TEST_P(StorageOnACompressedDisk, TheFiguresFitTheUsedSpace) {
    const std::string option = GetParam();
    FakeTree tree("compressed-" + option.substr(0, option.find('=')));
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        if (!run("mount -o remount," + option + " '" + tree.path("disk") + "'")) {
            std::printf("no btrfs remount with %s", option.c_str());
            return 77;
        }
        const std::string home = tree.path("disk/ada");
        for (const char* folder :
             {".config", ".local/share/Trash/files", ".local/share/Trash/info", "Videos"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/server.log", 0, text(40 * MiB, 1));
        for (int i = 0; i < 300; ++i)
            tree.file("disk/ada/.cache/pip/http/entry-" + std::to_string(i), 0, text(30'000, 100 + i));
        if (!run("cp --reflink=always '" + home + "/Documents/server.log' '" + home +
                 "/Videos/server-copy.log'")) {
            std::printf("no reflink copy");
            return 77;
        }
        ::sync();
        ChildChecks check;
        const StorageReport report = measure(tree, home);
        const DiskInfo disk = DiskInfo::of(home);
        const std::int64_t measured = report.measuredOnHomeDisk();
        std::printf("%s: %lld bytes measured on %lld used; System and the rest %lld\n", option.c_str(),
                    static_cast<long long>(measured), static_cast<long long>(disk.used()),
                    static_cast<long long>(StorageRules::system(report, disk)));
        check.expect(measured <= disk.used(), "the home disk holds " + std::to_string(measured) +
                                                  " bytes on " + std::to_string(disk.used()) + " used");
        check.expect(StorageRules::system(report, disk) == disk.used() - measured,
                     "System and the rest " + std::to_string(StorageRules::system(report, disk)));
        for (const auto& f : report.biggest)
            check.expect(f.bytes < 20 * MiB, f.name + " counts " + std::to_string(f.bytes));
        // Said once, where the rest of the used space is told.
        const std::string note = StorageRules::systemNote(report);
        std::printf("%s\n", note.c_str());
        check.expect(note.find("This disk compresses files") != std::string::npos,
                     "System data says: " + note);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    std::printf("%s", r.output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Options, StorageOnACompressedDisk,
                         ::testing::Values("compress=zstd", "compress-force=zstd"), [](const auto& info) {
                             return std::string(info.param).find("force") == std::string::npos ? "zstd"
                                                                                               : "force";
                         });

INSTANTIATE_TEST_SUITE_P(
    Disks, StorageOnSharedBlocks,
    ::testing::Values(Disk{"btrfs", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200, true},
                      Disk{"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 320, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
