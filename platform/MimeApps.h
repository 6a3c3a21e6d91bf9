#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Which application opens a kind of file, by the freedesktop mime-apps rules.
namespace kestrova::MimeApps {

// The mimeapps.list files in precedence order: the config home, each config
// folder (default /etc/xdg), the data home's and each data folder's
// "applications" (default /usr/local/share and /usr/share); in each, the
// lists of the desktops in `currentDesktop` (XDG_CURRENT_DESKTOP, lower case,
// "kde-mimeapps.list") before the plain one.
std::vector<std::string> listFiles(const std::string& configHome, const std::string& configDirs,
                                   const std::string& dataHome, const std::string& dataDirs,
                                   const std::string& currentDesktop);

// The desktop id (without ".desktop") that opens `mimeType`: the first
// installed one a [Default Applications] line names, the most important file
// first; else the first installed one an [Added Associations] line names that
// no more important [Removed Associations] line takes back. None when no file
// names one. Missing files, and files that are not small regular files, are
// passed over.
std::optional<std::string> handlerOf(const std::string& mimeType, const std::vector<std::string>& files,
                                     const std::function<bool(const std::string& id)>& installed);

}  // namespace kestrova::MimeApps
