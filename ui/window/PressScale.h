#pragma once

#include <QObject>

class QAbstractButton;

namespace kestrova {

class Anim;

// The press feedback of whole-card buttons: the card shrinks to 99 % about
// its centre while pressed, over a fixed 0.12 s ease-out.
class PressScale : public QObject {
    Q_OBJECT
public:
    static constexpr double pressed = 0.99;
    explicit PressScale(QAbstractButton* button);
    double scale() const;
    void setPressed(bool on);

private:
    void apply();
    QAbstractButton* button_;
    bool down_ = false;
    Anim* anim_;
};

PressScale* pressScale(QAbstractButton* button);

}  // namespace kestrova
