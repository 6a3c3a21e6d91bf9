// The executable of a fake application bundle for the process-fix tests:
//   fixture_app [--ignore-term] [--exec-on-usr1 <program>] [any other arguments...]
// Appends "<pid> <parent pid> <arguments...>" to Contents/launches.txt of
// the bundle it runs from, prints "ready" once its signal handling is set,
// then waits. SIGTERM ends it, unless --ignore-term was given. With
// FIXTURE_APP_STUBBORN set it also ignores SIGTERM and starts one child that
// does the same, whose pid goes to Contents/children.txt. With
// FIXTURE_APP_HELPER set it starts a helper as a daemon would: forked twice,
// in a session of its own, running another program (sleep), its pid in
// Contents/helpers.txt. With a file Contents/ends present it ends as soon as
// its line is written, as a program that cannot start does. With
// --exec-on-usr1, SIGUSR1 makes it run <program> in its place: the same pid
// and start, another program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

const char* execOnUsr1 = nullptr;

void execInPlace(int) {
    // Whoever read our "ready" may have stopped listening.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    ::execl(execOnUsr1, execOnUsr1, static_cast<char*>(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
        if (std::strcmp(argv[i], "--exec-on-usr1") == 0 && i + 1 < argc) {
            execOnUsr1 = argv[i + 1];
            std::signal(SIGUSR1, execInPlace);
        }
    }
    const bool stubborn = std::getenv("FIXTURE_APP_STUBBORN") != nullptr;
    if (stubborn) std::signal(SIGTERM, SIG_IGN);

    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<std::size_t>(n));
        path = path.substr(0, path.rfind('/'));  // Contents/MacOS
        path = path.substr(0, path.rfind('/')) + "/launches.txt";
        std::string line = std::to_string(::getpid()) + " " + std::to_string(::getppid());
        for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
        line += "\n";
        appendLine(path, line);
        const std::string contents = path.substr(0, path.rfind('/'));
        if (::access((contents + "/ends").c_str(), F_OK) == 0) return 1;
        if (stubborn) {
            const pid_t child = ::fork();
            if (child == 0) {
                for (;;) ::pause();
            }
            appendLine(contents + "/children.txt", std::to_string(child) + "\n");
        }
        if (std::getenv("FIXTURE_APP_HELPER")) {
            const pid_t middle = ::fork();
            if (middle == 0) {
                if (::fork() == 0) {
                    ::setsid();
                    appendLine(contents + "/helpers.txt", std::to_string(::getpid()) + "\n");
                    ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
                    for (;;) ::pause();
                }
                ::_exit(0);
            }
            if (middle > 0) ::waitpid(middle, nullptr, 0);
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
