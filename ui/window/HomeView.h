#pragma once

#include "ui/design/Labels.h"
#include "app/Rec.h"
#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/Palette.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Snapshot.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;

namespace kestrova {

class AppModel;
class Monitor;
class Eyebrow;
class Label;
class Chip;
class HeroCard;
class HomeColumn;
class MainBlock;
class RecPanel;
class SpringBox;
class SpeedTile;
class MemoryTile;
class DiskTile;

// The Home tab: how the machine is doing (a headline, a sentence and three
// health tiles), the one best next step, what else would help, and a footer
// about the background watch. Everything is derived from the model and the
// monitor whenever they change; the view keeps nothing of its own.
class HomeView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr std::int64_t freedChipFrom = 100'000'000;

    HomeView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    // The recommendation list cut three ways: the first of those for now is
    // the hero, the others are "Next up", the rest "Can wait".
    struct Split {
        std::optional<Rec> hero;
        std::vector<Rec> nextUp;
        std::vector<Rec> canWait;
    };
    static Split split(const std::vector<Rec>& recs);

    static QString title(const std::vector<AppUsage>& slow, const std::optional<Rec>& hero);
    // `places`: where swap is, for tight memory (zram is not the disk).
    static QString sentence(const std::vector<AppUsage>& slow, const std::optional<Rec>& hero, const DiskInfo& disk,
                            const SwapPlaces& places);
    // "You freed 1.2 GB today" from 100 MB on.
    static std::optional<QString> freedChip(std::int64_t freedToday);

    // `unreadable`: all clear but for a home folder the last scan could not read.
    enum class MainCard { hero, checking, allClear, unreadable };
    static MainCard mainCard(bool hero, std::optional<Date> lastScan, bool scanning, bool homeUnreadable = false);
    struct EyebrowText {
        QString text;
        Color color;
    };
    static EyebrowText eyebrow(MainCard card);

    void sync();

    // The parts, for tests.
    Label* titleLabel() const { return title_; }
    Label* sentenceLabel() const { return sentence_; }
    Chip* chip() const { return chip_; }
    Eyebrow* eyebrowLabel() const { return eyebrow_; }
    MainCard shownCard() const { return shownCard_; }
    QWidget* card() const { return card_; }
    SpringBox* cardArea() const { return cardArea_; }
    HeroCard* heroCard() const;
    RecPanel* nextUp() const { return nextUp_; }
    RecPanel* canWait() const { return canWait_; }
    SpeedTile* speedTile() const { return speed_; }
    MemoryTile* memoryTile() const { return memory_; }
    DiskTile* diskTile() const { return disk_; }
    QWidget* column() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void syncCard(const std::optional<Rec>& hero, MainCard kind);
    AppModel& model_;
    Monitor& monitor_;
    const Clock& clock_;
    HomeColumn* column_;
    MainBlock* main_;
    Label* title_;
    Label* sentence_;
    QHBoxLayout* headline_;
    QPointer<Chip> chip_;
    QString chipText_;
    SpeedTile* speed_;
    MemoryTile* memory_;
    DiskTile* disk_;
    Eyebrow* eyebrow_;
    SpringBox* cardArea_;
    QPointer<QWidget> card_;
    MainCard shownCard_ = MainCard::allClear;
    std::string shownHero_;
    RecPanel* nextUp_;
    RecPanel* canWait_;
    bool syncing_ = false;
};

}  // namespace kestrova
