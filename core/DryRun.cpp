#include "core/DryRun.h"

#include "core/Environment.h"

#include <unistd.h>

namespace kestrova::DryRun {

std::optional<std::string> mode() { return Environment::current().dryRun; }
bool on() { return mode().has_value(); }
bool fails() { return mode() && *mode() == "fail"; }

void pause(double seconds) {
    if (!(seconds > 0)) return;
    ::usleep(static_cast<useconds_t>(seconds * 1e6));
}

}  // namespace kestrova::DryRun
