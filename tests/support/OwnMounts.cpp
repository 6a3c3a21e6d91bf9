/*
 * Provides mounts for tests: bindfs folders, encrypted vaults, exFAT and loop-mounted images, and
 * a child process with a private mount namespace to make them in. The FUSE classes share one
 * launcher, which takes exit status 0 to mean mounted; failures are kept as text, and the
 * destructors undo only what was set up. The stop helpers freeze a server with SIGSTOP and rely on
 * a later SIGCONT from a destructor, a watching thread or a process that reads the pid file.
 * Children return 77 with a printed reason when the environment cannot serve the test.
 */
#include "tests/support/OwnMounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrova::test {

namespace {

// Starts a FUSE server that mounts and then serves from the background;
// why it could not mount, or none.
std::optional<std::string> startServer(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    // These pointers refer to the strings in `argv`, which must stay unchanged until the child has
    // called execv(). The closing null ends the list.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server stays: it must hold nothing of ours open, or whoever
        // reads our output would wait for it too.
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close_range(3, UINT_MAX, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    // Output is drained before waitpid(), so a talkative program cannot block on a full pipe. End
    // of file comes only once every holder of the write end has closed it, so the server must let
    // go of its output when it moves to the background.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;)
        if (n > 0)
            said.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(out[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The status is that of the process started here, not of the server it leaves behind. A
    // program that cannot be executed shows up as 127.
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return argv[0] + " cannot mount here: " + said;
    return std::nullopt;
}

}  // namespace

BindfsMount::BindfsMount(const std::string& folder, const std::string& at, std::vector<std::string> options)
    : folder_(folder), at_(at), options_(std::move(options)) {
    problem_ = start();
}

namespace {
// The arguments a process runs with, NUL-separated; empty when gone.
std::string argumentsOf(int pid) {
    // A process that ended meanwhile leaves the stream unopened, which reads as an empty string
    // and matches no server.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

std::optional<std::string> BindfsMount::notStoppable() const {
    if (problem()) return problem();
    if (serverPid() <= 0) return std::string("the bindfs server cannot be found");
    return std::nullopt;
}

int BindfsMount::serverPid() const {
    if (problem_) return -1;
    // Rebuilds the command line that start() passes, in the form /proc shows it: each argument
    // followed by a NUL. Arguments and their order must stay the same in both places, or the
    // server is not found.
    std::string wanted = "/usr/bin/bindfs";
    for (const auto& o : options_) wanted.append(1, '\0').append(o);
    for (const auto& a : {std::string("--no-allow-other"), folder_, at_}) wanted.append(1, '\0').append(a);
    wanted.push_back('\0');
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the all-digit entries of /proc are processes; this also keeps std::stoi from
        // throwing on names such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (argumentsOf(std::stoi(name)) == wanted) return std::stoi(name);
    }
    return -1;
}

StoppedServer::StoppedServer(int pid, const std::string& pidFile) : pid_(pid) {
    // The temporary stream is closed at the end of this statement, so the pid is on file before
    // the server stops and resumeStopped() can find it even if this process dies.
    std::ofstream(pidFile) << pid;
    ::kill(pid_, SIGSTOP);
}

StoppedServer::~StoppedServer() { ::kill(pid_, SIGCONT); }

bool StoppedServer::endsWhileStopped(const std::function<void()>& work, std::chrono::seconds patience) {
    return test::endsWhileStopped(pid_, work, patience);
}

// Runs `work` on the calling thread while a second thread watches the clock. If `patience` runs
// out, the watcher resumes the server, so work that was blocked on it can still finish, and the
// result is false.
bool endsWhileStopped(int server, const std::function<void()>& work, std::chrono::seconds patience) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, resumed = false;
    std::thread watch([&] {
        std::unique_lock hold(lock);
        // The predicate covers work that ends before the watcher starts waiting, as well as
        // spurious wakeups.
        if (!ended.wait_for(hold, patience, [&] { return done; })) {
            resumed = true;
            ::kill(server, SIGCONT);
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard hold(lock);
            done = true;
        }
        ended.notify_all();
        watch.join();
    };
    try {
        // The watcher must be joined on both paths: destroying a joinable std::thread ends the
        // program. The join also makes `resumed` final before it is read.
        work();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return !resumed;
}

void resumeStopped(const std::string& pidFile) {
    int pid = 0;
    // A missing or empty file stops here. Zero and negative values must not reach kill(), where
    // they address process groups instead of one process.
    if (!(std::ifstream(pidFile) >> pid) || pid <= 0) return;
    // The pid may belong to another program by now, so it is signalled only if its command line
    // still begins with bindfs.
    if (argumentsOf(pid).rfind("/usr/bin/bindfs", 0) != 0) return;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGKILL);
}

std::optional<std::string> BindfsMount::remount() {
    // A lazy detach works even while files below the mount are open. If it fails, problem_ keeps
    // its value, because the old mount still stands.
    if (::umount2(at_.c_str(), MNT_DETACH) != 0) return "the bindfs mount cannot be detached";
    problem_ = start();
    return problem_;
}

std::optional<std::string> BindfsMount::start() {
    const char* bindfs = "/usr/bin/bindfs";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "there is no usable /dev/fuse here";
    if (::access(bindfs, X_OK) != 0) return "bindfs is not installed";
    std::vector<std::string> argv{bindfs};
    argv.insert(argv.end(), options_.begin(), options_.end());
    argv.insert(argv.end(), {"--no-allow-other", folder_, at_});
    return startServer(argv);
}

BindfsMount::~BindfsMount() {
    // With a problem set, nothing of ours is mounted at at_, so it is left alone. A busy mount
    // refuses the plain unmount and is detached lazily instead.
    if (!problem_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
}

VaultMount::VaultMount(const std::string& cipher, const std::string& at, Kind kind, const std::string& source)
    : at_(at) {
    if (kind == Kind::encfs) {
        // EncFS makes a vault where it finds none; its key text comes from the command.
        const char* encfs = "/usr/bin/encfs";
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access(encfs, X_OK) != 0)
            problem_ = "encfs or /dev/fuse is missing here";
        else
            problem_ = startServer({encfs, "--standard", "--extpass=echo vault", cipher, at});
        return;
    }
    const char* gocryptfs = "/usr/bin/gocryptfs";
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access(gocryptfs, X_OK) != 0) {
        problem_ = "gocryptfs or /dev/fuse is missing here";
        return;
    }
    // Only an empty folder is initialised, so mounting an existing vault again keeps its contents.
    if (std::filesystem::is_empty(cipher))
        if (const auto made = runProgram(gocryptfs, {"-q", "-init", "-extpass", "echo vault", cipher}); made.status != 0) {
            problem_ = "gocryptfs cannot make a vault here: " + made.output;
            return;
        }
    std::vector<std::string> args{gocryptfs, "-q", "-extpass", "echo vault"};
    if (!source.empty()) args.insert(args.end(), {"-fsname", source});
    args.insert(args.end(), {cipher, at});
    problem_ = startServer(args);
}

VaultMount::~VaultMount() {
    if (!problem_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
}

// Makes an image file, formats it, attaches it to a loop device and starts the FUSE server on that
// device. device_ is set only from the attach onwards and tells the destructor whether there is
// anything to undo.
ExfatMount::ExfatMount(const FakeTree& tree, const std::string& at, int megabytes) : at_(tree.path(at)) {
    const char* fuse = "/sbin/mount.exfat-fuse";
    const char* mkfs = "/usr/sbin/mkfs.exfat";
    if (::geteuid() != 0) {
        problem_ = "a loop device needs root";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0 || ::access(fuse, X_OK) != 0 || ::access(mkfs, X_OK) != 0) {
        problem_ = "exfat-fuse, exfatprogs or /dev/fuse is missing here";
        return;
    }
    const std::string image = at_ + ".img";
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The file is sparse and takes its size from the shift: 64 megabytes give 67108864 bytes.
    // Widening to off_t first matters from 2048 on, where the shift would overflow an int.
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t{megabytes} << 20) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) {
        problem_ = "the image cannot be made";
        return;
    }
    if (const auto made = runProgram(mkfs, {image}); made.status != 0) {
        problem_ = "mkfs.exfat: " + made.output;
        return;
    }
    auto attached = runProgram("/usr/sbin/losetup", {"--find", "--show", image});
    if (attached.status != 0) {
        problem_ = "no loop device: " + attached.output;
        return;
    }
    // losetup prints the device with a newline after it, so "/dev/loop0\n" becomes "/dev/loop0".
    device_ = attached.output.substr(0, attached.output.find('\n'));
    std::filesystem::create_directories(at_);
    if (const auto why = startServer({fuse, device_, at_})) {
        problem_ = *why;
        runProgram("/usr/sbin/losetup", {"--detach", device_});
        // Cleared so that the destructor neither unmounts nor detaches a second time.
        device_.clear();
    }
}

ExfatMount::~ExfatMount() {
    if (device_.empty()) return;
    // The mount goes before the loop device, which the server still has open until then.
    if (::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    runProgram("/usr/sbin/losetup", {"--detach", device_});
}

// Prints the collected failures and turns them into an exit status: 0 when nothing was written,
// else 1.
int ChildChecks::status() {
    const std::string text = wrong_.str();
    std::fputs(text.c_str(), stdout);
    return text.empty() ? 0 : 1;
}

ChildResult inOwnMounts(const std::function<int()>& body) {
    return runInChild({}, [&] {
        // Making the whole tree private matters as much as the new namespace: with shared
        // propagation, mounts made here would also appear outside.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            std::printf("no private mount namespace can be made here");
            return 77;
        }
        return body();
    });
}

// Creates, formats and loop-mounts `at`.img at the folder `at`. The image's path goes after the
// given options, and editImage() relies on the same two names.
std::optional<std::string> mountImage(const FakeTree& tree, const std::string& at, const char* mkfs,
                                      std::vector<std::string> options, int megabytes) {
    if (::geteuid() != 0) return "loop-mounting an image needs root";
    if (::access(mkfs, X_OK) != 0) return std::string(mkfs) + " is not installed";
    const std::string image = tree.path(at + ".img"), folder = tree.path(at);
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ::ftruncate(fd, off_t{megabytes} << 20) == 0;
    if (fd >= 0) ::close(fd);
    if (!sized) return "the image cannot be made";
    options.push_back(image);
    if (const auto made = runProgram(mkfs, options); made.status != 0) return mkfs + (": " + made.output);
    std::filesystem::create_directories(folder);
    const auto mounted = runProgram("/usr/bin/mount", {"-o", "loop", image, folder});
    if (mounted.status != 0) return "the image cannot be loop-mounted here: " + mounted.output;
    return std::nullopt;
}

std::optional<std::string> editImage(const FakeTree& tree, const std::string& at, const std::string& commands) {
    const std::string image = tree.path(at + ".img"), folder = tree.path(at), script = tree.path(at + ".debugfs");
    std::ofstream(script) << commands;
    // The image is unmounted while debugfs writes to it, so the kernel's cached view cannot clash
    // with the edit, then mounted again. The first failing step ends the run, so a failed edit
    // leaves the folder unmounted.
    for (const auto& [program, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"/usr/bin/umount", {folder}},
             {"/usr/sbin/debugfs", {"-w", "-f", script, image}},
             {"/usr/bin/mount", {"-o", "loop", image, folder}}})
        if (const auto ran = runProgram(program, args); ran.status != 0) return program + ": " + ran.output;
    return std::nullopt;
}

ChildResult onBindfs(const std::string& folder, const std::string& home, const std::function<int()>& body) {
    return inOwnMounts([&] {
        // Lives until this lambda returns, so the mount is still there throughout `body` and is
        // taken down after it.
        BindfsMount mount(folder, home);
        if (mount.problem()) {
            std::printf("%s", mount.problem()->c_str());
            return 77;
        }
        const std::string probe = home + "/.probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        // Only EINVAL counts as a refusal of the flag. If the probe could not be created, the
        // rename fails with another error and the test is skipped.
        const bool refused =
            ::renameat2(AT_FDCWD, probe.c_str(), AT_FDCWD, (probe + "2").c_str(), RENAME_NOREPLACE) != 0 &&
            errno == EINVAL;
        ::unlink(probe.c_str());
        ::unlink((probe + "2").c_str());
        if (!refused) {
            std::printf("this bindfs takes rename flags: nothing to test");
            return 77;
        }
        return body();
    });
}

// GoogleTest finds this by its name and uses it to print the parameter in messages.
void PrintTo(RenameFlagHome home, std::ostream* out) {
    *out << (home == RenameFlagHome::bindfs ? "bindfs" : "refusesFlags");
}

// GoogleTest accepts only letters, digits and underscores in such names, so the strings in
// PrintTo() must keep to them.
std::string homeName(const ::testing::TestParamInfo<RenameFlagHome>& info) {
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

// Runs `body` against a home that refuses rename flags, either on a real bindfs mount of "disk" or
// on a plain folder after calling refuseFlags(true). Both make "home" first, as bindfs needs an
// existing mount point.
ChildResult onHome(RenameFlagHome home, FakeTree& tree, const std::function<void(bool)>& refuseFlags,
                   const std::function<int()>& body) {
    tree.folder("home");
    if (home == RenameFlagHome::bindfs) return onBindfs(tree.folder("disk"), tree.path("home"), body);
    return runInChild({}, [&] {
        refuseFlags(true);
        return body();
    });
}

}  // namespace kestrova::test
