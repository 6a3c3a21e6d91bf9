/*
 * Checks how a processor reading becomes bar segments, how an application gets its color, and how
 * a pressed button shrinks and recovers. The segment and color tests are plain calls on values
 * built by app(), with the segment table compared through expectSegments. The press tests need the
 * Qt application and move animation time by hand, so they don't depend on real time. The
 * slow-motion check spans two tests: one starts this same binary again with a changed environment,
 * and the other does the measuring inside that child process.
 */
#include "core/Palette.h"
#include "tests/support/ChildRun.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Colors.h"
#include "ui/window/AppColor.h"
#include "ui/window/PressScale.h"
#include "ui/window/ProcessorBar.h"

#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace kestrova {
namespace {

using Colors::q;

// The id doubles as the name, so a failed comparison on an id points straight to the table entry.
AppUsage app(const std::string& id, double cores, std::optional<std::string> bundleID = {}) {
    AppUsage a;
    a.id = id;
    a.name = id;
    a.cores = cores;
    a.bundleID = std::move(bundleID);
    return a;
}

// An expected segment. A color left as {} is an invalid QColor, which expectSegments takes as
// "don't compare the color".
struct Seg {
    std::string id;
    double fraction;
    QColor color;
    bool freed = false;
};

// The size check comes first because ASSERT_EQ leaves this function on a mismatch, which keeps the
// loop from indexing past the end of `got`. It leaves only this helper, so the calling test goes
// on to its next case.
void expectSegments(const std::vector<BarSegment>& got, const std::vector<Seg>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id.toStdString(), want[i].id) << name << " " << i;
        EXPECT_NEAR(got[i].fraction, want[i].fraction, 1e-12) << name << " " << i;
        if (want[i].color.isValid()) {
            EXPECT_EQ(got[i].color, want[i].color) << name << " " << i;
        }
        EXPECT_EQ(got[i].freed, want[i].freed) << name << " " << i;
        EXPECT_FALSE(got[i].striped);
    }
}

TEST(ProcessorSegments, TheTableOfCases) {
    const Date now = 10'000;
    const std::map<std::string, FreedShare> none;
    const QColor rest = q(Palette::rest), dim = q(Palette::dim), pink = q(Palette::pink);
    // Cores 10: an app's share is its cores / 10.
    std::vector<AppUsage> six{app("a", 1.0), app("b", 0.8), app("c", 0.6),
                              app("d", 0.5), app("e", 0.4), app("f", 0.3)};

    expectSegments(ProcessorSegments::of(std::nullopt, six, 10, none, now), {}, "no reading");
    // Freed shares are percentages of the machine: 12 becomes a fraction of 0.12. They don't
    // depend on a busy reading.
    expectSegments(ProcessorSegments::of(std::nullopt, six, 10, {{"x", {12, now - 10}}}, now),
                   {{"freed:x", 0.12, q(Palette::green), true}}, "no reading, freed still shows");

    // Busy 50 is 0.5 of the bar. The four apps take 0.1 + 0.08 + 0.06 + 0.05 = 0.29, which leaves
    // 0.21 for rest, with e and f inside it.
    expectSegments(ProcessorSegments::of(50.0, six, 10, none, now),
                   {{"a", 0.1, {}}, {"b", 0.08, {}}, {"c", 0.06, {}}, {"d", 0.05, {}}, {"rest", 0.21, rest}},
                   "six apps: four considered, the rest in rest");

    // The second considered app has 0.002 of the machine: no segment, and
    // it still takes a place, so the fifth candidate gets none.
    std::vector<AppUsage> smallShare{app("a", 1.0), app("s", 0.05), app("c", 0.6), app("d", 0.5), app("e", 0.4)};
    // With 25 cores, s has 0.05 / 25 = 0.002. Rest is 0.5 - (0.04 + 0.024 + 0.02) = 0.416, so the
    // share of s is counted there rather than lost.
    expectSegments(ProcessorSegments::of(50.0, smallShare, 25, none, now),
                   {{"a", 0.04, {}}, {"c", 0.024, {}}, {"d", 0.02, {}}, {"rest", 0.416, rest}},
                   "0.002 share gets nothing, the fifth is not considered");

    // Busy share used up: the first app is cut to it, the others get
    // nothing and there is no rest.
    expectSegments(ProcessorSegments::of(5.0, six, 10, none, now), {{"a", 0.05, {}}}, "busy share exhausted");

    // 0.04 cores is no candidate; its use is in rest.
    expectSegments(ProcessorSegments::of(10.0, {app("small", 0.04), app("a", 0.5)}, 10, none, now),
                   {{"a", 0.05, {}}, {"rest", 0.05, rest}}, "0.04 cores");

    // A freed share shows while its age is under 180 seconds: "old" is exactly 180 and drops out,
    // "young" is 179 and stays. Highlighting b dims a and rest but leaves the freed segment green.
    // The freed 0.07 comes on top of the busy 0.4 and is not taken out of rest.
    std::map<std::string, FreedShare> freed{{"old", {5, now - 180}}, {"young", {7, now - 179}}};
    expectSegments(ProcessorSegments::of(40.0, {app("a", 1.0), app("b", 1.0)}, 10, freed, now, "b", pink),
                   {{"a", 0.1, dim}, {"b", 0.1, pink}, {"rest", 0.2, dim}, {"freed:young", 0.07, q(Palette::green), true}},
                   "highlight, and 179 against 180 seconds");
}

