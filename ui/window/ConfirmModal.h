#pragma once

#include "core/Finding.h"
#include "core/Palette.h"
#include "ui/window/Modal.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kestrova {

class AppModel;

// What the confirmation lists: the ticked unlocked findings in the model's
// order, split by what happens to them, each group largest first (equal
// sizes keep the model's order).
struct ConfirmPlan {
    std::vector<CleanItem> selected;  // handed to the clean as they are
    std::vector<CleanItem> deleted;   // deleted or cleared by a command
    std::vector<CleanItem> trashed;
    std::int64_t total = 0;

    static ConfirmPlan of(const std::vector<CleanItem>& selectedItems);
    QString title() const;     // "Free 1.2 GB?"
    QString subtitle() const;  // by whether anything goes to the Trash
    QString count() const;     // "1 item", "12 items"
    QString freeTitle() const; // "Free 1.2 GB"
};

// One group of the confirmation: a header with its glyph, title, note and
// total, then a row per finding, each under a hairline.
class ConfirmGroup : public QWidget {
    Q_OBJECT
public:
    ConfirmGroup(const QString& title, const QString& sub, const QString& symbol, const Color& color,
                 const std::vector<CleanItem>& items, QWidget* parent = nullptr);
    int rows() const { return rows_; }

private:
    int rows_ = 0;
};

// The last step before a clean from the Clean tab.
class ConfirmModal : public ModalCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 560;
    static constexpr int listMaxHeight = 360;

    explicit ConfirmModal(AppModel& model, QWidget* parent = nullptr);

    QWidget* cancelButton() const { return cancel_; }
    QWidget* freeButton() const { return free_; }
    QWidget* list() const { return list_; }
    const ConfirmPlan& plan() const { return plan_; }
    // Free: hands the ticked findings to the clean, in the model's order.
    void confirm();

private:
    AppModel& model_;
    ConfirmPlan plan_;
    QWidget* cancel_ = nullptr;
    QWidget* free_ = nullptr;
    QWidget* list_ = nullptr;
};

}  // namespace kestrova
