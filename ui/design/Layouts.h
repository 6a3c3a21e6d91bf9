#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace kestrova {

// Box layouts without margins, so the spacing is the only gap; set on
// `owner` when one is given.
QHBoxLayout* tightRow(int spacing, QWidget* owner = nullptr);
QVBoxLayout* tightColumn(int spacing, QWidget* owner = nullptr);

// The one rule for whatever can wrap: a view whose height follows its width
// is as high as a layout finds its lines need, never held to the one
// line's height its size hint gives. Every Label that may wrap keeps it
// on its own; views that hold wrapping text (a card, a banner) take it too.
void asHighAsItsLines(QWidget* view);

}  // namespace kestrova
