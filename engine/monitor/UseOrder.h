#pragma once

#include "engine/monitor/Grouping.h"

#include <vector>

namespace kestrova::UseOrder {

// `b` uses clearly more of the processor than `a`: a quarter more and a
// twentieth of a core besides.
bool clearlyAhead(const AppUsage& b, const AppUsage& a);

// Busiest first, but an application never passes one it was behind in
// `previous` unless it is clearly ahead of it: near-equals swapping sample
// to sample would move the line or button the user is looking at. Only the
// ids of `previous` count; none ends up behind one it is clearly ahead of.
void keepingEquals(std::vector<AppUsage>& usage, const std::vector<AppUsage>& previous);

}  // namespace kestrova::UseOrder
