// Times emptying a Trash that holds one folder nested <levels> deep against
// `rm -rf` of the same chain, for each count of levels; prints one line each,
// wall time and processor time (user and system), as a busy machine stretches
// the first far more than the second. A count ending in "e" is instead that
// many files side by side in the Trash, each with its record, against
// `rm -rf` of as many files in one folder.
//
//   bench_empty_deep_trash <scratch folder> [levels... | entries e...]   (default: 2500 5000 10000 15000)
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    return true;
}

// `levels` folders "d" inside each other below `folder`, a file at the bottom.
bool chain(const std::string& folder, int levels) {
    if (!makeFolders(folder)) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (::mkdirat(fd, "d", 0755) != 0) {
            ::close(fd);
            return false;
        }
        const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = sub;
    }
    if (fd < 0) return false;
    const int f = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (f >= 0) ::close(f);
    ::close(fd);
    return f >= 0;
}

// `count` empty files side by side in `folder`, with a record each in
// `records` when given.
bool flat(const std::string& folder, int count, const std::string& records = "") {
    if (!makeFolders(folder) || (!records.empty() && !makeFolders(records))) return false;
    for (int i = 0; i < count; ++i) {
        const std::string name = std::string("f").append(std::to_string(i));
        const int f = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (f < 0) return false;
        ::close(f);
        if (records.empty()) continue;
        const int r =
            ::open((records + "/" + name + ".trashinfo").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (r < 0) return false;
        const std::string text = "[Trash Info]\nPath=/home/" + name + "\nDeletionDate=2024-01-01T00:00:00\n";
        const bool written = ::write(r, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(r);
        if (!written) return false;
    }
    return true;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor seconds used so far by this process or its waited-for children.
double processorSeconds(int who) {
    struct rusage use {};
    ::getrusage(who, &use);
    const auto of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return of(use.ru_utime) + of(use.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s <absolute scratch folder> [levels... | entries e...]\n", argv[0]);
        return 2;
    }
    const std::string scratch = argv[1];
    std::vector<std::string> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(argv[i]);
    if (counts.empty()) counts = {"2500", "5000", "10000", "15000"};
    for (const auto& count : counts) {
        const std::string trashFolder = scratch + "/Trash", other = scratch + "/rm";
        const bool side = count.ends_with('e');
        const int n = std::atoi(count.c_str());
        const bool made =
            side ? flat(trashFolder + "/files", n, trashFolder + "/info") && flat(other + "/deep", n)
                 : chain(trashFolder + "/files/deep", n) && chain(other + "/deep", n) &&
                       makeFolders(trashFolder + "/info");
        if (!made) {
            std::fprintf(stderr, "could not make %s %d in %s\n", side ? "entries" : "a chain of levels", n,
                         scratch.c_str());
            return 1;
        }
        ::sync();
        auto start = std::chrono::steady_clock::now();
        double cpu = processorSeconds(RUSAGE_SELF);
        std::string error;
        const bool emptied = kestrova::Trash(trashFolder).empty(&error);
        const double ours = seconds(start), oursCpu = processorSeconds(RUSAGE_SELF) - cpu;
        start = std::chrono::steady_clock::now();
        cpu = processorSeconds(RUSAGE_CHILDREN);
        const int status = std::system(("rm -rf '" + other + "/deep'").c_str());
        const double rm = seconds(start), rmCpu = processorSeconds(RUSAGE_CHILDREN) - cpu;
        std::printf("%6d %s: empty %.2f s (processor %.2f s), rm -rf %.2f s (processor %.2f s)\n", n,
                    side ? "entries" : "levels", ours, oursCpu, rm, rmCpu);
        std::fflush(stdout);
        if (!emptied || status != 0) {
            std::fprintf(stderr, "%s\n", emptied ? "rm -rf failed" : error.c_str());
            return 1;
        }
    }
    return 0;
}
