#pragma once

#include "core/Finding.h"
#include "core/Palette.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// How a finding looks in every list of findings: its icon (a symbol of the
// glyph registry and a tint) and three readings of its note. Worked out from
// the finding's own fields on every call; nothing is stored.
namespace FindingLook {

struct Kind {
    std::string_view symbol;
    Color tint;
    bool operator==(const Kind&) const = default;
};

// The first matching rule of the look table: the id's rules first, then the
// lowercased name's.
Kind kind(const CleanItem& item);
inline std::string_view symbol(const CleanItem& item) { return kind(item).symbol; }
inline Color tint(const CleanItem& item) { return kind(item).tint; }

// The note says the owning application is open right now.
bool isOpen(const CleanItem& item);
// "Changed today", "Changed yesterday" or none, from the note's markers.
std::optional<std::string> recentLabel(const CleanItem& item);
// The note without its status markers, its parts joined by ", ".
std::string shortNote(const CleanItem& item);

// Every symbol kind() can give, for checks against the registry.
const std::vector<std::string_view>& symbols();

}  // namespace FindingLook

}  // namespace kestrova
