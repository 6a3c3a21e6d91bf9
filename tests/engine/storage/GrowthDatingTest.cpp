#include "engine/storage/Growth.h"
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
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::inOwnMounts;
using test::mountImage;
using test::runProgram;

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
// the clean of it must take off.
struct Afterwards {
    const char* what;
    const char* file;     // made with the home, at the real time; none when empty
    bool dated;           // that file is dated a day ahead of now
    std::function<std::string(FakeTree&, const std::string& home)> act;  // gives the path cleaned
    bool counted;         // the report counts the file cleaned
};

const Afterwards kAfterwards[] = {
    {"a counted file renamed into another folder", "", false,
     [](FakeTree& t, const std::string& h) {
         t.folder(h + "/Videos/2026");
         const std::string to = t.path(h + "/Videos/2026/clip.mkv");
         std::filesystem::rename(t.path(h + "/Videos/clip.mkv"), to);
         return to;
     },
     true},
    {"a counted file chmod-ed", "", false,
     [](FakeTree& t, const std::string& h) {
         const std::string path = t.path(h + "/Videos/clip.mkv");
         ::chmod(path.c_str(), 0600);
         return path;
     },
     true},
    {"a file made after the report", "", false,
     [](FakeTree& t, const std::string& h) { return t.file(h + "/Videos/new.mkv", 4 * kSize, "x"); }, false},
    {"a file born while the scan walked", "Videos/new.mkv", false,
     [](FakeTree& t, const std::string& h) { return t.path(h + "/Videos/new.mkv"); }, false},
    {"a file born ahead of a clock set back", "Videos/ahead.mkv", true,
     [](FakeTree& t, const std::string& h) { return t.path(h + "/Videos/ahead.mkv"); }, false},
};

// Files made before the report in every home, dated `before` it.
const char* const kBefore[] = {"Downloads/keep.iso", "Videos/other.mkv", "Videos/clip.mkv"};

class GrowthCountedAfterTheReport : public ::testing::TestWithParam<Home> {};

// Each row on a home of its own: the report is made, something happens to
// a file, the file is cleaned. This week is then what a new scan of what is
// left finds, and a file the report did not count takes nothing off it.
// Times are set on the unmounted image, as birth and change times cannot
// be set otherwise.
TEST_P(GrowthCountedAfterTheReport, TodayEqualsANewScanOfWhatIsLeft) {
    const Home home = GetParam();
    test::ScopedTz utc("UTC0");
    FakeTree tree("growth-dating");
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", home.inodeSize}, 64)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::time_t now = std::time(nullptr);
        const Date made = static_cast<Date>(now - 7'200);
        const std::int64_t before = static_cast<std::int64_t>(made) - 3'600, ahead = now + 86'400;
        std::string times;
        auto date = [&](const std::string& rel, std::int64_t at) {
            for (const char* field : {"ctime", "mtime", home.birthTimes ? "crtime" : nullptr})
                if (field) times += "sif /" + rel + " " + field + " @" + std::to_string(at) + "\n";
        };
        for (std::size_t i = 0; i < std::size(kAfterwards); ++i) {
            const std::string h = "h" + std::to_string(i);
            std::int64_t bytes = 3 * kSize;
            for (const char* f : kBefore) {
                tree.file("disk/" + h + "/" + f, bytes += kSize, "x");
                date(h + "/" + f, before);
            }
            if (*kAfterwards[i].file) {
                tree.file("disk/" + h + "/" + kAfterwards[i].file, 4 * kSize, "x");
                if (kAfterwards[i].dated) date(h + "/" + kAfterwards[i].file, ahead);
            }
        }
        std::ofstream(tree.path("times.debugfs")) << times;
        const std::string image = tree.path("disk.img"), folder = tree.path("disk");
        for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"/usr/bin/umount", {folder}},
                 {"/usr/sbin/debugfs", {"-w", "-f", tree.path("times.debugfs"), image}},
                 {"/usr/bin/mount", {"-o", "loop", image, folder}}})
            if (const auto ran = runProgram(program, args); ran.status != 0) {
                std::printf("%s: %s", program.c_str(), ran.output.c_str());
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
            const GrowthReport report = Growth::scan(h, trash, made);
            const std::string path = c.act(tree, rel);
            const auto counted = Growth::counted(h, trash, path, made);
            std::filesystem::remove(path);
            const GrowthReport after = report.without(path, counted, h), fresh = Growth::scan(h, trash, made);
            const std::string sums = std::string(c.what) + ": the report " + std::to_string(report.total()) +
                                     ", after the clean " + std::to_string(after.total()) + ", a new scan " +
                                     std::to_string(fresh.total());
            check.expect(after == fresh, sums + ": not what a new scan finds");
            if (c.counted)
                check.expect(fresh.total() < report.total(), sums + ": the report did not count it");
            else
                check.expect(after == report, sums + ": the clean took something off");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, GrowthCountedAfterTheReport,
                         ::testing::Values(Home{"WithoutBirthTimes", "128", false},
                                           Home{"WithBirthTimes", "256", true}),
                         [](const ::testing::TestParamInfo<Home>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
