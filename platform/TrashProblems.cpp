/*
 * Turns the errno of a failed move, put-back or emptying, or a cause the caller has already worked
 * out, into the English text shown to the user. The functions that take an errno pass it through
 * one private sorting step and then switch on the result, so two errors with the same remedy share
 * one sentence. Errors without advice of their own fall out of the switch to a general sentence
 * carrying the system's message. The other functions get names, paths and flags and only assemble
 * text. Nothing here touches the disk or keeps state between calls, so calls may come in any
 * order.
 */
#include "platform/TrashProblems.h"

#include "platform/DiskProblems.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kestrova::TrashProblems {

namespace {

// What stopped a move, as far as the user can act on it.
enum class Why { gone, taken, otherVolume, notAllowed, locked, readOnly, mounted, full, noAnswer, other };

// Asks DiskProblems first: an errno it counts as disk trouble is settled there and never reaches
// the second switch. Only what it answers with `none` is sorted by errno below. The first switch
// has no default, so a compiler that warns of unhandled enumerators points here when Trouble gains
// one.
Why why(int err) {
    switch (DiskProblems::troubleOf(err)) {
        case DiskProblems::Trouble::readOnly: return Why::readOnly;
        case DiskProblems::Trouble::full: return Why::full;
        case DiskProblems::Trouble::noAnswer: return Why::noAnswer;
        case DiskProblems::Trouble::none: break;
    }
    switch (err) {
        case ENOENT: return Why::gone;
        case EEXIST:
        // A rename onto a folder that has something in it may report either of these two, so both
        // mean that the name is taken.
        case ENOTEMPTY: return Why::taken;
        case EXDEV: return Why::otherVolume;
        // EACCES and EPERM stay apart because the remedies differ: for the first the user needs
        // write permission, for the second an owner or administrator has to lift a protection.
        case EACCES: return Why::notAllowed;
        case EPERM: return Why::locked;
        case EBUSY: return Why::mounted;
        default: return Why::other;
    }
}

// The generic category reads the number as a POSIX errno, so `err` must be a plain positive errno
// value.
std::string errorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// The escapes are the UTF-8 bytes of the curly quotes U+201C and U+201D, spelled out so that the
// encoding of this source doesn't matter. The name goes between them unchanged.
std::string quoted(const std::string& name) { return "\xE2\x80\x9C" + name + "\xE2\x80\x9D"; }

}  // namespace

std::string notMoved(const std::string& name, int err) {
    const std::string head = quoted(name) + " could not be moved to the Trash: ";
    switch (why(err)) {
        // Leaves `head` out, as the next case does: with the item gone there is nothing left to
        // move or delete, so no remedy is offered.
        case Why::gone: return "It is not there any more.";
        case Why::otherVolume:
            return quoted(name) +
                   " is on another volume than the Trash. Deleting it instead frees its space.";
        case Why::notAllowed:
            return head +
                   "you may not change the folder it is in. Once you may write to that folder, try again.";
        case Why::locked:
            return head +
                   "it, or the folder it is in, is protected against changes. Its owner or an administrator "
                   "can lift that.";
        case Why::readOnly:
        case Why::full:
        // Nothing is added after these words, so DiskProblems has to supply the end of the
        // sentence. `err` is handed on as it came, since Why alone no longer tells which errno it
        // was.
        case Why::noAnswer: return head + DiskProblems::words("the disk it is on", err);
        case Why::mounted: return head + "a disk is mounted there. Unmount that disk first.";
        // A taken name has no advice of its own here and ends in the general sentence: EEXIST
        // gives the system's text for it, then says that the item is still in place.
        case Why::taken:
        case Why::other: break;
    }
    return head + errorText(err) + ". It is still where it was; deleting it instead frees its space.";
}

std::string notMovedFromLowerLayer(const std::string& name, Added added) {
    // `head` ends without a full stop because the cases go on differently: `nothing` continues the
    // sentence with a comma, the other two close it and start a new one.
    const std::string head = quoted(name) +
                             " could not be moved to the Trash: it comes with the lower layer this home is built on "
                             "(an overlay), which keeps what came with it whatever is done here";
    switch (added) {
        case Added::nothing: return head + ", so deleting it would give no space back either.";
        case Added::something:
            return head + ". Files were added to it here: deleting it instead frees what was added.";
        case Added::unknown:
            return head + ". Kestrova cannot tell whether files were added to it here: deleting it instead frees "
                          "what was added, if anything.";
    }
    // Reached only with a value outside the three enumerators; it still closes the sentence and
    // promises nothing about space.
    return head + ".";
}

