/*
 * Gives each recommendation reason its tag's words, symbol and colours, and defines equality for
 * actions and impacts. The defaulted comparison of Rec relies on those two operators, so a payload
 * they skip cannot make two recommendations differ.
 */
#include "app/Rec.h"

namespace kestrova {

namespace RecReasonInfo {

namespace {
// Fill for both waiting reasons, and the fallback in bg().
constexpr Color grey = Color::hex(0x2A2C33);
}

std::string_view label(RecReason r) {
    switch (r) {
        case RecReason::slow: return "Slow now";
        case RecReason::memory: return "Memory tight";
        case RecReason::disk: return "Disk low";
        case RecReason::wait: return "Can wait";
        case RecReason::snoozed: return "Not now";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unhandled one.
    return "";
}

std::string_view symbol(RecReason r) {
    switch (r) {
        case RecReason::slow: return "bolt.fill";
        case RecReason::memory: return "memorychip";
        case RecReason::disk: return "internaldrive";
        case RecReason::wait:
        case RecReason::snoozed: return "clock";
    }
    return "";
}

Color fg(RecReason r) {
    switch (r) {
        case RecReason::slow: return Palette::orangeText;
        case RecReason::memory: return Palette::memText;
        case RecReason::disk: return Palette::amberText;
        case RecReason::wait:
        case RecReason::snoozed: return Palette::text2;
    }
    return Palette::text2;
}

Color bg(RecReason r) {
    switch (r) {
        case RecReason::slow: return Palette::orange.opacity(0.14);
        case RecReason::memory: return Palette::browser.opacity(0.15);
        case RecReason::disk: return Palette::amber.opacity(0.14);
        case RecReason::wait:
        case RecReason::snoozed: return grey;
    }
    return grey;
}

}  // namespace RecReasonInfo

// Only the payload that belongs to the kind counts: two quits of "a" are equal even if their `tab`
// differs.
bool RecAction::operator==(const RecAction& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::quit:
        case Kind::relaunch: return app == o.app;
        // Order matters: {"a", "b"} is not equal to {"b", "a"}.
        case Kind::freeItems: return items == o.items;
        case Kind::open: return tab == o.tab;
        case Kind::stopLeftovers:
        case Kind::restart:
        case Kind::clearCaches: return true;
    }
    return true;
}

// The kind is compared first, so cpu("a") and memory("a") differ despite the shared id.
bool RecImpact::operator==(const RecImpact& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::cpu:
        case Kind::memory: return id == o.id;
        case Kind::disk: return bytes == o.bytes;
        case Kind::swap: return true;
    }
    return true;
}

}  // namespace kestrova
