#pragma once

#include "app/Rec.h"
#include "core/Clock.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Leftover.h"
#include "ui/design/Charts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Monitor;
class Label;
class ProcessorBar;

// What a recommendation gives back, in one line: the resource, a bar of
// where it stands now with the recommendation's share singled out, and the
// amount.
class ImpactRow : public QWidget {
    Q_OBJECT
public:
    ImpactRow(const Rec& rec, AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    static QString kindLabel(RecImpact::Kind kind);
    // The amount, with U+2212 for what goes away.
    static QString amount(const Rec& rec, std::int64_t swapUsed);
    // The six biggest applications, the leftovers and the rest, `app` in `tint`.
    static std::vector<BarSegment> memorySegments(const std::string& app, const QColor& tint,
                                                  const std::vector<AppUsage>& apps,
                                                  const std::vector<Leftover>& leftovers, std::int64_t counted);
    // Free space now in green, then what the fix adds in amber.
    static std::vector<BarSegment> diskSegments(std::int64_t gain, std::int64_t available);
    static std::vector<BarSegment> swapSegments(std::int64_t used, std::int64_t total);

    void setRec(const Rec& rec);
    void sync();
    QString amountText() const;
    QWidget* bar() const { return bar_; }

private:
    Rec rec_;
    AppModel& model_;
    Monitor& monitor_;
    Label* amount_;
    QWidget* bar_;
};

}  // namespace kestrova
