#pragma once

#include "core/Clock.h"
#include "engine/storage/History.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace kestrova {

class AppModel;
class LiveDot;
class Monitor;
class TipHint;

// What one pill of the status row shows.
struct PillLook {
    QString symbol;  // empty with the live dot
    QString text;
    QColor fg, bg;
    QString tip;  // empty: no tooltip
    bool liveDot = false;
    bool operator==(const PillLook&) const = default;
};

namespace StatusRules {
// When the disk fills at the present pace. A rate that is not a finite
// number counts as 0, so it never reaches a day count.
PillLook forecast(const std::optional<Pace>& pace, std::int64_t available, Date now);
// Whether the machine is slow now: a slow application first, then memory.
PillLook speed(bool slowApps, bool memoryTight);
// The scale the text is drawn at to fit `room`: 1 when it fits, else as
// small as it needs but not below 0.85 (the rest is cut).
double textScale(double textWidth, double room);
}  // namespace StatusRules

// A pill: symbol (or a pulsing dot) and one line of text, 30 high, radius 9,
// filling the width it is given.
class MenuPill final : public QWidget {
    Q_OBJECT
public:
    static constexpr double pillHeight = 30;
    explicit MenuPill(QWidget* parent = nullptr);
    void setLook(const PillLook& look);
    const PillLook& look() const { return look_; }
    // The text as drawn in the width it has now: its scale and what is cut.
    double shownScale() const;
    QString shownText() const;
    TipHint* hint() const { return hint_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeDot();
    double textRoom() const;
    PillLook look_;
    LiveDot* dot_ = nullptr;
    TipHint* hint_;
};

// The status section: the forecast pill and the speed pill sharing the row.
class StatusPills final : public QWidget {
    Q_OBJECT
public:
    StatusPills(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    MenuPill* forecast() const { return forecast_; }
    MenuPill* speed() const { return speed_; }
    void sync();

protected:
    // The days left count from now, so each opening of the panel asks again.
    void showEvent(QShowEvent*) override;

private:
    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    MenuPill* forecast_;
    MenuPill* speed_;
};

}  // namespace kestrova
