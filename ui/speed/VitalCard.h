#pragma once

#include "core/Clock.h"
#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/speed/SpeedText.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrova {

class AppModel;
class Label;
class Monitor;
class ProcessorBar;
class StackedBar;
class TipHint;

// The large reading and its small unit, sharing the first baseline.
class ReadingRow : public QWidget {
    Q_OBJECT
public:
    explicit ReadingRow(QWidget* parent = nullptr);
    Label* value() const { return value_; }
    Label* unit() const { return unit_; }
    void set(const QString& value, const QColor& color, const QString& unit);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    Label* value_;
    Label* unit_;
};

// One reading card: a tile and title with an optional info mark and an
// accessory at the right, the reading, a bar and a detail line. The caller
// fills the bar and the accessory.
class VitalCard : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString symbol;
        QColor tint;
        QString label;
        std::optional<QString> info;
        QString value;
        QColor valueColor = Colors::q(Palette::text);
        QString unit;
        QString sub;
        QColor subColor = Colors::q(Palette::text3);
    };
    VitalCard(const Fields& fields, QWidget* bar, QWidget* parent = nullptr);

    void setInfo(const QString& info);
    void setReading(const QString& value, const QColor& color, const QString& unit);
    void setSub(const QString& sub, const QColor& color = Colors::q(Palette::text3));
    // Replaces the accessory (none: nothing at the right).
    void setAccessory(QWidget* accessory);

    ReadingRow* reading() const { return reading_; }
    Label* sub() const { return sub_; }
    QWidget* accessory() const { return accessory_; }
    QWidget* bar() const { return bar_; }
    TipHint* infoHint() const { return infoHint_; }

private:
    QWidget* titleRow_;
    ReadingRow* reading_;
    QWidget* bar_;
    Label* sub_;
    QPointer<QWidget> accessory_;
    TipHint* infoHint_ = nullptr;
};

// A pill of a look, or none.
QWidget* makePill(const SpeedText::Pill& look, double height = 20, double size = 11);

class ProcessorVital : public VitalCard {
    Q_OBJECT
public:
    ProcessorVital(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    void refresh();
    ProcessorBar* processorBar() const { return processorBar_; }

private:
    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    ProcessorBar* processorBar_;
    std::optional<std::string> pillText_;
};

class MemoryVital : public VitalCard {
    Q_OBJECT
public:
    explicit MemoryVital(Monitor& monitor, QWidget* parent = nullptr);
    void refresh();

private:
    Monitor& monitor_;
    StackedBar* stacked_;
    std::optional<std::int64_t> level_;
};

class SwapVital : public VitalCard {
    Q_OBJECT
public:
    explicit SwapVital(Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    void refresh();

private:
    Monitor& monitor_;
    const Clock& clock_;
    StackedBar* stacked_;
};

// The uptime bar: hours of the first day as a bar, then one cell a day.
class UptimeBar : public QWidget {
    Q_OBJECT
public:
    explicit UptimeBar(QWidget* parent = nullptr);
    void set(std::int64_t days, std::int64_t hours);
    std::int64_t cells() const { return cells_; }
    StackedBar* hoursBar() const { return hours_; }
    QSize sizeHint() const override { return {120, 8}; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    StackedBar* hours_;
    std::int64_t cells_ = 0;
};

class UptimeVital : public VitalCard {
    Q_OBJECT
public:
    UptimeVital(Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);
    void refresh();
    UptimeBar* uptimeBar() const { return uptimeBar_; }
    TipHint* heatHint() const { return heatHint_; }

private:
    Monitor& monitor_;
    const Clock& clock_;
    UptimeBar* uptimeBar_;
    std::optional<std::int64_t> heat_;
    TipHint* heatHint_ = nullptr;
};

}  // namespace kestrova
