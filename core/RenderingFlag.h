#pragma once

namespace kestrova::Tools {

// Set by the snapshot renderer and the speed and projects reports before any
// work starts, never cleared. While set, nothing is saved to disk and
// decorative animation stands still. Written once on the main thread before
// other threads exist, so it needs no lock.
extern bool rendering;

}  // namespace kestrova::Tools
