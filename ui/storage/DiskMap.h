#pragma once

#include "engine/storage/StorageKinds.h"
#include "ui/storage/Painted.h"
#include "ui/storage/StorageRules.h"

#include <functional>
#include <map>
#include <string>

namespace kestrova {

class Anim;
class RollingText;

// The card at the top of the Storage tab: used and free, one bar of every
// slice and a legend. Bar and legend are one painted widget, so one hover
// highlights a slice in both and a leave only clears its own slice.
class DiskMap : public Painted {
    Q_OBJECT
public:
    DiskMap(std::function<void(StorageKind)> select, bool grown, QWidget* parent = nullptr);
    // `apart`: what was measured on other disks, one row each below the legend.
    void set(std::vector<Slice> slices, std::int64_t total, std::int64_t used, std::int64_t free,
             std::vector<StorageRules::Apart> apart = {});
    // Grows the segments from their 2-point start.
    void grow();
    bool grown() const { return grown_; }
    const std::vector<Slice>& slices() const { return slices_; }
    const std::vector<StorageRules::Apart>& apart() const { return apart_; }
    // 0..1 of the way from the last slice sizes to the present ones.
    double resizing() const;
    // The used figure as drawn, rolling when it changes.
    RollingText* usedText() const { return usedText_; }
    QRectF barRect() const;

    // Where each segment and chip lies at the current width.
    QRectF segmentRect(const QString& id) const;
    std::optional<QRectF> chipRect(const QString& id) const;

protected:
    double layout(QPainter* p, double width, std::vector<Hit>* hits) const override;
    QRectF hoverArea(const QString& key) const override;

private:
    std::function<void(StorageKind)> select_;
    std::vector<Slice> slices_;
    std::vector<StorageRules::Apart> apart_;
    std::int64_t total_ = 0, used_ = 0, free_ = 0;
    bool grown_;
    Anim* growth_ = nullptr;
    // Each slice's share of the bar before and after the last change.
    std::map<std::string, double> fromShare_, toShare_;
    Anim* resize_ = nullptr;
    RollingText* usedText_ = nullptr;
};

}  // namespace kestrova
