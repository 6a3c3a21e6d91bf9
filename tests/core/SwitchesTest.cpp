#include "core/DryRun.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Motion.h"
#include "core/Support.h"
#include "platform/DefaultsStore.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sstream>

using namespace kestrova;
using kestrova::test::runInChild;
using kestrova::test::slurp;

namespace {

namespace fs = std::filesystem;

// A temp folder as a path, removed with the test.
struct TempDir {
    test::FakeTree tree{"switches"};
    fs::path path{tree.root()};
};

TEST(DryRun, EnvironmentMatrix) {
    const struct {
        std::optional<std::string> value;
        bool on, fails;
    } cases[] = {
        {std::nullopt, false, false}, {"", true, false},  {"fail", true, true},
        {"FAIL", true, false},        {"1", true, false},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> set;
        if (c.value) set["KESTROVA_DRYRUN"] = *c.value;
        auto r = runInChild(set, [] { return (DryRun::on() ? 1 : 0) | (DryRun::fails() ? 2 : 0); },
                            {"KESTROVA_DRYRUN"});
        EXPECT_EQ(r.status, (c.on ? 1 : 0) | (c.fails ? 2 : 0)) << c.value.value_or("<unset>");
    }
}

TEST(DryRun, PauseWithNegativeReturnsAtOnce) {
    DryRun::pause(-1);  // must not block or wrap around
    SUCCEED();
}

TEST(Environment, ReadOnceAndHomeRules) {
    auto r = runInChild({{"HOME", "/tmp/fixture-home"}, {"XDG_DATA_HOME", "relative/data"}},
                        [] {
                            const Environment& e = Environment::current();
                            ::setenv("HOME", "/changed", 1);  // later changes are not seen
                            const Environment& again = Environment::current();
                            std::printf("%s|%s|%s", again.home.c_str(), e.xdgDataHome.c_str(),
                                        e.xdgConfigHome.c_str());
                            return 0;
                        },
                        {"XDG_CONFIG_HOME"});
    EXPECT_EQ(r.output, "/tmp/fixture-home|/tmp/fixture-home/.local/share|/tmp/fixture-home/.config");

    // A relative HOME is not trusted: the password database gives the home.
    r = runInChild({{"HOME", "not/absolute"}},
                   [] { return Environment::current().home.front() == '/' ? 0 : 1; });
    EXPECT_EQ(r.status, 0);
}

TEST(Log, CreatesThenAppendsWithTimestamp) {
    TempDir dir;
    const fs::path log = dir.path / "kestrova.log";
    auto r = runInChild({{"BRUSHWHEEL_LOG", log.string()}}, [] {
        Log::note("scan done: 12");
        Log::note("window closed, back to menu bar only");
        return 0;
    });
    ASSERT_EQ(r.status, 0);
    const std::string text = slurp(log);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    ASSERT_EQ(got.size(), 2u);
    const std::string messages[] = {"scan done: 12", "window closed, back to menu bar only"};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto blank = got[i].find(' ');
        ASSERT_NE(blank, std::string::npos);
        const std::string stamp = got[i].substr(0, blank);
        ASSERT_GE(stamp.size(), 4u);
        EXPECT_EQ(stamp[stamp.size() - 3], '.') << stamp;  // exactly two decimals
        EXPECT_EQ(got[i].substr(blank + 1), messages[i]);
    }
    EXPECT_EQ(text.back(), '\n');

    // An existing log is only appended to, never replaced.
    runInChild({{"BRUSHWHEEL_LOG", log.string()}}, [] {
        Log::note("again");
        return 0;
    });
    EXPECT_EQ(slurp(log).rfind(text, 0), 0u);
}

TEST(Log, NothingWithoutAPath) {
    TempDir dir;
    auto r = runInChild({},
                        [&] {
                            if (::chdir(dir.path.c_str()) != 0) return 2;
                            Log::note("nothing");
                            return Log::path() ? 1 : 0;
                        },
                        {"BRUSHWHEEL_LOG"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(Support, SuiteNameIsFnv1a64) {
    // Reference values of 64-bit FNV-1a.
    EXPECT_EQ(Support::suiteName(""), "app.kestrova.Kestrova.testing-cbf29ce484222325");
    EXPECT_EQ(Support::suiteName("a"), "app.kestrova.Kestrova.testing-af63dc4c8601ec8c");
    EXPECT_EQ(Support::suiteName("foobar"), "app.kestrova.Kestrova.testing-85944171f73967e8");
    EXPECT_NE(Support::suiteName("/tmp/one"), Support::suiteName("/tmp/two"));
    EXPECT_EQ(Support::suiteName("/tmp/one"), Support::suiteName("/tmp/one"));
    // Leading zero nibbles are not written: a 15-digit hash stays 15 digits.
    for (int i = 0; i < 4000; ++i) {
        const std::string name = Support::suiteName("f" + std::to_string(i));
        const std::string hex = name.substr(name.find('-') + 1);
        ASSERT_NE(hex.front(), '0');
        if (hex.size() < 16) return;
    }
    ADD_FAILURE() << "no short hash found among the probes";
}

TEST(Support, OverrideMovesFolderAndDefaults) {
    TempDir dir;
    const std::string folder = (dir.path / "support").string();
    const std::string config = (dir.path / "config").string();
    auto r = runInChild({{"KESTROVA_SUPPORT", folder}, {"XDG_CONFIG_HOME", config}}, [&] {
        if (Support::dir() != folder || !Support::testing()) return 1;
        Support::defaults().set("scanFolders", std::int64_t{7});
        return Support::defaults().filePath() == config + "/Kestrova/" + Support::suiteName(folder) + ".json"
                   ? 0
                   : 3;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir.path / "config/Kestrova" / (Support::suiteName(folder) + ".json")));
    EXPECT_FALSE(fs::exists(dir.path / "config/Kestrova/app.kestrova.Kestrova.json"));

    r = runInChild({{"XDG_DATA_HOME", (dir.path / "data").string()}},
                   [&] {
                       if (Support::testing() || Support::override()) return 1;
                       return Support::dir() == (dir.path / "data/Kestrova").string() &&
                                      Support::legacyDir() == (dir.path / "data/Brush Wheel").string()
                                  ? 0
                                  : 2;
                   },
                   {"KESTROVA_SUPPORT"});
    EXPECT_EQ(r.status, 0);
}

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

    auto r = runInChild({{"KESTROVA_SLOWMO", "3"}}, [] {
        const bool ok = std::abs(Motion::quick().duration - 0.42) < 1e-9 &&
                        std::abs(Motion::snappy().response - 0.9) < 1e-9 && Motion::snappy().damping == 0.86;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
    r = runInChild(
        {},
        [] {
            return std::abs(Motion::quick().duration - 0.14) < 1e-9 && Motion::bouncy().damping == 0.62 ? 0
                                                                                                        : 1;
        },
        {"KESTROVA_SLOWMO"});
    EXPECT_EQ(r.status, 0);
}

}  // namespace
