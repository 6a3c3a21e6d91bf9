/*
 * Holds the flag's storage, false until a caller sets it.
 */
#include "core/RenderingFlag.h"

namespace kestrova::Tools {

bool rendering = false;

}  // namespace kestrova::Tools
