#include "app/AppModel.h"

#include "app/Monitor.h"
#include "app/Notifier.h"
#include "core/Rendering.h"
#include "engine/storage/History.h"

namespace kestrova {

void AppModel::refreshDisk() {
    const auto held = services_.readDisk();
    // The home away: what stands at its path is no reading of the user's
    // disk. The last one stays, nothing is recorded and nothing warned about.
    setDiskAway(!held);
    if (!held) return;
    const DiskInfo& reading = *held;
    setDisk(reading);
    // A volume that could not be read is no reading: nothing is recorded
    // and nothing warned about.
    if (reading.total == 0) return;
    if (services_.history && !Tools::rendering) {
        const std::int64_t swap = services_.monitor ? services_.monitor->vitals().swapUsed : 0;
        services_.history->recordFree(reading.available, swap, now());
    }
    const bool fresh = ModelRules::noteReading(warnings_, reading.available);
    if (fresh && !Tools::rendering) lowSpace();
}

std::int64_t AppModel::freeNow() const {
    const auto reading = services_.readDisk();
    return reading ? reading->available : disk().available;
}

void AppModel::lowSpace() {
    // Recent findings are good enough; otherwise the numbers come from a fresh scan.
    if (lastScan() && now() - *lastScan() < 600) {
        postLowSpace();
        return;
    }
    scan(guarded([this] { postLowSpace(); }));
}

void AppModel::postLowSpace() {
    const auto note = ModelRules::lowSpaceNote(disk(), total(Tier::safe) + total(Tier::rebuildable));
    if (services_.notifier)
        services_.notifier->post(note.title, note.body, Notifier::lowSpaceId,
                                 std::string(Notifier::spaceCategory), {{Notifier::tabKey, note.tab}});
}

void AppModel::scanIfStale(double maxAge) {
    if (lastScan() && now() - *lastScan() < maxAge) return;
    scan();
}

void AppModel::refreshGrowthIfStale(double maxAge) {
    if (growth() && now() - growth()->made < maxAge && !growth()->wantsMeasuring()) return;
    refreshGrowth();
}

}  // namespace kestrova
