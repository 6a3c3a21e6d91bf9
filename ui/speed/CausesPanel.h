#pragma once

#include "app/Rec.h"
#include "ui/speed/SpeedText.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class FailShake;
class Label;
class Monitor;
class SecondaryButton;

// One thing slowing the machine with its one fix. The button only calls
// the model's run; what it shows follows the model's fix states and arming.
class CauseRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;
    static constexpr int valueWidth = 92;
    static constexpr int actionWidth = 118;

    CauseRow(AppModel& model, Monitor& monitor, Rec rec, QWidget* parent = nullptr);
    void setRec(Rec rec);
    void refresh();

    const Rec& rec() const { return rec_; }
    SpeedText::FixLook look() const { return look_; }
    Label* title() const { return title_; }
    Label* why() const { return why_; }
    Label* value() const { return value_; }
    Label* unit() const { return unit_; }
    SecondaryButton* button() const { return button_; }
    QWidget* doneMark() const { return done_; }
    FailShake* shake() const { return shake_; }

private:
    void showLook(const SpeedText::FixLook& look);
    AppModel& model_;
    Monitor& monitor_;
    Rec rec_;
    SpeedText::FixLook look_;
    bool looked_ = false;
    QWidget* content_;
    Label* title_;
    Label* why_;
    Label* value_;
    Label* unit_;
    QWidget* action_;
    SecondaryButton* button_;
    QWidget* done_ = nullptr;
    FailShake* shake_;
};

// What is slowing the machine: the cause rows in the advisor's order, or
// the all-clear row, then Claude's row when it runs.
class CausesPanel : public QWidget {
    Q_OBJECT
public:
    CausesPanel(AppModel& model, Monitor& monitor, QWidget* parent = nullptr);
    void refresh();

    // The rows shown, in order, leaving ones left out.
    std::vector<CauseRow*> rows() const;
    QWidget* emptyRow() const { return empty_; }
    QWidget* claudeRow() const { return claude_; }

private:
    void refreshClaude();
    AppModel& model_;
    Monitor& monitor_;
    QWidget* list_;
    std::vector<QPointer<CauseRow>> rows_;
    QWidget* empty_;
    QPointer<QWidget> claude_;
    Label* claudeMemory_ = nullptr;
    Label* claudeShare_ = nullptr;
    std::optional<std::string> claudePath_;
};

}  // namespace kestrova
