// Two copies of an installed kestrova for one user: the second asks the
// first to show its window and ends; test copies (the support override) run
// side by side.
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/tools/RunningCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A copy of the program in a prefix with its desktop entry: it has the
// application's identity.
std::string installInto(test::FakeTree& tree) {
    const std::string bin = tree.folder("prefix/bin") + "/kestrova";
    fs::copy_file(KESTROVA_BINARY, bin, fs::copy_options::overwrite_existing);
    tree.folder("prefix/share/applications");
    tree.file("prefix/share/applications/app.kestrova.Kestrova.desktop", 0, "[Desktop Entry]\nType=Application\n");
    return bin;
}

class SingleCopy : public ::testing::Test {
protected:
    std::map<std::string, std::string> env(const std::string& log) {
        const std::string run = tree.folder("run", 0700);
        return {{"HOME", tree.folder("home")},
                {"XDG_DATA_HOME", tree.folder("home/.local/share")},
                {"XDG_CONFIG_HOME", tree.folder("home/.config")},
                {"XDG_CACHE_HOME", tree.folder("home/.cache")},
                {"XDG_RUNTIME_DIR", run},
                {"BRUSHWHEEL_LOG", tree.path(log)},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }

    test::FakeTree tree{"single-copy"};
    std::string program = installInto(tree);
};

TEST_F(SingleCopy, TheSecondCopyShowsTheFirstAndEnds) {
    // A socket left behind by a copy that died: nobody listens on it.
    {
        const std::string stale = tree.path("run") + "/app.kestrova.Kestrova.sock";
        tree.folder("run", 0700);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        stale.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    test::RunningCopy first(program, {}, env("first.log"));
    ASSERT_TRUE(test::waitForLog(tree.path("first.log"), "menu bar ready"));

    const auto second = test::runProgram(program, {}, env("second.log"));
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(fs::exists(tree.path("second.log"))) << "the second copy logs nothing";
    EXPECT_TRUE(test::waitForLog(tree.path("first.log"), "show window, can open: true", 2));
    EXPECT_FALSE(first.exited());
}

TEST_F(SingleCopy, TestCopiesRunSideBySide) {
    auto firstEnv = env("first.log"), secondEnv = env("second.log");
    firstEnv["KESTROVA_SUPPORT"] = secondEnv["KESTROVA_SUPPORT"] = tree.folder("support");
    test::RunningCopy first(program, {}, firstEnv);
    ASSERT_TRUE(test::waitForLog(tree.path("first.log"), "launched, background: false"));
    test::RunningCopy second(program, {}, secondEnv);
    ASSERT_TRUE(test::waitForLog(tree.path("second.log"), "launched, background: false"));
    EXPECT_FALSE(first.exited());
    EXPECT_FALSE(second.exited());
}

}  // namespace
}  // namespace kestrova
