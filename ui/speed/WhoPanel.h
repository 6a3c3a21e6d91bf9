#pragma once

#include "core/Clock.h"
#include "ui/speed/SpeedText.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace kestrova {

class AppModel;
class InfoTip;
class ItemIcon;
class Label;
class MiniTabs;
class Monitor;
class StackedBar;

// One line of the who panel: icon, name and detail, a bar and the figure.
class WhoLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineHeight = 40;
    explicit WhoLine(QWidget* parent = nullptr);
    // `carried` is the fraction the row's bar showed on another line.
    void set(const SpeedText::WhoRow& row, double fraction, bool modeChanged,
             std::optional<double> carried = std::nullopt);
    const SpeedText::WhoRow& row() const { return row_; }
    StackedBar* bar() const { return bar_; }
    Label* name() const { return name_; }
    Label* label() const { return label_; }

private:
    SpeedText::WhoRow row_;
    ItemIcon* icon_ = nullptr;
    Label* name_;
    Label* sub_;
    StackedBar* bar_;
    Label* label_;
};

// Who uses the processor or the memory: the busiest groups, leftovers and
// the rest, by the mode the model keeps.
class WhoPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 410;
    WhoPanel(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    void refresh();

    MiniTabs* tabs() const { return tabs_; }
    Label* totals() const { return totals_; }
    InfoTip* info() const { return info_; }
    std::vector<WhoLine*> lines() const;

private:
    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    MiniTabs* tabs_;
    Label* totals_;
    InfoTip* info_;
    QWidget* list_;
    std::vector<WhoLine*> lines_;
    std::optional<WhoMode> shownMode_;
};

}  // namespace kestrova
