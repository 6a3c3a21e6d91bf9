#pragma once

#include "core/Clock.h"

#include <QScrollArea>

#include <optional>
#include <string>

namespace kestrova {

class AppModel;
class CausesPanel;
class Chip;
class Monitor;
class ProcessorVital;
class MemoryVital;
class SwapVital;
class UptimeVital;
class WhoPanel;

// The Speed tab: how the machine is doing, what slows it and its real fix,
// and who uses it. A frame over its regions, each of which reads the model
// and the monitor itself; the frame only picks the status pill.
class SpeedView : public QScrollArea {
    Q_OBJECT
public:
    SpeedView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    void refresh();

    QWidget* statusPill() const { return status_; }
    QString statusText() const;
    Chip* liveChip() const { return live_; }
    QWidget* cardsRow() const { return cards_; }
    QWidget* lowerRow() const { return lower_; }
    QWidget* note() const { return note_; }
    CausesPanel* causes() const { return causes_; }
    WhoPanel* who() const { return who_; }
    ProcessorVital* processor() const { return processor_; }
    MemoryVital* memory() const { return memory_; }
    SwapVital* swap() const { return swap_; }
    UptimeVital* uptime() const { return uptime_; }

private:
    Monitor& monitor_;
    QWidget* header_;
    QWidget* statusSlot_;
    QWidget* status_ = nullptr;
    std::optional<std::string> statusShown_;
    Chip* live_;
    QWidget* cards_;
    QWidget* lower_;
    QWidget* note_;
    CausesPanel* causes_;
    WhoPanel* who_;
    ProcessorVital* processor_;
    MemoryVital* memory_;
    SwapVital* swap_;
    UptimeVital* uptime_;
};

}  // namespace kestrova
