#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Report {

// The column rule of every text report: exactly `width` user-perceived
// characters, left-aligned; a longer text is cut to width - 1 and "…".
std::string pad(std::string_view text, int width);

// Number of grapheme clusters in a UTF-8 text.
int characters(std::string_view text);

// One line to standard output (reports never write to standard error).
void line(std::string_view text);

// Elapsed seconds as the reports print them: "%.1f".
std::string seconds(double s);

// Larger size first; equal sizes keep the order the engine delivered.
template <typename T>
void sortBySize(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.size > b.size; });
}

}  // namespace kestrova::Report
