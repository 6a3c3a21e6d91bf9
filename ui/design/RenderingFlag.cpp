/*
 * Defines the shared flag Tools::rendering, which starts out false.
 */
#include "ui/design/RenderingFlag.h"

namespace kestrova::Tools {

bool rendering = false;

}  // namespace kestrova::Tools
