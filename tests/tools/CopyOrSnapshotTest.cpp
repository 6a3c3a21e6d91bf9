// The words of blocks a copy or a snapshot holds, on a home whose disk has
// no snapshots at all.
#include "app/Advisor.h"
#include "app/ModelRules.h"
#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/Fmt.h"
#include "engine/cleanup/Scanner.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/tools/HomeScan.h"
#include "tools/ScanReport.h"
#include "ui/clean/CleanSums.h"
#include "ui/clean/CleanText.h"
#include "ui/menubar/QuickCleanRow.h"
#include "ui/window/ConfirmModal.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace kestrova::test {
namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Bytes that do not compress, so a file takes on the disk what it holds.
std::string noise(std::int64_t bytes) {
    std::mt19937_64 random(5);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

// Names both: Kestrova cannot tell a reflink copy from a snapshot.
bool namesBoth(std::string words) {
    for (char& c : words) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return words.find("copy or snapshot") != std::string::npos ||
           words.find("copy or a snapshot") != std::string::npos;
}

// On XFS, which keeps no snapshots, a plain `cp --reflink` backup of a pip
// cache holds all its blocks: deleting the cache frees nothing now. Every
// screen and report that tells it (Clean's tag and its tooltip, header and
// footer, the confirmation, `--scan`, Home's recommendation on a disk short
// of space, the tray's quick clean) says a copy or a snapshot holds it, and
// Home and the tray say why nothing can be cleared.
TEST(CopyOrSnapshot, AReflinkBackupOfACacheIsToldAsACopyOrASnapshotEverywhere) {
    FakeTree tree("copy-or-snapshot");
    tree.folder("Applications");
    const Date now = static_cast<Date>(std::time(nullptr));
    const ManualClock clock{now};
    auto r = inOwnMounts([&] {
        if (const auto why =
                mountImage(tree, "disk", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 320))
            return skipped(*why);
        const std::string home = tree.folder("disk/home");
        tree.file("disk/home/.cache/pip/wheels/a.whl", 0, noise(30 * MiB));
        if (std::system(
                ("cp -r --reflink=always '" + home + "/.cache/pip' '" + home + "/pip-backup'").c_str()) != 0)
            return skipped("no reflink copy on xfs");
        ::sync();

        ChildChecks check;
        const auto items = scanOf(home, tree, clock, now);
        const auto found =
            std::find_if(items.begin(), items.end(), [](const CleanItem& i) { return i.id == "xdg:pip"; });
        const CleanItem* pip = found == items.end() ? nullptr : &*found;
        check.expect(
            pip && pip->size == 0 && pip->kept >= 30 * MiB,
            pip ? "the cache frees " + std::to_string(pip->size) + " and keeps " + std::to_string(pip->kept)
                : std::string("no pip cache found"));
        if (!pip) return check.status();
        const std::vector<CleanItem> ticked{*pip};
        const auto told = [&](const std::string& where, const std::string& words) {
            std::printf("%s: %s\n", where.c_str(), words.c_str());
            check.expect(namesBoth(words), where + " says: " + words);
        };

        const auto badge = CleanText::badge(*pip, std::nullopt);
        told("Clean's tag", badge ? badge->text.toStdString() : "none");
        told("Clean's tooltip", badge ? badge->tooltip.toStdString() : "none");
        told("Clean's header", CleanSums::title(true, 0, CleanSums::held(items)).toStdString());
        told("Clean's footer", CleanSums::footerSentence(CleanSums::counts(ticked), false).toStdString());
        told("the confirmation", ConfirmPlan::of(ticked).subtitle().toStdString());
        std::string line = "none";
        for (const auto& l : Tools::scanReportLines(items))
            if (l.find("pip cache") != std::string::npos) line = l;
        told("--scan", line);

        // The image's disk is short of space, as a full disk is.
        const DiskInfo disk = DiskInfo::of(home);
        check.expect(ModelRules::isLow(disk.available), "the disk is not low: " + Fmt::bytes(disk.available));
        Advisor::Inputs in;
        in.now = now;
        in.free = disk.available;
        in.lastScan = now;
        in.items = items;
        std::string why = "no recommendation";
        for (const auto& rec : Advisor::recommendations(in))
            if (rec.id == "space") why = rec.why + " " + rec.effect;
        told("Home", why);
        check.expect(why.find("0 bytes") == std::string::npos, "Home says: " + why);

        std::vector<CleanItem> caches;
        for (const auto& i : items)
            if (ModelRules::clearsAsCache(i, true)) caches.push_back(i);
        const auto tray =
            QuickCleanRules::look(std::nullopt, QuickCleanRules::total(caches), true, std::nullopt, now,
                                  std::nullopt, now, false, QuickCleanRules::held(caches));
        told("the tray", tray.text.toStdString());
        told("the tray's tooltip", tray.textTip.toStdString());
        check.expect(!tray.button, "the tray offers to clear what frees nothing");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova::test
