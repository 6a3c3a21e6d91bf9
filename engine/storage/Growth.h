#pragma once

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"
#include "platform/Folder.h"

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
// The same over the home folder held open (`home`, whose path `homePath`
// names it in the report): walked from that handle down, so whatever stands
// at its path by now is never read.
GrowthReport scan(const Folder& home, const std::string& homePath, const std::string& trashFolder, Date now,
                  const Progress& progress = {});

// What the scan of `home` that made `report` counts of each of `paths`,
// files or folders below it, place by place and day by day: what the
// report loses when they go (GrowthReport::without). Measured before they
// go; nothing for a path the scan does not walk (outside the home folder,
// in the trash, on another volume), nor for a file made after the report.
// A file with a name outside `paths` keeps its bytes and counts for
// nothing; with its last name among them it counts once. A file whose
// change time moved since (renamed, moved to another place, given another
// name, chmod-ed, or a new file in a counted one's inode) counts as the
// report kept it, in the place and on the day it was counted in, or for
// nothing when the report tells it is not one it counted; a report that
// cannot tell (one that kept not all its files, or a file system that
// cannot tell a new file in a freed inode) says so (`unsure`). Other files
// are dated as the scan dated them.
GrowthCounted counted(const std::string& home, const std::string& trashFolder,
                      const std::vector<std::string>& paths, const GrowthReport& report);
// The same through the home folder held open, as scan() over it walks.
GrowthCounted counted(const Folder& home, const std::string& homePath, const std::string& trashFolder,
                      const std::vector<std::string>& paths, const GrowthReport& report);
// The same for one path, against a report made at `made` that counted no
// file changed since.
std::vector<GrowthShare> counted(const std::string& home, const std::string& trashFolder,
                                 const std::string& path, Date made);

}  // namespace kestrova::Growth