// `name` and `same` are one file seen at two paths, so both endings warn that deleting one deletes
// the other. `trashTakesIt` decides only whether moving `same` to the Trash is offered as the way
// out.
std::string notMovedMirrored(const std::string& name, const std::string& same, const std::string& view,
                             const std::string& shown, bool trashTakesIt) {
    const std::string head = quoted(name) + " could not be moved to the Trash: " + view + " shows " + shown +
                             " again, so it is the same file as " + same + ".";
    if (trashTakesIt) return head + " Move that one to the Trash instead; deleting either deletes the file.";
    return head + " That lies on another volume than the Trash, and deleting it deletes that file too.";
}

// Unlike a mirrored view, deleting here leaves the lower file in place and merely hides it, so
// neither ending suggests deletion as a way to gain space.
std::string notMovedFromOverlayLower(const std::string& name, const std::string& same, const std::string& view,
                                     bool trashTakesIt) {
    const std::string head = quoted(name) + " could not be moved to the Trash: " + view +
                             " is an overlay, and it is the file " + same +
                             " of its lower layer. Deleting it here only hides it there, which gives no space back.";
    if (trashTakesIt) return head + " Move that one to the Trash instead.";
    return head + " That one lies on another volume than the Trash.";
}

// Names both possible outcomes of a deletion, since which of them applies is not known; it
// therefore recommends neither.
std::string notMovedUnplaced(const std::string& name, const std::string& view) {
    return quoted(name) + " could not be moved to the Trash: " + view +
           " is a mount whose files Kestrova cannot place, so it cannot tell whether deleting it gives space "
           "back or deletes the only copy of a file kept elsewhere.";
}

std::string notMovedFromVault(const std::string& name, const std::string& view, const std::string& source) {
    return quoted(name) + " could not be moved to the Trash: " + view + " shows what " + source +
           " holds in another form (an encrypted vault), and it is kept there, where the Trash cannot take it "
           "from. Deleting it deletes its only copy.";
}

// Moving a folder to another parent rewrites its own ".." entry, so write permission on the folder
// itself can be needed besides that on its parent. That is why this text speaks of "that folder
// itself", where notMoved speaks of the folder the item is in.
std::string notMovedLockedFolder(const std::string& name) {
    return quoted(name) +
           " could not be moved to the Trash: you may not change that folder itself, and a folder moves only "
           "when you may. Once you may write to it, try again.";
}

std::string recordNotWritten(const std::string& name, const std::string& infoFolder, int err) {
    // The record goes in the Trash, so the words are about the Trash's disk,
    // not the item's folder.
    const std::string head = quoted(name) + " could not be moved to the Trash: ";
    switch (why(err)) {
        case Why::notAllowed:
            return head + "you may not change the Trash's folder " + infoFolder +
                   ". Once you may write to that folder, try again.";
        case Why::locked:
            return head + "the Trash's folder " + infoFolder +
                   " is protected against changes. Its owner or an administrator can lift that.";
        case Why::readOnly:
        case Why::full:
        case Why::noAnswer: return head + DiskProblems::words("the disk the Trash is on", err);
        // ENOENT here is about the info folder, not the item, so unlike in notMoved the advice is
        // to try again.
        case Why::gone:
            return head + "the Trash's folder " + infoFolder + " was removed meanwhile. Try again.";
        case Why::taken:
        case Why::otherVolume:
        case Why::mounted:
        case Why::other: break;
    }
    return head + "the Trash could not be written (" + errorText(err) +
           "). It is still where it was; deleting it instead frees its space.";
}

// `made` tells which step failed, creating the folder or opening it, and changes both the verb and
// the way the disk is named: "could not be made" goes with "the disk it goes on", "could not be
// opened" with "the disk it is on".
std::string folderNotReady(const std::string& folder, bool made, int err) {
    const std::string head =
        "The Trash folder " + folder + " could not be " + (made ? "made" : "opened") + ": ";
    const std::string disk = made ? "the disk it goes on" : "the disk it is on";
    switch (why(err)) {
        case Why::notAllowed:
            return head + "you may not change it or a folder above it. Once you may, try again.";
        case Why::locked:
            return head +
                   "it, or a folder above it, is protected against changes. Its owner or an administrator "
                   "can lift that.";
        case Why::readOnly:
        case Why::full:
        case Why::noAnswer: return head + DiskProblems::words(disk, err);
        case Why::gone:
        case Why::taken:
        case Why::otherVolume:
        case Why::mounted:
        case Why::other: break;
    }
    return head + errorText(err) + ".";
}

