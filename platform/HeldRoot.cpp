#include "platform/HeldRoot.h"

#include "platform/PinnedEntry.h"

#include <cerrno>

#include <sys/stat.h>

namespace kestrova {

HeldRoot::HeldRoot(std::string path) : path_(std::move(path)) { hold(); }

void HeldRoot::hold() {
    refusal_ = Refusal::none;
    if (held_) {
        struct stat now {}, held {};
        if (::stat(path_.c_str(), &now) != 0) {
            openError_ = errno;
            refusal_ = Refusal::notOpen;
            return;
        }
        if (::fstat(held_->fd(), &held) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return;
        if (stillMounted(held_->fd())) {
            refusal_ = Refusal::exchanged;
            return;
        }
        held_.reset();
    }
    auto opened = std::make_shared<const Folder>(openBelow(path_, ""));
    if (!*opened) {
        openError_ = errno;
        refusal_ = Refusal::notOpen;
        return;
    }
    const auto st = opened->stat("", StatWant::type);
    const bool mountRoot = st && st->mountRoot;
    if (mountRoot_ && !mountRoot) {
        refusal_ = Refusal::notMounted;
        return;
    }
    const auto place = placeOf(opened->fd());
    if (heldOnce_ && place != place_) {
        refusal_ = Refusal::elsewhere;
        return;
    }
    if (!heldOnce_) place_ = place;
    heldOnce_ = true;
    mountRoot_ = mountRoot;
    held_ = std::move(opened);
}

}  // namespace kestrova
