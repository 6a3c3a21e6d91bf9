#include "platform/SystemPaths.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"
#include "tools/ActionTests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace kestrova {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

const char* const skipCalculator = "SKIP  Quit and Relaunch: Calculator was already open, so it is left alone.";
const char* const skipRestart =
    "SKIP  Restart: never run in a test, it asks the desktop's own restart dialog, and some desktops restart by "
    "themselves when its countdown ends.";
const char* const passStop = R"(PASS  Stop: 2 of 2 stopped in [0-9]+\.[0-9] s, one ignored the polite stop)";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether `pid` is `ancestor` or runs below it.
bool below(pid_t pid, pid_t ancestor) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == ancestor) return true;
        pid = test::parentOf(pid);
    }
    return false;
}

// The self-test with a fake Calculator installed in a temp applications
// folder, run in a forked child (it adopts orphans and runs its own event
// loop); whatever the child leaves behind comes to this process, which
// becomes the adopter first, and is killed and reaped. The self-test sees
// only the processes this test started and an applications catalogue of
// its own: a calculator open beside the tests is none of its business.
class ActionTestsTest : public ::testing::Test {
protected:
    void SetUp() override { test::becomeSubreaper(); }

    test::ChildResult run(const std::map<std::string, std::string>& env,
                          const std::function<void(SystemPaths&)>& change = {},
                          const std::function<void()>& beforeCleanup = {}) {
        const std::string applications = tree.path("Applications");
        const pid_t test = ::getpid();
        auto result = test::runInChild(
            env,
            [&] {
                SystemPaths paths = SystemPaths::current();
                paths.applicationFolders = {applications};
                if (change) change(paths);
                SystemPaths::setCurrent(paths);
                return ActionTests::run([test](std::int32_t pid) { return below(pid, test); }) ? 0 : 1;
            },
            {"KESTROVA_DRYRUN"});
        if (beforeCleanup) beforeCleanup();
        test::reapAdopted(keep);
        return result;
    }

    test::FakeTree tree{"action-tests"};
    std::string calculator = test::makeFixtureBundle(tree.folder("Applications"), "Calculator",
                                                     "com.apple.calculator", "Calculator");
    std::map<std::string, std::string> home{{"HOME", tree.folder("home")},
                                            {"XDG_DATA_HOME", tree.folder("home/.local/share")},
                                            {"XDG_DATA_DIRS", tree.folder("share")}};
    std::vector<pid_t> keep;
};

TEST_F(ActionTestsTest, QuitsRelaunchesAndStops) {
    const auto result = run(home);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(lines[0], "PASS  Quit: done, Calculator quit");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"(PASS  Relaunch: done, old pid (\d+), new pid (\d+))")))
        << lines[1];
    EXPECT_NE(m[1].str(), m[2].str());
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(passStop))) << lines[2];
    EXPECT_EQ(lines[3], skipRestart);
    EXPECT_EQ(result.status, 0);
    // Two launches, then the reopening with the session restored.
    const auto starts = test::launches(calculator);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_THAT(std::vector<std::string>(starts[2].begin() + 2, starts[2].end()),
                ElementsAre("--restore-last-session"));
}

TEST_F(ActionTestsTest, LeavesARunningCalculatorAlone) {
    test::TestChild running(calculator + "/Contents/MacOS/Calculator");
    ASSERT_TRUE(running.ready());
    keep.push_back(running.pid());
    const auto result = run(home);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], skipCalculator);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(passStop))) << lines[1];
    EXPECT_EQ(lines[2], skipRestart);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(running.ended());
    EXPECT_EQ(test::launches(calculator).size(), 1u);
}

// The fixes only pretend, so nothing they promise happens.
TEST_F(ActionTestsTest, DryRunFailsEveryFix) {
    auto env = home;
    env["KESTROVA_DRYRUN"] = "1";
    const auto result = run(env);
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(lines[0], "FAIL  Quit: done, Calculator still running");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, std::regex(R"(FAIL  Relaunch: done, old pid (\d+), new pid (\d+))")))
        << lines[1];
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(FAIL  Stop: 2 of 2 stopped in [0-9]+\.[0-9] s, one ignored the polite stop)")))
        << lines[2];
    EXPECT_EQ(lines[3], skipRestart);
    EXPECT_EQ(result.status, 1);
}

