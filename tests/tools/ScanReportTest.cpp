/*
 * Pins down the text of the scan report, line by line. Three tests hand made-up findings or disk
 * figures straight to the formatter; the last runs the real program over a fixture home and
 * compares what it prints. The expected rows are put together here by row and col, not by the code
 * under test, so a change in column widths, order, totals or wording shows up as a mismatch.
 */
#include "tools/ScanReport.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <regex>
#include <sstream>

namespace kestrova::test {
namespace {

using ::testing::ElementsAreArray;

// ASCII-only column padding, enough for the texts below.
std::string col(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// The state must come as exactly four characters (" on ", " off", "LOCK"), as it is not padded.
// The other columns must fit their width: in col a longer text would make the unsigned padding
// count wrap around.
std::string row(const std::string& size, const std::string& state, const std::string& name,
                const std::string& location, const std::string& rest) {
    return col(size, 8) + " " + state + " " + col(name, 32) + " " + col(location, 56) + " " + rest;
}

// Leaves defaultOn as CleanItem sets it; the rows expected as " on " rely on that being true.
CleanItem item(std::string id, Tier tier, std::int64_t size, std::string name = "Item") {
    CleanItem i;
    i.id = std::move(id);
    i.tier = tier;
    i.size = size;
    i.name = std::move(name);
    i.location = "~/x";
    i.note = "A note";
    return i;
}

// Within a tier the larger size comes first and equal sizes keep their input order. A locked item
// is counted in the heading but its size is not: 30 + 2 gives 32 MB for 3 items, without the
// locked 90 MB. An item that is merely off still adds its size, so 5 + 5 gives 10 MB.
TEST(ScanReport, TiersRowsAndColumns) {
    std::vector<CleanItem> found;
    found.push_back(item("a", Tier::yourCall, 5 * MB, "First of equal size"));
    found.push_back(item("b", Tier::safe, 2 * MB, "Small cache"));
    found.back().cacheKind = CacheKind::idle;
    found.back().lastUsed = 1'700'000'000;  // Nov 14, 2023 (UTC)
    found.push_back(item("c", Tier::safe, 30 * MB, std::string(40, 'n')));
    found.back().cacheKind = CacheKind::leftover;
    found.back().location = "~/" + std::string(54, 'l');  // exactly 56
    found.push_back(item("d", Tier::safe, 90 * MB, "Locked one"));
    found.back().lockedReason = "In use by node · kept";
    found.back().defaultOn = false;
    found.push_back(item("e", Tier::yourCall, 5 * MB, "Second of equal size"));
    found.back().defaultOn = false;

    // The date depends on the time zone: this stamp is 22:13 in UTC, already Nov 15 two hours
    // further east.
    ScopedTz utc("UTC");
    const auto lines = Tools::scanReportLines(found);
    const std::vector<std::string> expected{
        "\n== Safe to clear · 32 MB · 3 items ==",
        row("90 MB", "LOCK", "Locked one", "~/x", "In use by node · kept"),
        // The cut name is 31 characters and an ellipsis: three bytes, one column.
        col("30 MB", 8) + "  on  " + std::string(31, 'n') + "… ~/" + std::string(54, 'l') +
            " [leftover] A note",
        row("2 MB", " on ", "Small cache", "~/x", "[idle Nov 14] A note"),
        "\n== Rebuildable · 0 bytes · 0 items ==",
        "\n== Your call · 10 MB · 2 items ==",
        row("5 MB", " on ", "First of equal size", "~/x", "A note"),
        row("5 MB", " off", "Second of equal size", "~/x", "A note"),
    };
    EXPECT_THAT(lines, ElementsAreArray(expected));
}

// A finding a copy or a snapshot holds is listed with what deleting it
// frees now and what that keeps, and its tier says what it keeps in all.
TEST(ScanReport, FindingsASnapshotHoldsShowBothFigures) {
    std::vector<CleanItem> found;
    found.push_back(item("a", Tier::safe, 0, "Held cache"));
    found.back().kept = 12 * MB;
    found.push_back(item("b", Tier::safe, 3 * MB, "Half held cache"));
    found.back().kept = 20 * MB;
    found.push_back(item("c", Tier::yourCall, 0, "Held download"));
    found.back().kept = 101 * MB;
    const auto lines = Tools::scanReportLines(found);
    const std::vector<std::string> expected{
        "\n== Safe to clear · 3 MB · 2 items · a copy or a snapshot still holds 32 MB ==",
        row("3 MB", " on ", "Half held cache", "~/x", "A note · a copy or a snapshot still holds 20 MB"),
        row("0 bytes", " on ", "Held cache", "~/x", "A note · a copy or a snapshot still holds 12 MB"),
        "\n== Rebuildable · 0 bytes · 0 items ==",
        "\n== Your call · 0 bytes · 1 items · a copy or a snapshot still holds 101 MB ==",
        row("0 bytes", " on ", "Held download", "~/x", "A note · a copy or a snapshot still holds 101 MB"),
    };
    EXPECT_THAT(lines, ElementsAreArray(expected));
}

// 2.25 is exact in binary, so it is a true tie and rounds to the even digit, 2.2 and not 2.3. A
// disk without a name is called "Your disk".
TEST(ScanReport, ClosingLine) {
    DiskInfo d;
    d.name = "Data";
    d.total = 500 * GB;
    d.available = 123'400'000'000;
    EXPECT_EQ(Tools::scanClosingLine(d, 2.25), "\nData: 123 GB free of 500 GB · scan took 2.2 s");
    d.name.clear();
    EXPECT_EQ(Tools::scanClosingLine(d, 2.25), "\nYour disk: 123 GB free of 500 GB · scan took 2.2 s");
}

// Runs `kestrova --scan` over a fixture home, with one process working in a project.
TEST(ScanReport, EndToEndOnAFixtureHome) {
    FakeTree t("scanreport");
    const auto home = t.fakeHome();
    auto in = [](const std::string& rel) { return "home/" + rel; };
    const std::time_t old = 1'700'000'000;  // Nov 14, 2023 22:13 UTC
    t.file(in("Library/Caches/Google/data"), 12 * MB);
    t.file(in(".cache/pip/wheels"), 11 * MB);
    t.setTimes(in(".cache/pip/wheels"), old);
    // Dated after the file inside was made, because creating an entry renews its folder's
    // modification time.
    t.setTimes(in(".cache/pip"), old);
    t.file(in("Library/Developer/Xcode/Archives/a/app"), 25 * MB);
    t.file(in("code/app/node_modules/dep/index.js"), 22 * MB);
    t.file(in("code/app/package.json"), 0, "{}");
    // Only package.json is made old, while the files in node_modules stay new; the row's "changed
    // Nov 14, 2023" must therefore not come from them.
    t.setTimes(in("code/app/package.json"), old);
    t.file(in("code/locked/node_modules/dep/index.js"), 21 * MB);
    t.file(in("Downloads/movie.mkv"), 105 * MB);
    t.setTimes(in("Downloads/movie.mkv"), old);
    t.file(in("Downloads/tiny.txt"), 0, "x");
    t.file(in(".nvm/versions/node/v16.0.0/bin/node"), 21 * MB);
    t.file(in(".nvm/versions/node/v18.0.0/bin/node"), 0, "x");

    const std::string busy = t.path(in("code/locked"));
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        // The child leaves through _exit, so it neither runs the test program's exit handlers nor
        // flushes its copied output buffers.
        if (::chdir(busy.c_str()) != 0) ::_exit(1);
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(sleeper, 0);
    // Wait until the child runs sleep from inside the project.
    for (int i = 0; i < 200; ++i) {
        char buf[4096];
        const ssize_t n = ::readlink(("/proc/" + std::to_string(sleeper) + "/cwd").c_str(), buf, sizeof buf);
        // readlink does not end the text with a null, so the length it returns is needed here.
        if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == busy) break;
        ::usleep(10'000);
    }

    auto env = home.env;
    env["TZ"] = "UTC";
    env["KESTROVA_SUPPORT"] = t.folder("support");
    env["XDG_RUNTIME_DIR"] = t.folder("runtime");
    const auto result = runProgram(KESTROVA_BINARY, {"--scan"}, env);
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    // Checked only after the sleeper is killed and reaped, since a failed ASSERT returns from the
    // test at once.
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream s(result.output);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    ASSERT_FALSE(lines.empty());
    // Free space and duration differ from run to run, so this line is taken out and matched by
    // pattern.
    const std::string closing = lines.back();
    lines.pop_back();
    EXPECT_TRUE(std::regex_match(
        closing, std::regex(".+: [0-9.]+ (bytes|KB|MB|GB|TB) free of [0-9.]+ (bytes|KB|MB|GB|TB) "
                            "\xC2\xB7 scan took [0-9]+\\.[0-9] s")))
        << closing;

    // Headings begin with a newline, hence the empty lines; the last one comes from the closing
    // line. Locked projects count but add no size: 2 items, yet 22 MB. The third tier adds up
    // items that are off: 105 + 25 + 21 = 151 MB. tiny.txt and Node v18.0.0 must get no row.
    const std::vector<std::string> expected{
        "",
        "== Safe to clear · 23 MB · 2 items ==",
        row("12 MB", " on ", "Chrome cache", "~/Library/Caches/Google", "[orphan] Rebuilt as you browse"),
        row("11 MB", " on ", "pip cache", "~/.cache/pip", "[idle Nov 14] Downloaded again when needed"),
        "",
        "== Rebuildable · 22 MB · 2 items ==",
        row("22 MB", " on ", "app", "~/code/app", "node_modules · changed Nov 14, 2023"),
        row("21 MB", "LOCK", "locked", "~/code/locked", "In use by sleep · kept"),
        "",
        "== Your call · 151 MB · 3 items ==",
        row("105 MB", " off", "movie.mkv", "~/Downloads", "Video · added Nov 14, 2023"),
        row("25 MB", " off", "Xcode archives", "~/Library/Developer/Xcode/Archives",
            "Builds you archived for release"),
        row("21 MB", " off", "Node v16.0.0", "~/.nvm/versions/node/v16.0.0",
            "Not your default Node · nvm can install it again"),
        "",
    };
    EXPECT_THAT(lines, ElementsAreArray(expected)) << result.output;
}

}  // namespace
}  // namespace kestrova::test
