#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kestrova {

// Box layouts without margins, so the spacing is the only gap; set on
// `owner` when one is given.
QHBoxLayout* tightRow(int spacing, QWidget* owner = nullptr);
QVBoxLayout* tightColumn(int spacing, QWidget* owner = nullptr);

}  // namespace kestrova
