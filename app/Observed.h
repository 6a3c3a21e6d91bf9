#pragma once

#include <utility>

namespace kestrova {

// One observed field's value and its announcement rule: storing a value
// equal to the current one announces nothing, unless the field is one that
// always announces (its type has no equality the views may rely on). The
// value is stored either way. In-place changes always announce; the owner
// does that around edit().
template <class T, bool alwaysAnnounce = false>
class Observed {
public:
    Observed() = default;
    explicit Observed(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    // Stores `value`; true when the change must be announced.
    bool set(T value) {
        bool differs = true;
        if constexpr (!alwaysAnnounce) differs = !(value_ == value);
        value_ = std::move(value);
        return differs;
    }
    T& edit() { return value_; }

private:
    T value_{};
};

}  // namespace kestrova
