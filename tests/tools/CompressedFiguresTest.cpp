// The figures of what clearing frees, on a home whose disk compresses files.
#include "app/Advisor.h"
#include "app/ModelRules.h"
#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/Fmt.h"
#include "tests/support/DiskFreed.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/tools/HomeScan.h"
#include "ui/clean/CleanSums.h"
#include "ui/menubar/QuickCleanRow.h"
#include "ui/window/HealthTiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>

namespace kestrova::test {
namespace {

struct Disk {
    const char* name;
    const char* mkfs;
    std::vector<std::string> options;
    const char* mount;  // remounted with it; none: as made
    bool compresses;
};
void PrintTo(const Disk& d, std::ostream* out) { *out << d.name; }

class CompressedFigures : public ::testing::TestWithParam<Disk> {};

// A text pip cache on a btrfs home mounted compress=zstd or
// compress-force=zstd takes a fraction of what it reads, and the most an
// ordinary user can learn of what its blocks take is an upper bound: Clean's
// "Free" button, its tier, its header, Home's tile and advice and the tray
// each say "up to", and the words say once why; the cache is listed at no
// more than deleting it frees, or at "up to" within the slack between
// extents. On ext4 every word is as it was.
TEST_P(CompressedFigures, SayUpToWithTheReason) {
    const Disk& d = GetParam();
    FakeTree tree("compressed-figures");
    tree.folder("Applications");
    const Date now = static_cast<Date>(std::time(nullptr));
    const ManualClock clock{now};
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", d.mkfs, d.options, 200)) return skipped(*why);
        const std::string disk = tree.path("disk");
        if (d.mount &&
            std::system(("mount -o remount," + std::string(d.mount) + " '" + disk + "'").c_str()) != 0)
            return skipped(std::string("no remount with ") + d.mount);
        const std::string home = tree.folder("disk/home");
        for (int i = 0; i < 200; ++i)
            tree.file("disk/home/.cache/pip/http/entry-" + std::to_string(i), 0,
                      text(300'000, 100 + static_cast<unsigned>(i)));
        ::sync();

        ChildChecks check;
        const auto items = scanOf(home, tree, clock, now);
        const auto found =
            std::find_if(items.begin(), items.end(), [](const CleanItem& i) { return i.id == "xdg:pip"; });
        check.expect(found != items.end(), "no pip cache found");
        if (found == items.end()) return check.status();
        const CleanItem pip = *found;
        const std::string size = Fmt::bytes(pip.size);
        const std::string upTo = d.compresses ? "Up to " : "";
        const auto says = [&](const std::string& where, const std::string& words,
                              const std::string& expected) {
            std::printf("%s: %s\n", where.c_str(), words.c_str());
            check.expect(words == expected, where + " says: " + words);
        };

        const std::vector<CleanItem> ticked{pip};
        says("Clean's button", CleanSums::freeLabel(CleanSums::counts(ticked)).toStdString(),
             (d.compresses ? "Free up to " : "Free ") + size);
        CleanSums::Tile tile;
        tile.total = pip.size;
        tile.compressed = pip.compressed > 0;
        says("Clean's tier", CleanSums::amount(tile).toStdString(), upTo + size);
        const DiskInfo reading = DiskInfo::of(home);
        const auto t = CleanSums::ticked(ticked);
        const std::string left = Fmt::bytes(reading.available + pip.size);
        says("Clean's header",
             CleanSums::sentence(reading.available, t.bytes, t.toTrash, t.compressed).toStdString(),
             d.compresses
                 ? "Clearing what is ticked leaves up to " + left + " free: the disk compresses files"
                 : "Clearing what is ticked leaves " + left + " free");

        // The image's disk is short of space, as a full disk is.
        check.expect(ModelRules::isLow(reading.available),
                     "the disk is not low: " + Fmt::bytes(reading.available));
        Advisor::Inputs in;
        in.now = now;
        in.free = reading.available;
        in.lastScan = now;
        in.items = items;
        std::string why = "no recommendation";
        for (const auto& rec : Advisor::recommendations(in))
            if (rec.id == "space") why = rec.why;
        says("Home's advice", why,
             "Only " + Fmt::bytes(reading.available) + " is free. " +
                 (d.compresses ? "Up to " + size +
                                     " of it can be cleared: the disk compresses files, so it may give "
                                     "back less."
                               : size + " of it can be cleared."));
        says("Home's disk tile",
             DiskTile::lookOf(reading, true, pip.size, std::nullopt, false, false, pip.compressed > 0)
                 .sub.toStdString(),
             upTo + size + " can go");

        std::vector<CleanItem> caches;
        for (const auto& i : items)
            if (ModelRules::clearsAsCache(i, true)) caches.push_back(i);
        const auto tray = QuickCleanRules::look(
            std::nullopt, QuickCleanRules::total(caches), true, std::nullopt, now, std::nullopt, now, false,
            QuickCleanRules::held(caches), QuickCleanRules::compressed(caches));
        says("the tray", tray.text.toStdString(), upTo + size + " of caches ready");
        check.expect(!d.compresses || tray.textTip.contains("disk compresses files"),
                     "the tray's tooltip says: " + tray.textTip.toStdString());

        // The figure is no more than deleting frees, or says "up to".
        const std::int64_t freed = freedBy(home, [&] { std::filesystem::remove_all(home + "/.cache/pip"); });
        std::printf("the cache is listed at %lld, deleting it freed %lld\n", static_cast<long long>(pip.size),
                    static_cast<long long>(freed));
        check.expect(pip.size <= freed || (d.compresses && pip.size <= freed + freed / 32),
                     "the cache is listed at " + std::to_string(pip.size) + ", deleting it freed " +
                         std::to_string(freed));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    std::printf("%s", r.output.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Disks, CompressedFigures,
    ::testing::Values(Disk{"zstd", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, "compress=zstd", true},
                      Disk{"force", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, "compress-force=zstd", true},
                      Disk{"ext4", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, nullptr, false}),
    [](const ::testing::TestParamInfo<Disk>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::test
