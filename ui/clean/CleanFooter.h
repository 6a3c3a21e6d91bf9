#pragma once

#include "ui/clean/CleanSums.h"
#include "ui/design/Curve.h"

#include <QWidget>

class QShortcut;

namespace kestrova {

class AppModel;
class Anim;
class Label;
class PrimaryButton;
class StackedBar;

// The bar under the findings: the ticked bytes by tier, the ticked total, a
// sentence of how many findings go and how, and the Free button that asks
// for the clean's confirmation. With nothing ticked the button shakes and
// the sentence turns into a red hint for a moment.
class CleanFooter : public QWidget {
    Q_OBJECT
public:
    explicit CleanFooter(AppModel& model, QWidget* parent = nullptr);
    static constexpr int footerHeight = 68;
    static constexpr double shakeAmount = 5;
    static constexpr double shakeSeconds = 0.4;
    // A new ticked total moves the whole footer: the bar, the headline and
    // the Free button's text.
    static Curve totalSpring() { return Curve::spring(0.4, 0.825); }

    // Return belongs to the top-most layer: the tab only while no dialog or
    // sheet is over it.
    static bool ownsReturn(const AppModel& model);

    // What the button does (a click, or Return while the tab owns it).
    void free();

    bool nudge() const { return nudge_; }
    int shakes() const { return shakes_; }
    double shakeOffset() const;
    QString headline() const;
    QString sentence() const;
    QColor sentenceColor() const;
    PrimaryButton* button() const { return button_; }
    StackedBar* bar() const { return bar_; }
    QShortcut* returnKey() const { return return_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    void syncReturn();
    AppModel& model_;
    bool nudge_ = false;
    int shakes_ = 0;
    std::int64_t shownTotal_ = 0;
    StackedBar* bar_;
    Label* headline_;
    Label* sentence_;
    PrimaryButton* button_;
    Anim* shake_;
    Anim* red_;
    QShortcut* return_;
    QShortcut* enter_;
};

}  // namespace kestrova
