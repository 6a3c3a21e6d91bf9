#pragma once

#include <string>
#include <string_view>

namespace kestrova {
class Folder;
}

namespace kestrova::AtomicFile {

// Writes the whole content to a temporary file beside `path`, syncs it and
// renames it over `path`, so a reader sees the old content or the new, never
// half. A link at `path` is replaced, never followed. Creates missing parent
// folders. Returns false on any failure (a short write, a failed sync or
// close), leaving the old file untouched; `why` then says what failed.
bool write(const std::string& path, std::string_view content, std::string* why = nullptr);

// The same for the entry `name` of the open folder `folder` (readable, so
// the rename can be synced), which no path can redirect; no folder is made.
bool writeIn(const Folder& folder, const std::string& name, std::string_view content, std::string* why = nullptr);

// Renames a file that could not be read as ours to
// "<path>.corrupt-<seconds>" (a number added when that name is taken), so a
// later write never destroys it. True when it was moved or is gone.
bool setAside(const std::string& path, long long seconds);
// The same for the entry `name` of the open folder `folder`.
bool setAsideIn(const Folder& folder, const std::string& name, long long seconds);

// The whole file, or false when it cannot be read.
bool read(const std::string& path, std::string& out);

// Appends `text` to the file, creating it when missing; an existing file is
// only ever added to, never replaced or cut. False when not all was written.
bool append(const std::string& path, std::string_view text);

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path);

}  // namespace kestrova::AtomicFile
