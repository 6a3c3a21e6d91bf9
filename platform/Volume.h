#pragma once

#include <sys/statvfs.h>

#include <optional>
#include <string>

// The file system that holds a folder.
namespace kestrova::Volume {

// Its statvfs reading, or none.
std::optional<struct statvfs> reading(const std::string& folder);

// Its label, else its mount point; none when the folder cannot be resolved
// or no mount holds it.
std::optional<std::string> name(const std::string& folder);

}  // namespace kestrova::Volume
