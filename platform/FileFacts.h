#pragma once

#include <optional>
#include <string>

// Single questions to the file system that the layers above ask by path.
namespace kestrova::FileFacts {

// realpath of the longest prefix of `path` that exists, with the missing rest
// appended. A prefix that exists but cannot be resolved (a dangling link, no
// search permission) gives none: nothing behind it can be judged.
std::optional<std::string> resolveExisting(const std::string& path);

// realpath of `path`; `path` itself where it cannot be resolved.
std::string resolvedOr(const std::string& path);

// A regular file (links followed) this user may run.
bool isExecutableFile(const std::string& path);

// The path of the running program's own executable, or none.
std::optional<std::string> ownExecutable();

// How a rename that must not replace anything went.
enum class Renamed { done, sourceGone, targetTaken, failed };
// Renames `from` to `to` unless `to` exists, where `to` is a name of
// Kestrova's own that no other program writes (moveIntoReserved).
Renamed renameNoReplace(const std::string& from, const std::string& to);

}  // namespace kestrova::FileFacts
