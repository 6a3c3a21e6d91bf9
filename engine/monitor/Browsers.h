#pragma once

#include "core/Clock.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Snapshot.h"
#include "platform/PackageDatabase.h"
#include "platform/ProcTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// Browsers of one engine family, and whether one has installed an update
// that only takes effect after a relaunch.
namespace Browsers {

// The bundle identifiers that count as browsers.
const std::set<std::string>& ids();

// What the checks read of one application group.
struct App {
    std::string id;
    std::optional<std::string> bundlePath;
    std::optional<std::string> bundleID;
    std::optional<std::int32_t> mainPID;
    std::vector<std::int32_t> pids;

    // The facts of an application group this needs.
    static App of(const AppUsage& usage) {
        return App{usage.id, usage.bundlePath, usage.bundleID, usage.mainPID, usage.pids};
    }
};

// The version installed in the bundle, and when it was put on disk (the
// earliest folder date among the framework's versions not running).
struct PendingUpdate {
    std::string version;
    std::optional<Date> since;
    bool operator==(const PendingUpdate&) const = default;
};

bool isBrowser(const App& app);

// "<bundle path or id>|<main pid or 0>": a relaunch gives a fresh key.
std::string cacheKey(const App& app);

// Whether a Unicode numeric character starts `text` (a version folder's
// name, never "Current").
bool startsWithNumber(const std::string& text);

// The answer read from disk now, uncached. A bundle's update waits when the
// bundle holds a newer version than runs; a desktop entry's when its main
// process's executable was replaced on disk since it started (what a package
// upgrade does). That one's version is the owning package's, else the new
// executable's modification day (YYYY-MM-DD), and `since` the moment it was
// put in place (its change time).
std::optional<PendingUpdate> findUpdate(const App& app, const Snapshot* snapshot);
std::optional<PendingUpdate> findUpdate(const App& app, const Snapshot* snapshot, const ProcTable& table,
                                        PackageDatabase& packages);

// Answers of findUpdate kept 120 seconds per key, the "no update" ones too.
class UpdateCache {
public:
    static constexpr double lifetime = 120;

    explicit UpdateCache(const Clock& clock) : clock_(clock) {}
    std::optional<PendingUpdate> pendingUpdate(const App& app, const Snapshot* snapshot);

private:
    struct Entry {
        Date at = 0;
        std::optional<PendingUpdate> value;
    };
    const Clock& clock_;
    std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

// Through the process-wide cache on the system clock.
std::optional<PendingUpdate> pendingUpdate(const App& app, const Snapshot* snapshot);

}  // namespace Browsers

}  // namespace kestrova
