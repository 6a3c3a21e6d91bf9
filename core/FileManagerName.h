#pragma once

#include "platform/DesktopEntries.h"

#include <optional>
#include <string>
#include <vector>

// The user's file manager: the one program texts name ("Show in Thunar") and
// a reveal opens, found by one rule.
namespace kestrova::FileManagerName {

inline constexpr const char* kFallback = "File Manager";

// The entry that opens folders: the handler of "inode/directory" that
// `files` (the mime-apps lists) name among the catalogue's entries; when no
// list names an installed one, an installed entry that lists
// "inode/directory" with "FileManager" among its Categories and is kept on
// menus, or one that lists it and is the running desktop's own (shipped with
// it or shown only in it: MATE's hidden Caja handler); the running desktop's
// own first (`currentDesktop`, XDG_CURRENT_DESKTOP), then by id; never an
// editor or one run in a terminal. None when neither is found.
const DesktopEntry* handler(const DesktopEntries& catalogue, const std::vector<std::string>& files,
                            const std::string& currentDesktop);

// The name people call an entry by: its Name without the GenericName it
// holds ("Thunar File Manager" is "Thunar", "File Manager PCManFM" is
// "PCManFM"), as one line (Utf8::oneLine); the fallback without an entry.
std::string forEntry(const DesktopEntry* entry);
// The name of handler().
std::string of(const DesktopEntries& catalogue, const std::vector<std::string>& files,
               const std::string& currentDesktop);

// Reads the handler again when the catalogue or one of the session's
// mimeapps.list files changed since the last reading; called off the UI
// thread, where the catalogue is checked anyway.
void refresh();
// The last name read, reading it first only if it never was: never any file
// work once read, so screens may call it while they paint.
std::string current();
// The entry current() names, from the same reading: what a reveal opens.
std::optional<DesktopEntry> currentEntry();

}  // namespace kestrova::FileManagerName