// A Calculator that ignores the polite quit, with a child of its own, is
// ended with its child before the self-test exits; nothing it started is
// left for someone else to clean up.
TEST_F(ActionTestsTest, EndsTheCalculatorItStartedWhenThePoliteQuitIsIgnored) {
    auto env = home;
    env["KESTROVA_DRYRUN"] = "1";  // the fixes only pretend: the quit is never forced
    env["FIXTURE_APP_STUBBORN"] = "1";
    std::vector<pid_t> started;
    const auto result = run(env, {}, [&] {
        for (const auto& launch : test::launches(calculator)) started.push_back(std::stoi(launch.at(0)));
        std::ifstream children(calculator + "/Contents/children.txt");
        for (pid_t pid; children >> pid;) started.push_back(pid);
        for (const pid_t pid : started) {
            const char state = test::processState(pid);
            EXPECT_TRUE(state == 'Z' || state == '?') << pid << " still runs (" << state << ")";
        }
    });
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_GE(started.size(), 2u) << "a Calculator and its child were started";
}

// A Calculator that starts a helper as a daemon does (forked twice, in a
// session of its own) quits and is relaunched as asked; every helper the
// started Calculators left is ended before the self-test exits, though none
// ran below a Calculator.
TEST_F(ActionTestsTest, EndsTheHelpersTheCalculatorsItStartedLeft) {
    auto env = home;
    env["FIXTURE_APP_HELPER"] = "1";
    std::vector<pid_t> helpers;
    const auto result = run(env, {}, [&] {
        std::ifstream listed(calculator + "/Contents/helpers.txt");
        for (pid_t pid; listed >> pid;) helpers.push_back(pid);
        for (const pid_t pid : helpers) {
            const char state = test::processState(pid);
            EXPECT_TRUE(state == 'Z' || state == '?') << "helper " << pid << " still runs (" << state << ")";
        }
    });
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(helpers.size(), 3u) << "two launches and the reopening each started one";
}

// kill(-1) or kill(0) would reach every process of ours or our whole
// group: only a pid above 1 counts as started.
TEST(ActionTestsPid, OnlyARealProcessIdCounts) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
        {"4242\n", 4242}, {"  +17 \r\n", 17}, {"2", 2},   {"-1\n", std::nullopt},  {"0", std::nullopt},
        {"1", std::nullopt}, {"", std::nullopt}, {"\n", std::nullopt}, {"12ab", std::nullopt},
        {"abc", std::nullopt}, {"99999999999", std::nullopt}, {"-99999999999", std::nullopt},
    };
    for (const auto& [text, pid] : cases) EXPECT_EQ(ActionTests::parsePid(text), pid) << "'" << text << "'";
}

TEST_F(ActionTestsTest, AShellPrintingMinusOneStartsNothingAndFailsStop) {
    const std::string shell = tree.file("bin/sh", 0, "#!/bin/sh\necho -1\n");
    ::chmod(shell.c_str(), 0755);
    std::filesystem::remove_all(calculator);
    const auto result = run(home, [&](SystemPaths& p) { p.sh = shell; });
    EXPECT_EQ(linesOf(result.output), (std::vector<std::string>{"FAIL  Quit: could not start Calculator",
                                                                "FAIL  Stop: could not start the test processes",
                                                                skipRestart}));
    EXPECT_EQ(result.status, 1);
}

TEST(ActionTestsProgram, WithoutCalculatorFailsQuitAndStillStops) {
    test::FakeTree tree{"action-tests-program"};
    const auto result = test::runInChild({}, [&] {
        ::unsetenv("KESTROVA_DRYRUN");
        ::setenv("HOME", tree.folder("home").c_str(), 1);
        // No Calculator installed, and none running that the catalogue names.
        ::setenv("XDG_DATA_HOME", tree.folder("home/.local/share").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", tree.folder("share").c_str(), 1);
        // A comma-decimal locale, which Qt takes on at start-up, must not
        // reach the printed seconds.
        if (const char* locales = std::getenv("KESTROVA_COMMA_LOCALE")) {
            ::setenv("LOCPATH", locales, 1);
            ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        }
        ::execl(KESTROVA_BINARY, KESTROVA_BINARY, "--test-actions", static_cast<char*>(nullptr));
        return 127;
    });
    const auto lines = linesOf(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], "FAIL  Quit: could not start Calculator");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(passStop))) << lines[1];
    EXPECT_EQ(lines[2], skipRestart);
    EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace kestrova
