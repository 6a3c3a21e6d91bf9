/*
 * Starts a program with a rebuilt environment, collects its output through one pipe and gives back
 * its status and text. A single loop in the calling thread looks for the child's end, sends the
 * signals due at the time limit, sleeps in poll until the next event and reads what has come. The
 * child is reaped only after that loop, as its pid and group id must stay its own while signals
 * may still be sent. Failures before the child runs come back as a message in the text, with the
 * status left at -1.
 */
#include "platform/Shell.h"

#include "platform/PathText.h"
#include "platform/Utf8.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <system_error>

extern char** environ;

namespace kestrova::Shell {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto pollStep = std::chrono::milliseconds(100);
// How long a child gets between SIGTERM and SIGKILL, and how long output may
// still trickle in once the child has exited (a descendant holding the pipe).
constexpr auto grace = std::chrono::seconds(2);

const char* const homebrewPath = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
const char* const homebrewSwitches[] = {"HOMEBREW_NO_AUTO_UPDATE", "HOMEBREW_NO_ANALYTICS",
                                        "HOMEBREW_NO_ENV_HINTS", "HOMEBREW_NO_INSTALL_CLEANUP"};

// Copies our environment without PATH and the switches, then appends its own values for them, so
// no name is there twice. With an inherited PATH of /home/x/bin, the child's ends in
// "/sbin:/home/x/bin": the fixed folders are searched first.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    const char* inheritedPath = nullptr;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        std::string_view name = entry.substr(0, eq);
        if (name == "PATH") {
            if (!inheritedPath) inheritedPath = *e + 5;
            continue;
        }
        bool replaced = false;
        for (const char* s : homebrewSwitches) replaced = replaced || name == s;
        if (!replaced) env.emplace_back(entry);
    }
    std::string path = std::string("PATH=") + homebrewPath;
    if (inheritedPath) path += std::string(":") + inheritedPath;
    env.push_back(std::move(path));
    for (const char* s : homebrewSwitches) env.push_back(std::string(s) + "=1");
    return env;
}

// Names only the last component of the path; an error other than the two common ones gets the
// system's own text.
std::string launchError(const std::string& path, int err) {
    const std::string name = PathText::lastComponent(path);
    if (err == ENOENT) return "The file \xE2\x80\x9C" + name + "\xE2\x80\x9D doesn\xE2\x80\x99t exist.";
    if (err == EACCES)
        return "You don\xE2\x80\x99t have permission to run \xE2\x80\x9C" + name + "\xE2\x80\x9D.";
    return "The program \xE2\x80\x9C" + name +
           "\xE2\x80\x9D could not be started: " + std::error_code(err, std::generic_category()).message() +
           ".";
}

// Folds a wait status into one number as shells do: exit code 3 gives 3, an end by SIGKILL (9)
// gives 137.
int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

