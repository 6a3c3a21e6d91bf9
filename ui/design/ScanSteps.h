#pragma once

#include "core/ScanProgress.h"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

namespace kestrova {

class Anim;
class Label;
class Spinner;

// One line of the scan checklist.
struct ScanStep {
    QString title;
    bool done = false;
    bool active = false;  // never both: done wins
    std::optional<QString> detail;
    bool operator==(const ScanStep&) const = default;
};

class ScanStepRow;

// The findings scan as a three-line checklist: caches, then projects with a
// growing folder count, then measuring with rows measured of all rows. Each
// line carries a check, a spinner or an empty ring.
class ScanSteps : public QWidget {
    Q_OBJECT
public:
    explicit ScanSteps(const ScanProgress& progress, QWidget* parent = nullptr);
    static constexpr double lineSpacing = 10;

    // The line rule; the folder count is grouped the way `locale` writes it.
    static std::array<ScanStep, 3> lines(const ScanProgress& progress, const QLocale& locale = QLocale());

    void setProgress(const ScanProgress& progress);
    const ScanProgress& progress() const { return progress_; }
    ScanStepRow* row(int i) const { return rows_[i]; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    ScanProgress progress_;
    std::array<ScanStepRow*, 3> rows_{};
};

// One checklist line, 22 points high: the mark in an 18-point box, the
// title, at least 12 points of space and the detail at the trailing edge.
// A line turning done pops its check in on Motion bouncy.
class ScanStepRow : public QWidget {
    Q_OBJECT
public:
    explicit ScanStepRow(const ScanStep& step, QWidget* parent = nullptr);
    static constexpr double rowHeight = 22;
    static constexpr double markBox = 18;
    static constexpr double spacing = 10;
    static constexpr double minGap = 12;

    void setStep(const ScanStep& step);
    const ScanStep& step() const { return step_; }
    double doneAmount() const;  // 0..1, how far the check is shown
    Spinner* spinner() const { return spinner_; }
    Label* title() const { return title_; }
    Label* detail() const { return detail_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void apply();
    void place();
    ScanStep step_;
    Anim* done_;
    Spinner* spinner_ = nullptr;
    Label* title_;
    Label* detail_;
};

}  // namespace kestrova
