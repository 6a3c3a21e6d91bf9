#include "core/Environment.h"
#include "platform/Trash.h"

namespace kestrova {

// Lives in core because the data home comes from the environment, which
// only core reads.
Trash Trash::home() { return Trash(Environment::current().xdgDataHome + "/Trash"); }

}  // namespace kestrova
