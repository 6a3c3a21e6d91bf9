#pragma once

#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::SwapText {

// The compressed memory's name, "zram" or "zswap"; empty without one.
std::string name(Compressor compressor);

// The compressed memory in use, each with the room it takes in RAM: the one
// `compressor` names first, then the other while it holds memory too.
std::vector<std::pair<std::string, std::int64_t>> compressors(Compressor compressor, const CompressedRoom& room);

// "zram takes 734 MB", the other one's own figure after it while both hold
// memory: "zram takes 734 MB, zswap 290 MB"; empty without compressed memory.
std::string takes(Compressor compressor, const CompressedRoom& room);

// Where swap lives, to follow the word "swap": " on your disk" (partitions
// and files), " in zram", " in zram and on your disk"; empty without swap.
std::string where(const SwapPlaces& places);

}  // namespace kestrova::SwapText
