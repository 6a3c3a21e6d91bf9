#pragma once

#include "app/ModelRecords.h"

#include <QWidget>

namespace kestrova {

class Anim;
class AppModel;
class Label;
class SecondaryButton;

// The transient message at the bottom of the window: a kind mark, the text,
// an optional action button and a countdown bar that empties with the
// model's timer. Only a toast with an action takes the mouse.
class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 620;

    ToastView(AppModel& model, Toast toast, QWidget* parent = nullptr);

    const Toast& toast() const { return toast_; }
    // Fraction of the bar still shown.
    double left() const;
    bool hovered() const { return hover_; }
    SecondaryButton* actionButton() const { return action_; }
    // The pointer came or went (the enter and leave events call these).
    void setHovered(bool on);
    // The size at the widest the window allows.
    QSize sizeFor(int available) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    AppModel& model_;
    Toast toast_;
    bool hover_ = false;
    bool started_ = false;
    Anim* left_;
    Label* text_;
    SecondaryButton* action_ = nullptr;
};

}  // namespace kestrova
