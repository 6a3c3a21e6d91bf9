#pragma once

#include "ui/design/Shadow.h"

#include <QGraphicsEffect>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QString>

class QWidget;

namespace kestrova {

// How a view is drawn without changing its layout: opacity, an offset, and a
// scale about an anchor (fractions of its size, 0.5/0.5 the centre).
struct Look {
    double opacity = 1;
    QPointF offset;
    double scale = 1;
    QPointF anchor{0.5, 0.5};
    bool identity() const { return opacity == 1 && offset.isNull() && scale == 1; }
    static Look mix(const Look& a, const Look& b, double t);  // anchor taken from b
    bool operator==(const Look&) const = default;
};

// The one graphics effect a widget carries. Each modifier (press scale,
// entrance, shake, lift, transitions) writes its own named part; the parts
// combine (opacities and scales multiply, offsets add) and shadows are drawn
// under the content, moving and scaling with it.
class VisualEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The widget's effect, installed on first use.
    static VisualEffect* of(QWidget* w);
    // Whether w or a widget it lies in is drawn moving, fading or scaling:
    // through a picture of it that any repaint inside makes again whole.
    static bool inMotion(const QWidget* w);
    // For a view that paints every pixel of its rectangle: it is opaque to Qt
    // (Qt::WA_OpaquePaintEvent) only while nothing it lies in is in motion.
    // Qt leaves an opaque view out of every repaint of the views around it,
    // also of one drawn through its picture: where that picture moved or
    // faded in, the view's place kept the pixels of before (another tab's).
    // Once the motion ends the view paints itself again.
    static void opaqueAtRest(QWidget* w, bool on);
    // Brings w's opacity in line after w moved into another view.
    static void syncOpaque(QWidget* w);

    void setLook(const QString& part, const Look& look);
    void setShadow(const QString& part, const ShadowStyle& shadow);
    Look look(const QString& part) const { return looks_.value(part); }
    Look combined() const;
    QTransform transformFor(const QRectF& rect) const;
    // `move`, a transform added to the painter's, with a translation that
    // lands off the device's pixels put on the nearest one.
    static QTransform placed(const QPainter& p, const QTransform& move);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit VisualEffect(QObject* parent) : QGraphicsEffect(parent) {}
    void settle();
    // Watches the window's repaints while the widget is drawn moved or
    // scaled; none otherwise.
    void watchWindow(bool on);
    // Asks for a repaint of where the widget's own rectangle is drawn now.
    void repaintDrawn();
    bool shadowed() const;  // any shadow part that shows
    QRectF drawnArea() const;  // where the widget is drawn now, in its own points
    void repaint(const QRectF& before);
    QMap<QString, Look> looks_;
    QMap<QString, ShadowStyle> shadows_;
    bool moving_ = false;  // drawn moving, fading or scaling
    QPixmap picture_;  // the widget as last drawn
    QPoint pictureAt_;
    QPointer<QWidget> window_;  // watched while drawn moved or scaled
};

}  // namespace kestrova
