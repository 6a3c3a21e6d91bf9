#pragma once

#include "platform/DesktopEntries.h"

#include <string>
#include <vector>

// How texts name the user's file manager ("Show in Thunar"): the application
// that opens folders under the mime-apps rules.
namespace kestrova::FileManagerName {

inline constexpr const char* kFallback = "File Manager";
// Longer names read badly in a tip ("Show in PCManFM-Qt File Manager").
inline constexpr std::size_t kMaxNameLength = 20;

// The entry's Name, its GenericName when the Name is longer than
// kMaxNameLength characters, the fallback without an entry.
std::string forEntry(const DesktopEntry* entry);
// The name of the handler of "inode/directory" that `files` name among the
// catalogue's entries.
std::string of(const DesktopEntries& catalogue, const std::vector<std::string>& files);

// Reads the name again when the catalogue or one of the session's
// mimeapps.list files changed since the last reading; called off the UI
// thread, where the catalogue is checked anyway.
void refresh();
// The last name read, reading it first only if it never was: never any file
// work once read, so screens may call it while they paint.
std::string current();

}  // namespace kestrova::FileManagerName
