#include "core/UnreadableFolders.h"

#include "platform/PathText.h"

#include <iterator>

namespace kestrova {

UnreadableLog::UnreadableLog(std::string home) : home_(PathText::withoutTrailingSlashes(std::move(home))) {}

void UnreadableLog::add(const std::string& path) {
    std::string folder = PathText::withoutTrailingSlashes(path);
    if (home_.empty() || !PathText::isInside(folder, home_)) return;
    std::lock_guard lock(lock_);
    if (seen_.contains(folder)) return;
    if (seen_.size() < remembered) {
        seen_.insert(std::move(folder));
        return;
    }
    // Full: whichever of the two is larger is only counted, so the first
    // in path order are right however late they were met.
    ++beyond_;
    if (const auto largest = std::prev(seen_.end()); folder < *largest) {
        seen_.erase(largest);
        seen_.insert(std::move(folder));
    }
}

UnreadableFolders UnreadableLog::folders() const {
    std::lock_guard lock(lock_);
    UnreadableFolders out;
    for (auto it = seen_.begin(); it != seen_.end() && out.first.size() < UnreadableFolders::kept; ++it)
        out.first.push_back(*it);
    out.count = static_cast<int>(seen_.size()) + beyond_;
    out.capped = beyond_ >= 1;
    return out;
}

}  // namespace kestrova
