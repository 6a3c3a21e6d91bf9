#pragma once

#include "core/Clock.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kestrova {

class AppModel;
class BiggestPanel;
class DayPanel;
class GrowthChart;
class Monitor;
class RunwayPanel;
class SecondaryButton;
class Spinner;

// The This week tab: the runway always, then the growth chart with the
// selected day and the biggest additions, or a card that offers the first
// growth measurement (or shows it running). Showing it starts nothing.
class WeekView : public QWidget {
    Q_OBJECT
public:
    WeekView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // Brings the part below the runway in line with the growth report.
    void sync();

    RunwayPanel* runway() const { return runway_; }
    GrowthChart* chart() const;
    DayPanel* dayPanel() const;
    BiggestPanel* biggest() const;
    // The card shown without a report, with its button or its spinner.
    QWidget* card() const { return card_; }
    SecondaryButton* measureButton() const;
    Spinner* cardSpinner() const;
    QScrollArea* scroll() const { return scroll_; }

private:
    void showCard(bool running);
    void showReport();

    AppModel& model_;
    const Clock& clock_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    RunwayPanel* runway_;
    QPointer<QWidget> card_;
    QPointer<SecondaryButton> measure_;
    QPointer<Spinner> cardSpinner_;
    bool cardRunning_ = false;
    QPointer<GrowthChart> chart_;
    QPointer<QWidget> details_;
    QPointer<DayPanel> day_;
    QPointer<BiggestPanel> biggest_;
};

}  // namespace kestrova
