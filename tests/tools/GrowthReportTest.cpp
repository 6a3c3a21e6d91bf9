/*
 * Checks the growth report from its printed lines to its stored form. The first tests format
 * reports built by hand, the next stores one through a History whose lock is held and then
 * released, and the last runs the built program twice on a fixture home and reads the history file
 * it leaves.
 */
#include "engine/storage/History.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/ScopedTz.h"
#include "tests/support/Slurp.h"
#include "tools/GrowthReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace kestrova {
namespace {

using nlohmann::json;
using test::ScopedTz;
using test::slurp;

// A newline at the very end adds no empty element, so back() is the last line printed; blank lines
// in between are kept as "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

GrowthPlace place(const std::string& name, std::int64_t bytes) {
    return {name, "~/" + name, bytes, GrowthBucket::files};
}

TEST(GrowthReportLines, DaysShowBucketsAndAtMostThreePlaces) {
    // The day starts below are midnights in UTC; in a zone west of it they would print as the day
    // before.
    ScopedTz tz("UTC0");
    GrowthReport r;
    r.made = 1'800'000'000;
    r.days.push_back({1'799'884'800, {0, 0, 0, 0}, {}});
    // The day's figure is the sum of its buckets, 1'523'000 bytes, shown as 2 MB, not the sum of
    // its places. Of the five places, d and e are left out.
    r.days.push_back(
        {1'799'971'200,
         {1'500'000, 0, 20'000, 3'000},
         {place("a", 5'000), place("b", 4'000), place("c", 3'000), place("d", 2'000), place("e", 1'000)}});
    // Longer than the 40 places of the name column: 39 letters and the ellipsis remain, while the
    // location is printed whole.
    const std::string longName(45, 'n');
    r.biggest = {place(longName, 1'523'000), place("b", 4'000)};
    // The blank line before the summary is no element of its own but the newline that begins the
    // summary's string.
    const std::vector<std::string> expected = {
        "Jan 14 0 bytes  Proje 0 bytes \xC2\xB7 App d 0 bytes \xC2\xB7 Dev a 0 bytes \xC2\xB7 Downl 0 bytes",
        "Jan 15 2 MB     Proje 2 MB \xC2\xB7 App d 0 bytes \xC2\xB7 Dev a 20 KB \xC2\xB7 Downl 3 KB",
        "        5 KB     a  ~/a",
        "        4 KB     b  ~/b",
        "        3 KB     c  ~/c",
        "\nBiggest in 14 days (2 MB in all):",
        "  2 MB     " + std::string(39, 'n') + "\xE2\x80\xA6 ~/" + longName,
        "  4 KB     b" + std::string(39, ' ') + " ~/b",
    };
    EXPECT_EQ(Tools::growthLines(r), expected);
}

TEST(GrowthReportLines, AnEmptyReportStillHasItsSummary) {
    EXPECT_EQ(Tools::growthLines(GrowthReport{}),
              std::vector<std::string>{"\nBiggest in 14 days (0 bytes in all):"});
}

// A history lock another program keeps (a stopped run of the tool, a backup)
// makes the tool give up after its wait and say why; the next run stores.
TEST(GrowthReportStore, AHeldHistoryLockIsSaidAndNothingWaitsForIt) {
    test::FakeTree tree("growth-lock");
    ManualClock clock(1'800'000'000);
    History history(tree.path("support"), clock);
    double waited = 0;
    // One variable is both the time and the sleep: sleeping moves it forward, so the whole wait
    // passes without real delay.
    history.setLockWait({10, 1, [&] { return waited; }, [&](double s) { waited += s; }});
    GrowthReport r;
    r.made = 1'800'000'000;
    r.days.assign(kGrowthDays, GrowthDay{r.made - 86'400, {0, 0, 0, 0}, {}});
    r.biggest = {place("Downloads", 4'096)};
    {
        // Held until the end of this block, so the store after it finds the lock free.
        test::HeldLock other(history.lockPath());
        ASSERT_TRUE(other.held());
        const auto problem = Tools::storeGrowth(history, r);
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, "kestrova: the growth report was not stored in " + history.url() +
                                ": another program holds " + history.lockPath() +
                                "; run --growth again once it has finished");
        // The wait ran to its limit of 10 and no further.
        EXPECT_EQ(waited, 10);
        EXPECT_FALSE(std::filesystem::exists(history.url()));
    }
    EXPECT_EQ(Tools::storeGrowth(history, r), std::nullopt);
    // A new History on the same folder, so the report compared is the one read from the disk.
    EXPECT_EQ(History(tree.path("support"), clock).data().growth, r);
}

// The real program on a fixture home: it prints the report and stores it in
// the history of the support folder, keeping what the history held.
TEST(GrowthReportProgram, PrintsTheReportAndStoresItInTheHistory) {
    test::FakeTree tree("growth-report");
    auto home = tree.fakeHome();
    tree.file("home/Downloads/new.bin", 64 * 1024, "x");
    tree.file("home/Documents/site/package.json", 8 * 1024, "{}");
    const std::string support = tree.path("support");
    // One earlier sample, to show that storing the report leaves the other entries in place.
    tree.file("support/history.json", 0,
              R"({"samples":[{"date":1700000000,"free":5,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})");
    auto env = home.env;
    env["KESTROVA_SUPPORT"] = support;
    env["TZ"] = "UTC0";

    auto run = test::runProgram(KESTROVA_BINARY, {"--growth"}, env);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto lines = linesOf(run.output);
    // A line for each of 14 days and at least two more, which also keeps the indexes from the end
    // below in range.
    ASSERT_GE(lines.size(), 14u + 2u);
    EXPECT_NE(run.output.find("Downloads  ~/Downloads\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("site project files  ~/Documents/site\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n\nBiggest in 14 days ("), std::string::npos);
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back().rfind("took ", 0), 0u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 2), " s");

    const json stored = json::parse(slurp(support + "/history.json"));
    EXPECT_EQ(stored["samples"].size(), 1u) << "the rest of the history stays";
    ASSERT_TRUE(stored.contains("growth"));
    EXPECT_EQ(stored["growth"]["days"].size(), 14u);
    const json& biggest = stored["growth"]["biggest"];
    ASSERT_EQ(biggest.size(), 2u);
    EXPECT_EQ(biggest[0]["name"], "Downloads");
    EXPECT_EQ(biggest[0]["location"], "~/Downloads");
    // Growth counts the space the file takes on the disk, which need not equal the size asked for.
    EXPECT_EQ(biggest[0]["bytes"].get<std::int64_t>(), tree.allocatedOf("home/Downloads/new.bin"));
    // Buckets are stored as numbers, in the order a day's line prints them: 3 is the downloads, 0
    // the projects.
    EXPECT_EQ(biggest[0]["bucket"], 3);
    EXPECT_EQ(biggest[1]["bucket"], 0);

    // A second run replaces the stored report.
    const double made = stored["growth"]["made"].get<double>();
    tree.file("home/Music/song.mp3", 8 * 1024, "x");
    ASSERT_EQ(test::runProgram(KESTROVA_BINARY, {"--growth"}, env).status, 0);
    const json again = json::parse(slurp(support + "/history.json"));
    // Not strictly later, since the two runs may carry the same time.
    EXPECT_GE(again["growth"]["made"].get<double>(), made);
    // The two places from before and the new song; adding to the old list instead of replacing it
    // would give five.
    EXPECT_EQ(again["growth"]["biggest"].size(), 3u);
}

}  // namespace
}  // namespace kestrova
