/*
 * Checks the text of the projects report on two levels: hand-made cards and a fixed clock go
 * straight into projectsReportLines, then the built program runs with --projects on a home laid
 * out in a FakeTree. The first level compares whole lines, so column widths, cuts and padding
 * count, and it supplies the shared-package lookup itself. The second goes through runKestrova and
 * checks exit status, standard output and standard error together.
 */
#include "tools/ProjectsReport.h"

#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"
#include "tests/tools/ProgramRun.h"

#include <gmock/gmock.h>

#include <regex>
#include <sstream>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t MB = 1'000'000;
constexpr Date kNow = 1'765'800'000;  // Dec 15, 2025, 12:00 UTC

// ASCII-only column padding, enough for the texts below.
std::string col(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// The id is built from the name before the name is moved away; swapping the two lines would leave
// the id without it.
ProjectCard card(std::string name, std::int64_t build = 0) {
    ProjectCard c;
    c.id = "/h/code/" + name;
    c.name = std::move(name);
    c.build = build;
    return c;
}

Leftover tree(std::int32_t id) { return Leftover{id, {id}, "vite", "/h/code/x", "x", kNow - 7'200, 1}; }

// A lookup that finds nothing for any card, so no "Shared:" line can appear.
Tools::SharedLookup none() {
    return [](const ProjectCard&) { return std::optional<SharedPackages>(); };
}

TEST(ProjectsReport, CardAndApplicationLines) {
    // Pins the zone so that "yesterday" and "3 days ago" do not depend on where the test runs.
    ScopedTz utc("UTC0");
    ProjectCard running = card("shop", 3'000 * MB);
    running.running = true;
    running.leftovers = {tree(7)};
    running.memory = 420 * MB;
    running.idleBuild = 1'200 * MB;
    running.claude = 2;
    running.mcp = 1;
    running.ports = {3000, 5173};
    running.editors = {"Cursor", "Zed"};
    running.lastChange = kNow - 86'400;
    // The application name column is 28 wide: "web" is padded, while 29 letters are cut to 27 and
    // an ellipsis, 28 characters again.
    running.apps = {ProjectApp{"/h/code/shop/web", "web", 1'800 * MB, true, std::nullopt},
                    ProjectApp{"/h/code/shop/a", std::string(29, 'a'), 1'200 * MB, false, "x"}};
    // The card name column is 30 wide, so 31 letters are cut and the 29 of the next card are
    // padded by one space. The expected cut names are spelled out without col(), which counts
    // bytes and would take the ellipsis for three columns.
    ProjectCard oneLeftover = card(std::string(31, 'n'));
    oneLeftover.leftovers = {tree(9)};
    ProjectCard twoLeftovers = card(std::string(29, 'p'));
    twoLeftovers.leftovers = {tree(10), tree(11)};
    ProjectCard idle = card("blog", 12 * MB);
    idle.lastChange = kNow - 3 * 86'400;

    const auto lines =
        Tools::projectsReportLines({running, oneLeftover, twoLeftovers, idle, card("empty")}, none(), kNow);
    // The part shared by the cards that are not running: their memory and idle build are zero, so
    // the build size and the text after the idle column are what differ.
    const auto tailOf = [](const std::string& build, const std::string& rest) {
        return " mem " + col("0 bytes", 8) + " build " + col(build, 8) + " idle " + col("0 bytes", 8) + rest;
    };
    // ElementsAre also fixes the order: cards as they were passed in, each application line right
    // below its card. Cards without a lastChange end in "changed ?".
    EXPECT_THAT(
        lines,
        ElementsAre(
            // Running wins over its leftovers.
            col("shop", 30) + " " + col("running", 12) + " mem " + col("420 MB", 8) + " build " + col("3.0 GB", 8) +
                " idle " + col("1.2 GB", 8) + " claude 2 mcp 1 ports [3000, 5173] editors [\"Cursor\", \"Zed\"]" +
                " changed yesterday",
            "    " + col("web", 28) + " " + col("1.8 GB", 8) + " running",
            "    " + std::string(27, 'a') + "\u2026 " + col("1.2 GB", 8) + " idle",
            // The plural stays for one leftover; a 31-character name is cut to 29 and "…".
            std::string(29, 'n') + "\u2026 " + col("1 leftovers", 12) +
                tailOf("0 bytes", " claude 0 mcp 0 ports [] editors [] changed ?"),
            std::string(29, 'p') + "  " + col("2 leftovers", 12) +
                tailOf("0 bytes", " claude 0 mcp 0 ports [] editors [] changed ?"),
            col("blog", 30) + " " + col("idle", 12) +
                tailOf("12 MB", " claude 0 mcp 0 ports [] editors [] changed 3 days ago"),
            col("empty", 30) + " " + col("idle", 12) +
                tailOf("0 bytes", " claude 0 mcp 0 ports [] editors [] changed ?")));
}

// Four cards cover the cases: three and four applications with a lookup result, two applications,
// which is below the limit, and three applications for which the lookup has no answer.
TEST(ProjectsReport, SharedLinesFollowAllCardsAndNeedThreeApplications) {
    const auto apps = [](int n) {
        std::vector<ProjectApp> out;
        for (int i = 0; i < n; ++i) out.push_back(ProjectApp{"/a" + std::to_string(i), "a" + std::to_string(i), 0, false, std::nullopt});
        return out;
    };
    ProjectCard three = card("shop");
    three.apps = apps(3);
    ProjectCard two = card("pair");
    two.apps = apps(2);
    ProjectCard four = card("mono");
    four.apps = apps(4);
    ProjectCard quiet = card("quiet");
    quiet.apps = apps(3);

    std::vector<std::string> asked;
    const auto lines = Tools::projectsReportLines(
        {three, two, quiet, four},
        [&](const ProjectCard& c) -> std::optional<SharedPackages> {
            // Records each question, so the test can tell a card that was never looked up ("pair")
            // from one that was and got no answer ("quiet"); neither gets a shared line.
            asked.push_back(c.name);
            if (c.name == "quiet") return std::nullopt;
            return SharedPackages{c.name, static_cast<int>(c.apps.size()), 20, 480 * MB, 160 * MB};
        },
        kNow);
    EXPECT_THAT(asked, ElementsAre("shop", "quiet", "mono"));  // never the card of two
    // Four card lines, 3 + 2 + 3 + 4 = 12 application lines, then the two shared lines, which
    // therefore start at index 16.
    ASSERT_EQ(lines.size(), 4u + 12u + 2u);
    EXPECT_EQ(lines[16], "\nShared: 3 shop apps carry the same 20 packages: today 480 MB, one copy 160 MB");
    EXPECT_EQ(lines[17], "\nShared: 4 mono apps carry the same 20 packages: today 480 MB, one copy 160 MB");
}

TEST(ProjectsReport, NoCardsPrintNothing) { EXPECT_TRUE(Tools::projectsReportLines({}, none(), kNow).empty()); }

// The program on a fixture home.

std::map<std::string, std::string> envFor(FakeTree& tree, const std::string& home) {
    // The settings, cache and support folders lie in the fixture tree, away from those of whoever
    // runs the test. The home is passed in as a path, so a test can name one that does not exist.
    return {{"HOME", home},
            {"TZ", "UTC"},
            {"XDG_DATA_HOME", tree.folder("data")},
            {"XDG_CONFIG_HOME", tree.folder("config")},
            {"XDG_CACHE_HOME", tree.folder("cache")},
            {"XDG_RUNTIME_DIR", tree.folder("runtime")},
            {"KESTROVA_SUPPORT", tree.folder("support")}};
}

// Blank lines are kept as empty strings, so a shared line that starts with a line break counts as
// two entries; the final line break adds none.
std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(ProjectsReportProgram, GitProjectsWithAGroupSharingPackages) {
    FakeTree t("projects-report");
    // The three repositories below this folder are expected as one "shop" card with three
    // application lines.
    t.file("home/code/shop/turbo.json", 0, "{}");
    for (const char* app : {"web", "api", "admin"}) {
        const std::string root = std::string("home/code/shop/") + app;
        t.folder(root + "/.git");
        t.file(root + "/package.json", 0, "{}");
        // Twenty packages of 8 MB make 160 MB for each application and 480 MB for the three. As
        // the packages are the same in each, one copy is 160 MB, the figures in the shared line.
        for (int i = 0; i < 20; ++i)
            t.file(root + "/node_modules/pkg" + std::to_string(i) + "/index.js", 8 * MB);
    }
    t.folder("home/code/blog/.git");
    t.file("home/code/blog/package.json", 0, "{}");
    t.file("home/code/blog/node_modules/left-pad/index.js", 30 * MB);

    const Outcome run = runKestrova({.args = {"--projects"}, .env = envFor(t, t.path("home"))});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = linesOf(run.out);
    // One shop card, its three applications, the blog card without an application line, a blank
    // line and the shared line make seven.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // Only the idle amount is left open, as a number in MB or bytes; regex_match needs the whole
    // line to fit, including the padding of the fixed columns.
    const std::regex shop(col("shop", 30) + " " + col("idle", 12) +
                          " mem 0 bytes  build 480 MB   idle [0-9.]+ (MB|bytes) +claude 0 mcp 0 ports \\[\\] "
                          "editors \\[\\] changed today");
    EXPECT_TRUE(std::regex_match(lines[0], shop)) << lines[0];
    // The applications may come in any order, but each must show its own 160 MB.
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_TRUE(std::regex_match(lines[i], std::regex("    (web|api|admin) +160 MB   idle")))
        << lines[i];
    // 43 characters are the name column of 30, a space and the state column of 12; the rest of the
    // line is not checked.
    EXPECT_EQ(lines[4].substr(0, 43), col("blog", 30) + " " + col("idle", 12));
    // The shared line comes after every card, behind a blank line.
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Shared: 3 shop apps carry the same 20 packages: today 480 MB, one copy 160 MB");
}

TEST(ProjectsReportProgram, NoProjectPrintsNothing) {
    FakeTree t("projects-none");
    // The home holds a file but no project, so empty output here means none was found, and that
    // still counts as success.
    t.file("home/Documents/notes.txt", 0, "x");
    const Outcome run = runKestrova({.args = {"--projects"}, .env = envFor(t, t.path("home"))});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// Like the other reports that scan the home folder, a missing one is said and
// fails the run instead of reading as a home without projects.
TEST(ProjectsReportProgram, AMissingHomeFails) {
    FakeTree t("projects-nohome");
    // path() is used instead of folder() for the home, and the same path must appear in the
    // message.
    const Outcome run = runKestrova({.args = {"--projects"}, .env = envFor(t, t.path("no-such-home"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrova: the home folder " + t.path("no-such-home") + " does not exist\n");
}

}  // namespace
}  // namespace kestrova::test
