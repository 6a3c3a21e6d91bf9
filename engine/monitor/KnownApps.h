#pragma once

#include <set>
#include <string>

namespace kestrova {

// The applications some rules name, by identifier: each table holds the
// bundle identifiers the rules were written with and, beside them, the
// desktop ids of the same programs and roles on Linux.
namespace KnownApps {

// Never offered for quitting: terminals, file managers, editors, system
// monitors and the like.
const std::set<std::string>& kept();
// Quitting them loses nothing: settings, stores, weather.
const std::set<std::string>& nothingToSave();
// Browsers of one engine family.
const std::set<std::string>& browsers();
// The calculator the action self-test opens, quits and relaunches.
const std::set<std::string>& calculators();

}  // namespace KnownApps

}  // namespace kestrova
