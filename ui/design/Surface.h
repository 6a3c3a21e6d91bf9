#pragma once

#include "core/Palette.h"

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kestrova {

// The standard card surface: a filled rounded rectangle, a 1-point border
// inside its edge and a faint white highlight along the top that fades out
// by the vertical centre.
struct PanelLook {
    double radius = 14;
    QColor fill;
    QColor stroke;
    static PanelLook standard();
};

namespace Surface {
void paintPanel(QPainter& p, const QRectF& rect, const PanelLook& look = PanelLook::standard());
// The two layers of a panel that go over its content: the border and the
// top highlight.
void paintPanelFill(QPainter& p, const QRectF& rect, const PanelLook& look);
void paintPanelEdge(QPainter& p, const QRectF& rect, const PanelLook& look);
// The same edge stroked afresh, never copied from a kept picture.
void strokePanelEdge(QPainter& p, const QRectF& rect, const PanelLook& look);
// The 1-point line of a hairline placed by an alignment: its vertical part
// picks the top edge, the middle or the bottom edge; an alignment without a
// vertical part (leading, trailing) means the middle. Always full width.
QRectF hairlineRect(const QRectF& rect, Qt::Alignment alignment);
void paintHairline(QPainter& p, const QRectF& rect, Qt::Alignment edge = Qt::AlignTop, QColor color = {});
}  // namespace Surface

// Fills a panel behind a widget's own painting and its children, and lays
// its border and top highlight over them (taking no mouse events). It adds
// no padding: callers pad their content first.
class Panel : public QObject {
    Q_OBJECT
public:
    Panel(QWidget* target, const PanelLook& look);
    void setLook(const PanelLook& look);
    const PanelLook& look() const { return look_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEdge();
    QWidget* target_;
    PanelLook look_;
    QWidget* edge_;
};

// A 1-point line over a widget, placed by an alignment (see hairlineRect),
// above its children; takes no mouse events.
class Hairline : public QWidget {
    Q_OBJECT
public:
    Hairline(QWidget* target, Qt::Alignment edge, QColor color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    Qt::Alignment edge_;
    QColor color_;
};

Panel* panel(QWidget* w, double radius = 14, QColor fill = {}, QColor stroke = {});
Hairline* hairline(QWidget* w, Qt::Alignment edge = Qt::AlignTop, QColor color = {});

}  // namespace kestrova
