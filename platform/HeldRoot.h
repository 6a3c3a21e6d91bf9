#pragma once

#include "platform/Folder.h"
#include "platform/MountTable.h"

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
    // detached or gone: that one is let go and the root opened again, where it
    // stands as the held one did: a mount's own root stays one, and it lies in
    // the same folder of the same file system as the first one held. Another
    // tree mounted at its path, or the disk beneath a parent mount that went,
    // is refused until the one held is back. Another folder at its path while
    // the one held is still mounted stays refused.
    void hold();

    const std::string& path() const { return path_; }
    // The folder held; none until it could be opened.
    const std::shared_ptr<const Folder>& folder() const { return held_; }
    Refusal refusal() const { return refusal_; }
    // Why it could not be opened, with Refusal::notOpen.
    int openError() const { return openError_; }
    // Where the one first held lay; none where the kernel did not say.
    const std::optional<MountPlace>& place() const { return place_; }

private:
    std::string path_;
    std::shared_ptr<const Folder> held_;
    bool mountRoot_ = false;  // the one held is a mount's own root
    bool heldOnce_ = false;   // `place_` is where the one first held lay
    std::optional<MountPlace> place_;
    int openError_ = 0;
    Refusal refusal_ = Refusal::none;
};

}  // namespace kestrova
