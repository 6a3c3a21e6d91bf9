#include "ui/design/Words.h"

#include <array>

namespace kestrova::Words {

std::string number(long long count) {
    static const std::array<const char*, 11> words{"Zero", "One",   "Two",   "Three", "Four", "Five",
                                                   "Six",  "Seven", "Eight", "Nine",  "Ten"};
    if (count >= 0 && count <= 10) return words[size_t(count)];
    return std::to_string(count);
}

}  // namespace kestrova::Words
