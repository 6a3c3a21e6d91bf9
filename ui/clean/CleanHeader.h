#pragma once

#include "core/Finding.h"
#include "ui/clean/CleanSums.h"
#include "ui/design/Curve.h"

#include <QAbstractButton>
#include <QWidget>

namespace kestrova {

class Anim;
class AppModel;
class CheckBox;
class HoverLift;
class Label;
class Legend;
class Ring;
class Skeleton;
class StackedBar;

// One tier's card under the header's title: icon, name and tick box, the
// tier's cleanable total, how much of it is ticked and a status line. A
// click ticks every unlocked finding of the tier, or unticks them all once
// all are ticked.
class TierTile : public QAbstractButton {
    Q_OBJECT
public:
    TierTile(AppModel& model, Tier tier, QWidget* parent = nullptr);
    static constexpr double radius = 13;
    static CleanSums::Tile read(const AppModel& model, Tier tier);

    Tier tier() const { return tier_; }
    CheckBox* box() const { return box_; }
    Skeleton* skeleton() const { return skeleton_; }
    StackedBar* bar() const { return bar_; }
    QString status() const;
    QString amount() const;
    bool hovered() const { return hover_; }
    // The fill and border drawn now, moving on Motion hover.
    QColor fillColor() const;
    QColor strokeColor() const;
    Label* statusLabel() const { return status_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void sync();
    void setHover(bool on);
    AppModel& model_;
    Tier tier_;
    bool hover_ = false;
    Anim* hoverAnim_;
    std::int64_t shownTicked_ = -1;  // none before the first sync
    CheckBox* box_;
    Label* amount_;
    Skeleton* skeleton_;
    StackedBar* bar_;
    Label* status_;
};

// The top of the Clean tab: the whole disk as a ring with the free space in
// its centre, the title and the sentence of what ticking leaves free, the
// three tier tiles and the legend of the ring's neutral shares.
class CleanHeader : public QWidget {
    Q_OBJECT
public:
    explicit CleanHeader(AppModel& model, QWidget* parent = nullptr);

    // The ring's six segments, in their order.
    static std::vector<std::int64_t> ringValues(const AppModel& model);
    // A new free space moves the ring and its centre number together.
    static Curve freeSpring() { return Curve::spring(0.6, 0.825); }

    Ring* ring() const { return ring_; }
    QString title() const;
    QString sentence() const;
    QString freeText() const;
    Legend* otherLegend() const { return other_; }
    Legend* swapLegend() const { return swap_; }
    const std::vector<TierTile*>& tiles() const { return tiles_; }

private:
    void sync();
    AppModel& model_;
    Ring* ring_;
    Label* free_;
    Label* of_;
    Label* title_;
    Label* sentence_;
    Legend* other_;
    Legend* swap_;
    Legend* freeLegend_;
    std::vector<TierTile*> tiles_;
    std::int64_t shownAvailable_ = -1;
};

}  // namespace kestrova
