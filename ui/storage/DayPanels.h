#pragma once

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrova {

class AppModel;
class StackedBar;

// One place in a list of the This week tab: its icon, its name, its folder
// or a bar against the biggest of the list, and its size.
class PlaceRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    PlaceRow(const GrowthPlace& place, std::optional<double> fraction, bool showLocation, QWidget* parent = nullptr);
    StackedBar* bar() const { return bar_; }
    bool showsLocation() const { return showLocation_; }

protected:
    // The hairline along the top edge.
    void paintEvent(QPaintEvent*) override;

private:
    StackedBar* bar_ = nullptr;
    bool showLocation_;
};

// A heading of two texts on one baseline: the title on the left, a figure
// on the right.
class HeadingRow : public QWidget {
    Q_OBJECT
public:
    HeadingRow(const QString& title, const QString& figure, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString figure() const { return figure_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_, figure_;
};

// The card of the selected day: its date, what appeared that day and the
// day's biggest places with bars. A new selection fades in a new card.
class DayPanel : public QWidget {
    Q_OBJECT
public:
    DayPanel(AppModel& model, const Clock& clock, GrowthReport report, QWidget* parent = nullptr);
    void setReport(GrowthReport report);
    void sync();

    std::optional<int> shownIndex() const { return shown_; }
    // The card on screen now (the one leaving is not counted).
    QWidget* card() const { return card_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* makeCard(std::optional<int> index);
    AppModel& model_;
    const Clock& clock_;
    GrowthReport report_;
    std::optional<int> shown_;
    bool built_ = false;
    QPointer<QWidget> card_;
};

// The places that grew most over the 14 days, with their folders.
class BiggestPanel : public QWidget {
    Q_OBJECT
public:
    explicit BiggestPanel(const GrowthReport& report, QWidget* parent = nullptr);
    void setReport(const GrowthReport& report);

private:
    QWidget* content_ = nullptr;
};

}  // namespace kestrova
