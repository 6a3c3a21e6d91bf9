#pragma once

#include "engine/monitor/Snapshot.h"

#include <string>

namespace kestrova::SwapText {

// The compressed memory's name, "zram" or "zswap"; empty without one.
std::string name(Compressor compressor);

// Where swap lives, to follow the word "swap": " on your disk" (partitions
// and files), " in zram", " in zram and on your disk"; empty without swap.
std::string where(const SwapPlaces& places);

}  // namespace kestrova::SwapText
