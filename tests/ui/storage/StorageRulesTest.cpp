/*
 * Checks the pure rules behind the storage screen: how a disk's bytes are split into slices, how
 * wide they are drawn, and what the rows and panels say. Small builders turn a few numbers into
 * categories, disks and reports, and the tests hand these to StorageRules and compare exact
 * results, mostly from tables of cases. No window or model takes part. Dates are reckoned from the
 * fixed `now`, and the tests that print them pin the time zone first. Paths meant to lie in the
 * home start from FS::home(), because the rules judge them against it.
 */
#include "ui/storage/StorageRules.h"
#include "platform/PathText.h"

#include "core/FS.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

// Decimal, as the texts under test print sizes: 6 * GB reads as "6.0 GB".
constexpr std::int64_t GB = 1'000'000'000;
// Wednesday 17 March 2027, 10:00 UTC.
constexpr Date now = 1'805'277'600;

// `elsewhere` maps a disk's name to the part of `bytes` that lies there. It is a share of `bytes`
// and not an addition: 100 GB with 60 GB elsewhere leaves 40 GB on this disk.
StorageCategory category(StorageKind kind, std::int64_t bytes, std::map<std::string, std::int64_t> elsewhere = {}) {
    StorageCategory c;
    c.kind = kind;
    c.bytes = bytes;
    c.elsewhere = std::move(elsewhere);
    return c;
}

// Used space is not stored: it follows as total less available, so disk(500 * GB, 300 * GB) stands
// for 200 GB used.
DiskInfo disk(std::int64_t total, std::int64_t available, std::int64_t swapOnDisk = 0) {
    DiskInfo d;
    d.total = total;
    d.available = available;
    d.swapOnDisk = swapOnDisk;
    return d;
}

// `vm` left empty means the report knows no swap figure, and the rules then take the disk's
// swapOnDisk. A `vm` of 0 is a known figure and wins over the disk's.
StorageReport report(std::vector<StorageCategory> categories, bool complete, std::optional<std::int64_t> vm) {
    StorageReport r;
    r.diskTotal = 500 * GB;
    r.categories = std::move(categories);
    r.complete = complete;
    r.vm = vm;
    return r;
}

// Comparing ids alone checks the order of the slices and also that a slice expected to be absent,
// such as swap at 0, is not there.
std::vector<std::string> ids(const std::vector<Slice>& slices) {
    std::vector<std::string> out;
    for (const auto& s : slices) out.push_back(s.id);
    return out;
}

// System data is what remains of the used space after the categories on this disk and the swap,
// and does not go below 0. With 200 GB used, 100 GB of apps and 8 GB of swap it is 92 GB; with 150
// GB of swap the rest would be negative, so it is 0. A category of 0 bytes gets no slice, while
// system keeps its slice at 0.
TEST(StorageSlices, SystemSwapAndFree) {
    const auto cats = std::vector{category(StorageKind::apps, 100 * GB), category(StorageKind::music, 0)};
    const struct {
        const char* name;
        StorageReport report;
        DiskInfo disk;
        std::vector<std::string> ids;
        std::int64_t system;
        std::int64_t swap;
    } cases[] = {
        {"no categories", report({}, true, std::nullopt), disk(500 * GB, 300 * GB), {"system", "free"}, 200 * GB, 0},
        {"categories and swap above used", report(cats, true, 150 * GB), disk(500 * GB, 300 * GB),
         {"apps", "system", "swap", "free"}, 0, 150 * GB},
        {"swap file on the home disk", report(cats, false, std::nullopt), disk(500 * GB, 300 * GB, 8 * GB),
         {"apps", "system", "swap", "free"}, 92 * GB, 8 * GB},
        // A swap partition or zram leaves swapOnDisk at 0.
        {"no swap on the disk", report(cats, false, std::nullopt), disk(500 * GB, 300 * GB, 0),
         {"apps", "system", "free"}, 100 * GB, 0},
        {"vm 0 beats the disk's swap", report(cats, true, 0), disk(500 * GB, 300 * GB, 8 * GB),
         {"apps", "system", "free"}, 100 * GB, 0},
        // A /home of its own: what lies on another disk is no part of this one.
        {"apps all on another disk", report({category(StorageKind::apps, 100 * GB, {{"the disk at /", 100 * GB}})}, true, 0),
         disk(500 * GB, 300 * GB), {"system", "free"}, 200 * GB, 0},
        {"apps partly on another disk, after what lies here alone",
         report({category(StorageKind::apps, 100 * GB, {{"the disk at /", 60 * GB}}),
                 category(StorageKind::music, 50 * GB)},
                true, 0),
         disk(500 * GB, 300 * GB), {"music", "apps", "system", "free"}, 110 * GB, 0},
    };
    for (const auto& c : cases) {
        const auto slices = StorageRules::slices(c.report, c.disk);
        EXPECT_EQ(ids(slices), c.ids) << c.name;
        EXPECT_EQ(StorageRules::system(c.report, c.disk), c.system) << c.name;
        EXPECT_EQ(StorageRules::swap(c.report, c.disk), c.swap) << c.name;
        // The system slice is in the expected ids of each case, even at 0 bytes, so the search has
        // something to find. Its bytes must agree with system(), which the rest of the screen can
        // ask for separately.
        const auto& system = *std::find_if(slices.begin(), slices.end(), [](auto& s) { return s.id == "system"; });
        EXPECT_EQ(system.bytes, c.system) << c.name;
        EXPECT_EQ(slices.back().bytes, c.disk.available) << c.name;
    }
}

