/*
 * Forks and execs the built binary, collects what it writes and turns its end into an Outcome. The
 * parent polls the captured pipes and a pidfd in one loop under a single deadline, so a child that
 * fills one stream while the other is silent cannot block it. Reaping comes last, after the loop
 * has seen the child end or has killed it, and tells an exit status from a signal.
 */
#include "tests/tools/ProgramRun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace kestrova::test {

namespace {
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}
}  // namespace

Outcome runKestrova(const Launch& launch) {
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec drops the original pipe descriptors at execv; the copies on 1 and 2 stay open
    // because dup2 clears that flag.
    if ((launch.stdoutFd < 0 && ::pipe2(out, O_CLOEXEC) != 0) || ::pipe2(err, O_CLOEXEC) != 0) return {};
    std::vector<std::string> args{KESTROVA_BINARY};
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(launch.stdoutFd >= 0 ? launch.stdoutFd : out[1], 1);
        ::dup2(err[1], 2);
        // An ignored signal stays ignored across execv, so the disposition is set either way
        // instead of being inherited from the test runner.
        std::signal(SIGPIPE, launch.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        if (launch.user >= 0) {
            const auto id = static_cast<uid_t>(launch.user);
            // Groups go before the user id: once root is given up, setgroups would be refused.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
                ::_exit(126);
        }
        // Unsetting runs first, so a name in both lists ends up set.
        for (const auto& name : launch.unset) ::unsetenv(name.c_str());
        for (const auto& [k, v] : launch.env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // While the parent held a write end, read would never report end of file.
    closeFd(out[1]);
    closeFd(err[1]);
    Outcome o;
    if (pid < 0) {
        closeFd(out[0]);
        closeFd(err[0]);
        return o;
    }

    // The child's end is watched through a pidfd, so the deadline holds even
    // when it hangs after closing its output.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = std::chrono::steady_clock::now() + launch.deadline;
    bool exited = pidfd < 0;  // without a pidfd, waitpid below blocks instead
    while (out[0] >= 0 || err[0] >= 0 || !exited) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            o.timedOut = true;
            break;
        }
        pollfd fds[3];
        int n = 0;
        // Closed pipes and a child seen to end drop out here; an ended child's pidfd stays
        // readable and would make poll return at once, over and over.
        for (int fd : {out[0], err[0], exited ? -1 : pidfd})
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == pidfd) {
                exited = true;
                continue;
            }
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            const bool isOut = fds[i].fd == out[0];
            if (got > 0)
                (isOut ? o.out : o.err).append(buf, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                closeFd(isOut ? out[0] : err[0]);
        }
    }
    closeFd(out[0]);
    closeFd(err[0]);
    closeFd(pidfd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A run killed at the deadline keeps status -1 and signal 0, so the SIGKILL sent above is not
    // reported as the child's own end.
    if (WIFEXITED(status) && !o.timedOut) o.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status) && !o.timedOut) o.signal = WTERMSIG(status);
    return o;
}

}  // namespace kestrova::test
