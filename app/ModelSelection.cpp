/*
 * Adds up what can be cleaned and keeps the ticks. The sums walk items() afresh on each call and
 * skip locked items, so a locked item adds no bytes even while its id is in selected(). toggle()
 * and setAll() change the set through modifySelected and then write the same answer to overrides_,
 * so both agree on an item the user has touched.
 */
#include "app/AppModel.h"

#include <algorithm>

namespace kestrova {

std::int64_t AppModel::total(Tier tier) const {
    std::int64_t sum = 0;
    for (const auto& item : items())
        if (item.tier == tier && !item.isLocked()) sum += item.size;
    return sum;
}

std::int64_t AppModel::ticked(Tier tier) const {
    std::int64_t sum = 0;
    for (const auto& item : items())
        if (item.tier == tier && !item.isLocked() && selected().count(item.id)) sum += item.size;
    return sum;
}

std::int64_t AppModel::cleanable() const {
    std::int64_t sum = 0;
    for (Tier tier : TierInfo::allCases) sum += total(tier);
    return sum;
}

// Without a tier, one unlocked item with a compressed size above 0 anywhere is enough.
bool AppModel::compresses(std::optional<Tier> tier) const {
    return std::any_of(items().begin(), items().end(), [&](const CleanItem& item) {
        return !item.isLocked() && item.compressed > 0 && (!tier || item.tier == *tier);
    });
}

std::vector<CleanItem> AppModel::selectedItems() const {
    std::vector<CleanItem> out;
    for (const auto& item : items())
        if (!item.isLocked() && selected().count(item.id)) out.push_back(item);
    return out;
}

// False for a tier with no unlocked item, so an empty tier does not count as fully ticked.
bool AppModel::allSelected(Tier tier) const {
    bool any = false;
    for (const auto& item : items()) {
        if (item.tier != tier || item.isLocked()) continue;
        if (!selected().count(item.id)) return false;
        any = true;
    }
    return any;
}

void AppModel::toggle(const CleanItem& item) {
    if (item.isLocked()) return;
    // Read before the set changes, so the set and the override take the same value.
    const bool on = !selected().count(item.id);
    modifySelected([&](std::set<std::string>& ids) {
        if (on)
            ids.insert(item.id);
        else
            ids.erase(item.id);
    });
    overrides_[item.id] = on;
}

void AppModel::setAll(Tier tier, bool on) {
    for (const auto& item : itemsOf(tier)) {
        if (item.isLocked()) continue;
        modifySelected([&](std::set<std::string>& ids) {
            if (on)
                ids.insert(item.id);
            else
                ids.erase(item.id);
        });
        overrides_[item.id] = on;
    }
}

}  // namespace kestrova
