#pragma once

#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/RootIdentity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {

// A folder Kestrova acts in (the home, an allowed root), opened once: what is
// judged and acted on below it goes through this handle, so a folder
// exchanged for it at its path later is never taken for it. Not thread-safe:
// its owner holds its own lock around hold() and the readers.
class HeldRoot {
public:
    // Why its paths are refused now, if they are.
    enum class Refusal { none, notOpen, notMounted, exchanged, elsewhere };

    // Opens `path` now.
    explicit HeldRoot(std::string path);

    // Opens it again as at the start, once it is not held. A root mounted anew
    // (a network or FUSE home that reconnected) leaves the one held on a mount
    // detached or gone: the root at its path is taken for it only where it is
    // the same folder of the same file system (RootIdentity), a mount's own
    // root where the one held was one. Until then the one held is kept open,
    // so its disk is not let go and its device's name not given to another:
    // another tree mounted at its path, or the disk beneath a parent mount
    // that went, is refused until the one held is back. Another folder at its
    // path while the one held is still mounted stays refused. A mount point
    // the system declares (DeclaredMounts), at or above its path, with
    // nothing mounted on it is not opened: notMounted.
    void hold();
    // Takes the root at its path as it stands now, for a new measurement:
    // where it is not the one held (or nothing was held yet), the one there
    // now is held from here on, as a new holding.
    void retake();
    // Takes the root at its path where it is the one first held by lasting
    // identity (RootIdentity::sameAs), even while the one held is still
    // mounted (the same home bound there again); anything else stays
    // refused. For Kestrova's own files, which never move to another tree.
    void follow();

    const std::string& path() const { return path_; }
    // The folder held; none until it could be opened.
    const std::shared_ptr<const Folder>& folder() const { return held_; }
    Refusal refusal() const { return refusal_; }
    // Why it could not be opened, with Refusal::notOpen.
    int openError() const { return openError_; }
    // Where the one first held lay; none where the kernel did not say.
    const std::optional<MountPlace>& place() const;
    // Which holding of a root the one held is: 0 for the first one held,
    // else the number retake() drew for it, greater than every one drawn
    // before in this process. What was measured on an earlier holding is
    // not of the root held now.
    std::uint64_t holding() const { return holding_; }
    // The number of the latest holding drawn in this process.
    static std::uint64_t latestHolding();
    // Where the one held was mounted from and where what stands at its path
    // is mounted from now, while it is refused only for that: the same kind
    // of file system and folder, mounted anew from the same path on a host
    // named another way (maybe an alias, RootIdentity::
    // samePathOnHostsNamedApart). None otherwise.
    std::optional<std::pair<std::string, std::string>> respelledSource() const;

private:
    // The folder at its path now; none, with the refusal, where it cannot be opened.
    std::shared_ptr<const Folder> openNow();

    std::string path_;
    std::shared_ptr<const Folder> held_;
    bool mountRoot_ = false;  // the one held is a mount's own root
    std::optional<RootIdentity> identity_;  // of the one first held in this holding
    std::uint64_t holding_ = 0;
    int openError_ = 0;
    Refusal refusal_ = Refusal::none;
    std::optional<MountPlace> refusedPlace_;  // of what stands at its path, while refused for it
};

}  // namespace kestrova
