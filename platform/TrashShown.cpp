/*
 * Turns a path under a trash's files/ into the one to show: of() finds the entry's record in
 * info/, recordedPath() takes the original path from it, and below() swaps in that path's last
 * component.
 */
#include "platform/TrashShown.h"

#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/SmallFile.h"

namespace kestrova::TrashShown {

std::optional<std::string> recordedPath(std::string_view record) {
    bool inGroup = false;
    std::size_t at = 0;
    while (at < record.size()) {
        std::size_t end = record.find('\n', at);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(at, end - at);
        at = end + 1;
        if (line.starts_with('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup || !line.starts_with("Path=")) continue;
        // The first Path= in the group decides: when its value cannot be decoded, no later one is
        // tried.
        return PathText::percentDecoded(line.substr(5));
    }
    return std::nullopt;
}

std::string below(std::string_view rest, const std::optional<std::string>& record) {
    const auto slash = rest.find('/');
    std::string name(rest.substr(0, slash));
    // With a record whose path is /home/u/a.iso, "a.2.iso/2019/x.raw" becomes "a.iso/2019/x.raw".
    if (const auto from = record ? recordedPath(*record) : std::nullopt) {
        const std::string last = PathText::lastComponent(*from);
        // "." and ".." name no entry a trash could show.
        if (!last.empty() && last != "." && last != "..") name = last;
    }
    if (slash != std::string_view::npos) name += rest.substr(slash);
    return name;
}

std::optional<std::string> of(const std::string& path, const std::string& trashFolder) {
    const std::string_view rest = PathText::below(path, trashFolder + "/files");
    if (rest.empty()) return std::nullopt;
    // Only the top component has a record: for "a.2.iso/2019/x.raw" the one read is
    // info/a.2.iso.trashinfo.
    const std::string top(rest.substr(0, rest.find('/')));
    const Folder info = Folder::open(trashFolder).child("info");
    return below(rest, info ? SmallFile::readAt(info.fd(), top + ".trashinfo", SmallFile::kShortTextCap)
                            : std::nullopt);
}

}  // namespace kestrova::TrashShown
