// Builds the benchmark home: about a thousand folders spread over the usual
// places of a home folder, one million files in all (most empty, one in a
// hundred with 4 KiB of data) and some hard links between folders.
//
//   bench_make_tree <root> [files] [folders] [links]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes each prefix that ends before a slash, then the whole path: "/a/b" gives "/a" and "/a/b".
// The count starts at 1 so that a leading slash never yields an empty name. An existing folder is
// no failure, which lets several threads make the same parents at once.
bool makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    return true;
}

// The places the folders go to, with their share of the folders.
struct Place {
    const char* path;
    // A weight against the sum of all weights, not a count of folders.
    int share;
};
const Place kPlaces[] = {
    {"Documents/code", 30},
    {"Documents/papers", 5},
    {"Downloads/unpacked", 10},
    {"Library/Caches/app.cache", 10},
    {"Library/Application Support/App", 5},
    {".cache/tool", 10},
    {".npm/_cacache", 10},
    {"src", 15},
    {"Pictures/Shots", 5},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <root> [files] [folders] [links]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    const long folders = argc > 3 ? std::atol(argv[3]) : 1'000;
    const long links = argc > 4 ? std::atol(argv[4]) : 1'000;
    // The division drops the remainder: 1050 files in 100 folders make 10 each, 1000 in all. The
    // closing line prints that product, not the number asked for.
    const long perFolder = files / folders;

    int shares = 0;
    for (const auto& p : kPlaces) shares += p.share;
    std::vector<std::string> dirs;
    for (const auto& p : kPlaces) {
        // Each place asks for at least one folder, however small its share; the loop below still
        // stops at the total wanted.
        const long n = std::max(1L, folders * p.share / shares);
        for (long i = 0; i < n && static_cast<long>(dirs.size()) < folders; ++i)
            dirs.push_back(root + "/" + p.path + "/g" + std::to_string(i % 10) + "/d" + std::to_string(i));
    }
    // Rounding down leaves a few folders over: 1010 wanted give 1008 from the shares, so two go
    // here.
    while (static_cast<long>(dirs.size()) < folders)
        dirs.push_back(root + "/src/extra/d" + std::to_string(dirs.size()));

    // Each worker takes the next index from this counter, so no two of them fill the same folder.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const char block[4096] = {1};
    auto worker = [&] {
        for (std::size_t d; (d = next++) < dirs.size();) {
            if (!makeFolders(dirs[d])) {
                failed = true;
                return;
            }
            for (long f = 0; f < perFolder; ++f) {
                const std::string file = dirs[d] + "/f" + std::to_string(f) + ".dat";
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    failed = true;
                    return;
                }
                // Files 0, 100, 200 and so on get the block, so f0.dat, the one linked below, has
                // data.
                if (f % 100 == 0 && ::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
                    failed = true;
                ::close(fd);
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    if (failed) {
        std::fprintf(stderr, "could not build the tree under %s\n", root.c_str());
        return 1;
    }
    // Hard links: a file of one folder gets a second name in a folder far away.
    for (long i = 0; i < links; ++i) {
        const std::string from = dirs[static_cast<std::size_t>(i) % dirs.size()] + "/f0.dat";
        // The partner is half the list away: with 1000 folders, link 0 joins folders 0 and 500.
        // Links are made after the join, as f0.dat must exist by then.
        const std::string to = dirs[(static_cast<std::size_t>(i) + dirs.size() / 2) % dirs.size()] + "/link" +
                               std::to_string(i) + ".dat";
        if (::link(from.c_str(), to.c_str()) != 0 && errno != EEXIST) {
            std::perror(to.c_str());
            return 1;
        }
    }
    std::printf("%zu folders, %ld files, %ld hard links under %s\n", dirs.size(),
                perFolder * static_cast<long>(dirs.size()), links, root.c_str());
    return 0;
}
