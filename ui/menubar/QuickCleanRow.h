#pragma once

#include "app/ModelRecords.h"
#include "core/Clock.h"
#include "core/Finding.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Label;
class SecondaryButton;
class Skeleton;
class StackedBar;
class TipHint;

// What the quick clean row shows.
struct QuickCleanLook {
    enum class Mode { progress, placeholder, text };
    Mode mode = Mode::text;
    // progress: "Clearing n of total" and the bar's share
    QString progress;
    double fraction = 0;
    // text
    QString text;
    QColor color;
    QString textTip;  // empty: none
    // the clear button, in any but the progress mode
    bool button = false;
    QString buttonLabel;
    bool armed = false;
    QString buttonTip;
};

namespace QuickCleanRules {
inline constexpr const char* armKey = "menu";
inline constexpr double freedSeconds = 600;
std::int64_t total(const std::vector<CleanItem>& caches);
// What a copy or a snapshot still holds of them besides.
std::int64_t held(const std::vector<CleanItem>& caches);
// A quick clean from this row that ended less than 600 s ago.
bool justFreed(const std::optional<CleanReport>& report, Date now);
// With `homeUnreadable` nothing found says nothing of the caches; with
// nothing to free and `held` bytes, it says a copy or a snapshot holds them.
// `compressed`: some of the caches lie compressed, so `total` is the most
// clearing them frees.
QuickCleanLook look(const std::optional<CleanProgress>& progress, std::int64_t total, bool isLow,
                    const std::optional<CleanReport>& report, std::optional<Date> lastScan,
                    const std::optional<std::string>& armed, Date now, bool homeUnreadable = false,
                    std::int64_t held = 0, bool compressed = false);
// Whether some of the caches lie compressed.
bool compressed(const std::vector<CleanItem>& caches);
}  // namespace QuickCleanRules

// The quick clean section: what old caches can go now and a two-click
// Clear, the progress of any running clean, then what it freed.
class QuickCleanRow final : public QWidget {
    Q_OBJECT
public:
    QuickCleanRow(AppModel& model, const Clock& clock, QWidget* parent = nullptr);
    const QuickCleanLook& look() const { return look_; }
    Label* text() const { return text_; }
    Label* progressText() const { return progressText_; }
    StackedBar* progressBar() const { return bar_; }
    Skeleton* placeholder() const { return placeholder_; }
    SecondaryButton* clearButton() const { return clear_; }
    void sync();

protected:
    // The "just now" window is checked again at every opening of the panel.
    void showEvent(QShowEvent*) override;

private:
    AppModel& model_;
    const Clock& clock_;
    QuickCleanLook look_;
    QWidget* progress_;
    Label* progressText_;
    StackedBar* bar_;
    Skeleton* placeholder_;
    Label* text_;
    TipHint* textTip_;
    QWidget* filler_;
    SecondaryButton* clear_;
    TipHint* clearTip_;
};

}  // namespace kestrova