std::string notPutBack(int err) {
    // Has no full stop, so that a case can add its condition: ENOTEMPTY doesn't use it, while
    // EACCES ends in "can put it back once you may."
    const std::string still = " It is still in the Trash, where your file manager can put it back";
    switch (why(err)) {
        case Why::taken: return "Something new is already where it was.";
        // ENOENT doesn't say which side of the move was missing, so both are named, and `still` is
        // left out because the item may not be in the Trash at all.
        case Why::gone: return "It is not in the Trash any more, or the folder it was in is gone.";
        case Why::otherVolume: return "The folder it was in is on another volume now." + still + ".";
        case Why::notAllowed: return "You may not change the folder it was in." + still + " once you may.";
        case Why::locked:
            return "The folder it was in is protected against changes." + still + " once that is lifted.";
        case Why::readOnly:
            return "The disk it was on is read-only now." + still + " once that disk can be written.";
        case Why::mounted: return "A disk is mounted where it was." + still + " once that disk is unmounted.";
        case Why::full: return "The disk it goes back to is full." + still + " once there is room.";
        case Why::noAnswer:
            return "The disk it goes back to did not answer (" + errorText(err) + ")." + still +
                   " once it answers again.";
        case Why::other: break;
    }
    return "The move failed (" + errorText(err) + ")." + still + ".";
}

// The file has two names at this point, the restored one and the one in the Trash. Unlinking one
// of them leaves the data reachable through the other, which is why emptying the Trash is harmless
// to the restored file.
std::string backButStillInTrash(int err) {
    // Shown after "… could not be put back: ": the move is half done.
    return "Its name in the Trash could not be removed (" + errorText(err) +
           "), though the file is back where it was. Emptying the Trash removes only that name, not the file.";
}

std::string notPutBackWithoutProc() {
    return "Kestrova puts files back here through /proc, which is not mounted. It is still in the Trash, where your "
           "file manager can put it back.";
}

std::string notToldApart() {
    return "Kestrova could not tell whether what is in the Trash under its name is this very item. It is still "
           "in the Trash, where your file manager can put it back.";
}

std::string inTheTrash(const std::string& name, bool sayTrash) {
    return quoted(name) + (sayTrash ? " in the Trash" : "");
}

// `where` opens the sentence and must come without closing punctuation, as inTheTrash builds it;
// the colon and the reason follow it.
std::string notEmptied(const std::string& where, int err) {
    switch (why(err)) {
        case Why::notAllowed:
            return where + ": you may not change it or the folder it is in. Once you may, try again.";
        case Why::locked:
            return where +
                   ": it, or the folder it is in, is protected against changes. Its owner or an "
                   "administrator can lift that.";
        case Why::readOnly:
        case Why::full:
        case Why::noAnswer: return where + ": " + DiskProblems::words("the disk the Trash is on", err);
        case Why::gone:
        case Why::taken:
        case Why::otherVolume:
        case Why::mounted:
        case Why::other: break;
    }
    return where + ": " + errorText(err) + ".";
}

// Starts with a space so that it can be appended straight to a finished sentence, and gives an
// empty string for an empty list, so it can be appended without a check.
std::string alsoLeft(const std::vector<std::string>& where) {
    if (where.empty()) return {};
    // A long list would bury the first problem: the first few, then a count.
    constexpr std::size_t kNamed = 3;
    const std::size_t named = std::min(where.size(), kNamed);
    const std::size_t more = where.size() - named;
    std::string text = " Also still in the Trash: ";
    for (std::size_t i = 0; i < named; ++i) {
        // "and" goes before the last name only when no count follows, since the count brings its
        // own. Two names give "a and b", three give "a, b and c"; with five, `named` is 3 and
        // `more` is 2, giving "a, b, c and 2 more items".
        if (i > 0) text += (i + 1 == named && more == 0) ? " and " : ", ";
        text += where[i];
    }
    if (more > 0) text += " and " + std::to_string(more) + (more == 1 ? " more item" : " more items");
    return text + ".";
}

// Begins in lower case and without naming an item, so the text needs a lead-in from the caller,
// unlike notEmptied, which starts with its `where`.
std::string trashNotEmptied(const std::string& folder, int err) {
    switch (why(err)) {
        case Why::notAllowed: return "you may not change the Trash's folder " + folder + ". Once you may, try again.";
        case Why::locked:
            return "the Trash's folder " + folder +
                   " is protected against changes. Its owner or an administrator can lift that.";
        case Why::readOnly:
        case Why::full:
        case Why::noAnswer: return DiskProblems::words("the disk the Trash is on", err);
        case Why::gone:
        case Why::taken:
        case Why::otherVolume:
        case Why::mounted:
        case Why::other: break;
    }
    return "the Trash could not be emptied (" + errorText(err) + ").";
}

}  // namespace kestrova::TrashProblems
