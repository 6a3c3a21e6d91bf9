#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrova {

class Anim;

// A faint white wash behind a row while the pointer is over it (fixed
// 0.18 s ease-out).
class HoverWash : public QObject {
    Q_OBJECT
public:
    explicit HoverWash(QWidget* target, double radius = 0);
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    double amount() const;  // 0..1, the wash shown now

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* target_;
    double radius_;
    bool hover_ = false;
    Anim* anim_;
};

// A tile rises 1.5 points and casts a dark shadow while hovered (Motion
// snappy). Under reduced motion only the shadow shows.
class HoverLift : public QObject {
    Q_OBJECT
public:
    explicit HoverLift(QWidget* target, double radius = 14);
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    double amount() const;

signals:
    void hoveredChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    bool pointerOver() const;
    QWidget* target_;
    double radius_;
    bool hover_ = false;
    Anim* anim_;
    QPointer<QWidget> window_;  // watched once the target was first entered
};

HoverWash* hoverWash(QWidget* w, double radius = 0);
HoverLift* hoverLift(QWidget* w, double radius = 14);

}  // namespace kestrova
