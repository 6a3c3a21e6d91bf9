/*
 * Starts a program in the background with a controlled environment, then lets a test signal it,
 * poll for its end or kill it. The methods share pid_: positive while there is a child still to be
 * reaped, -1 when the spawn failed or the child has been reaped. Whichever of exited, waitForEnd
 * and stop reaps the child resets it, so later calls return at once instead of waiting on or
 * signalling a process that is gone.
 */
#include "tests/tools/RunningCopy.h"

#include "tests/support/Slurp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

extern char** environ;

namespace kestrova::test {

RunningCopy::RunningCopy(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& outPath) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Splits at the first '=', so "A=b=c" gives A the value "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // No desktop to talk to and no test folder unless the test says so.
    for (const char* drop : {"KESTROVA_SUPPORT", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        all.erase(drop);
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> texts;
    for (const auto& [k, v] : all) texts.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Taken only once texts is complete: growing the vector could move the strings and leave these
    // pointers dangling.
    for (auto& t : texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Signals as a desktop session starts a program, whatever ran the test
    // ignored or blocked.
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    sigset_t none, every;
    sigemptyset(&none);
    sigfillset(&every);
    posix_spawnattr_setsigmask(&attrs, &none);
    posix_spawnattr_setsigdefault(&attrs, &every);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The program must be given as a path, since posix_spawn does not search PATH. Failure shows
    // in the return value, not in errno.
    if (posix_spawn(&pid_, program.c_str(), &actions, &attrs, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
}

bool RunningCopy::exited() {
    if (pid_ <= 0) return true;
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    // Once reaped, the number may go to another process, so it must not be signalled again.
    pid_ = -1;
    return true;
}

void RunningCopy::send(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

bool RunningCopy::delivered(int signal) {
    if (pid_ <= 0) return true;
    // Pending for the process as a whole until a thread takes it.
    const std::string status = "/proc/" + std::to_string(pid_) + "/status";
    for (int i = 0; i < 6000; ++i) {
        const std::string text = slurp(status);
        const auto at = text.find("ShdPnd:");
        if (at == std::string::npos) return true;
        // The mask is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, or 4000.
        const unsigned long long pending = std::stoull(text.substr(at + 7), nullptr, 16);
        if (!(pending & (1ULL << (signal - 1)))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::optional<int> RunningCopy::waitForEnd() {
    if (pid_ <= 0) return std::nullopt;
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid_ is kept on a timeout, so the child can still be signalled or stopped.
    return std::nullopt;
}

void RunningCopy::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool waitForLog(const std::string& path, const std::string& text, int times) {
    for (int i = 0; i < 600; ++i) {
        const std::string log = slurp(path);
        int seen = 0;
        // Moves on by one character, so overlapping matches count: "aa" is seen twice in "aaa".
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++seen;
        if (seen >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace kestrova::test
