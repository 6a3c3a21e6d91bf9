/*
 * Gives the flag its single definition; it starts out false.
 */
#include "core/Rendering.h"

namespace kestrova::Tools {

bool rendering = false;

}  // namespace kestrova::Tools
