/*
 * Keeps one folder open by handle and decides, each time it is asked, whether what stands at its
 * path may still be used as that folder. hold() makes the judgement and records a refusal instead
 * of swapping the handle; retake() and follow() call it first and then act on that refusal. A
 * newly opened folder replaces the held one only after its checks have passed, so a refused or
 * failed attempt leaves the old handle open.
 */
#include "platform/HeldRoot.h"

#include "platform/DeclaredMounts.h"
#include "platform/PinnedEntry.h"

#include <atomic>
#include <cerrno>

#include <sys/stat.h>

namespace kestrova {

namespace {
// The mask is tested because statx can succeed without filling in the mount id. An empty result
// equals only another empty one when hold() compares the two.
std::optional<std::uint64_t> pathMountId(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return sx.stx_mnt_id;
}

// One counter for the whole process, atomic because separate roots may draw from it under
// different locks.
std::atomic<std::uint64_t>& holdingsDrawn() {
    static std::atomic<std::uint64_t> drawn{0};
    return drawn;
}
}  // namespace

HeldRoot::HeldRoot(std::string path) : path_(std::move(path)) { hold(); }

const std::optional<MountPlace>& HeldRoot::place() const {
    static const std::optional<MountPlace> none;
    return identity_ ? identity_->place : none;
}

std::uint64_t HeldRoot::latestHolding() { return holdingsDrawn().load(); }

void HeldRoot::hold() {
    refusal_ = Refusal::none;
    refusedPlace_.reset();
    if (held_) {
        struct stat now {}, held {};
        if (::stat(path_.c_str(), &now) != 0) {
            openError_ = errno;
            refusal_ = Refusal::notOpen;
            return;
        }
        // The very folder, through the very mount: a disk mounted again
        // shows the folder held through another mount, which is taken below.
        if (::fstat(held_->fd(), &held) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
            mountIdOf(held_->fd()) == pathMountId(path_))
            return;
        // The old mount is still there, so a different folder or mount at the path is an exchange,
        // not a reconnection.
        if (stillMounted(held_->fd())) {
            refusal_ = Refusal::exchanged;
            return;
        }
    }
    auto opened = openNow();
    if (!opened) return;
    const auto st = opened->stat("", StatWant::type);
    const bool mountRoot = st && st->mountRoot;
    // Checked before identity: a plain folder where a mount's root was held means the mount is
    // absent. On the first opening mountRoot_ is false, so this cannot refuse.
    if (mountRoot_ && !mountRoot) {
        refusal_ = Refusal::notMounted;
        return;
    }
    auto identity = RootIdentity::of(opened->fd());
    if (identity_ && !identity_->sameAs(identity)) {
        refusal_ = Refusal::elsewhere;
        refusedPlace_ = identity.place;
        return;
    }
    // Set once and kept across remounts, so each later folder is compared with the first one, not
    // with its latest replacement.
    if (!identity_) identity_ = std::move(identity);
    mountRoot_ = mountRoot;
    held_ = std::move(opened);
}

std::shared_ptr<const Folder> HeldRoot::openNow() {
    // The empty mount point of a mount the system declares and has not
    // mounted yet (a share at login, a FUSE home) is not the root.
    if (DeclaredMounts::emptyAtOrAbove(path_)) {
        openError_ = 0;
        refusal_ = Refusal::notMounted;
        return nullptr;
    }
    auto opened = std::make_shared<const Folder>(openBelow(path_, ""));
    if (*opened) return opened;
    openError_ = errno;
    refusal_ = Refusal::notOpen;
    return nullptr;
}

void HeldRoot::retake() {
    hold();
    // An unchanged root keeps its number, so earlier measurements still apply; one that cannot be
    // opened leaves nothing to take.
    if (refusal_ == Refusal::none || refusal_ == Refusal::notOpen) return;
    auto opened = openNow();
    if (!opened) return;
    const auto st = opened->stat("", StatWant::type);
    mountRoot_ = st && st->mountRoot;
    identity_ = RootIdentity::of(opened->fd());
    held_ = std::move(opened);
    // Incremented before use: after 3 was drawn elsewhere this root gets 4, and 0 is never drawn.
    holding_ = ++holdingsDrawn();
    refusal_ = Refusal::none;
}

void HeldRoot::follow() {
    hold();
    if (refusal_ != Refusal::exchanged || !identity_) return;
    auto opened = openNow();
    if (!opened) return;
    auto now = RootIdentity::of(opened->fd());
    if (!identity_->sameAs(now)) {
        refusal_ = Refusal::exchanged;
        // hold() leaves this empty for an exchange, so respelledSource() can answer for one only
        // after follow() has run.
        refusedPlace_ = now.place;
        return;
    }
    const auto st = opened->stat("", StatWant::type);
    mountRoot_ = st && st->mountRoot;
    held_ = std::move(opened);
    refusal_ = Refusal::none;
}

std::optional<std::pair<std::string, std::string>> HeldRoot::respelledSource() const {
    if (refusal_ != Refusal::elsewhere && refusal_ != Refusal::exchanged) return std::nullopt;
    const auto& held = place();
    if (!held || !refusedPlace_ ||
        !RootIdentity::samePathOnHostsNamedApart(held->source, refusedPlace_->source))
        return std::nullopt;
    if (held->fsType != refusedPlace_->fsType || held->folder != refusedPlace_->folder ||
        held->layers != refusedPlace_->layers)
        return std::nullopt;
    return std::pair{held->source, refusedPlace_->source};
}

}  // namespace kestrova
