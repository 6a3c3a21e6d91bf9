#include "engine/monitor/UseOrder.h"

#include <algorithm>
#include <map>
#include <string>

namespace kestrova::UseOrder {

bool clearlyAhead(const AppUsage& b, const AppUsage& a) { return b.cores > a.cores * 1.25 + 0.05; }

void keepingEquals(std::vector<AppUsage>& usage, const std::vector<AppUsage>& previous) {
    std::stable_sort(usage.begin(), usage.end(), [](const AppUsage& a, const AppUsage& b) { return a.cores > b.cores; });
    if (previous.empty()) return;
    std::map<std::string, std::size_t> before;
    for (std::size_t i = 0; i < previous.size(); ++i) before.emplace(previous[i].id, i);
    std::vector<std::size_t> rank(usage.size());
    for (std::size_t i = 0; i < usage.size(); ++i) {
        const auto it = before.find(usage[i].id);
        rank[i] = it != before.end() ? it->second : previous.size() + i;
    }
    // Inserted busiest first, each moves forward past what it was ahead of
    // before and what is not clearly ahead of it; every later one uses no
    // more, so none is ever left behind one it is clearly ahead of.
    std::vector<std::size_t> order;
    order.reserve(usage.size());
    for (std::size_t i = 0; i < usage.size(); ++i) {
        std::size_t at = order.size();
        while (at > 0 && rank[order[at - 1]] > rank[i] && !clearlyAhead(usage[order[at - 1]], usage[i])) --at;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    std::vector<AppUsage> sorted;
    sorted.reserve(usage.size());
    for (const auto i : order) sorted.push_back(std::move(usage[i]));
    usage = std::move(sorted);
}

}  // namespace kestrova::UseOrder
