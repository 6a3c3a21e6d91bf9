#include "engine/monitor/Browsers.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace kestrova {
namespace {

using test::FakeTree;

// A "browser" run from a copy of the probe child program; the package
// manager's upgrade is a new file renamed over it.
class ReplacedBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = test::slurp(std::string(KESTROVA_TEST_PROGRAMS "/proc_probe_child"));
        ASSERT_FALSE(bytes.empty());
        exe = tree.file("lib/chromium/chromium", 0, bytes);
        tree.chmod("lib/chromium/chromium", 0755);
        const std::string held = tree.file("held.txt", 0, "x");
        tree.file("dpkg/info/chromium.list", 0, "/.\n" + exe + "\n");
        tree.file("dpkg/status", 0,
                  "Package: chromium\nStatus: install ok installed\nVersion: 120.0.6099.224-1\n");
        const auto child = test::startUntilFirstLine(exe, held);
        pid = child.pid;
        ASSERT_FALSE(child.firstLine.empty()) << "child did not start";
        app.id = tree.path("applications/chromium.desktop");
        app.bundlePath = app.id;
        app.bundleID = "chromium";
        app.mainPID = pid;
        app.pids = {pid};
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // The upgrade: a new file renamed over the old one, dated `mtime`.
    void upgrade(std::time_t mtime) {
        tree.file("lib/chromium/chromium.new", 0, bytes + "new");
        tree.setTimes("lib/chromium/chromium.new", mtime);
        ASSERT_EQ(std::rename(tree.path("lib/chromium/chromium.new").c_str(), exe.c_str()), 0);
    }

    // When the new file was put in place: its change time, which no one can
    // set back as dpkg sets the modification time to the build date.
    Date placedAt() const {
        struct stat st {};
        EXPECT_EQ(::stat(exe.c_str(), &st), 0);
        return static_cast<Date>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9;
    }

    FakeTree tree{"browser"};
    std::string bytes, exe;
    pid_t pid = -1;
    Browsers::App app;
    Snapshot snapshot;
};

// The package's file carries its build date, years back; the update waits
// since the upgrade put it in place.
TEST_F(ReplacedBrowser, WaitsWithThePackageVersionSinceTheNewFileWasPutInPlace) {
    PackageDatabase packages(tree.path("dpkg"));
    EXPECT_EQ(Browsers::findUpdate(app, &snapshot, ProcTable::live(), packages), std::nullopt);
    upgrade(1'676'592'000);  // 2023-02-17, the build date
    const Date placed = placedAt();
    ASSERT_GT(placed, 1'676'592'000.0 + 86'400);
    EXPECT_EQ(Browsers::findUpdate(app, &snapshot, ProcTable::live(), packages),
              (Browsers::PendingUpdate{"120.0.6099.224-1", placed}));

    // Not a browser, or not the running process: nothing waits.
    auto other = app;
    other.bundleID = "org.xfce.mousepad";
    EXPECT_EQ(Browsers::findUpdate(other, &snapshot, ProcTable::live(), packages), std::nullopt);
    other = app;
    other.mainPID = 1;
    EXPECT_EQ(Browsers::findUpdate(other, &snapshot, ProcTable::live(), packages), std::nullopt);
}

TEST_F(ReplacedBrowser, WithoutAPackageTheVersionIsTheProgramsDay) {
    PackageDatabase none(tree.path("no-dpkg"));
    upgrade(1'700'000'000);
    const auto update = Browsers::findUpdate(app, &snapshot, ProcTable::live(), none);
    ASSERT_TRUE(update);
    char day[16];
    const std::time_t at = 1'700'000'000;
    std::tm tm{};
    ::localtime_r(&at, &tm);
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    EXPECT_EQ(update->version, day);
    EXPECT_EQ(update->since, placedAt());
}

}  // namespace
}  // namespace kestrova
