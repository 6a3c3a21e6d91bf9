#include "app/AppModel.h"

#include "app/Monitor.h"
#include "app/Notifier.h"
#include "core/Rendering.h"
#include "engine/storage/History.h"

namespace kestrova {

void AppModel::refreshDisk() {
    const DiskInfo reading = services_.readDisk();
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
