#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kestrova::SmallFile {

// Caps by purpose: a gitdir pointer or an nvm alias is a line or two, a
// toolkit's settings.ini a few dozen; a whole document (the stored history,
// storage report and defaults, an application's property list) stays well
// below a few megabytes, even after months of readings.
inline constexpr std::size_t kShortTextCap = 64 * 1024;
inline constexpr std::size_t kDocumentCap = 16 * 1024 * 1024;

// The whole content of a small file, following symbolic links. None when it
// cannot be opened, is not a regular file after following links (a FIFO, a
// device such as /dev/zero, a socket, a folder) or holds more than
// `maxBytes`. Never blocks on a FIFO, never reads past the cap, and leaves
// the file's access time as it was where the kernel allows.
std::optional<std::string> read(const std::string& path, std::size_t maxBytes);
// The same for the entry `name` of the open folder `folderFd`, never through
// a link: a link there gives none.
std::optional<std::string> readAt(int folderFd, const std::string& name, std::size_t maxBytes);

}  // namespace kestrova::SmallFile
