#pragma once

#include <cstdint>
#include <optional>

namespace kestrova::FileTimes {

// When the entry was made, in whole seconds since 1970, without following a
// final link: statx's birth time where the file system keeps one, else the
// change time (the closest Linux gives). None when statx fails.
std::optional<std::int64_t> birthTime(const char* path);

// The same relative to an open folder (fts walks without changing folder
// pass full paths; this serves callers that hold a folder descriptor).
std::optional<std::int64_t> birthTimeAt(int dirFd, const char* name);

}  // namespace kestrova::FileTimes
