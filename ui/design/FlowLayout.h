#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>

#include <optional>
#include <vector>

namespace kestrova {

// Lines children up left to right at their ideal sizes and starts a new row
// when the next one would not fit, like words in a paragraph. Rows are left
// aligned, children sit at the top of their row, and the first child of a
// row is placed even when it is wider than the room (it overflows).
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 6);
    ~FlowLayout() override;

    double flowSpacing() const { return spacing_; }

    // The size of children of these ideal sizes within a width (none: open).
    static QSizeF measure(const std::vector<QSizeF>& sizes, double spacing, std::optional<double> limit);
    // Where each child goes inside the bounds.
    static std::vector<QRectF> place(const std::vector<QSizeF>& sizes, double spacing, const QRectF& bounds);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> idealSizes() const;
    QList<QLayoutItem*> items_;
    double spacing_;
};

}  // namespace kestrova
