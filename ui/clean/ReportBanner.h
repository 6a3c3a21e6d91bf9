#pragma once

#include "app/ModelRecords.h"

#include <QWidget>

namespace kestrova {

class AppModel;
class IconButton;
class Label;
class SecondaryButton;
class TipHint;

// The card of the last clean at the top of the Clean tab, green where all
// went and amber else: what it freed, what waits in the Trash or what is
// free now, how many findings were not removed or not fully, Empty Trash
// and Dismiss.
class ReportBanner : public QWidget {
    Q_OBJECT
public:
    ReportBanner(AppModel& model, const CleanReport& report, QWidget* parent = nullptr);
    void setReport(const CleanReport& report);

    QString firstLine() const;
    QString secondLine() const;
    // Empty when nothing failed.
    QString failures() const;
    QString failureTip() const;
    // The green check shows only where everything went.
    bool checked() const { return !check_->isHidden(); }
    SecondaryButton* emptyTrash() const { return empty_; }
    IconButton* dismiss() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    AppModel& model_;
    CleanReport report_;
    QWidget* check_;
    QWidget* alert_;
    Label* first_;
    Label* second_;
    Label* failures_;
    SecondaryButton* empty_;
    IconButton* dismiss_;
    QWidget* card_;
    TipHint* tip_;
};

}  // namespace kestrova