// What lies on other disks is grouped by disk, the most first, and said on
// the category's row; a figure above what the category still holds (after
// a move to the Trash) counts as much as it holds.
TEST(StorageApart, GroupedByDiskAndSaidOnTheRow) {
    // The last category claims 3 GB on Data but holds 1 GB, so it counts as 1. Data then has 6 + 1
    // = 7 GB, and the disk at / has 30 + 4 = 34 GB.
    const StorageReport r = report({category(StorageKind::apps, 30 * GB, {{"the disk at /", 30 * GB}}),
                                    category(StorageKind::developer, 12 * GB, {{"Data", 6 * GB}, {"the disk at /", 4 * GB}}),
                                    category(StorageKind::documents, 5 * GB),
                                    category(StorageKind::other, 1 * GB, {{"Data", 3 * GB}})},
                                   true, 0);
    const std::vector<StorageRules::Apart> expected{
        {"the disk at /", 34 * GB, {{StorageKind::apps, 30 * GB}, {StorageKind::developer, 4 * GB}}},
        {"Data", 7 * GB, {{StorageKind::developer, 6 * GB}, {StorageKind::other, 1 * GB}}}};
    EXPECT_EQ(StorageRules::apart(r), expected);
    // The number is the category's index in the report above. "All of it" is chosen when the share
    // elsewhere reaches the category's bytes: 30 of 30 GB, or 3 GB cut down to 1 of 1. For
    // developer 10 of 12 GB lie elsewhere, so both disks are named with their sizes, the larger
    // first.
    const std::pair<std::size_t, std::string> notes[] = {
        {0, "All of it lies on the disk at /, not in the bar above."},
        {1, "6.0 GB of it lies on Data, 4.0 GB on the disk at /, not in the bar above."},
        {2, ""},
        {3, "All of it lies on Data, not in the bar above."},
    };
    for (const auto& [i, note] : notes) EXPECT_EQ(StorageRules::elsewhereNote(r.categories[i]), note) << i;
    EXPECT_EQ(StorageRules::apartLead("Data"), "On Data, not in this bar");
    // A category without a share elsewhere adds no group, so the list is empty and not one of
    // zeros.
    EXPECT_TRUE(StorageRules::apart(report({category(StorageKind::apps, 3 * GB)}, true, 0)).empty());
}

TEST(StorageSlices, PartialReportIsStripedAndTitled) {
    // Without categories the slices are system, swap and free, so index 0 is system and index 1 is
    // swap. The incomplete report is what renames and stripes system; the swap comes from the
    // disk, as the report has no figure.
    auto slices = StorageRules::slices(report({}, false, std::nullopt), disk(10, 5, 1));
    EXPECT_EQ(slices[0].title, "Not measured yet");
    EXPECT_TRUE(slices[0].striped);
    EXPECT_EQ(slices[0].color, Color::hex(0x34363D));
    EXPECT_EQ(slices[1].title, "Swap");
    EXPECT_TRUE(slices[1].striped);
    // Here the report itself carries the swap, 1 byte of it, and that alone changes the title to
    // include the sleep image.
    slices = StorageRules::slices(report({}, true, 1), disk(10, 5));
    EXPECT_EQ(slices[0].title, "System data");
    EXPECT_FALSE(slices[0].striped);
    EXPECT_EQ(slices[1].title, "Swap and sleep image");
    // The free slice has no kind, which is how other code can tell it from a category.
    EXPECT_FALSE(slices.back().kind);
}

