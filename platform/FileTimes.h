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

// When the file was last read, following links, in seconds since 1970: its
// access time when that is later than its modification time, else none. With
// relatime the kernel keeps the access time within a day of the last read;
// with noatime, or for a file never read since it was written, it is not
// later, and the file's use is unknown.
std::optional<double> lastRead(const char* path);

}  // namespace kestrova::FileTimes
