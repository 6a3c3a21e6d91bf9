#pragma once

#include <string>
#include <vector>

// What the user reads when a move into or out of the Trash, or its
// emptying, fails, with what they can do about it. The move itself never
// replaces anything nor loses what it moves, so what failed is still where
// it was.
namespace kestrova::TrashProblems {

// `name` could not be moved into the Trash; `err` is the move's errno. An
// EXDEV says it is on another volume, whose space deleting it gives back:
// only for a move that met a mount where that holds.
std::string notMoved(const std::string& name, int err);
// `name`, a folder of the lower layer an overlay home is built on, could not
// be moved into the Trash: that layer keeps it, so deleting it frees nothing.
std::string notMovedFromLowerLayer(const std::string& name);
// `name` could not be moved into the Trash because its record could not be
// written in the Trash's folder `infoFolder`; `err` is that write's errno.
std::string recordNotWritten(const std::string& name, const std::string& infoFolder, int err);
// The Trash folder `folder` (the Trash itself, files/ or info/) could not
// be made (`made`) or opened; `err` is the errno.
std::string folderNotReady(const std::string& folder, bool made, int err);
// A trashed entry could not be put back; `err` is the move's errno.
std::string notPutBack(int err);
// The entry under a trashed one's name could not be read well enough to tell
// whether it is that one (a network home not answering, say).
std::string notToldApart();
// What an emptying met at `where` (as the user reads it), which stays in
// the Trash; `err` is the errno. The words begin with `where`.
std::string notEmptied(const std::string& where, int err);
// What follows the first problem of an emptying that left more entries in
// the Trash: each of `where` (as the user reads it), up to a few, and how
// many more; empty when there are none.
std::string alsoLeft(const std::vector<std::string>& where);
// What an emptying met at the Trash itself or at a folder of Kestrova's own
// inside it, which the user never sees: said of the Trash, its folder
// `folder` named only where the user can change it.
std::string trashNotEmptied(const std::string& folder, int err);

}  // namespace kestrova::TrashProblems
