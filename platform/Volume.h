#pragma once

#include <sys/statvfs.h>

#include <optional>
#include <string>

// The file system that holds a folder.
namespace kestrova::Volume {

// Its statvfs reading, or none.
std::optional<struct statvfs> reading(const std::string& folder);

// Its file-system label (a link in `byLabelFolder` resolving to its device);
// none when it has none, or the folder cannot be resolved or no mount holds it.
// Never the mount point: "/" names nothing a person knows as a disk.
std::optional<std::string> label(const std::string& folder,
                                 const std::string& byLabelFolder = "/dev/disk/by-label");

}  // namespace kestrova::Volume
