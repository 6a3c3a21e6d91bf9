#pragma once

#include "engine/storage/HistoryData.h"

namespace kestrova {

// Three-way merge of the history: `base` is what this writer last read or
// wrote, `ours` its copy now, `theirs` what the file holds now (another
// writer saved meanwhile). What only one side changed is taken from it:
// readings and cleans are joined (what either side dropped stays dropped),
// map entries follow whichever side changed them, and when both changed one
// entry the later time wins; two different growth reports keep the newer.
HistoryData mergeHistory(const HistoryData& base, const HistoryData& ours, const HistoryData& theirs);

}  // namespace kestrova
