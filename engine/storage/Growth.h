#pragma once

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova::Growth {

// Receives the number of folders entered so far, every 20,000 folders.
using Progress = std::function<void(long long folders)>;

// What was created on the disk on each of the 14 calendar days up to `now`
// and is still there: one walk of the home folder, files dated by birth time
// (the change time where the file system keeps none, or the modification
// time where only that is not after `now`), sorted into places and buckets.
// A file made after `now`, while the walk runs, is left out. Blocks the
// caller until done, keeps no state, never fails. The walk may share its
// subtrees among a few threads; the result is the same as one walk in name
// order. With a progress callback the whole walk stays on the caller's
// thread, where the callback runs.
GrowthReport scan(Date now, const Progress& progress = {});
GrowthReport scan();
// The same over an explicit home folder (tests, fixture homes). The desktop
// trash is left out wherever it lies below the home folder.
GrowthReport scan(const std::string& home, Date now, const Progress& progress = {});
GrowthReport scan(const std::string& home, const std::string& trashFolder, Date now,
                  const Progress& progress = {});

// What the scan of `home` that made `report` counts of each of `paths`,
// files or folders below it, place by place and day by day: what the
// report loses when they go (GrowthReport::without). Measured before they
// go; nothing for a path the scan does not walk (outside the home folder,
// in the trash, on another volume), nor for a file made after the report.
// A file with a name outside `paths` keeps its bytes and counts for
// nothing; with its last name among them it counts once. Files are dated as
// the scan dated them: where no birth time is kept and the change time
// moved since (a rename, a chmod), by the day the report kept for the file,
// else by its modification time; a report that did not keep every file so
// dated cannot tell, and says so (`unsure`).
GrowthCounted counted(const std::string& home, const std::string& trashFolder,
                      const std::vector<std::string>& paths, const GrowthReport& report);
// The same for one path, against a report made at `made` whose files'
// modification times all name the day they were counted on.
std::vector<GrowthShare> counted(const std::string& home, const std::string& trashFolder,
                                 const std::string& path, Date made);

}  // namespace kestrova::Growth
