#pragma once

namespace kestrova {

// Whether a store writes its file. Snapshot rendering builds its stores with
// saving off, so drawing the screens never changes what the user has.
enum class Saving { on, off };

}  // namespace kestrova
