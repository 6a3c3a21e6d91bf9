// Two copies of an installed kestrova for one user: the second asks the
// first to show its window and ends; test copies (the support override) run
// side by side.
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

// A running copy, ended (and reaped) when the test is done with it.
class Running {
public:
    Running(const std::string& program, const std::map<std::string, std::string>& env) {
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const char* drop : {"KESTROVA_SUPPORT", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            all.erase(drop);
        for (const auto& [k, v] : env) all[k] = v;
        std::vector<std::string> texts;
        for (const auto& [k, v] : all) texts.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& t : texts) envp.push_back(t.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
    }
    ~Running() { stop(); }
    bool exited() {
        if (pid_ <= 0) return true;
        int status = 0;
        return waitpid(pid_, &status, WNOHANG) == pid_ ? (pid_ = -1, true) : false;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Polls a real process's log (not a timer): true once `text` shows up `times` times.
bool waitForLog(const std::string& path, const std::string& text, int times = 1) {
    for (int i = 0; i < 600; ++i) {
        const std::string log = test::slurp(path);
        int seen = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++seen;
        if (seen >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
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
    Running first(program, env("first.log"));
    ASSERT_TRUE(waitForLog(tree.path("first.log"), "menu bar ready"));

    const auto second = test::runProgram(program, {}, env("second.log"));
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(fs::exists(tree.path("second.log"))) << "the second copy logs nothing";
    EXPECT_TRUE(waitForLog(tree.path("first.log"), "show window, can open: true", 2));
    EXPECT_FALSE(first.exited());
}

TEST_F(SingleCopy, TestCopiesRunSideBySide) {
    auto firstEnv = env("first.log"), secondEnv = env("second.log");
    firstEnv["KESTROVA_SUPPORT"] = secondEnv["KESTROVA_SUPPORT"] = tree.folder("support");
    Running first(program, firstEnv);
    ASSERT_TRUE(waitForLog(tree.path("first.log"), "launched, background: false"));
    Running second(program, secondEnv);
    ASSERT_TRUE(waitForLog(tree.path("second.log"), "launched, background: false"));
    EXPECT_FALSE(first.exited());
    EXPECT_FALSE(second.exited());
}

}  // namespace
}  // namespace kestrova
