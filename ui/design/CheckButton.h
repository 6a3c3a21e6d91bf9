#pragma once

#include "ui/design/Typeset.h"

#include <QAbstractButton>

namespace kestrova {

// A check box with its label on the right: a small rounded square on the
// dark track, filled with the tint and a dark check mark when on.
class CheckButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double box = 14;
    static constexpr double gap = 6;

    explicit CheckButton(const QString& text, QColor tint, double size = 12, QWidget* parent = nullptr);
    TextStyle labelStyle() const;
    QSize sizeHint() const override;
    // The box and its label in a rectangle (galleries draw it in place).
    static void paint(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, QColor tint,
                      bool on, bool hovered);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QColor tint_;
    double size_;
    bool hover_ = false;
};

}  // namespace kestrova
