/*
 * Covers the settings that come from environment variables and the code that acts on them: dry
 * runs, data folders, the log, the defaults file name and animation speed. Most tests fill an
 * Environment by hand and pass it in, so they do not depend on the variables of the machine. Those
 * that check the reading itself set the variables first and then call read(). The shared current()
 * instance is read once per process, so later changes to the variables do not reach it.
 */
#include "core/DryRun.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Motion.h"
#include "core/Support.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

using namespace kestrova;
using kestrova::test::ScopedEnv;
using kestrova::test::slurp;

namespace {

namespace fs = std::filesystem;

// A temp folder as a path, removed with the test.
struct TempDir {
    // Has to stay ahead of path, which is initialised from its root.
    test::FakeTree tree{"switches"};
    fs::path path{tree.root()};
};

// Presence alone turns the dry run on, even with an empty value. Failing needs the exact
// lower-case word "fail", so "FAIL" only switches it on.
TEST(DryRun, EnvironmentMatrix) {
    const struct {
        std::optional<std::string> value;
        bool on, fails;
    } cases[] = {
        {std::nullopt, false, false}, {"", true, false},  {"fail", true, true},
        {"FAIL", true, false},        {"1", true, false},
    };
    for (const auto& c : cases) {
        Environment env;
        env.dryRun = c.value;
        EXPECT_EQ(DryRun::on(env), c.on) << c.value.value_or("<unset>");
        EXPECT_EQ(DryRun::fails(env), c.fails) << c.value.value_or("<unset>");
    }
}

TEST(DryRun, PauseSleepsOnlyForAPositiveTime) {
    // NaN compares false with everything, so a guard written as "seconds <= 0" would let it
    // through to the sleep.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        std::optional<std::int64_t> slept;  // microseconds, none when it must not sleep
    } cases[] = {{-1, std::nullopt},  {0, std::nullopt}, {-inf, std::nullopt},
                 {nan, std::nullopt}, {0.35, 350'000},   {1.55, 1'550'000}};
    for (const auto& c : cases) {
        std::vector<std::int64_t> sleeps;
        // The injected sleeper records the request instead of waiting. A time of 0.35 must arrive
        // as one call with 350'000 microseconds, and a refused time as no call at all.
        DryRun::pauseWith(c.seconds, [&](std::chrono::microseconds t) { sleeps.push_back(t.count()); });
        EXPECT_EQ(sleeps, c.slept ? std::vector<std::int64_t>{*c.slept} : std::vector<std::int64_t>{})
            << c.seconds;
    }
}

TEST(Environment, HomeAndDataFolderRules) {
    {
        // Trailing slashes are cut from HOME before the folders are built on it. The relative and
        // the unset variable both fall back to a folder below home, while the absolute cache path
        // is kept as given.
        ScopedEnv env({{"HOME", "/tmp/fixture-home//"},
                       {"XDG_DATA_HOME", "relative/data"},
                       {"XDG_CONFIG_HOME", std::nullopt},
                       {"XDG_CACHE_HOME", "/var/cache/me"}});
        const Environment e = Environment::read();
        EXPECT_EQ(e.home, "/tmp/fixture-home");
        EXPECT_EQ(e.xdgDataHome, "/tmp/fixture-home/.local/share") << "a relative value is not trusted";
        EXPECT_EQ(e.xdgConfigHome, "/tmp/fixture-home/.config");
        EXPECT_EQ(e.xdgCacheHome, "/var/cache/me");
    }
    {
        // A relative HOME is not trusted: the password database gives the home.
        ScopedEnv env({{"HOME", "not/absolute"}});
        // The real home depends on the account running the test, so only its form is checked.
        const std::string home = Environment::read().home;
        ASSERT_FALSE(home.empty());
        EXPECT_EQ(home.front(), '/');
    }
}

TEST(Environment, SwitchesAreReadAsGiven) {
    // Set but empty differs from unset: the empty dry-run value is kept as an empty string, the
    // unset override stays without a value, and the empty debug variable still turns debugging on.
    ScopedEnv env({{"KESTROVA_DRYRUN", ""},
                   {"BRUSHWHEEL_LOG", "/tmp/k.log"},
                   {"KESTROVA_SUPPORT", std::nullopt},
                   {"KESTROVA_SLOWMO", "3"},
                   {"BW_DEBUG", ""}});
    const Environment e = Environment::read();
    EXPECT_EQ(e.dryRun, "");
    EXPECT_EQ(e.logPath, "/tmp/k.log");
    EXPECT_EQ(e.supportOverride, std::nullopt);
    EXPECT_EQ(e.slowMotion, "3");
    EXPECT_TRUE(e.debug);
}

TEST(Environment, CurrentIsReadOnce) {
    const Environment& first = Environment::current();
    // A copy is needed because first refers to the shared object itself; comparing that object
    // with itself would prove nothing.
    const std::string home = first.home;
    ScopedEnv env({{"HOME", "/changed"}});
    EXPECT_EQ(&Environment::current(), &first);
    EXPECT_EQ(Environment::current().home, home);
}

TEST(Log, CreatesThenAppendsWithTimestamp) {
    TempDir dir;
    Environment env;
    env.logPath = (dir.path / "kestrova.log").string();
    Log::note("scan done: 12", env);
    Log::note("window closed, back to menu bar only", env);
    const std::string text = slurp(*env.logPath);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    ASSERT_EQ(got.size(), 2u);
    const std::string messages[] = {"scan done: 12", "window closed, back to menu bar only"};
    for (std::size_t i = 0; i < 2; ++i) {
        // Only the first blank separates the stamp from the message, since messages contain blanks
        // of their own.
        const auto blank = got[i].find(' ');
        ASSERT_NE(blank, std::string::npos);
        const std::string stamp = got[i].substr(0, blank);
        // Guards the index below: with two decimals, a shorter stamp would have no digit before
        // the point.
        ASSERT_GE(stamp.size(), 4u);
        EXPECT_EQ(stamp[stamp.size() - 3], '.') << stamp;  // exactly two decimals
        EXPECT_EQ(got[i].substr(blank + 1), messages[i]);
    }
    EXPECT_EQ(text.back(), '\n');

    // An existing log is only appended to, never replaced.
    Log::note("again", env);
    // rfind with position 0 matches only at the start, so this says that the old text is still the
    // prefix of the file.
    EXPECT_EQ(slurp(*env.logPath).rfind(text, 0), 0u);
}

TEST(Log, NothingWithoutAPath) {
    TempDir dir;
    // The test moves into the empty folder so that a log written to some relative name would show
    // up there. It moves back before the folder is removed with the fixture.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    Environment env;
    Log::note("nothing", env);
    fs::current_path(before);
    EXPECT_FALSE(Log::path(env));
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(Support, SuiteNameIsFnv1a64) {
    // Reference values of 64-bit FNV-1a.
    EXPECT_EQ(Support::suiteName(""), "app.kestrova.Kestrova.testing-cbf29ce484222325");
    // Published test vectors pin the algorithm. The name must stay the same between runs, because
    // the defaults file is named after it and another hash would lose the stored values.
    EXPECT_EQ(Support::suiteName("a"), "app.kestrova.Kestrova.testing-af63dc4c8601ec8c");
    EXPECT_EQ(Support::suiteName("foobar"), "app.kestrova.Kestrova.testing-85944171f73967e8");
    EXPECT_NE(Support::suiteName("/tmp/one"), Support::suiteName("/tmp/two"));
    EXPECT_EQ(Support::suiteName("/tmp/one"), Support::suiteName("/tmp/one"));
    // Leading zero nibbles are not written: a 15-digit hash stays 15 digits.
    for (int i = 0; i < 4000; ++i) {
        const std::string name = Support::suiteName(std::string("f").append(std::to_string(i)));
        // The fixed part of the name holds a single dash, so everything after it is the hash.
        const std::string hex = name.substr(name.find('-') + 1);
        ASSERT_NE(hex.front(), '0');
        if (hex.size() < 16) return;
    }
    ADD_FAILURE() << "no short hash found among the probes";
}

TEST(Support, OverrideMovesFolderAndDefaults) {
    Environment env;
    env.xdgDataHome = "/h/data";
    env.xdgConfigHome = "/h/config";
    EXPECT_FALSE(Support::testing(env));
    EXPECT_FALSE(Support::override(env));
    EXPECT_EQ(Support::dir(env), "/h/data/Kestrova");
    EXPECT_EQ(Support::legacyDir(env), "/h/data/Brush Wheel");
    EXPECT_EQ(Support::defaultsFile(env), "/h/config/Kestrova/app.kestrova.Kestrova.json");

    env.supportOverride = "/t/support";
    EXPECT_TRUE(Support::testing(env));
    // The override is used as it is, without the application folder that is added below the data
    // home.
    EXPECT_EQ(Support::dir(env), "/t/support");
    // The defaults file stays in the normal config folder. Only its name changes, to one derived
    // from the override path, so different overrides do not share settings.
    EXPECT_EQ(Support::defaultsFile(env), "/h/config/Kestrova/" + Support::suiteName("/t/support") + ".json");
}

// Text that is not a number from start to end gives the normal factor 1, which is why "2x" does
// not count as 2. Numbers below 0.1 are raised to 0.1, and "nan" parses as a number but ends at
// that floor too. No row can therefore give a zero or negative time.
TEST(Motion, SlowMotionFactorFromEnvironment) {
    const struct {
        std::optional<std::string> value;
        double factor;
    } cases[] = {
        {std::nullopt, 1}, {"", 1},       {"abc", 1},   {"3", 3},     {"0", 0.1},
        {"-2", 0.1},       {"0.05", 0.1}, {"nan", 0.1}, {"1.5", 1.5}, {"2x", 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Motion::slowFactor(c.value), c.factor) << c.value.value_or("<unset>");
    // Compared with the value this process started with, so the check holds whatever the variable
    // is set to.
    EXPECT_DOUBLE_EQ(Motion::slow(), Motion::slowFactor(Environment::current().slowMotion));
}

TEST(Motion, EveryTimeScalesWithTheFactor) {
    const Motion::Animations normal = Motion::at(1), slow = Motion::at(3);
    EXPECT_EQ(normal.quick, (Animation{Animation::Kind::easeOut, 0.14, 0, 1}));
    EXPECT_EQ(normal.bouncy, (Animation{Animation::Kind::spring, 0, 0.38, 0.62}));
    // 0.14 times 3 is not exact in binary floating point, hence the tolerance. Damping is compared
    // exactly because it must pass through unscaled.
    EXPECT_NEAR(slow.quick.duration, 0.42, 1e-9);
    EXPECT_NEAR(slow.snappy.response, 0.9, 1e-9);
    EXPECT_EQ(slow.snappy.damping, 0.86) << "damping is no time";
    // The shortcut has to use the factor from the environment, so both sides agree even when slow
    // motion is switched on for the run.
    EXPECT_EQ(Motion::quick(), Motion::at(Motion::slow()).quick);
}

}  // namespace
