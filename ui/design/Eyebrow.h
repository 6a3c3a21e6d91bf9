#pragma once

#include "core/Palette.h"
#include "ui/design/Colors.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace kestrova {

// The small section heading above a main card: a sparkle in the accent
// colour, then the text in spaced capitals.
class Eyebrow : public QWidget {
    Q_OBJECT
public:
    explicit Eyebrow(const QString& text, QColor color = Colors::q(Palette::amber), QWidget* parent = nullptr);
    void set(const QString& text, QColor color);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
};

}  // namespace kestrova
