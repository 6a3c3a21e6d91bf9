#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kestrova {

// Box layouts without margins, so the spacing is the only gap; set on
// `owner` when one is given.
QHBoxLayout* tightRow(int spacing, QWidget* owner = nullptr);
QVBoxLayout* tightColumn(int spacing, QWidget* owner = nullptr);

// A view whose height follows its width (a label that wraps) as high as a
// layout finds it needs: the fixed height a label keeps on its own is one
// line's, and a layout never makes it taller.
void asHighAsItsLines(QWidget* view);

}  // namespace kestrova
