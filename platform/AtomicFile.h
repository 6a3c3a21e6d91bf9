#pragma once

#include <string>
#include <string_view>

namespace kestrova::AtomicFile {

// Writes the whole content to a temporary file beside `path`, syncs it and
// renames it over `path`, so a reader sees the old content or the new, never
// half. Creates missing parent folders. Returns false on any failure, leaving
// the old file untouched.
bool write(const std::string& path, std::string_view content);

// The whole file, or false when it cannot be read.
bool read(const std::string& path, std::string& out);

// Appends `text` to the file, creating it when missing; an existing file is
// only ever added to, never replaced or cut. False when not all was written.
bool append(const std::string& path, std::string_view text);

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path);

}  // namespace kestrova::AtomicFile
