#pragma once

#include "core/Palette.h"
#include "engine/monitor/Grouping.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::AppColor {

// Applications with a colour of their own, by bundle identifier.
const std::map<std::string, Color>& known();
// The six colours every other application cycles through.
const std::vector<Color>& cycle();
// 64-bit FNV-1a over the bytes as they are.
std::uint64_t fnv1a(std::string_view bytes);
// An application group's identity colour, the same on every screen and in
// every run: its known colour by bundle identifier, else the cycle colour
// at the hash of its id modulo 6.
Color color(const AppUsage& app);

}  // namespace kestrova::AppColor
