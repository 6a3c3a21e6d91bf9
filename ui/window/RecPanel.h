#pragma once

#include "ui/design/Buttons.h"
#include "ui/design/Icons.h"
#include "ui/design/Tooltip.h"
#include "app/ModelRecords.h"
#include "app/Rec.h"
#include "ui/window/RecText.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace kestrova {

class AppModel;
class CountBadge;
class DrawnCheck;
class FailShake;
class ItemIcon;
class Label;
class SecondaryButton;
class TipHint;

// One recommendation in a panel: icon, title with its reason, the effect,
// and a small button that runs it (two clicks when it asks for them).
class RecRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 58;
    RecRow(const Rec& rec, AppModel& model, QWidget* parent = nullptr);

    const Rec& rec() const { return rec_; }
    void setRec(const Rec& rec);
    void sync();
    SecondaryButton* button() const { return button_; }
    RecText::RowButton shownButton() const { return shown_; }
    Label* effect() const { return effect_; }
    bool showsDone() const { return check_ != nullptr; }
    FailShake* shake() const { return shake_; }

private:
    void buildMark();
    Rec rec_;
    AppModel& model_;
    QWidget* mark_;
    QPointer<ItemIcon> icon_;
    QPointer<QWidget> check_;
    Label* title_;
    QWidget* reason_ = nullptr;
    QHBoxLayout* titleRow_;
    Label* effect_;
    SecondaryButton* button_;
    TipHint* tip_;
    FailShake* shake_;
    RecText::RowButton shown_;
    bool built_ = false;
};

// A titled card of recommendations with a count, an optional info tip and,
// for "Next up", the button that runs every safe fix one after another.
class RecPanel : public QWidget {
    Q_OBJECT
public:
    RecPanel(AppModel& model, const QString& title, const QString& empty, bool batch = false,
             std::optional<QString> info = std::nullopt, QWidget* parent = nullptr);

    // Rows leave and enter by id; rows that stay take the fresh figures.
    // Shows nothing until the first list.
    void setRecs(const std::vector<Rec>& recs);
    void sync();

    std::vector<RecRow*> rows() const;  // not the ones leaving
    CountBadge* count() const { return count_; }
    SecondaryButton* batchButton() const { return batch_; }  // null while it does not show
    QWidget* emptyLine() const { return empty_; }

private:
    void syncBatch();
    AppModel& model_;
    bool offersBatch_;
    QVBoxLayout* rowsLayout_;
    CountBadge* count_;
    QHBoxLayout* header_;
    QPointer<SecondaryButton> batch_;
    QPointer<TipHint> batchTip_;
    QPointer<QWidget> empty_;
    QString emptyText_;
    std::vector<QPointer<RecRow>> rows_;
    std::optional<BatchProgress> shownBatch_;
    bool populated_ = false;
};

}  // namespace kestrova
