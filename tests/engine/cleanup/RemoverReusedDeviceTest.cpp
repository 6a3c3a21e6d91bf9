// A home on a disk of its own is unmounted while Kestrova runs, and another
// file system of the same shape is mounted at its path under the same
// device name (a loop device or a USB disk's node given to the next disk,
// another tmpfs): every act on what was measured leaves it untouched, and
// the home mounted again, on whatever device, is cleaned at once.
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/MountTable.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::finding;
using test::present;
using test::skipped;

// A file system for the home: an image made with `mkfs`, or a tmpfs.
struct HomeDisk {
    const char* name;
    const char* mkfs;  // none: a tmpfs
    std::vector<std::string> options;
    int megabytes;
};

void PrintTo(const HomeDisk& disk, std::ostream* out) { *out << disk.name; }

// What the home and the other tree each hold, the same names in both.
void plant(test::FakeTree& tree, const std::string& in) {
    tree.file(in + "/.cache/app/blob", 0, "cache");
    tree.file(in + "/Downloads/debian.iso", 0, "iso");
    tree.file(in + "/Videos/film.mkv", 0, "film");
    tree.file(in + "/Pictures/old.png", 0, "png");
    tree.file(in + "/.local/share/Trash/files/kept.txt", 0, "kept");
    tree.file(in + "/.local/share/Trash/info/kept.txt.trashinfo", 0, "[Trash Info]\nPath=/x/kept.txt\n");
}

std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args) {
    const auto ran = test::runProgram(program, args);
    if (ran.status != 0) return program + ": " + ran.output;
    return std::nullopt;
}

std::string sourceAt(const std::string& at) {
    const auto mount = MountTable::read().mountOf(at);
    return mount && mount->mountPoint == at ? mount->source : "";
}

// Mounts `image` at `at` under the device name `device`: on that very loop
// device where it is free, else on another one whose node is bound over
// that name while it is mounted, so mountinfo names it as the one before.
// The loop device is detached on every path: at once where nothing mounts
// it, else (autoclear) when its mount goes with this namespace.
std::optional<std::string> mountAs(const std::string& image, const std::string& at, const std::string& device,
                                   const char* type) {
    const auto mounted = [&](const std::string& loop, bool bound) -> std::optional<std::string> {
        bool ok = true;
        if (bound) ok = ::mount(loop.c_str(), device.c_str(), nullptr, MS_BIND, nullptr) == 0;
        ok = ok && ::mount(device.c_str(), at.c_str(), type, 0, nullptr) == 0;
        if (bound) ::umount2(device.c_str(), MNT_DETACH);
        test::runProgram("/usr/sbin/losetup", {"-d", loop});
        if (!ok) return bound ? "the node cannot be bound, or the image mounted" : "the image cannot be mounted";
        return std::nullopt;
    };
    if (!run("/usr/sbin/losetup", {device, image})) return mounted(device, false);
    const auto attached = test::runProgram("/usr/sbin/losetup", {"--find", "--show", image});
    if (attached.status != 0) return "no loop device: " + attached.output;
    return mounted(attached.output.substr(0, attached.output.find('\n')), true);
}

class RemoverOnAReusedDevice : public ::testing::TestWithParam<HomeDisk> {};

