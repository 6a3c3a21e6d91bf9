#pragma once

#include "app/ModelRecords.h"
#include "ui/clean/CleanSums.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/Typeset.h"
#include "ui/window/Modal.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;
class QHBoxLayout;

namespace kestrova {

class AppModel;
class Anim;
class PrimaryButton;
class ProgressRing;
class SecondaryButton;

// The running face of the clean sheet: a ring and the position, the list of
// the clean's findings with their states, and the footnote.
class CleanRunning : public QWidget {
    Q_OBJECT
public:
    explicit CleanRunning(const CleanProgress& progress, QWidget* parent = nullptr);
    static constexpr int rowHeight = 36;
    static constexpr int listMax = 280;

    void setProgress(const CleanProgress& progress);
    const CleanProgress& progress() const { return progress_; }
    QString title() const;
    QString status() const;
    QScrollArea* list() const { return scroll_; }
    // The scroll position that centres row `index`.
    int centredOffset(int index) const;
    // How far row `index` has come in its change of state: the row's own
    // move, then its mark's; none at rest.
    std::optional<std::pair<double, double>> rowChange(int index) const;

private:
    friend class CleanRows;
    CleanProgress progress_;
    ProgressRing* ring_;
    Label* title_;
    Label* status_;
    QScrollArea* scroll_;
    QWidget* rows_;
    Anim* scroll_to_;
};

// The bytes a clean freed, counting up to its value.
class CountingBytes : public Label {
    Q_OBJECT
public:
    CountingBytes(const QString& prefix, QWidget* parent = nullptr);
    static QString format(const QString& prefix, double value);
    void countTo(double value, const Curve& curve);
    double value() const;
    // Shown in place of the count while not empty: where nothing went.
    void setTitle(const QString& title);

private:
    void present();
    QString prefix_;
    QString title_;
    Anim* value_;
};

// Free space before and after a clean: the used part in grey, the free part
// solid, and what the clean added striped.
class FreeSpaceBar : public QWidget {
    Q_OBJECT
public:
    FreeSpaceBar(std::int64_t before, std::int64_t after, std::int64_t total, QWidget* parent = nullptr);
    void setAfter(std::int64_t after);
    QString caption() const;
    double grown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int64_t before_, after_, total_;
    Anim* grown_;
};

// The result face: the badge, what was freed, the bar, every failure and
// the buttons.
class CleanDone : public QWidget {
    Q_OBJECT
public:
    CleanDone(AppModel& model, const CleanSummary& summary, QWidget* parent = nullptr);
    // The failure lines scroll past this height, which keeps the card within
    // the smallest window.
    static constexpr int failureListMax = 200;
    QString sentence() const;
    CountingBytes* counter() const { return counter_; }
    FreeSpaceBar* bar() const { return bar_; }
    std::vector<QString> failureLines() const;
    QString failureTitle() const;
    QScrollArea* failureList() const { return failureList_; }
    // None while the Trash holds nothing of the clean's.
    SecondaryButton* emptyTrash() const;
    PrimaryButton* done() const { return done_; }
    QWidget* badge() const { return badge_; }
    // The badge's check shows only where everything went.
    bool checked() const;

private:
    void sync();
    const CleanReport& report() const;
    AppModel& model_;
    CleanSummary summary_;
    QWidget* badge_;
    CountingBytes* counter_;
    std::int64_t counted_ = 0;  // what the counter counts to
    Label* sentence_;
    FreeSpaceBar* bar_;
    QWidget* failureBox_;
    Label* failureTitle_;
    QScrollArea* failureList_;
    std::vector<Label*> failures_;
    QHBoxLayout* buttons_;
    SecondaryButton* empty_;
    PrimaryButton* done_;
};

// The clean sheet's card: the result once a summary is published, else the
// running face while a clean runs.
class CleanSheet : public ModalCard {
    Q_OBJECT
public:
    explicit CleanSheet(AppModel& model, QWidget* parent = nullptr);
    CleanRunning* running() const { return running_; }
    SparkleBurst* burst() const { return burst_; }
    CleanDone* doneFace() const { return done_; }
    // Return presses Done once the result shows.
    void pressReturn();

private:
    void sync();
    AppModel& model_;
    QPointer<CleanRunning> running_;
    QPointer<CleanDone> done_;
    QPointer<SparkleBurst> burst_;
};

}  // namespace kestrova
