#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct MountEntry;
class MountTable;
class SilentMounts;

// The mounts met inside a home, told apart once from one reading of the
// mount table, so the storage walk, the disk pictures and the Trash's words
// agree. Each is a view of what the home already holds (its bytes count
// where they lie, and the walk does not enter it), a folder the home shows
// only at mount points (counted at one of them), or another file system,
// whose disk its mount, or the source folder it names, tells.
class HomeMounts {
public:
    // A mount showing again what the home holds: a kernel bind of a folder
    // or file of the home, of the home or of a folder holding it; a FUSE or
    // stacked mount whose source folders (bindfs's folder, a vault's cipher
    // folder, an overlay's layers) lie in the home, out of its own way.
    struct View {
        std::string at;  // its mount point, as the home's paths read
        std::optional<std::string>
            own;  // a bind's folder or file where it lies in the home, as the home's paths read
        // A FUSE or stacked view's source folders (sourceFolders), as the home's paths read.
        std::vector<std::string> shows = {};
    };
    // A folder the home shows only at mount points, at more than one:
    // counted once, at one of them. As the home's paths read, in the
    // mount table's order.
    using ShownTwice = std::vector<std::string>;
    // Another file system the home's own FUSE or stacked mount shows, as it
    // shows every folder of its source: its files carry the FUSE mount's
    // device, while their bytes lie on `device`.
    struct ShownThrough {
        std::string at;    // where the home shows it, as the home's paths read
        std::string real;  // its own mount point, where its disk is found
        std::uint64_t device = 0;
    };

    // A mount in `leftOut` (as the home's paths read) is passed over: what
    // tells a view apart may list it, which waits on a server that does not
    // answer.
    static HomeMounts read(const std::string& home, const MountTable& mounts,
                           const SilentMounts* leftOut = nullptr);

    // `path`, a resolved path at or inside the resolved home, as the home's
    // paths read (the home may be reached through a link).
    std::string asHomeReads(const std::string& path) const;
    const std::string& home() const { return home_; }
    const std::string& resolvedHome() const { return real_; }

    const std::vector<View>& views() const { return views_; }
    const std::vector<ShownTwice>& shownTwice() const { return shownTwice_; }
    const std::vector<ShownThrough>& shownThrough() const { return shownThrough_; }

    // The folders whose files a FUSE or stacked mount shows, as its table
    // entry names them: bindfs's, gocryptfs's and eCryptfs's source, CryFS's
    // "cryfs@" one, an overlay's upper, lower and data-only layers; each a
    // folder as this process reaches it (resolved) now. A FUSE mount whose
    // entry names no folder (bindfs over a path with a space or a comma
    // lists "bindfs", EncFS "encfs"), or names one that lies nowhere (bindfs
    // drops a backslash from it), is shown from the folder of `within`
    // (a resolved home) whose files it shows, known by their inodes, which
    // such a view passes on; EncFS's holds its .encfs6.xml. Empty where none
    // is known: a kernel file system, a FUSE one over a device or the
    // network, one whose folder is out of sight.
    static std::vector<std::string> sourceFolders(const MountEntry& mount, const std::string& within = {});
    // The folders a stacked kernel mount's table entry names (an overlay's
    // layers, eCryptfs's source), as named, nothing looked at; none for others.
    static std::vector<std::string> stackedOn(const MountEntry& mount);
    // Whether Kestrova can tell where the files `mount` shows lie: a kernel
    // file system, a FUSE one over a block device or a network place, or
    // one whose folders sourceFolders finds in `within`. Deleting through a
    // FUSE mount it cannot place may free nothing here, or delete the only
    // copy of a file kept elsewhere.
    static bool placed(const MountEntry& mount, const std::string& within);
    // The same for a mount inside the home, as read() found it where it
    // looked (finding the folder a view shows may walk much of the home);
    // else asked now, within the resolved home.
    bool placed(const MountEntry& mount) const;

private:
    std::string home_, real_;
    std::vector<View> views_;
    std::vector<ShownTwice> shownTwice_;
    std::vector<ShownThrough> shownThrough_;
    std::map<std::string, bool> placedAt_;  // mount point -> placed, for FUSE mounts read() looked at
};

}  // namespace kestrova
