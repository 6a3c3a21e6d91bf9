// The developer-data source: what the platform's development tools keep in
// ~/Library/Developer.
#include "engine/cleanup/CatalogueSources.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Text.h"

#include <array>

namespace kestrova {

namespace {

struct DevRow {
    const char* id;
    const char* folder;  // under the home folder
    Tier tier;
    const char* name;
    const char* note;
};

// Folders start with a slash because they are appended straight to the home path. They must also
// stay under /Library/Developer, since rows() returns early when that folder is absent.
constexpr std::array<DevRow, 5> devRows{{
    {"xcode-derived", "/Library/Developer/Xcode/DerivedData", Tier::safe, "Xcode build data",
     "Rebuilt on the next build"},
    {"sim-caches", "/Library/Developer/CoreSimulator/Caches", Tier::safe, "Simulator caches",
     "Rebuilt when a simulator starts"},
    {"device-support", "/Library/Developer/Xcode/iOS DeviceSupport", Tier::rebuildable,
     "iOS device support files", "Copied again when a device connects"},
    {"xcode-archives", "/Library/Developer/Xcode/Archives", Tier::yourCall, "Xcode archives",
     "Builds you archived for release"},
    {"simulators", "/Library/Developer/CoreSimulator/Devices", Tier::yourCall, "Simulators",
     "Every simulator and its data"},
}};

}  // namespace

std::vector<Candidate> DeveloperDataSource::rows(const SourceInput& in) const {
    const std::string base = in.home + "/Library/Developer";
    // Each folder in the table lies below this one, so its absence rules out all rows with a
    // single check.
    if (!FS::isDir(base)) return {};
    std::vector<Candidate> rows;
    for (const auto& r : devRows) {
        const std::string folder = in.home + r.folder;
        if (!FS::isDir(folder)) continue;
        // The tier decides two things together: a yourCall row goes to the Trash and starts
        // switched off, while the other tiers are deleted outright and start switched on.
        const bool yours = r.tier == Tier::yourCall;
        Candidate c;
        c.id = r.id;
        c.tier = r.tier;
        c.name = r.name;
        c.location = in.tilde(folder);
        c.note = r.note;
        c.paths = {folder};
        c.removal = yours ? Removal::trash() : Removal::del();
        c.defaultOn = !yours;
        c.minSize = 20 * MB;
        if (r.tier == Tier::safe) {
            // Only safe rows take their cache kind and last-used date from the age rule, so for
            // rebuildable and yourCall rows both fields stay as Candidate sets them.
            const auto [k, date] = in.ageRule(folder);
            c.cacheKind = k;
            c.lastUsed = date;
        }
        // This has to run after defaultOn is set above, because it overrides it. A folder touched
        // 12 days ago is offered but switched off, with the day added to its note.
        if (c.id == "device-support") {
            // Used within 30 days (strictly): a device may need it again soon.
            if (const auto t = SourceInput::touched(folder); t && in.now - *t < kThirtyDays) {
                c.defaultOn = false;
                c.note += std::string(Text::noteSeparator) + "used " + Fmt::day(*t, in.currentTime());
                c.lastUsed = t;
            }
        }
        rows.push_back(std::move(c));
    }
    return rows;
}

}  // namespace kestrova
