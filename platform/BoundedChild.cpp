/*
 * Runs a helper program as a child joined to us by one socket pair, writes requests to it and
 * collects its answers under a deadline that each arriving piece renews. The order is start, then
 * send and read, which may repeat as long as read returns `done`; each other result of read has
 * already gone through end. That method does its work once, guarded by `reaped_`, and passes a
 * child that has not died at once to reapLater, whose detached thread does the blocking wait.
 */
#include "platform/BoundedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

extern char** environ;

namespace kestrova {

namespace {

// Time left until `until` as a poll timeout, cut to 0..100 so that read wakes often enough to ask
// `cancelled`: 5 s left gives 100, 40 ms gives 40, a time already past gives 0.
int milliseconds(std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    return static_cast<int>(std::clamp<long long>(left, 0, 100));
}

}  // namespace

bool reapLater(pid_t pid, std::function<void()> ended) {
    try {
        std::thread([pid, ended = std::move(ended)] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Runs on the detached thread, perhaps long after the caller returned, so what it
            // captures must still be alive then.
            if (ended) ended();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;  // no thread: it stays a zombie until we end
    }
}

std::unique_ptr<BoundedChild> BoundedChild::start(const std::vector<std::string>& argv) {
    if (argv.empty()) return nullptr;
    int ends[2];
    // Close-on-exec covers both ends; the copies made on 0 and 1 below do not carry it. Our copy
    // of ends[1] is closed after the spawn, or the child's exit would never show as end of stream.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    // The argument array needs writable strings, so these copies must live until posix_spawn
    // returns.
    std::vector<std::string> store(argv);
    std::vector<char*> args;
    for (auto& a : store) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Nothing else of ours: a child left waiting on a server must not hold
    // our standard error open (whoever reads it would wait for its end too),
    // nor any other file we have.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Actions run in the order added: ends[1] must be copied to 0 and 1 before this closes it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    // Default signal handling and an empty mask, whatever our threads set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setsigdefault(&attrs, &all);
    posix_spawnattr_setsigmask(&attrs, &none);
    pid_t pid = -1;
    // The error comes back as the result, not in errno. PATH is not searched.
    const int err = ::posix_spawn(&pid, store.front().c_str(), &actions, &attrs, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attrs);
    ::close(ends[1]);
    if (err != 0) {
        ::close(ends[0]);
        return nullptr;
    }
    // A pidfd turns readable when the child exits, which lets end wait with a time limit; waitpid
    // has none.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        ::kill(pid, SIGKILL);  // our own child, not reaped yet: the number is still its
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(ends[0]);
        return nullptr;
    }
    return std::unique_ptr<BoundedChild>(new BoundedChild(pid, pidfd, ends[0]));
}

BoundedChild::~BoundedChild() {
    // Must come before the closes, as end polls and signals through `pidfd_`.
    end(std::chrono::milliseconds(0));
    if (socket_ >= 0) ::close(socket_);
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool BoundedChild::send(std::string_view request) {
    while (!request.empty()) {
        // May take only part of the request, hence the loop. MSG_NOSIGNAL turns a vanished child
        // into an error instead of a SIGPIPE.
        const ssize_t n = ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        request.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

BoundedChild::End BoundedChild::read(std::string& out, std::chrono::milliseconds first,
                                     std::chrono::milliseconds bound, const std::function<bool()>& cancelled,
                                     const std::function<bool(const std::string&)>& whole) {
    auto until = std::chrono::steady_clock::now() + std::max(first, bound);
    char buf[65536];
    for (;;) {
        if (cancelled && cancelled()) {
            end(std::chrono::milliseconds(0));
            return End::cancelled;
        }
        if (std::chrono::steady_clock::now() >= until) {
            end(std::chrono::milliseconds(0));
            return End::stalled;
        }
        pollfd fd{socket_, POLLIN, 0};
        // Less than a millisecond left rounds down to 0, which would make the loop spin; 1 lets it
        // sleep.
        const int ready = ::poll(&fd, 1, std::max(1, milliseconds(until)));
        if (ready < 0 && errno != EINTR) {
            end(std::chrono::milliseconds(0));
            return End::stalled;
        }
        if (ready <= 0) continue;
        const ssize_t n = ::recv(socket_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            end(std::chrono::milliseconds(0));
            return End::stalled;
        }
        if (n == 0) {
            // It closed its end, so it is ending: given the bound to do so.
            end(bound);
            return End::closed;
        }
        out.append(buf, static_cast<std::size_t>(n));
        // Judged on all of `out`, including what the caller left in it, since it is not cleared
        // here.
        if (whole(out)) return End::done;
        until = std::chrono::steady_clock::now() + bound;
    }
}

void BoundedChild::end(std::chrono::milliseconds bound) {
    if (reaped_ || pid_ < 0) return;
    reaped_ = true;
    int status = 0;
    if (bound.count() > 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        while (::poll(&fd, 1, static_cast<int>(bound.count())) < 0 && errno == EINTR) {
        }
    }
    // Already exited: reaped here, and no signal is sent.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
    ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    // The reaper needs only the pid, so the destructor may close `pidfd_` meanwhile.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) reapLater(pid_, {});
}

}  // namespace kestrova
