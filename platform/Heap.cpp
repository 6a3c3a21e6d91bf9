#include "platform/Heap.h"

#include <malloc.h>

namespace kestrova::Heap {

void giveBack() {
#ifdef __GLIBC__
    // Every arena's, not only the main heap's: the jobs run on worker
    // threads, which allocate from arenas of their own.
    ::malloc_trim(0);
#endif
}

}  // namespace kestrova::Heap
