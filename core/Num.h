#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::Num {

// printf-style "%.Nf" without any locale: the separator is always a point and
// rounding is printf's (exact binary value, ties to even).
std::string fixed(double value, int decimals);

// A whole text that parses as a floating-point number ("3", "+0.5", "1e3",
// "nan", "inf"); anything else, blanks included, gives none.
std::optional<double> parseDouble(std::string_view text);

std::optional<std::int64_t> parseInt(std::string_view text);

}  // namespace kestrova::Num
