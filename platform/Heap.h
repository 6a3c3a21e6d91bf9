#pragma once

namespace kestrova::Heap {

// Hands the memory freed so far back to the system: the free pages inside
// every arena, which the allocator otherwise keeps for reuse, so a process
// that runs all day would stay near the peak of a large passing job (a
// measurement that made the package index).
void giveBack();

}  // namespace kestrova::Heap