TEST(DiskMapRules, WidthsFloorAndGrown) {
    // Two gaps of 2 points each lie between three slices, which is where the 4 taken off the width
    // comes from. The slice of 0 bytes is raised to the floor of 2 points so that it stays
    // visible.
    std::vector<Slice> slices{{"a", "A", 300, {}, false, StorageKind::apps},
                              {"b", "B", 0, {}, false, std::nullopt},
                              {"c", "C", 100, {}, false, std::nullopt}};
    // room = 404 − 4 = 400; 300 of 400 bytes → 300 points.
    EXPECT_EQ(StorageRules::segmentWidths(slices, 404, true), (std::vector<double>{300, 2, 100}));
    // Before the map has grown each slice is at the floor, whatever its bytes, so the growth
    // starts from equal slivers.
    EXPECT_EQ(StorageRules::segmentWidths(slices, 404, false), (std::vector<double>{2, 2, 2}));
    // With all bytes at 0 there is no sum to divide by, and the floor is the answer again.
    for (auto& s : slices) s.bytes = 0;
    EXPECT_EQ(StorageRules::segmentWidths(slices, 404, true), (std::vector<double>{2, 2, 2}));
}

TEST(DiskMapRules, SmallSlicesJoinOneLine) {
    // With this total the limit for a small slice falls at 4,000 bytes, or 0.4%: a slice of
    // exactly that share is not small, one byte less is.
    const std::int64_t total = 1'000'000;
    std::vector<Slice> slices{{"music", "Music", 4'000, {}, false, StorageKind::music},
                              {"mail", "Mail and Messages", 3'999, {}, false, StorageKind::mail},
                              {"trash", "Trash", 1, {}, false, StorageKind::trash},
                              {"system", "System data", 0, {}, false, std::nullopt}};
    EXPECT_FALSE(StorageRules::isSmall(slices[0], total));
    EXPECT_TRUE(StorageRules::isSmall(slices[1], total));
    EXPECT_FALSE(StorageRules::isSmall(slices[3], total));  // fixed slices never are
    // The sizes are added before they are rounded for print: 3,999 + 1 = 4,000 bytes, printed as 4
    // KB. Music is at the limit and system is a fixed slice, so neither is named.
    EXPECT_EQ(StorageRules::smallLine(slices, total), "+ Mail and Messages, Trash, 4 KB together");
    // A total of 0: nothing is small, shares against 1 byte.
    EXPECT_EQ(StorageRules::smallLine(slices, 0), "");
    // The division by a total of 0 is avoided by taking 1 byte instead, so 4,000 bytes become
    // 400,000%. The line below has a real total: 0.4% is said as "under 1%" and not rounded to 0.
    EXPECT_EQ(StorageRules::tooltip(slices[0], 0), "Music: 4 KB, 400000% of the disk");
    EXPECT_EQ(StorageRules::tooltip(slices[0], total), "Music: 4 KB, under 1% of the disk");
}

TEST(DiskMapRules, FreeColourThreshold) {
    // The limit itself is not low: exactly 10 GB free keeps the normal colour.
    EXPECT_TRUE(StorageRules::freeIsLow(9'900'000'000));
    EXPECT_FALSE(StorageRules::freeIsLow(10 * GB));
}

TEST(CategoryListRules, LargestFillsAndTitles) {
    // The second argument of listLargest is a further size that competes with the categories: 10
    // loses to the 50 of apps, 80 wins. With nothing measured the result is 1, so it can serve as
    // a divisor.
    const auto r = report({category(StorageKind::apps, 50), category(StorageKind::music, 20)}, true, std::nullopt);
    EXPECT_EQ(StorageRules::listLargest(r, 10), 50);
    EXPECT_EQ(StorageRules::listLargest(r, 80), 80);
    EXPECT_EQ(StorageRules::listLargest(report({}, true, std::nullopt), 0), 1);
    EXPECT_EQ(StorageRules::swapTitle(report({}, true, std::nullopt)), "Swap");
    // Even a `vm` of 0 counts as a figure from the report, so the title depends on its presence
    // and not on its size.
    EXPECT_EQ(StorageRules::swapTitle(report({}, true, 0)), "Swap and sleep image");

    // A fill is bytes / largest * track, held between the minimum and the track: 25 / 50 * 110 =
    // 55, and 500 / 50 stops at 110. Input that is not finite gives the minimum, so infinity draws
    // a sliver and not a full bar.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double bytes, largest, track, minimum, expected;
    } fills[] = {
        {0, 50, 110, 4, 4},      // system 0: the 4-point sliver
        {50, 50, 110, 4, 110},   // the largest fills the track
        {25, 50, 110, 4, 55},    {500, 50, 110, 4, 110},  // swap above largest stays in its track
        {0, 0, 70, 3, 3},        // an item of 0 bytes
        {nan, 50, 110, 4, 4},    {inf, 50, 110, 4, 4},    {10, nan, 64, 0, 0},
    };
    for (const auto& f : fills)
        EXPECT_DOUBLE_EQ(StorageRules::fill(f.bytes, f.largest, f.track, f.minimum), f.expected)
            << f.bytes << "/" << f.largest;
}

TEST(CategoryListRules, UnreadableNote) {
    // With one argument no folder is counted as the user's own, so the text speaks of another user
    // or the system. A count of 1 changes the verbs and pronouns as well as the number.
    EXPECT_EQ(StorageRules::unreadableNote(1),
              "One folder here belongs to another user or to the system, so its permissions keep Kestrova from "
              "measuring it.");
    EXPECT_EQ(StorageRules::unreadableNote(3),
              "3 folders here belong to another user or to the system, so their permissions keep Kestrova from "
              "measuring them.");
}

// Only folders of another owner are said to belong to someone else; the
// user's own closed folders are said to be theirs.
TEST(CategoryListRules, UnreadableNoteTellsWhoseTheFoldersAre) {
    // `ours` is the part of `unreadable` that belongs to the user. If it is all of them the text
    // says "yours", if none it names the other owner. In between it names the rest: 3 - 1 = 2
    // "belong", 3 - 2 = 1 is written "one belongs".
    const struct {
        int unreadable, ours;
        const char* note;
    } cases[] = {
        {1, 1, "One folder here is yours, but its permissions keep Kestrova from measuring it."},
        {3, 3, "3 folders here are yours, but their permissions keep Kestrova from measuring them."},
        {3, 1,
         "3 folders here have permissions that keep Kestrova from measuring them; 2 belong to another user or to "
         "the system."},
        {3, 2,
         "3 folders here have permissions that keep Kestrova from measuring them; one belongs to another user or "
         "to the system."},
        {2, 0,
         "2 folders here belong to another user or to the system, so their permissions keep Kestrova from "
         "measuring them."},
    };
    for (const auto& c : cases) EXPECT_EQ(StorageRules::unreadableNote(c.unreadable, c.ours), c.note);
}

// The System data row says once that the disk compresses files, and what
// those files take at most; a disk that does not compress keeps its words.
TEST(CategoryListRules, SystemNoteSaysTheDiskCompresses) {
    const std::string plain = "The system's own files, logs and other users' folders.";
    // `reads` is the size of the compressed files as programs see it, `takes` the most they occupy
    // on the disk. The sentence is added when the second is smaller, so equal figures leave the
    // plain words.
    struct Case {
        std::int64_t reads, takes;
        std::string note;
    } cases[] = {
        {0, 0, plain},
        {705'000'000, 170'000'000,
         plain + " This disk compresses files: 705 MB of them take at most 170 MB on it, and count that much "
                 "here."},
        {4096, 4096, plain},  // nothing saved: nothing to say
    };
    for (const auto& c : cases) {
        StorageReport report;
        report.compressed = {c.reads, c.takes};
        EXPECT_EQ(StorageRules::systemNote(report), c.note) << c.reads;
    }
}

TEST(StorageItemRules, DetailAndDateJoin) {
    using O = std::optional<std::string>;
    // The dot stands between two texts and is left out when one is missing; with neither, the line
    // is an empty string.
    EXPECT_EQ(StorageRules::detailLine(O("~/Downloads"), O("opened today")), "~/Downloads \u00B7 opened today");
    EXPECT_EQ(StorageRules::detailLine(std::nullopt, O("opened today")), "opened today");
    EXPECT_EQ(StorageRules::detailLine(O("~/Downloads"), std::nullopt), "~/Downloads");
    EXPECT_EQ(StorageRules::detailLine(std::nullopt, std::nullopt), "");
}

TEST(StorageItemRules, TrashOffer) {
    // Kind and path must both allow the Trash: the same file in Downloads is offered as a download
    // and refused as app data. Hidden folders of the home, a photo library inside Pictures and
    // paths outside the home are refused.
    const std::string h = FS::home();
    const struct {
        StorageKind kind;
        std::string path;
        bool offered;
    } cases[] = {
        {StorageKind::downloads, h + "/Downloads/a.iso", true},
        {StorageKind::appData, h + "/Downloads/a.iso", false},
        {StorageKind::other, h + "/.ssh/id_ed25519", false},
        {StorageKind::other, h + "/.local/share/x", false},
        {StorageKind::pictures, h + "/Pictures/Photos Library.photoslibrary", false},
        {StorageKind::other, "/opt/big.iso", false},
    };
    for (const auto& c : cases) EXPECT_EQ(StorageRules::canTrash(c.kind, c.path), c.offered) << c.path;
}

TEST(PanelRules, ShowMoreCounts) {
    // The button counts the rows a click would add, not those that exist: 60 files with a cap of
    // 40 and 8 shown give 40 - 8 = 32. What lies beyond the cap stays unmentioned. Expanded, the
    // list stops at the cap.
    const struct {
        std::size_t count, collapsed, cap;
        bool expanded;
        std::size_t shown;
        const char* text;
    } cases[] = {
        {9, 8, 40, false, 8, "Show 1 more"},  {60, 8, 40, false, 8, "Show 32 more"},
        {60, 8, 40, true, 40, "Show fewer"},  {8, 7, 30, false, 7, "Show 1 more"},
        {45, 7, 30, false, 7, "Show 23 more"}, {45, 7, 30, true, 30, "Show fewer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageRules::shownCount(c.count, c.collapsed, c.cap, c.expanded), c.shown);
        EXPECT_EQ(StorageRules::moreText(c.count, c.collapsed, c.cap, c.expanded), c.text);
    }
}

TEST(PanelRules, BigFileKindsFilterAndDates) {
    // Words such as "yesterday" depend on where the local day begins, so the zone is pinned before
    // a date is formed.
    test::ScopedTz utc("UTC0");
    // This file was changed a day ago and opened now; the opening wins, hence "opened today"
    // below. The next has no opening date and falls back to its change, and the last has neither,
    // so it gets no text.
    BigFile a{"a.mov", "/h/a.mov", 5, FileKind::video, StorageKind::movies, now - 86'400, now};
    BigFile b{"b.iso", "/h/Downloads/b.iso", 4, FileKind::diskImage, StorageKind::downloads, now - 86'400, {}};
    BigFile c{"c", "/h/c", 3, FileKind::other, StorageKind::other, {}, {}};
    // The files go in as c, b, a and the kinds come out in another order, so the result does not
    // follow the order of the input.
    EXPECT_EQ(StorageRules::kinds({c, b, a}), (std::vector{FileKind::video, FileKind::diskImage, FileKind::other}));
    EXPECT_EQ(StorageRules::filtered({a, b, c}, FileKind::diskImage), std::vector{b});
    EXPECT_TRUE(StorageRules::filtered({a}, FileKind::diskImage).empty());
    EXPECT_EQ(StorageRules::fileDate(a, now), "opened today");
    EXPECT_EQ(StorageRules::fileDate(b, now), "changed yesterday");
    EXPECT_FALSE(StorageRules::fileDate(c, now));
    EXPECT_EQ(StorageRules::noBigFiles(true), "No single file over 100 MB.");
    EXPECT_EQ(StorageRules::noBigFiles(false), "Looking for big files\u2026");
    EXPECT_EQ(StorageRules::folderOf(FS::home() + "/Downloads/b.iso"), "~/Downloads");
}

// A file in the Trash is found there by the Trash's own names, not by the
// folder the Trash keeps it in.
TEST(PanelRules, BigFilesInTheTrashNamedAsInTheTrash) {
    const std::string home = FS::home();
    StorageReport rooted;
    // A known trash root lets the rule cut the path down to what lies below `files`. The report
    // without roots still recognises the home's own Trash, but leaves a Trash folder on another
    // disk as its full path.
    rooted.roots = {{home + "/.local/share/Trash", StorageKind::trash}, {home + "/Downloads", StorageKind::downloads}};
    const StorageReport old;  // stored before it kept its roots
    const std::string trash = home + "/.local/share/Trash/files/";
    struct Case {
        std::string path;
        StorageKind category;
        const StorageReport* report;
        std::string folder;
        std::optional<std::string> inTrash = {};
    } cases[] = {
        {trash + "film.mkv", StorageKind::trash, &rooted, "Trash"},
        {trash + "Photos/2019/a.raw", StorageKind::trash, &rooted, "Trash \u203A Photos \u203A 2019"},
        {trash + "film.mkv", StorageKind::trash, &old, "Trash"},
        {"/media/data/.Trash-1000/files/b.iso", StorageKind::trash, &old, "/media/data/.Trash-1000/files"},
        {home + "/Downloads/Trash/files/c.iso", StorageKind::downloads, &rooted, "~/Downloads/Trash/files"},
        // A folder the Trash renamed on a clash, as the Trash shows it.
        {trash + "Photos.2/2019/a.raw", StorageKind::trash, &rooted, "Trash \u203A Photos \u203A 2019",
         "Photos/2019/a.raw"},
        {trash + "a.2.iso", StorageKind::trash, &rooted, "Trash", "a.iso"},
    };
    for (const auto& c : cases) {
        // Where a case sets `inTrash`, that path replaces the one on disk: "Photos/2019/a.raw"
        // loses its last part and gives Trash › Photos › 2019, with no trace of "Photos.2".
        const BigFile f{PathText::lastComponent(c.path), c.path, 1, FileKind::other, c.category, {}, {}, c.inTrash};
        EXPECT_EQ(StorageRules::bigFileFolder(*c.report, f), c.folder) << c.path;
    }
}

TEST(PanelRules, AppUsageAndScale) {
    test::ScopedTz utc("UTC0");
    // 7,776,000 seconds are 90 days. An app used exactly 90 days ago is not stale yet; one second
    // more makes it so, although both moments print as the same date.
    AppSize app{"Gimp", "/a", {}, 10, 0, now - 7'776'000};
    EXPECT_FALSE(StorageRules::stale(app, now));
    EXPECT_EQ(StorageRules::usage(app, now), "Used Dec 17, 2026");
    app.lastUsed = now - 7'776'001;
    EXPECT_TRUE(StorageRules::stale(app, now));
    EXPECT_EQ(StorageRules::usage(app, now), "Not opened since Dec 17, 2026");
    // Linux keeps no last-use date: no text rather than a claim.
    app.lastUsed.reset();
    EXPECT_FALSE(StorageRules::stale(app, now));
    EXPECT_FALSE(StorageRules::usage(app, now));

    StorageReport r;
    // The largest app counts as at least 1 byte, both with no apps and with one of 0 bytes, so a
    // bar's share can be divided by it.
    EXPECT_EQ(StorageRules::appsLargest(r), 1);
    r.apps = {AppSize{"Zero", "/z", {}, 0, 0, {}}};
    EXPECT_EQ(StorageRules::appsLargest(r), 1);
}

TEST(StorageHeaderRules, MeasuringText) {
    // Without a live report there is no count to show, so the text is the bare word and not "0
    // files".
    EXPECT_EQ(StorageRules::measuringText(std::nullopt), "Measuring");
    StorageReport live;
    live.files = 12'345;
    EXPECT_EQ(StorageRules::measuringText(live), "Measuring \u00B7 12,345 files");
}

}  // namespace
}  // namespace kestrova