TEST_P(RemoverOnAReusedDevice, LeavesAnotherDiskUnderTheHomesDeviceNameUntouched) {
    const HomeDisk& disk = GetParam();
    test::FakeTree tree("remover-reused-device");
    const std::string home = tree.folder("home");
    auto r = test::inOwnMounts([&]() -> int {
        test::ChildChecks check;
        if (::geteuid() != 0) return skipped("mounting needs root");
        const std::string imageA = tree.path("a.img"), imageB = tree.path("b.img");
        if (disk.mkfs) {
            if (::access(disk.mkfs, X_OK) != 0) return skipped(std::string(disk.mkfs) + " is not installed");
            for (const auto& image : {imageA, imageB}) {
                if (const auto why = run("/usr/bin/truncate", {"-s", std::to_string(disk.megabytes) + "M", image}))
                    return skipped(*why);
                auto args = disk.options;
                args.push_back(image);
                if (const auto why = run(disk.mkfs, args)) return skipped(*why);
            }
            // The other disk holds the same names.
            const std::string b = tree.folder("b");
            if (const auto why = run("/usr/bin/mount", {"-o", "loop", imageB, b})) return skipped(*why);
            plant(tree, "b");
            std::filesystem::remove(b + "/Pictures/old.png");
            if (::umount2(b.c_str(), 0) != 0) return skipped("the other image cannot be unmounted");
            if (const auto why = run("/usr/bin/mount", {"-o", "loop", imageA, home})) return skipped(*why);
        } else if (::mount("tmpfs", home.c_str(), "tmpfs", 0, nullptr) != 0) {
            return skipped("no tmpfs can be mounted");
        }
        plant(tree, "home");
        const std::string device = sourceAt(home);

        test::AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);
        // Storage's move before, to be undone later; it holds the Trash too.
        const TrashOutcome png = Remover::trash(home + "/Pictures/old.png", options);
        if (!png.moved) return skipped("the first move failed: " + png.problem.value_or(""));
        const std::map<std::string, TrashedEntry> moved{{home + "/Pictures/old.png", *png.moved}};
        const std::vector<CleanItem> clean{finding("cache", {home + "/.cache/app"}, Removal::del()),
                                           finding("iso", {home + "/Downloads/debian.iso"}, Removal::trash())};
        const std::string film = home + "/Videos/film.mkv";

        if (::umount2(home.c_str(), MNT_DETACH) != 0) return skipped("the home cannot be unmounted");
        const RemovalResult whileGone = Remover::run(clean, nullptr, options);
        check.expect(whileGone.removed == 0, "unmounted, the clean went ahead");

        if (disk.mkfs) {
            if (const auto why = mountAs(imageB, home, device, disk.name)) return skipped(*why);
        } else {
            if (::mount("tmpfs", home.c_str(), "tmpfs", 0, nullptr) != 0) return skipped("no tmpfs can be mounted");
            plant(tree, "home");
            tree.file("home/Pictures/new.png", 0, "new");
            std::filesystem::remove(home + "/Pictures/old.png");
        }
        if (sourceAt(home) != device) return skipped("the other disk is named " + sourceAt(home));
        const std::string other = "the other " + std::string(disk.name) + ", ";
        const RemovalResult refused = Remover::run(clean, nullptr, options);
        check.expect(refused.removed == 0 && refused.failures.size() == 2, other + "the clean went ahead");
        for (const auto& failure : refused.failures)
            check.expect(failure.find("has changed since Kestrova measured it") != std::string::npos,
                         other + "the clean said: " + failure);
        check.expect(!Remover::trash(film, options).moved, other + "Storage's move went ahead");
        check.expect(Remover::putBack(*png.moved, home + "/Pictures/old.png", options).has_value(),
                     other + "the Undo went ahead");
        const TrashEmptied emptied = Remover::emptyTrash(moved, options);
        check.expect(emptied.problem.has_value() && emptied.done.removed == 0 && emptied.done.gone == 0,
                     other + "the Trash's entry was taken for gone or emptied");
        for (const char* part : {"/.cache/app/blob", "/Downloads/debian.iso", "/Videos/film.mkv",
                                 "/.local/share/Trash/files/kept.txt",
                                 "/.local/share/Trash/info/kept.txt.trashinfo"})
            check.expect(present(home + part), other + std::string(part).substr(1) + " went");
        check.expect(!present(home + "/Pictures/old.png"), other + "the Undo put old.png into it");
        check.expect(!present(home + "/.local/share/Trash/files/debian.iso") &&
                         !present(home + "/.local/share/Trash/files/film.mkv"),
                     other + "its Trash was moved into");
        if (!disk.mkfs) return check.status();

        // The home's own disk back, on whatever loop device mount picks.
        if (::umount2(home.c_str(), MNT_DETACH) != 0) return skipped("the other image cannot be unmounted");
        if (const auto why = run("/usr/bin/mount", {"-o", "loop", imageA, home})) return skipped(*why);
        const RemovalResult cleaned = Remover::run(clean, nullptr, options);
        check.expect(cleaned.removed == 2 && cleaned.failures.empty(),
                     "back, the clean failed: " + (cleaned.failures.empty() ? "" : cleaned.failures.front()));
        check.expect(!present(home + "/.cache/app") && !present(home + "/Downloads/debian.iso"),
                     "back, the clean left its findings");
        check.expect(Remover::trash(film, options).moved.has_value(), "back, Storage's move failed");
        check.expect(!Remover::putBack(*png.moved, home + "/Pictures/old.png", options),
                     "back, the Undo failed");
        check.expect(test::slurp(home + "/Pictures/old.png") == "png", "back, old.png is not back");
        std::map<std::string, TrashedEntry> trashed = cleaned.trashedTo;
        const TrashEmptied emptiedBack = Remover::emptyTrash(trashed, options);
        check.expect(!emptiedBack.problem && emptiedBack.done.removed == 1,
                     "back, the Trash not emptied: " + emptiedBack.problem.value_or(""));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RemoverOnAReusedDevice,
    ::testing::Values(HomeDisk{"ext4", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 64},
                      HomeDisk{"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f"}, 300},
                      HomeDisk{"btrfs", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 128},
                      HomeDisk{"tmpfs", nullptr, {}, 0}),
    [](const ::testing::TestParamInfo<HomeDisk>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
