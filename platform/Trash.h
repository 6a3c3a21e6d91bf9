#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/TrashedEntry.h"

namespace kestrova {

struct PinnedEntry;

// What removing chosen entries from the trash did.
struct Expunged {
    int removed = 0;          // entries that went, with their records
    std::int64_t freed = 0;   // allocated bytes that went, a hard-linked file once all its links did
    int changed = 0;          // left in the trash: not the very entry moved there any more
    int gone = 0;             // already out of the trash
    int unsure = 0;           // left in the trash: could not be told apart from another entry
    int notReached = 0;       // left in the trash: the trash itself was out of reach or refused (its disk
                              // gone, a mount or another tree at its path), so nothing was looked at

    bool operator==(const Expunged&) const = default;
};

// The freedesktop home trash: <dataHome>/Trash/{files,info}.
class Trash {
public:
    // The user's trash: `dataHome` is $XDG_DATA_HOME with its default.
    static Trash home(const std::string& dataHome, std::string userHome = {}) {
        return Trash(dataHome + "/Trash", std::move(userHome));
    }
    // `userHome`: the home whose mounts the words on a move that failed look
    // at; empty, the one holding the trash's .local/share (else its folder).
    explicit Trash(std::string trashFolder, std::string userHome = {});

    const std::string& folder() const { return folder_; }
    std::string filesFolder() const { return folder_ + "/files"; }
    std::string infoFolder() const { return folder_ + "/info"; }

    // Moves the entry out of the folder it is pinned in into the trash under
    // a unique name (shortened when the name and ".trashinfo" would not fit
    // a file name) and writes its .trashinfo with the entry's full path and
    // a random mark of this very move, which tells its entry from another's;
    // gives where it went, or none with `error` set. The trash
    // folder, files/ and info/ must be real folders: a link among them is
    // refused, never followed. The trash folder, once opened, is held while
    // it exists: another folder at its path meanwhile is refused. Where the
    // file system refuses the no-replace rename, the move is a look, then a
    // plain rename to the name the record reserved: a file that a program
    // ignoring the Trash's records puts at that very name in that instant is
    // replaced (see moveIntoReserved).
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error = nullptr);
    // The same for `path`, its parent opened by that path.
    std::optional<TrashedEntry> moveToTrash(const std::string& path, std::string* error = nullptr);
    // Moves a trashed entry back into the folder `original` is pinned in
    // (refusing to overwrite an existing entry) and removes its .trashinfo;
    // only the entry moved (same device, inode and birth time) whose
    // .trashinfo is still the one written for it: anything else under its
    // name is left alone. The .trashinfo goes only while it still reads as
    // written, here and where a put-back stopped once linked is finished:
    // one that another program writes over it in the instant between that
    // read and its removal goes too. Where the file system refuses the
    // no-replace rename (see moveOutToUserFolder), what another program puts
    // at `original` just before a plain rename that puts back a folder (an
    // empty folder) or a file the kernel will not hard-link (anything) is
    // replaced, and this still gives true; a file that a program ignoring the
    // Trash's records puts at the Trash name between the last look and the
    // unlink of that name is unlinked.
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error = nullptr);
    // The same for `originalPath`, its parent opened by that path.
    bool putBack(const TrashedEntry& trashed, const std::string& originalPath, std::string* error = nullptr);
    // Removes everything in files/ and info/ without following links out of
    // the trash, and nothing at all when the trash folder is a link. False
    // with `error` set when something could not be removed. Each entry is
    // first set aside in the trash's expunged/ folder, then removed, its
    // record going just before the last step: wherever the process ends,
    // each entry left in files/ has its record and each record its entry,
    // but for the one entry set aside; the next emptying finishes what is
    // set aside. An entry that
    // could not be removed, whole or in part, comes back to files/ with its
    // record (under another name when its own was taken meanwhile); one that
    // has no record to come back with stays set aside, and `error` names it
    // where it is. One that never had a record comes back as it was, without
    // one, under a name a record made with O_EXCL reserves until it is there.
    // Last, the records whose entry is not in files/ go: one another program
    // made for an entry it has not moved in yet goes too.
    bool empty(std::string* error = nullptr);
    // The same for `entries` alone (the path each was moved from, and where
    // it went): only the very entry moved there (same device, inode and
    // birth time) whose .trashinfo is still the one written for it. One that
    // is gone, or another entry under its name, and everything else in the
    // trash stay; `done` counts what went and what stayed. A trash held
    // whose file system is not at its path now (its disk or connection
    // gone, another tree there) is out of reach, not emptied: false, and
    // every entry counted as not reached, none as gone.
    //
    // Emptying touches only the trash's own mount (told by the mount itself
    // where the kernel names it, so btrfs subvolumes and an overlay's layers
    // are the trash's own): files/, info/ and expunged/ must be folders on
    // it, not mount points, or nothing is done; below them, nothing mounted
    // is entered or removed, and an entry that is not the trash's own goes
    // back to files/ with its record.
    bool expunge(const std::map<std::string, TrashedEntry>& entries, std::string* error = nullptr,
                 Expunged* done = nullptr);

    // The home this trash lies in is held as its `holding` now (HeldRoot::
    // holding): once it is a later one than before, the trash folder held
    // is let go, and the one at its path is taken as it stands at its next use.
    void holdFor(std::uint64_t holding);

private:
    struct Held;
    std::string folder_;
    std::string userHome_;
    std::shared_ptr<Held> held_;  // shared by copies
};

}  // namespace kestrova
