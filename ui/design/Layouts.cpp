/*
 * Makes box layouts with no margins and lets views whose height follows their width grow past
 * their hint.
 */
#include "ui/design/Layouts.h"

#include <QBoxLayout>
#include <QWidget>

namespace kestrova {

namespace {

template <class Box>
Box* tight(int spacing, QWidget* owner) {
    auto* box = owner ? new Box(owner) : new Box;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

}  // namespace

QHBoxLayout* tightRow(int spacing, QWidget* owner) { return tight<QHBoxLayout>(spacing, owner); }
QVBoxLayout* tightColumn(int spacing, QWidget* owner) { return tight<QVBoxLayout>(spacing, owner); }

void asHighAsItsLines(QWidget* view) {
    QSizePolicy policy = view->sizePolicy();
    // Minimum makes the hint's height a floor; the copied policy keeps the horizontal setting and
    // height-for-width.
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    view->setSizePolicy(policy);
}

}  // namespace kestrova
