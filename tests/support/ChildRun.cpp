/*
 * Runs code or programs in forked children and gathers what they print and how they end. The runs
 * that gather everything read the pipes to their end before waiting for the child, since a child
 * with more output than a pipe holds would otherwise block while the parent waits for it. The
 * parents close their own write ends right after the fork, because a read reports the end only
 * once no writer is left. ProgramBeside leaves its child running and sends its output to a file,
 * so nobody has to read along.
 */
#include "tests/support/ChildRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestrova::test {

namespace {
std::string drain(int fd) {
    std::string out;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
    }
    return out;
}

// Reads both pipes to their ends: everything into `all`, the second also
// into `second`.
void drainBoth(int first, int secondFd, std::string& all, std::string& second) {
    // Both pipes are watched at once. Reading one to its end first would hang as soon as the
    // program filled the other and blocked. `all` gets the pieces in the order they are read here,
    // which need not be the exact order of writing across the two streams.
    pollfd fds[2] = {{first, POLLIN, 0}, {secondFd, POLLIN, 0}};
    char buf[65536];
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                all.append(buf, static_cast<std::size_t>(n));
                if (i == 1) second.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores a negative descriptor and reports no events for it, so the slot
                // stays quiet while the other pipe is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

int waitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // A program that exits with 3 gives 3; one ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

ChildResult runInChild(const std::map<std::string, std::string>& set, const std::function<int()>& body,
                       const std::initializer_list<const char*>& unset) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Text still in the stdio buffer would be copied into the child, whose own flush would then
    // put it in front of the body's output.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        // Removing comes before setting, so a name given in both ends up set.
        for (const char* name : unset) ::unsetenv(name);
        for (const auto& [k, v] : set) ::setenv(k.c_str(), v.c_str(), 1);
        int rc = body();
        // _exit flushes no stdio buffers and runs no exit handlers, so what the body printed is
        // flushed by hand. Only the low eight bits of rc reach the parent: 256 reads as 0, and -1
        // as 255.
        std::fflush(stdout);
        ::_exit(rc);
    }
    ::close(fds[1]);
    ChildResult r;
    r.output = drain(fds[0]);
    ::close(fds[0]);
    r.status = waitStatus(pid);
    return r;
}

ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::string& cwd) {
    int out[2], err[2];
    if (::pipe(out) != 0) return {};
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        // The folder changes before the exec, so a relative `program` is looked up from `cwd`. A
        // failed chdir and a failed exec both show as status 127.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ChildResult r;
    drainBoth(out[0], err[0], r.output, r.errors);
    ::close(out[0]);
    ::close(err[0]);
    r.status = waitStatus(pid);
    return r;
}

StartedChild startUntilFirstLine(const std::string& program, const std::string& argument) {
    StartedChild child;
    int fds[2];
    if (::pipe(fds) != 0) return child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        ::execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Reading stops at the newline, which is not kept, and the read end is then closed: a program
    // that prints more later gets SIGPIPE. A program that could not be started still has a pid to
    // reap, with an empty first line.
    char c;
    while (child.pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') child.firstLine.push_back(c);
    ::close(fds[0]);
    return child;
}

ProgramBeside::ProgramBeside(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const std::string& output) {
    // Everything is made before the fork: the child of a process with
    // threads only execs.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, and envp below into those of `environment`, so
    // neither vector may change once its pointers are taken.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An inherited entry is kept only when `env` does not name it, so no name appears twice:
        // with HOME=/x in `env`, an inherited HOME=/root is dropped.
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = output.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                   : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
}

ProgramBeside::~ProgramBeside() {
    // With no child there must be no kill: a pid of -1 would signal every process we may signal,
    // and 0 our own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitStatus(pid_);
}

}  // namespace kestrova::test
