#pragma once

#include <optional>
#include <string>
#include <string_view>

// How a trash shows what its files/ folder holds: each entry by the name it
// had where it came from (the last component of its record's Path=), not by
// the one it got in files/ when that name was taken there ("a.2.iso").
namespace kestrova::TrashShown {

// The path a record (a .trashinfo's text) names: its Path= in the
// [Trash Info] group, %XX decoded; none when it names none or the value is
// malformed.
std::optional<std::string> recordedPath(std::string_view record);

// `rest`, a path below files/ ("a.2.iso/2019/x.raw"), as the trash shows it:
// its first component by the record's name, the rest as it is. Without a
// record, or one naming no usable path, `rest` as it is.
std::string below(std::string_view rest, const std::optional<std::string>& record);

// `path`, inside `trashFolder`'s files/, as the trash shows it below files/,
// its entry's record read from info/ (never through a link); none for a
// path not inside files/.
std::optional<std::string> of(const std::string& path, const std::string& trashFolder);

}  // namespace kestrova::TrashShown
