#include "platform/SwapFiles.h"

#include "platform/PathText.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kestrova::SwapFiles {

std::vector<SwapArea> parse(const std::string& text) {
    std::vector<SwapArea> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path, type;
        long long sizeKiB = 0, usedKiB = 0;
        if (!(fields >> path >> type >> sizeKiB >> usedKiB)) continue;
        SwapArea a;
        a.path = PathText::undoOctalEscapes(path);
        a.type = type;
        a.size = std::max(0LL, sizeKiB) * 1024;
        a.used = std::max(0LL, usedKiB) * 1024;
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<SwapArea> read(const std::string& swapsPath) {
    std::ifstream in(swapsPath);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

bool isZram(const SwapArea& area) { return area.type == "partition" && area.path.starts_with("/dev/zram"); }

std::int64_t filesOnFileSystemOf(const std::vector<SwapArea>& areas, const std::string& folder) {
    struct stat home {};
    if (::stat(folder.c_str(), &home) != 0) return 0;
    std::int64_t total = 0;
    for (const auto& a : areas) {
        if (a.type != "file") continue;
        struct stat file {};
        if (::stat(a.path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        if (file.st_dev == home.st_dev) total += a.size;
    }
    return total;
}

}  // namespace kestrova::SwapFiles
