/*
 * Runs the launch sequence with hooks that write their names into `steps`, so a test compares the
 * order of a whole launch with a list of strings. services() builds the inputs and run() performs
 * one launch with a fresh Notifier. The defaults, log file and backend belong to the fixture and
 * carry over between runs, which lets a second run act as a later launch of the same installation.
 */
#include "app/Launch.h"

#include "app/Notifier.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Counts the calls and shows nothing; the counts add up over runs until a test resets the backend.
struct CountingBackend final : NotificationBackend {
    void install(const std::vector<NotificationCategory>&) override { ++installs; }
    void askPermission() override { ++asks; }
    void post(const NotificationRequest&) override {}
    int installs = 0, asks = 0;
};

class LaunchTest : public ::testing::Test {
protected:
    // `installed` fills in the identity, and `testing` sets the support override that marks a test
    // copy. The hooks capture the fixture, so the result must not outlive it.
    LaunchServices services(bool installed, bool testing = false) {
        LaunchServices s;
        s.env.home = tree.folder("home");
        s.env.logPath = tree.path("log.txt");
        if (testing) s.env.supportOverride = tree.folder("support");
        if (installed) {
            s.identity.bundleId = "app.kestrova.Kestrova";
            s.identity.bundlePath = "/usr";
            s.identity.installed = true;
        }
        // Points at the fixture's store, so an offer recorded by one run is seen by the next.
        s.standardDefaults = &defaults;
        s.anotherCopyShown = [this] {
            steps.push_back("single copy");
            return otherCopy;
        };
        s.listenForShow = [this](std::function<void()>) { steps.push_back("listen"); };
        s.removeOlderLoginItems = [this] { steps.push_back("remove older"); };
        s.setLoginItem = [this](bool on) { steps.push_back(on ? "login on" : "login off"); };
        s.activationPolicy = [] { return 1; };
        s.showWindow = [this] { steps.push_back("show"); };
        s.start = [this](bool background) { steps.push_back(background ? "start background" : "start"); };
        return s;
    }
    std::vector<std::string> run(LaunchServices s, std::vector<std::string> args = {"kestrova"}) {
        steps.clear();
        Notifier notifier(&backend, s.identity.bundleId.has_value(), [] { return 8; }, s.env);
        // The notifier is local to this call, so the pointer is good only until run() returns; the
        // temporary Launch below is gone by then.
        s.notifier = &notifier;
        result = Launch(std::move(s)).run(args);
        return steps;
    }

    test::FakeTree tree{"launch"};
    DefaultsStore defaults{tree.path("standard.json")};
    CountingBackend backend;
    std::vector<std::string> steps;
    bool otherCopy = false;
    bool result = false;
};

using Steps = std::vector<std::string>;

TEST_F(LaunchTest, StepsInOrderAndTheFirstRunLoginItemOnce) {
    // The counters are checked before the second run, which would raise them further.
    EXPECT_EQ(run(services(true)), (Steps{"single copy", "listen", "remove older", "login on", "start"}));
    EXPECT_TRUE(result);
    EXPECT_EQ(backend.installs, 1);
    EXPECT_EQ(backend.asks, 1);
    EXPECT_EQ(defaults.boolean("loginItemOffered"), true);
    // Turned off later, it is not offered again.
    EXPECT_EQ(run(services(true)), (Steps{"single copy", "listen", "remove older", "start"}));
}

// The check for another copy comes before the log, the defaults and the notifications, so a
// refused launch leaves no trace in them.
TEST_F(LaunchTest, AnotherCopyRunningEndsThisOneTouchingNothing) {
    otherCopy = true;
    EXPECT_EQ(run(services(true)), (Steps{"single copy"}));
    EXPECT_FALSE(result);
    EXPECT_EQ(backend.installs, 0);
    EXPECT_FALSE(defaults.boolean("loginItemOffered"));
    EXPECT_EQ(test::slurp(tree.path("log.txt")), "");
}

TEST_F(LaunchTest, TestCopiesAndUnbundledBuildsSkipTheSingleCopyCheck) {
    otherCopy = true;
    // `otherCopy` is true and the launch still goes on; the absence of "single copy" shows that
    // the hook is not even called.
    EXPECT_EQ(run(services(true, true)), (Steps{"listen", "remove older", "login on", "start"}));
    EXPECT_EQ(backend.asks, 0);  // no permission asked under the override
    EXPECT_EQ(backend.installs, 1);

    // No identity: no single-copy check, no login item, no notifications.
    backend = {};
    EXPECT_EQ(run(services(false)), (Steps{"listen", "remove older", "start"}));
    EXPECT_EQ(backend.installs, 0);
}

TEST_F(LaunchTest, BackgroundArgumentIsLogged) {
    EXPECT_EQ(run(services(false), {"kestrova", "--background"}).back(), "start background");
    EXPECT_NE(test::slurp(tree.path("log.txt")).find("launched, background: true, policy: 1"), std::string::npos);
    // The argument must match in full, so a longer word with the same beginning starts normally.
    // Both runs write to the same log, but the first logged "true", so a "false" line can only
    // come from this one.
    run(services(false), {"kestrova", "--backgrounds"});
    EXPECT_NE(test::slurp(tree.path("log.txt")).find("launched, background: false, policy: 1"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
