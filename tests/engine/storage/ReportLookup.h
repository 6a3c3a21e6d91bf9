#pragma once

#include "engine/storage/StorageReport.h"

namespace kestrova::test {

// The report's category of kind `k`; null when it has none.
inline const StorageCategory* category(const StorageReport& r, StorageKind k) {
    for (const auto& c : r.categories)
        if (c.kind == k) return &c;
    return nullptr;
}

}  // namespace kestrova::test
