#pragma once

namespace kestrova::Env {

// The values every view reads from its surroundings.

// The reduce-motion accessibility setting. Qt has no such hint, so it is a
// process-wide switch (off by default) the shell sets.
bool reduceMotion();
void setReduceMotion(bool on);

// Tools::rendering: snapshots are being drawn, decoration stands still.
bool rendering();

// The slow-motion factor (KESTROVA_SLOWMO), at least 0.1.
double slow();

}  // namespace kestrova::Env
