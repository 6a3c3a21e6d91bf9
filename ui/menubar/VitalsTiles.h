#pragma once

#include "engine/monitor/Vitals.h"
#include "ui/design/Charts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrova {

class Label;
class Monitor;

// What one vitals tile shows.
struct VitalsLook {
    QString symbol;
    QColor tint;
    QString label;
    std::optional<QString> status;
    QColor statusColor;
    QString value;
    QColor valueColor;
    BarSegment bar;
    bool operator==(const VitalsLook&) const = default;
};

namespace VitalsRules {
VitalsLook memory(const Vitals& v);
VitalsLook swap(const Vitals& v);
}  // namespace VitalsRules

// A tile: header (symbol, label, status), the value, a thin bar.
class VitalsTile final : public QWidget {
    Q_OBJECT
public:
    explicit VitalsTile(QWidget* parent = nullptr);
    void setLook(const VitalsLook& look);
    const VitalsLook& look() const { return look_; }
    Label* value() const { return value_; }
    StackedBar* bar() const { return bar_; }
    bool showsStatus() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VitalsLook look_;
    QWidget* header_;  // a place held in the column; painted by the tile
    Label* value_;
    StackedBar* bar_;
};

// The memory and swap section: two tiles sharing the row.
class VitalsTiles final : public QWidget {
    Q_OBJECT
public:
    explicit VitalsTiles(Monitor& monitor, QWidget* parent = nullptr);
    VitalsTile* memory() const { return memory_; }
    VitalsTile* swap() const { return swap_; }
    void sync();

private:
    Monitor& monitor_;
    VitalsTile* memory_;
    VitalsTile* swap_;
};

}  // namespace kestrova
