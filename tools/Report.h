#pragma once

#include "core/UnreadableFolders.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Report {

// What the reports put between the parts of one line.
inline constexpr const char* kDot = " \xC2\xB7 ";  // " · "

// Control characters (C0, DEL, C1) written visibly: "\e", "\a", "\n", "\t",
// "\r", else "\xHH"; bytes that are not UTF-8 become "\xHH" as well, and the
// direction controls "\uHHHH". A file name printed as it is could retitle
// the terminal, clear it, forge rows or reverse the text after it.
std::string visible(std::string_view text);

// The column rule of every text report: exactly `width` user-perceived
// characters, left-aligned; a longer text is cut to width - 1 and "…". The
// text is made visible first, and an escape is never cut in half.
std::string pad(std::string_view text, int width);

// Width of a text in a column: each grapheme cluster counts one, each escape
// as wide as it is written.
int characters(std::string_view text);

// The last `count` characters of a text, made visible first; the whole text
// when it is shorter. Nothing marks the cut, and an escape is kept whole or
// left out.
std::string tail(std::string_view text, int count);

// One line to standard output.
void line(std::string_view text);

// Elapsed seconds as the reports print them: "%.1f".
std::string seconds(double s);

// Whether the home folder can be reported on: one that is missing, is not a
// folder, cannot be read or is the empty mount point of a mount the system
// declares there is said on standard error, and the report then does not run.
bool homeIsFolder(const std::string& home);

// The folders inside the home a report could not read, each said on
// standard error with why; past the first few, how many more. What they
// hold is missing from the report, which still ran.
void unreadableFolders(const UnreadableFolders& folders);

// The FUSE and network mounts in the home folder that did not answer in
// time (SilentMounts), as the home's paths read: a report leaves them out.
std::vector<std::string> silentMounts(const std::string& home);

// Says on standard error of each mount a report left out that it did not
// answer ("kestrova: ~/remote did not answer; left out").
void leftOut(const std::vector<std::string>& mounts, const std::string& home);

// Larger size first; equal sizes keep the order the engine delivered.
template <typename T>
void sortBySize(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.size > b.size; });
}

}  // namespace kestrova::Report
