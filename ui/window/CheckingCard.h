#pragma once

#include "core/ScanProgress.h"
#include "ui/window/GlowCard.h"

#include <QLocale>
#include <QPointer>
#include <QString>

namespace kestrova {

class AppModel;
class Label;
class ProgressRing;
class Skeleton;

// In place of the best next step while the first scan since launch runs:
// a ring for how far it has come and a line for what it is doing.
class CheckingCard : public GlowCard {
    Q_OBJECT
public:
    explicit CheckingCard(AppModel& model, QWidget* parent = nullptr);

    // "Starting", "12,480 folders looked at" (digits grouped as `locale`
    // writes them), "Measuring 37 of 120".
    static QString progressLine(const ScanProgress& progress, const QLocale& locale = QLocale());

    void sync();
    ProgressRing* ring() const { return ring_; }
    Label* line() const { return line_; }
    QWidget* progressRow() const { return row_; }

private:
    AppModel& model_;
    ProgressRing* ring_;
    QWidget* row_;
    Label* line_;
};

}  // namespace kestrova
