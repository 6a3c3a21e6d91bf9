// A storage measurement and a growth scan of an overlay home whose upper
// layer is hidden, as a container sees its host's upperdir path, against the
// same tree on an overlay whose upper layer is in sight; and on a hidden one
// that holds no folder of Kestrova's, whose files are asked FIEMAP one by
// one. Needs root (it mounts in a private mount namespace of its own).
//
//   bench_overlay_scan [--files=N] [--scratch=FOLDER] [Google Benchmark flags]
//
// The layers lie in FOLDER (default /var/tmp), on whatever file system that
// is; N small files (default 40000) are written through each overlay. Each
// run prints the figures of both homes, which must agree.
#include "core/FS.h"
#include "engine/storage/Growth.h"
#include "platform/FileClone.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kestrova;

std::string gInSight, gHidden, gBare;

bool fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// `files` small files of 1 to 7 KB in folders of 100 below `home`/Documents.
bool fill(const std::string& home, long files) {
    const std::string content(7000, 'k');
    if (!makeFolder(home + "/Documents")) return fail(home);
    long made = 0;
    for (int folder = 0; made < files; ++folder) {
        const std::string f = home + "/Documents/folder" + std::to_string(folder);
        if (!makeFolder(f)) return fail(f);
        for (int i = 0; i < 100 && made < files; ++i, ++made) {
            const std::string p = f + "/file" + std::to_string(i);
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) return fail(p);
            const auto n = static_cast<std::size_t>(made % 7 + 1) * 1000;
            const bool ok = ::write(fd, content.data(), n) == static_cast<ssize_t>(n);
            ::close(fd);
            if (!ok) return fail(p);
        }
    }
    return true;
}

// An overlay at `at`/home over layers in `at`/disk, filled with `files`,
// with Kestrova's data folder in it where `own`; with `hide`, a tmpfs then
// covers `at`/disk, holding an empty "upper", so the mount's upperdir leads
// to another file system.
bool overlayHome(const std::string& at, long files, bool hide, bool own) {
    const std::string disk = at + "/disk";
    for (const std::string& f : {at, disk, disk + "/lower", disk + "/upper", disk + "/work", at + "/home"})
        if (!makeFolder(f)) return fail(f);
    const std::string options =
        "lowerdir=" + disk + "/lower,upperdir=" + disk + "/upper,workdir=" + disk + "/work";
    if (::mount("overlay", (at + "/home").c_str(), "overlay", 0, options.c_str()) != 0)
        return fail("overlay at " + at);
    if (!fill(at + "/home", files)) return false;
    if (own && !(makeFolder(at + "/home/.local") && makeFolder(at + "/home/.local/share") &&
                 makeFolder(at + "/home/.local/share/Kestrova")))
        return fail(at + "/home/.local/share/Kestrova");
    if (hide && (::mount("tmpfs", disk.c_str(), "tmpfs", 0, nullptr) != 0 || !makeFolder(disk + "/upper")))
        return fail("tmpfs over " + disk);
    return true;
}

// A measurement as Storage takes it, of a folder (a mount's root is not walked).
void BM_Measure(benchmark::State& state, const std::string* home) {
    Measured m;
    for (auto _ : state) m = FS::measure({*home + "/Documents"});
    state.counters["bytes"] = static_cast<double>(m.exclusive);
}

void BM_Growth(benchmark::State& state, const std::string* home) {
    const Date now = static_cast<Date>(std::time(nullptr)) + 60;
    std::int64_t total = 0;
    for (auto _ : state) total = Growth::scan(*home, now).total();
    state.counters["bytes"] = static_cast<double>(total);
}

}  // namespace

int main(int argc, char** argv) {
    long files = 40000;
    std::string scratch = "/var/tmp";
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--files="))
            files = std::atol(a.c_str() + 8);
        else if (a.starts_with("--scratch="))
            scratch = a.substr(10);
        else
            rest.push_back(argv[i]);
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        fail("a private mount namespace (run as root)");
        return 1;
    }
    std::string root = scratch + "/kestrova-overlay-XXXXXX";
    if (!::mkdtemp(root.data())) {
        fail(root);
        return 1;
    }
    if (!overlayHome(root + "/sight", files, false, true) || !overlayHome(root + "/hidden", files, true, true) ||
        !overlayHome(root + "/bare", files, true, false))
        return 1;
    gInSight = root + "/sight/home";
    gHidden = root + "/hidden/home";
    gBare = root + "/bare/home";
    FileClone::probeOverlaysIn({gInSight + "/.local/share/Kestrova", gHidden + "/.local/share/Kestrova"});

    benchmark::RegisterBenchmark("measure/upper in sight", BM_Measure, &gInSight)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("measure/upper hidden", BM_Measure, &gHidden)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("growth/upper in sight", BM_Growth, &gInSight)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("growth/upper hidden", BM_Growth, &gHidden)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("measure/upper hidden, no folder of Kestrova's", BM_Measure, &gBare)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("growth/upper hidden, no folder of Kestrova's", BM_Growth, &gBare)
        ->Unit(benchmark::kMillisecond);
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The layers, seen again once the namespace's mounts are gone.
    ::umount2((root + "/bare/disk").c_str(), MNT_DETACH);
    ::umount2((root + "/bare/home").c_str(), MNT_DETACH);
    ::umount2((root + "/hidden/disk").c_str(), MNT_DETACH);
    ::umount2((root + "/hidden/home").c_str(), MNT_DETACH);
    ::umount2((root + "/sight/home").c_str(), MNT_DETACH);
    std::filesystem::remove_all(root);
    return 0;
}
