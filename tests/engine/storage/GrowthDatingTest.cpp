#include "engine/storage/Growth.h"
#include "engine/storage/HistoryJson.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::editImage;
using test::FakeTree;
using test::inOwnMounts;
using test::mountImage;

constexpr std::int64_t kSize = 8 * 1024;

// An ext4 image: with 128-byte inodes it keeps no birth times, as FUSE and
// network homes do not; with 256-byte ones it does.
struct Home {
    const char* name;
    const char* inodeSize;
    bool birthTimes;
};

void PrintTo(const Home& home, std::ostream* out) { *out << home.name; }

// What happens to one file of a home after its report was made, and what
// the cleans of it must take off.
struct Afterwards {
    const char* what;
    const char* file;  // made with the home, at the real time; none when empty
    // Its change (and birth) and modification times as offsets from now,
    // where set.
    std::optional<std::int64_t> changed, modified;
    // Acts, then gives the cleans that follow, each the paths it removes.
    std::function<std::vector<std::vector<std::string>>(FakeTree&, const std::string& home)> act;
    bool counted;              // the report counts the file cleaned
    bool keptNone = false;     // the report is one stored before it kept its files
    // Done after the first clean, given the status its one file had;
    // says whether it did what the row needs.
    std::function<bool(const std::string& gone, const struct stat& was)> between = {};
    bool toTrash = false;   // the cleans move their paths to the Trash
    bool measured = false;  // the clean moved the file's share, which only a new scan can tell
};

constexpr std::int64_t kDay = 86'400;

// A file of Downloads renamed into another folder there, then chmod-ed.
std::string renamedAndChmodded(FakeTree& t, const std::string& h, const std::string& from) {
    t.folder(h + "/Downloads/Kept");
    const std::string to = t.path(h + "/Downloads/Kept/renamed.iso");
    std::filesystem::rename(t.path(h + "/" + from), to);
    ::chmod(to.c_str(), 0600);
    return to;
}

// The counted clip given a second name in the same place.
std::string secondName(FakeTree& t, const std::string& h) {
    t.folder(h + "/Videos/Backup");
    const std::string to = t.path(h + "/Videos/Backup/clip.mkv");
    std::filesystem::create_hard_link(t.path(h + "/Videos/clip.mkv"), to);
    return to;
}

using Cleans = std::vector<std::vector<std::string>>;

// The counted clip given a second name in Downloads, which comes before
// Videos in walk order.
std::string secondNameInDownloads(FakeTree& t, const std::string& h) {
    const std::string to = t.path(h + "/Downloads/clip.mkv");
    std::filesystem::create_hard_link(t.path(h + "/Videos/clip.mkv"), to);
    return to;
}

// The counted clip moved from Videos to Downloads.
std::string movedToDownloads(FakeTree& t, const std::string& h) {
    const std::string to = t.path(h + "/Downloads/clip.mkv");
    std::filesystem::rename(t.path(h + "/Videos/clip.mkv"), to);
    return to;
}

// A new file "new.bin" beside the file `gone` the clean before deleted, in
// the inode it freed, with the modification time it had. ext4 hands the
// lowest free inode to the next file made, and other rows freed some: files
// made before it in another inode are kept out of the home.
bool newFileInItsInode(const std::string& gone, const struct stat& was) {
    const std::filesystem::path path = std::filesystem::path(gone).replace_filename("new.bin");
    const std::filesystem::path spare = path.parent_path().parent_path().parent_path() / "spare";
    std::filesystem::create_directories(spare);
    for (int tries = 0; tries < 1'000; ++tries) {
        std::ofstream(path) << std::string(7 * kSize, 'y');
        struct stat is {};
        if (::stat(path.c_str(), &is) != 0) return false;
        if (is.st_ino == was.st_ino) {
            const timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
            return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
        }
        std::filesystem::rename(path, spare / std::to_string(is.st_ino));
    }
    return false;
}

