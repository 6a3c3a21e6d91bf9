#pragma once

#include "ui/design/Curve.h"
#include "ui/design/Typeset.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace kestrova {

class Anim;

// Draws `now` in `rect` with the characters it does not share with `old`
// rolling up out of and into the line, `t` of the way (0..1).
void drawRoll(QPainter& p, const QRectF& rect, const TextStyle& s, const QString& old, const QString& now, double t,
              Qt::Alignment align);
// Where drawRoll moves anything: the characters that change, from the top
// of `rect` to its bottom, when the texts are as wide, so the characters
// around them stay where they are. Empty when the texts' widths differ.
QRectF rollingSpan(const QRectF& rect, const TextStyle& s, const QString& old, const QString& now,
                   Qt::Alignment align);

// A count drawn inside a painted widget that rolls like a numeric-text label
// when it changes, repainting only where it was last drawn.
class RollingText : public QObject {
    Q_OBJECT
public:
    explicit RollingText(QWidget* owner);
    // A new text rolls in over `curve` (lands at once the first time and
    // while rendering); the same text starts nothing.
    void set(const QString& text, const Curve& curve);
    QString text() const { return now_; }
    double progress() const;
    bool running() const;
    void paint(QPainter& p, const QRectF& rect, const TextStyle& s,
               Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

private:
    QPointer<QWidget> owner_;
    QString old_, now_;
    bool given_ = false;
    QRectF drawn_;
    Anim* change_;
};

}  // namespace kestrova
