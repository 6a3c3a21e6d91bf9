#pragma once

#include <QColor>
#include <QWidget>

namespace kestrova {

// The shape the Home tab's main cards share: the panel with a glow of the
// card's colour from its top leading corner and a border in that colour,
// radius 16, at least 146 high.
class GlowCard : public QWidget {
    Q_OBJECT
public:
    GlowCard(QColor tint, double glow, double border, QWidget* parent = nullptr);
    void setTint(QColor tint);
    QColor tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_;
    double glow_, border_;
};

}  // namespace kestrova
