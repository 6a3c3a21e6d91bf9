#pragma once

#include "platform/DesktopEntries.h"

#include <memory>

namespace kestrova {

struct Environment;

// The session's application catalogue: the desktop entries of the data
// folders the environment names, shared by every reader and read again only
// when one of their applications folders changed.
namespace DesktopCatalogue {

DesktopEntries::Sources sourcesFor(const Environment& env);
// Safe from any thread; cheap while nothing changed.
std::shared_ptr<const DesktopEntries> live();

}  // namespace DesktopCatalogue

}  // namespace kestrova
