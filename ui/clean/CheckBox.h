#pragma once

#include <QColor>
#include <QWidget>

namespace kestrova {

class Anim;

// The tick box of the finding rows and the tier tiles: a rounded square
// filled with the tint when ticked (a check) or partly ticked (a minus), a
// lock instead of the box when the finding cannot be ticked. A plain drawing:
// whoever holds it decides what a click does. Changes of `on` spring
// (0.24 / 0.55, fixed).
class CheckBox : public QWidget {
    Q_OBJECT
public:
    CheckBox(bool on, bool partial, bool locked, QColor tint, double size = 18, QWidget* parent = nullptr);

    // `ticked`: how far the tick has come in, 0..1 (springs pass 1).
    static void paint(QPainter& p, const QRectF& box, double ticked, bool partial, bool locked, const QColor& tint);
    static constexpr double radiusShare = 0.33;
    static constexpr double markShare = 0.55;

    void setOn(bool on);
    void setPartial(bool partial);
    void setLocked(bool locked);
    bool on() const { return on_; }
    double ticked() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_, partial_, locked_;
    QColor tint_;
    double size_;
    Anim* tick_;
};

}  // namespace kestrova
