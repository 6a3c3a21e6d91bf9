/*
 * Reads the rendering flag and slow-motion factor afresh on each call, storing just the
 * reduce-motion switch here.
 */
#include "ui/design/Env.h"

#include "core/Motion.h"
#include "core/Rendering.h"

namespace kestrova::Env {

namespace {
bool reduce = false;
}

bool reduceMotion() { return reduce; }
void setReduceMotion(bool on) { reduce = on; }
bool rendering() { return Tools::rendering; }
double slow() { return Motion::slow(); }

}  // namespace kestrova::Env
