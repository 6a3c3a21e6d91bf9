#pragma once

#include "platform/Folder.h"

#include <sys/types.h>

#include <string>
#include <string_view>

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

// The folder `name` in the open folder `at`, opened as a base for *at calls
// (O_PATH), made there with `mode` first where it is missing and `make` is
// set. With `followLink` false a link at `name` is not followed: the open
// fails with ENOTDIR or ELOOP. Every chain of missing folders is made
// through this, one folder in the one above it.
Folder openFolderIn(int at, const std::string& name, bool make, mode_t mode, bool followLink);

// mkdir -p by path (links on the way followed); true when the folder exists
// afterwards.
bool makeFolders(const std::string& path, mode_t mode = 0755);

}  // namespace kestrova::AtomicFile