Output run(const std::string& path, const std::vector<std::string>& arguments, double timeout) {
    Output out;
    // Refused before anything is opened or spawned, with the same message as a file that is not
    // there.
    if (path.empty() || path.front() != '/') {
        out.text = launchError(path, ENOENT);
        return out;
    }

    std::vector<std::string> env = childEnvironment();
    // These pointers lead into the strings of env, which must stay unchanged until posix_spawn has
    // returned; argv leans on argStore the same way. Each list ends with a null pointer.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore;
    argStore.reserve(arguments.size() + 1);
    argStore.push_back(path);
    for (const auto& a : arguments) argStore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both ends out of programs other threads start meanwhile; a stray copy of
    // the write end would hold back the end of the output.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        out.text = launchError(path, errno);
        return out;
    }
    int readEnd = fds[0], writeEnd = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one pipe, which keeps their writes in the order they were made. The
    // copies made by dup2 do not carry close-on-exec, so they outlast the exec.
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, STDERR_FILENO);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    // Own process group so the limit reaches everything the child starts;
    // default signal handling and an empty mask whatever our threads set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attrs, 0);
    posix_spawnattr_setsigdefault(&attrs, &all);
    posix_spawnattr_setsigmask(&attrs, &none);

    pid_t pid = -1;
    int err = ::posix_spawn(&pid, path.c_str(), &actions, &attrs, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    ::close(writeEnd);
    // posix_spawn returns its error instead of setting errno.
    if (err != 0) {
        ::close(readEnd);
        out.text = launchError(path, err);
        return out;
    }
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    // A pidfd wakes the loop the moment the child ends; without one the loop
    // still notices within one poll step.
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    // Written as a negation so that NaN becomes 0 too. With 0 the deadline has passed on the first
    // round, and SIGTERM goes out at once. The upper bound, 1e17 nanoseconds, still fits the
    // clock's 64-bit count.
    if (!(timeout > 0)) timeout = 0;
    if (timeout > 1e8) timeout = 1e8;
    const auto start = SteadyClock::now();
    const auto deadline =
        start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout));
    std::string bytes;
    // lost is set only along with exited, and killSent only after termSent.
    bool eof = false, exited = false, lost = false, termSent = false, killSent = false;
    SteadyClock::time_point exitedAt{}, termAt{};
    char buf[65536];

    for (;;) {
        auto now = SteadyClock::now();
        if (!exited) {
            // Look without reaping: the zombie keeps the pid and so the group
            // id ours until we are done signalling.
            siginfo_t info{};
            // With WNOHANG a child still running also gives 0, but leaves si_pid at the 0 it was
            // set to; hence the comparison with pid.
            int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((rc == 0 && info.si_pid == pid) || (rc < 0 && errno == ECHILD)) {
                exited = true;
                exitedAt = now;
                // Someone else reaped it: its pid may name another process
                // now, so it must never be signalled.
                lost = rc < 0;
            }
        }
        if (lost) break;
        // The child itself too: it may have moved to another group, and
        // unreaped, its pid cannot name anyone else.
        if (!termSent && now >= deadline) {
            ::kill(-pid, SIGTERM);
            ::kill(pid, SIGTERM);
            termSent = true;
            termAt = now;
        }
        // The grace counts from when SIGTERM was really sent, not from the deadline, so a late
        // round does not shorten it.
        if (termSent && !killSent && now >= termAt + grace) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killSent = true;
        }
        // Until the child has exited the loop goes on, even after SIGKILL. After that, the end of
        // output, the grace or a sent SIGKILL ends it: a child gone at 5 s whose descendant holds
        // the pipe is left at about 7 s.
        if (exited && (eof || now >= exitedAt + grace || killSent)) break;

        // A pipe at its end and the pidfd of an ended child stay ready for good; polling either
        // again would turn the loop into a busy one.
        pollfd p[2];
        nfds_t n = 0;
        if (!eof) p[n++] = pollfd{readEnd, POLLIN, 0};
        if (!exited && pidFd >= 0) p[n++] = pollfd{pidFd, POLLIN, 0};
        // Sleeps until the earliest of the poll step, the deadline, the time for SIGKILL and the
        // end of the grace after exit.
        auto wake = now + pollStep;
        if (!termSent && deadline < wake) wake = deadline;
        if (termSent && !killSent && termAt + grace < wake) wake = termAt + grace;
        if (exited && exitedAt + grace < wake) wake = exitedAt + grace;
        // Rounded up: with 0.4 ms left, rounding down would give 0 and spin until the time came.
        int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
        if (ms < 0) ms = 0;
        int ready = ::poll(p, n, ms);
        if (ready < 0 && errno != EINTR) {
            // Should never happen; fall back to a plain sleep step.
            ::usleep(100000);
        }
        if (!eof) {
            // Reads whatever poll said, as the pipe does not block: EAGAIN means it is empty for
            // now.
            for (;;) {
                ssize_t got = ::read(readEnd, buf, sizeof buf);
                if (got > 0) {
                    bytes.append(buf, static_cast<std::size_t>(got));
                    continue;
                }
                // Zero comes once every write end is closed, ours included, which went right after
                // the spawn. A read error other than the passing ones is treated as the end too.
                if (got == 0)
                    eof = true;
                else if (errno == EINTR)
                    continue;
                else if (errno != EAGAIN && errno != EWOULDBLOCK)
                    eof = true;
                break;
            }
        }
    }
    // Drain what is already buffered; never block on a descendant.
    if (!eof) {
        for (;;) {
            ssize_t got = ::read(readEnd, buf, sizeof buf);
            if (got > 0)
                bytes.append(buf, static_cast<std::size_t>(got));
            else if (got < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    ::close(readEnd);
    if (pidFd >= 0) ::close(pidFd);
    int raw = 0;
    pid_t reaped = -1;
    // The loop is left only once the child has exited, so this wait returns at once. A lost child
    // is not waited for, and its status stays -1 though its output is kept.
    if (!lost) {
        while ((reaped = ::waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
        }
    }
    out.status = reaped == pid ? statusOf(raw) : -1;
    out.text = Utf8::sanitized(bytes);
    return out;
}

}  // namespace kestrova::Shell
