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
// What the upper layer of an overlay home holds of a folder that came with
// its lower layer: only that is freed when the folder is deleted.
enum class Added { nothing, something, unknown };
// `name`, a folder of the lower layer an overlay home is built on, could not
// be moved into the Trash: that layer keeps what came with it, so deleting
// it frees only what was `added` to it here.
std::string notMovedFromLowerLayer(const std::string& name, Added added);
// `name` could not be moved into the Trash from the folder `view`, a bind
// mount that shows the folder `shown` again: it is the file at `same`, which
// deleting it deletes. `trashTakesIt`: the file at `same` lies where the
// Trash can take it.
std::string notMovedMirrored(const std::string& name, const std::string& same, const std::string& view,
                             const std::string& shown, bool trashTakesIt);
// `name` could not be moved into the Trash from the overlay mounted at
// `view`: it is the file at `same` in the overlay's lower layer, which
// deleting it through the overlay leaves there (the overlay only hides it),
// so no space comes back. `trashTakesIt`: the file at `same` lies where the
// Trash can take it.
std::string notMovedFromOverlayLower(const std::string& name, const std::string& same, const std::string& view,
                                     bool trashTakesIt);
// `name` could not be moved into the Trash from the mount at `view`, a FUSE
// mount whose files Kestrova cannot place: deleting it may give no space
// back, or delete the only copy of a file kept elsewhere.
std::string notMovedUnplaced(const std::string& name, const std::string& view);
// `name` could not be moved into the Trash from the folder `view`, which
// shows what the folder `source` holds in another form (a vault whose
// cipher folder that is): it is kept there, and deleting it deletes it.
std::string notMovedFromVault(const std::string& name, const std::string& view, const std::string& source);
// `name`, a folder the user may not change, could not be moved into the
// Trash (EACCES), though its own folder is theirs to change.
std::string notMovedLockedFolder(const std::string& name);
// `name` could not be moved into the Trash because its record could not be
// written in the Trash's folder `infoFolder`; `err` is that write's errno.
std::string recordNotWritten(const std::string& name, const std::string& infoFolder, int err);
// The Trash folder `folder` (the Trash itself, files/ or info/) could not
// be made (`made`) or opened; `err` is the errno.
std::string folderNotReady(const std::string& folder, bool made, int err);
// A trashed entry could not be put back; `err` is the move's errno.
std::string notPutBack(int err);
// A put-back stopped after the entry was back in place, before its name in
// the Trash went; `err` is why that name stays.
std::string backButStillInTrash(int err);
// A put-back without /proc that the kernel allowed no other way: the entry
// stays in the Trash.
std::string notPutBackWithoutProc();
// The entry under a trashed one's name could not be read well enough to tell
// whether it is that one (a network home not answering, say).
std::string notToldApart();
// An entry of the Trash as the user reads it: `name` (the name it had
// where it came from, and the path below it), quoted, followed by where it
// is when `sayTrash`.
std::string inTheTrash(const std::string& name, bool sayTrash = true);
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
