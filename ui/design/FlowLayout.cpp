/*
 * Lays items out in rows, left to right, wrapping when the next one would pass the right edge.
 * measure() gives the size behind the hints and place() the rectangles for setGeometry(). Both
 * walk the sizes with the same wrapping rule and must change together, or the reported height
 * stops matching the rows placed.
 */
#include "ui/design/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

FlowLayout::FlowLayout(QWidget* parent, double spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QSizeF FlowLayout::measure(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> limit) {
    double room = limit.value_or(std::numeric_limits<double>::infinity());
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const auto& s : sizes) {
        // The x > 0 test keeps an item wider than the room from leaving an empty row above it.
        // With room 100, spacing 10 and widths 60, 30, 40, the second ends at exactly 100 and
        // stays; the third wraps.
        if (x > 0 && x + s.width() > room) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
        // x already includes the gap after this item, so it is taken off again.
        widest = std::max(widest, x - spacing);
    }
    return {std::min(widest, room), y + rowHeight};
}

std::vector<QRectF> FlowLayout::place(const std::vector<QSizeF>& sizes, double spacing,
                                      const QRectF& bounds) {
    std::vector<QRectF> out;
    out.reserve(sizes.size());
    double x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const auto& s : sizes) {
        if (x > bounds.left() && x + s.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out.emplace_back(QPointF(x, y), s);
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, s.height());
    }
    return out;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return int(items_.size()); }
// value() yields null for an index out of range, which is how callers of a QLayout find the end.
QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

std::vector<QSizeF> FlowLayout::idealSizes() const {
    std::vector<QSizeF> out;
    for (auto* item : items_)
        if (!item->isEmpty()) out.emplace_back(item->sizeHint());
    return out;
}

QSize FlowLayout::sizeHint() const {
    QSizeF s = measure(idealSizes(), spacing_, std::nullopt);
    auto m = contentsMargins();
    return QSize(int(std::ceil(s.width())) + m.left() + m.right(),
                 int(std::ceil(s.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    auto m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const {
    auto m = contentsMargins();
    double room = width - m.left() - m.right();
    return int(std::ceil(measure(idealSizes(), spacing_, room).height())) + m.top() + m.bottom();
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRectF inner = QRectF(rect).marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> shown;
    for (auto* item : items_)
        if (!item->isEmpty()) shown.push_back(item);
    // Rectangles are matched to items by index, so this filter and order must stay those of
    // idealSizes().
    auto places = place(idealSizes(), spacing_, inner);
    for (size_t i = 0; i < shown.size(); ++i) shown[i]->setGeometry(places[i].toAlignedRect());
}

}  // namespace kestrova
