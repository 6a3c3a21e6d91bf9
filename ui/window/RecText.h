#pragma once

#include "app/ModelRecords.h"
#include "app/Rec.h"
#include "ui/design/Labels.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kestrova::RecText {

// The tag of a reason.
ReasonLook reasonLook(RecReason reason);

// The first character upper-cased, the rest unchanged.
QString capitalizedFirst(const QString& text);
// "Done. " and the effect with its first character upper-cased, then ".".
QString doneLine(const Rec& rec);
// The key both the hero card and a row compare the model's armed key with.
std::string armKey(const Rec& rec);

// The hero's main button by the fix's state and the armed key.
QString heroLabel(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed);

// A row's button: what leads the text and the text.
enum class RowMark { none, clock, spinner, check };
struct RowButton {
    RowMark mark = RowMark::none;
    QString text;
    bool armed = false;
    bool operator==(const RowButton&) const = default;
};
RowButton rowButton(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed);

// The batch button's tooltip: what each safe fix does, joined, then that
// none of them has anything to save; empty without safe fixes.
QString safeTip(const std::vector<Rec>& safe);
// The batch button shows while a batch runs or when two or more fixes are safe.
bool showsBatch(const std::optional<BatchProgress>& batch, std::size_t safeCount);
// "Working, 2 of 3" while a batch runs (the fix in progress, never past the
// total), else "Do the 3 safe ones".
QString batchLabel(const std::optional<BatchProgress>& batch, std::size_t safeCount);

}  // namespace kestrova::RecText
