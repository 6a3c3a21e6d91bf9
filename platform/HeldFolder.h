#pragma once

#include "platform/Folder.h"

#include <memory>
#include <optional>
#include <string>

namespace kestrova {

// A folder of Kestrova's own (its support folder, its cache folder), reached
// only from a root held open as the home is: the home it measured, or, for a
// folder outside the home (the support override, a test's folder), that
// folder itself. While the root is refused (another tree stands at the home's
// path, or its mount is gone) the folder is not opened at all, so nothing of
// Kestrova's is read from or written into what stands there; a missing folder
// is made only below the root held, through handles, never by path. Nothing
// is made beneath a share's mount point while the share is not mounted: a
// mount the walk crossed is held, and one gone since is away; a folder a
// link names, or the folder above a root of its own, that is missing is
// never made: away until it is there; a mount point the system declares
// with nothing mounted on it (DeclaredMounts) is away too. Copies
// share one hold of the root; safe to share between threads.
class HeldFolder {
public:
    // `path` as a root, held from now on. With `makeMissing` a root that is
    // missing is made in the folder above it, where that stands, when first
    // opened with `make` (a folder outside the home); the home itself never is.
    static HeldFolder root(std::string path, bool makeMissing);
    // `path` reached from this one's root where it lies inside this folder;
    // otherwise a root of its own, made where missing before it is first
    // held, as root(path, true) is.
    HeldFolder below(const std::string& path) const;

    const std::string& path() const { return path_; }

    // The folder, opened now from the root held down, readable and syncable.
    // With `make`, each missing folder of the path asked for is made in the
    // one above it; what a link names never is. A link on the way is
    // followed from the folder it lies in (an absolute one into the root's
    // path from the root held). A link leading out of the root (another
    // disk's folder for ~/.local) is resolved once: the folder it leads to is
    // held as a root of its own from then on, and that link is never walked
    // by path again. Each mount the walk enters is held from its first
    // crossing: the walk goes on only into it, or into the same file
    // system's same folder mounted there anew. None while a root or a mount
    // on the way is refused or gone, or a folder a link names is missing
    // (`refused` then true: away), or when it could not be opened or made
    // (errno says why).
    std::optional<Folder> open(bool make, bool* refused = nullptr) const;

    // A new measurement: each root on the way follows its path only where
    // what stands there now is the one first held (HeldRoot::follow), so
    // nothing of Kestrova's moves into another tree in the home's place.
    void retake() const;

    // HeldRoot::respelledSource of the first root on the way, as it was
    // refused when last opened.
    std::optional<std::pair<std::string, std::string>> respelledSource() const;

private:
    struct Root;
    HeldFolder(std::shared_ptr<Root> root, std::string path, std::string rest);
    static std::optional<Folder> openIn(const std::shared_ptr<Root>& root, const std::string& rest, bool make,
                                        bool* refused, int depth);
    static void follow(Root& root);

    std::shared_ptr<Root> root_;
    std::string path_;
    std::string rest_;  // below the root: "" or ".local/share/Kestrova"
};

}  // namespace kestrova