const Afterwards kAfterwards[] = {
    {"a counted file renamed into another folder",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         t.folder(h + "/Videos/2026");
         const std::string to = t.path(h + "/Videos/2026/clip.mkv");
         std::filesystem::rename(t.path(h + "/Videos/clip.mkv"), to);
         return Cleans{{to}};
     },
     true},
    {"a counted file chmod-ed",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         const std::string path = t.path(h + "/Videos/clip.mkv");
         ::chmod(path.c_str(), 0600);
         return Cleans{{path}};
     },
     true},
    {"a file made after the report",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         return Cleans{{t.file(h + "/Videos/new.mkv", 4 * kSize, "x")}};
     },
     false},
    {"a file born while the scan walked",
     "Videos/new.mkv",
     {},
     {},
     [](FakeTree& t, const std::string& h) { return Cleans{{t.path(h + "/Videos/new.mkv")}}; },
     false},
    {"a file born ahead of a clock set back", "Videos/ahead.mkv", kDay, kDay,
     [](FakeTree& t, const std::string& h) { return Cleans{{t.path(h + "/Videos/ahead.mkv")}}; }, false},
    {"a file that came dated 4 days back, renamed and chmod-ed", "Downloads/came.iso", -10'800, -4 * kDay,
     [](FakeTree& t, const std::string& h) {
         return Cleans{{renamedAndChmodded(t, h, "Downloads/came.iso")}};
     },
     true},
    {"a file that came dated 20 days back, renamed and chmod-ed", "Downloads/came.iso", -10'800, -20 * kDay,
     [](FakeTree& t, const std::string& h) {
         return Cleans{{renamedAndChmodded(t, h, "Downloads/came.iso")}};
     },
     true},
    {"a file that came dated 4 days back, renamed, counted by a report stored before it kept its files",
     "Downloads/came.iso", -10'800, -4 * kDay,
     [](FakeTree& t, const std::string& h) {
         return Cleans{{renamedAndChmodded(t, h, "Downloads/came.iso")}};
     },
     true, true},
    {"a counted file given a second name, cleaned under the new one",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) { return Cleans{{secondName(t, h)}}; },
     false},
    {"a counted file given a second name, cleaned under one and then the other",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         const std::string second = secondName(t, h);
         return Cleans{{t.path(h + "/Videos/clip.mkv")}, {second}};
     },
     true},
    {"a counted file given a second name, cleaned under both at once",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         const std::string second = secondName(t, h);
         return Cleans{{t.path(h + "/Videos/clip.mkv"), second}};
     },
     true},
    {"a counted file moved to another place",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) { return Cleans{{movedToDownloads(t, h)}}; },
     true},
    {"a file that came dated 4 days back, moved to another place", "Videos/came.mkv", -10'800, -4 * kDay,
     [](FakeTree& t, const std::string& h) {
         const std::string to = t.path(h + "/Downloads/came.mkv");
         std::filesystem::rename(t.path(h + "/Videos/came.mkv"), to);
         return Cleans{{to}};
     },
     true},
    {"a counted folder moved to another place", "Videos/Trip/day1.mkv", -10'800, -10'800,
     [](FakeTree& t, const std::string& h) {
         const std::string to = t.path(h + "/Downloads/Trip");
         std::filesystem::rename(t.path(h + "/Videos/Trip"), to);
         return Cleans{{to}};
     },
     true},
    {"a counted file given a second name in another place, cleaned under both at once",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         const std::string second = t.path(h + "/Downloads/clip.mkv");
         std::filesystem::create_hard_link(t.path(h + "/Videos/clip.mkv"), second);
         return Cleans{{t.path(h + "/Videos/clip.mkv"), second}};
     },
     true},
    {"a counted file given a second name in another place, cleaned under its first",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         secondNameInDownloads(t, h);
         return Cleans{{t.path(h + "/Videos/clip.mkv")}};
     },
     true,
     false,
     {},
     false,
     true},
    {"a counted file given a second name in another place, its names moved to the Trash in two cleans",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         return Cleans{{secondNameInDownloads(t, h)}, {t.path(h + "/Videos/clip.mkv")}};
     },
     true,
     false,
     {},
     true},
    {"a counted file appended to since the report",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         const std::string path = t.path(h + "/Videos/clip.mkv");
         std::ofstream(path, std::ios::app) << std::string(2 * kSize, 'z');
         return Cleans{{path}};
     },
     true},
    {"a counted file cleaned, its inode and modification time taken by a new file, cleaned too",
     "",
     {},
     {},
     [](FakeTree& t, const std::string& h) {
         return Cleans{{t.path(h + "/Videos/clip.mkv")}, {t.path(h + "/Videos/new.bin")}};
     },
     true,
     false,
     newFileInItsInode},
    {"a file that came dated 4 days back cleaned, its inode and modification time taken by a new file, "
     "cleaned too",
     "Downloads/came.iso", -10'800, -4 * kDay,
     [](FakeTree& t, const std::string& h) {
         return Cleans{{t.path(h + "/Downloads/came.iso")}, {t.path(h + "/Downloads/new.bin")}};
     },
     true, false, newFileInItsInode},
};

// Files made before the report in every home, dated `before` it.
const char* const kBefore[] = {"Downloads/keep.iso", "Videos/other.mkv", "Videos/clip.mkv"};

// A report's total and its places, as "73728 (Downloads 32768, Videos 40960)".
std::string figures(const GrowthReport& r) {
    std::string out = std::to_string(r.total()) + " (";
    for (const auto& p : r.biggest)
        out += (&p == &r.biggest.front() ? "" : ", ") + p.name + " " + std::to_string(p.bytes);
    return out + ")";
}

class GrowthCountedAfterTheReport : public ::testing::TestWithParam<Home> {};

