#pragma once

#include "core/Clock.h"
#include "ui/storage/RunwayLogic.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <vector>

class QPainter;

namespace kestrova {

class AppModel;
class Chip;
class Glyph;
class InfoTip;
class Label;
class Monitor;
class TipHint;

// One day of the runway strip, coloured by the free space it is expected
// to have.
class RunwayCell : public QWidget {
    Q_OBJECT
public:
    explicit RunwayCell(int day, QWidget* parent = nullptr);
    int day() const { return day_; }
    void setCell(const RunwayLogic::Cell& cell);
    const RunwayLogic::Cell& cell() const { return cell_; }
    TipHint* hint() const { return hint_; }
    // Draws the cell into `rect`; the strip paints its cells together.
    void paint(QPainter& p, const QRectF& rect) const;

private:
    int day_;
    RunwayLogic::Cell cell_;
    TipHint* hint_;
};

// The white outline over a hovered cell, 1 point beyond it on every side;
// it comes and goes at once. Takes no mouse events.
class CellHover : public QWidget {
    Q_OBJECT
public:
    explicit CellHover(QWidget* cell);
    bool hover() const { return hover_; }
    void setHover(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    QWidget* cell_;
    bool hover_ = false;
};

// The first card of the This week tab: when the disk will be full at the
// present pace (or that it is not filling, or that the pace is still being
// learnt) and the next 30 days as a strip. It only reads.
class RunwayPanel : public QWidget {
    Q_OBJECT
public:
    RunwayPanel(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // Brings the panel in line with the model, the monitor and the history.
    void sync();

    RunwayLogic::State state() const { return state_; }
    // The left column's texts, top to bottom (the chip's last when shown).
    QStringList texts() const;
    Chip* chip() const;
    const std::vector<RunwayCell*>& cells() const { return cells_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(RunwayLogic::State state);
    void setChip(const std::optional<std::string>& text);
    void placeChip();

    AppModel& model_;
    const Clock& clock_;
    RunwayLogic::State state_ = RunwayLogic::State::learning;
    bool built_ = false;
    QWidget* left_ = nullptr;
    Glyph* glyph_ = nullptr;
    Label* head_ = nullptr;
    Label* big_ = nullptr;
    Label* line_ = nullptr;
    InfoTip* info_ = nullptr;
    QPointer<Chip> chip_;
    QPointer<QWidget> chipSlot_;
    QString chipText_;
    Label* end_ = nullptr;
    std::vector<RunwayCell*> cells_;
};

}  // namespace kestrova