TEST(ProcessorSegments, NumbersThatAreNotFiniteCountAsZero) {
    const std::map<std::string, FreedShare> none;
    // A busy value of NaN counts as 0, so there is nothing to share out even though the app has a
    // full core.
    auto bad = ProcessorSegments::of(NAN, {app("a", 1.0)}, 10, none, 0);
    EXPECT_TRUE(bad.empty());
    auto inf = ProcessorSegments::of(50.0, {app("a", INFINITY), app("b", 1.0)}, 10, none, 0);
    // The infinite app gets no segment, which leaves b with 0.1 and rest with 0.4.
    ASSERT_EQ(inf.size(), 2u);
    EXPECT_EQ(inf[0].id, "b");
    // A core count of 0 gives no application a share; the busy share is rest.
    auto noCores = ProcessorSegments::of(30.0, {app("a", 1.0)}, 0, none, 0);
    ASSERT_EQ(noCores.size(), 1u);
    EXPECT_EQ(noCores[0].id, "rest");
    EXPECT_DOUBLE_EQ(noCores[0].fraction, 0.3);
    for (const auto& s : noCores) EXPECT_TRUE(std::isfinite(s.fraction));
}

// Colors are picked by this hash, so a change to its result would recolor applications that have
// no known id.
TEST(AppColorRule, FnvOneAAgainstPublishedVectors) {
    EXPECT_EQ(AppColor::fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(AppColor::fnv1a("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(AppColor::fnv1a("foobar"), 0x85944171f73967e8ull);
}

// The Slack path appears with no id, a known id and an unknown id: only the known one moves it
// from amber to purple. The /opt case shows that a known id gives the same color wherever the
// application lies.
TEST(AppColorRule, CycleByHashOfTheIdKnownIdsWin) {
    struct Case {
        const char* name;
        AppUsage app;
        Color expected;
    } cases[] = {
        {"hash 4 of 'a'", app("a", 0), Palette::teal},
        {"hash 0 of 'foobar'", app("foobar", 0), Palette::purple},
        {"a process without a bundle", app("proc:python3", 0), Palette::purple},
        {"a bundle path", app("/Applications/Slack.app", 0), Palette::amber},
        {"UTF-8 bytes of the path", app("/Applications/Sl\xc3\xa4""ck.app", 0), Palette::indigo},
        {"known id wins over the hash", app("/Applications/Slack.app", 0, "com.tinyspeck.slackmacgap"),
         Palette::purple},
        {"same id, other path", app("/opt/Slack.app", 0, "com.tinyspeck.slackmacgap"), Palette::purple},
        {"Chrome", app("/x/Chrome.app", 0, "com.google.Chrome"), Palette::browser},
        {"unknown id hashes the path", app("/Applications/Slack.app", 0, "org.example.unknown"), Palette::amber},
    };
    for (const auto& c : cases) EXPECT_EQ(AppColor::color(c.app), c.expected) << c.name;
    // Adding or removing a known id means updating this count.
    EXPECT_EQ(AppColor::known().size(), 11u);
}

class PressScaleTest : public test::DesignTest {};

// A twelfth of a second is about 0.083, so 0.06 lands midway and a further 0.07 passes the end,
// where the scale must rest at exactly 0.99. The release takes the same time back to 1.
TEST_F(PressScaleTest, ShrinksWhilePressedOverAFixedTwelfth) {
    QPushButton b("Card");
    PressScale* ps = pressScale(&b);
    emit b.pressed();
    advance(0.06);
    EXPECT_LT(ps->scale(), 1);
    EXPECT_GT(ps->scale(), 0.99);
    advance(0.07);
    EXPECT_DOUBLE_EQ(ps->scale(), 0.99);
    emit b.released();
    advance(0.13);
    EXPECT_DOUBLE_EQ(ps->scale(), 1);
}

// The slow-motion factor is read once per process.
TEST(SlowPress, KeepsItsTimeAtSlowMotionTwo) {
    // On Linux this link names the running executable, so the child is the same test binary.
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto r = test::runProgram(self, {"--gtest_filter=SlowPressChild.*"},
                              {{"KESTROVA_SLOWMO", "2"}, {"KESTROVA_PRESS_CHILD", "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    // A skipped test still exits with 0 and prints a PASSED line, so this check is what shows that
    // the child's body really ran.
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << r.output;
}

TEST(SlowPressChild, TwelfthOfASecond) {
    // In an ordinary run of the whole binary the variable is unset and the slow-motion factor may
    // differ, so the test steps aside.
    if (!std::getenv("KESTROVA_PRESS_CHILD")) GTEST_SKIP() << "runs inside SlowPress";
    test::designApp();
    ASSERT_DOUBLE_EQ(Env::slow(), 2);
    QPushButton b("Card");
    PressScale* ps = pressScale(&b);
    ps->setPressed(true);
    // If the factor of 2 stretched the press, it would last about 0.167 seconds and still be
    // midway at 0.121. Having reached 0.99 by then shows that it keeps its 0.083.
    Timeline::shared().advance(0.121);
    EXPECT_DOUBLE_EQ(ps->scale(), 0.99);
}

}  // namespace
}  // namespace kestrova