// Each row on a home of its own: the report is made, something happens to
// a file, the file is cleaned, in one or more cleans. After each, This week
// as the window holds it (the report without what the clean counted, or a
// new scan where the clean could not tell) is what a new scan of what is
// left finds, and a file the report did not count takes nothing off it.
// Times are set on the unmounted image, as birth and change times cannot
// be set otherwise.
TEST_P(GrowthCountedAfterTheReport, TodayEqualsANewScanOfWhatIsLeft) {
    const Home home = GetParam();
    test::ScopedTz utc("UTC0");
    FakeTree tree("growth-dating");
    auto r = inOwnMounts([&] {
        if (const auto why =
                mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", home.inodeSize}, 64)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::time_t now = std::time(nullptr);
        const Date made = static_cast<Date>(now - 7'200);
        const std::int64_t before = static_cast<std::int64_t>(made) - 3'600;
        std::string times;
        auto date = [&](const std::string& rel, std::int64_t changed, std::int64_t modified) {
            times += "sif /" + rel + " ctime @" + std::to_string(changed) + "\n";
            times += "sif /" + rel + " mtime @" + std::to_string(modified) + "\n";
            if (home.birthTimes) times += "sif /" + rel + " crtime @" + std::to_string(changed) + "\n";
        };
        for (std::size_t i = 0; i < std::size(kAfterwards); ++i) {
            const Afterwards& c = kAfterwards[i];
            const std::string h = "h" + std::to_string(i);
            std::int64_t bytes = 3 * kSize;
            for (const char* f : kBefore) {
                tree.file("disk/" + h + "/" + f, bytes += kSize, "x");
                date(h + "/" + f, before, before);
            }
            if (*c.file) {
                tree.file("disk/" + h + "/" + c.file, 4 * kSize, "x");
                if (c.changed) date(h + "/" + c.file, now + *c.changed, now + *c.modified);
            }
        }
        if (const auto why = editImage(tree, "disk", times)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        struct statx sx {};
        if (::statx(AT_FDCWD, tree.path("disk/h0/Videos/clip.mkv").c_str(), 0, STATX_BTIME, &sx) != 0 ||
            ((sx.stx_mask & STATX_BTIME) != 0) != home.birthTimes) {
            std::printf("this ext4 %s birth times", home.birthTimes ? "keeps no" : "keeps");
            return 77;
        }

        ChildChecks check;
        for (std::size_t i = 0; i < std::size(kAfterwards); ++i) {
            const Afterwards& c = kAfterwards[i];
            const std::string rel = "disk/h" + std::to_string(i), h = tree.path(rel),
                              trash = h + "/.local/share/Trash";
            // As the history file keeps it, as after a restart.
            GrowthReport report;
            check.expect(fromJson(nlohmann::json::parse(toJson(Growth::scan(h, trash, made)).dump()), report),
                         std::string(c.what) + ": the report did not read back");
            if (c.keptNone) {
                report.kept.clear();
                report.keptPlaces.clear();
                report.keptAll = false;
            }
            GrowthReport shown = report;
            std::string sums = std::string(c.what) + ": the report " + std::to_string(report.total());
            struct stat gone {};
            const Cleans cleans = c.act(tree, rel);
            for (std::size_t n = 0; n < cleans.size(); ++n) {
                const auto& paths = cleans[n];
                if (n == 1 && c.between)
                    check.expect(c.between(cleans[0].front(), gone), sums + ": no new file took its inode");
                const GrowthCounted counted = Growth::counted(h, trash, paths, shown);
                ::stat(paths.front().c_str(), &gone);
                for (const auto& path : paths) {
                    if (!c.toTrash) {
                        std::filesystem::remove_all(path);
                        continue;
                    }
                    std::filesystem::create_directories(trash + "/files");
                    std::filesystem::rename(path, trash + "/files/" + std::to_string(n) + "-" +
                                                      std::filesystem::path(path).filename().string());
                }
                const GrowthReport fresh = Growth::scan(h, trash, made);
                for (const auto& path : paths) shown = shown.without(path, counted.byPath.at(path), h);
                // A clean that could not tell has This week measured again.
                if (counted.unsure) shown = fresh;
                sums += ", after a clean " + figures(shown) + (counted.unsure ? " (measured again)" : "") +
                        " against a new scan's " + figures(fresh);
                check.expect(shown == fresh, sums + ": not what a new scan finds");
                check.expect(
                    counted.unsure == (c.keptNone || c.measured),
                    sums + (counted.unsure ? ": could not tell" : ": told what only a new scan tells"));
            }
            if (c.measured)
                check.expect(shown.total() == report.total(),
                             sums + ": a file that stays went from the report");
            else if (c.counted)
                check.expect(shown.total() < report.total(), sums + ": the report did not count it");
            else
                check.expect(shown == report, sums + ": the clean took something off");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, GrowthCountedAfterTheReport,
                         ::testing::Values(Home{"WithoutBirthTimes", "128", false},
                                           Home{"WithBirthTimes", "256", true}),
                         [](const ::testing::TestParamInfo<Home>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrova
