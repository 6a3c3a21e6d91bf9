#pragma once

#include "core/Clock.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::Tools {

using SharedLookup = std::function<std::optional<SharedPackages>(const ProjectCard&)>;

// One line per card and one per application in it, in the cards' order;
// after all of them a shared-packages line for each card of three or more
// applications that `shared` gives one for.
std::vector<std::string> projectsReportLines(const std::vector<ProjectCard>& cards, const SharedLookup& shared,
                                             Date now);

// "--projects": the project cards built from one findings scan and a
// one-second process sample. Prints nothing when no process or no project
// was found. False when the home folder is missing or is not a folder (said
// on standard error; nothing is printed).
bool projectsReport();

}  // namespace kestrova::Tools
