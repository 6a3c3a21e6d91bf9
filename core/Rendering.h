#pragma once

namespace kestrova::Tools {

// Set by the snapshot renderer and the speed and projects reports before any
// work starts, never cleared. While set, decorative animation stands still
// and the alert rules say nothing. (Saving is not its business: the stores
// the renderer builds are made with saving off.) Written once on the main
// thread before other threads exist, so it needs no lock.
extern bool rendering;

}  // namespace kestrova::Tools
