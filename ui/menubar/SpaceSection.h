#pragma once

#include "engine/storage/StorageReport.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

class AppModel;
class SecondaryButton;

// One row of the biggest categories.
struct SpaceRow {
    StorageKind kind = StorageKind::other;
    QString title, symbol, size;
    QColor color;
    double bar = 0;  // points of the 64-point track filled
};

namespace SpaceRules {
inline constexpr double barWidth = 64;
// The three categories holding the most on the home folder's disk, with
// what they hold there (the rest lies on other disks), each bar measured
// against the first one's.
std::vector<SpaceRow> rows(const StorageReport& report);
}  // namespace SpaceRules

// The list as one button: symbol, title, a small bar and the size per row
// on a rounded box.
class SpaceList final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpaceList(QWidget* parent = nullptr);
    void setRows(std::vector<SpaceRow> rows);
    const std::vector<SpaceRow>& rows() const { return rows_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<SpaceRow> rows_;
};

// The what-takes-space section: the stored measurement's three biggest
// categories, or an offer to measure. Both open the Storage tab; the section
// itself never measures.
class SpaceSection final : public QWidget {
    Q_OBJECT
public:
    explicit SpaceSection(AppModel& model, QWidget* parent = nullptr);
    bool showsList() const;
    SpaceList* list() const { return list_; }
    QWidget* prompt() const { return prompt_; }
    SecondaryButton* measureButton() const { return measure_; }
    void sync();

private:
    AppModel& model_;
    SpaceList* list_;
    QWidget* prompt_;
    SecondaryButton* measure_;
};

}  // namespace kestrova
