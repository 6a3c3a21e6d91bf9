#pragma once

#include "ui/design/Labels.h"
#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "engine/monitor/Vitals.h"
#include "engine/storage/History.h"
#include "ui/design/Charts.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace kestrova {

class AppModel;
class Anim;
class IconTile;
class Monitor;
class Label;
class Panel;
class StatusPill;
class HoverLift;
class ProcessorBar;

// What one health tile shows.
struct TileLook {
    QString label, symbol;
    QColor tint;
    QString status;
    QColor statusFg, statusBg;
    bool pulse = false;
    QString value, unit, sub;
};

// One resource at a glance: icon and name with a status pill, a large figure
// with its unit on one baseline, a bar and a sentence. The whole tile is a
// button.
class HealthTile : public QAbstractButton {
    Q_OBJECT
public:
    // The tile takes `bar` as its third row.
    explicit HealthTile(QWidget* bar, QWidget* parent = nullptr);
    void setLook(const TileLook& look);
    const TileLook& look() const { return look_; }
    bool hovered() const { return hover_; }
    void setHovered(bool on);
    Label* value() const { return value_; }
    StatusPill* pill() const { return pill_; }
    QWidget* barWidget() const { return bar_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void fillUnder(const QColor& fill);
    void applyHover();
    Anim* hoverAnim_;
    QWidget* bar_;
    TileLook look_;
    bool hover_ = false;
    Panel* panel_;
    HoverLift* lift_;
    IconTile* icon_ = nullptr;
    Label* label_;
    QPointer<StatusPill> pill_;
    QHBoxLayout* top_;
    Label* value_;
    Label* unit_;
    Label* sub_;
};

// Processor: busy when at least 80 % with nothing slow in the background.
class SpeedTile : public HealthTile {
    Q_OBJECT
public:
    SpeedTile(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    static TileLook lookOf(std::optional<double> cpu, std::size_t slowCount);
    void sync();
    ProcessorBar* bar() const { return bar_; }

private:
    AppModel& model_;
    Monitor& monitor_;
    ProcessorBar* bar_;
};

// Memory: the pressure level, what is free, swap or compressed memory.
class MemoryTile : public HealthTile {
    Q_OBJECT
public:
    MemoryTile(AppModel& model, Monitor& monitor, QWidget* parent = nullptr);
    static TileLook lookOf(const Vitals& vitals);
    static std::vector<BarSegment> segments(std::int64_t freePercent);
    void sync();

private:
    Monitor& monitor_;
    StackedBar* bar_;
};

// Disk: what is free, what can go, and when it fills at the present pace.
class DiskTile : public HealthTile {
    Q_OBJECT
public:
    explicit DiskTile(AppModel& model, QWidget* parent = nullptr);
    // `cleanable` counts only once a scan finished, and not at all when it
    // could not read the home folder. `away`: the home is away, and `disk`
    // is its last reading. `upTo`: some findings lie compressed, so
    // `cleanable` is the most clearing them frees.
    static TileLook lookOf(const DiskInfo& disk, bool scanned, std::int64_t cleanable,
                           const std::optional<Pace>& pace, bool homeUnreadable = false, bool away = false,
                           bool upTo = false);
    static std::vector<BarSegment> segments(const DiskInfo& disk, bool scanned, std::int64_t cleanable);
    void sync();

private:
    AppModel& model_;
    StackedBar* bar_;
};

}  // namespace kestrova
