// Helper of measure_vs_du.sh: builds the benchmark tree and times
// FS::measure over it.
//   bench_measure_vs_du make <folder> <files>
//   bench_measure_vs_du measure <folder> <runs>
// "measure" prints the best wall time in seconds (3 decimals) on the first
// line, then exclusive and shared bytes.
#include "core/FS.h"
#include "core/Num.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int makeTree(const std::string& root, long files) {
    // 100 files per leaf folder, 10 leaves per branch: a shape like a
    // source tree with its build outputs.
    std::string content(6000, 'k');
    long made = 0;
    for (long branch = 0; made < files; ++branch) {
        std::string b = root + "/branch" + std::to_string(branch);
        ::mkdir(b.c_str(), 0755);
        for (int leaf = 0; leaf < 10 && made < files; ++leaf) {
            std::string l = b + "/leaf" + std::to_string(leaf);
            ::mkdir(l.c_str(), 0755);
            for (int f = 0; f < 100 && made < files; ++f, ++made) {
                std::string p = l + "/file" + std::to_string(f) + ".o";
                if (made % 50 == 1) {
                    // Some hard links, as package stores make them.
                    std::string first = l + "/file0.o";
                    if (::link(first.c_str(), p.c_str()) == 0) continue;
                }
                int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) {
                    std::perror(p.c_str());
                    return 1;
                }
                std::size_t n = static_cast<std::size_t>(made % 7) * 1000;
                if (n > 0 && ::write(fd, content.data(), n) < 0) std::perror(p.c_str());
                ::close(fd);
            }
        }
    }
    return 0;
}

int timeMeasure(const std::string& root, int runs) {
    double best = 1e30;
    kestrova::Measured m;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        m = kestrova::FS::measure({root});
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    std::printf("%s\n%lld\n%lld\n", kestrova::Num::fixed(best, 3).c_str(),
                static_cast<long long>(m.exclusive), static_cast<long long>(m.shared));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "make") return makeTree(argv[2], std::atol(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "measure") return timeMeasure(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s make <folder> <files> | measure <folder> <runs>\n", argv[0]);
    return 2;
}
