#pragma once

#include <string>

namespace kestrova::Tools {

// --render <folder>: this machine's findings, ticks, disk and process
// figures put into a passive model, then each built screen drawn into
// <folder>. Prints "wrote <path>" per picture; a picture that could not be
// written is named on standard error and makes the result false.
bool render(const std::string& folder, bool growth);

}  // namespace kestrova::Tools
