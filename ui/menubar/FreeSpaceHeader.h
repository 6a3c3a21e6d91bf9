#pragma once

#include "core/DiskInfo.h"
#include "ui/design/Charts.h"

#include <QAbstractButton>

#include <cstdint>
#include <vector>

namespace kestrova {

class AppModel;
class Label;

// The panel's free-space section: the disk ring, the free figure in the
// model's free colour and the volume line; a click opens the window on
// the Storage tab.
class FreeSpaceHeader : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double ringSize = 62;
    static constexpr double ringLine = 8;

    explicit FreeSpaceHeader(AppModel& model, QWidget* parent = nullptr);

    // The six arcs as shares of the disk: other, swap (hatched), the three
    // tiers' totals and free. Swap is what swap files on this volume hold;
    // other is the used space left after the findings and that swap, never
    // below 0.
    static std::vector<RingSegment> ringSegments(const DiskInfo& disk, std::int64_t safe, std::int64_t rebuild,
                                                 std::int64_t yours);
    static QString freeText(const DiskInfo& disk);
    // `away`: the home is away, and `disk` is its last reading.
    static QString volumeLine(const DiskInfo& disk, bool scanning, bool away = false);

    Ring* ring() const { return ring_; }
    Label* freeLabel() const { return free_; }
    Label* volumeLabel() const { return volume_; }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void sync();
    AppModel& model_;
    Ring* ring_;
    Label* free_;
    Label* volume_;
};

}  // namespace kestrova
