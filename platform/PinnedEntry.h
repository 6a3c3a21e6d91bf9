#pragma once

#include "platform/Folder.h"
#include "platform/MountsBelow.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// An entry named inside a folder held open. Whatever is renamed or linked on
// the way to that folder afterwards, acting on `name` relative to `parent`
// reaches the entry in the folder that was opened, and nothing elsewhere.
struct PinnedEntry {
    Folder parent;
    std::string name;  // one component
    std::string path;  // where it was when it was checked: for messages and records

    // The parent of the absolute `path` (trailing slashes dropped) opened by
    // that path, links on the way followed: for callers that judged nothing
    // about the way there.
    static PinnedEntry byPath(const std::string& path);

    // The entry's own status (a link is not followed); none once it is gone.
    std::optional<EntryStat> stat() const;
};

// Opens the folder `rest` ("a/b"; "" for the root itself) below the folder
// `root`, one component at a time and never through a link, so a folder on
// the way swapped for a link makes it fail (ENOTDIR, ELOOP) instead of
// leading elsewhere. `root` itself is opened by its path. The handle only
// serves as the base of *at calls (O_PATH): folders the user may search
// but not list still open.
Folder openBelow(const std::string& root, std::string_view rest);
// The same below a root held open, whatever its path names by now.
Folder openBelow(const Folder& root, std::string_view rest);
// The same, entering no mount but those of `crossable` on the way, and each
// of them where it was: a folder on another mount than its parent's that is
// not one of them (a folder bound over one of the root's since) fails with
// EXDEV, its place below the root ("a/b") in `coveredAt`; a folder where one
// of them was and is no longer (unmounted since: what lies beneath it was
// never measured) fails with ENXIO, its place in `goneAt`.
Folder openBelow(const Folder& root, std::string_view rest, const MountsBelow& crossable,
                 std::string* coveredAt = nullptr, std::string* goneAt = nullptr);

}  // namespace kestrova
