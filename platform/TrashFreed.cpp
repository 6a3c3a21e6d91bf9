#include "platform/TrashFreed.h"

#include "platform/FileClone.h"
#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace kestrova {

namespace {

std::function<void(TrashFreed::Step)>& stepHook() {
    static std::function<void(TrashFreed::Step)> hook;
    return hook;
}

void reach(TrashFreed::Step step) {
    if (const auto& hook = stepHook()) hook(step);
}

// What a file holds of its own: its private extents where FIEMAP told them,
// never more than it has allocated.
std::int64_t bounded(const TrashFacts& f, std::optional<std::int64_t> priv) {
    return priv ? std::min(f.allocated, std::max<std::int64_t>(*priv, 0)) : f.allocated;
}

bool mayShare(const TrashFacts& f, const TrashFreed::Extents& extents) {
    return extents.clones && S_ISREG(f.mode) && f.allocated > 0;
}

}  // namespace

void TrashFreed::setStepHook(std::function<void(Step)> hook) { stepHook() = std::move(hook); }

int TrashFreed::unlinkFile(const Folder& folder, const char* name, const TrashFacts& f) {
    if (mayShare(f, extents_) && extents_.freesLater && f.links == 1)
        if (const auto err = unlinkLettingGo(folder, name, f)) return *err;
    const std::int64_t bytes = mayShare(f, extents_) ? bounded(f, folder.privateBytes(name)) : f.allocated;
    if (::unlinkat(folder.fd(), name, 0) != 0) return errno;
    went(f, bytes);
    return 0;
}

std::optional<int> TrashFreed::unlinkLettingGo(const Folder& folder, const char* name, const TrashFacts& f) {
    const int fd =
        openKeepingAccessTime(folder.fd(), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto opened = trashFactsOf(fd, "");
    if (!opened || !S_ISREG(opened->mode) || opened->links != 1 || opened->mountRoot || opened->dev != f.dev ||
        opened->inode != f.inode || opened->mountId != f.mountId) {
        ::close(fd);
        return std::nullopt;
    }
    bool shared = false;
    const auto priv = FileClone::privateBytes(fd, &shared);
    // Only while nothing else has it open or mapped, which a write lease
    // tells: a reader would find its file cut short. The lease holds off
    // anyone opening it until it is truncated; the signal its break sends is
    // one a process ignores unless it asks for it. Where that fails, it is
    // unlinked as it is: only the count is less.
    const bool leased = priv && shared && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    reach(Step::opened);
    const int err = ::unlinkat(folder.fd(), name, 0) == 0 ? 0 : errno;
    if (err == 0) {
        reach(Step::unlinked);
        // Only what no name reaches any more: moved out before the unlink it
        // was not unlinked, and a link made meanwhile keeps it whole. And
        // only while the lease still holds: one another program's open is
        // breaking, or the kernel took after lease-break-time (a stall that
        // long), keeps that program out no more.
        struct stat now {};
        if (leased && ::fstat(fd, &now) == 0 && now.st_nlink == 0 && ::fcntl(fd, F_GETLEASE) == F_WRLCK)
            static_cast<void>(::ftruncate(fd, 0) == 0);
        went(f, bounded(f, priv));
    }
    if (leased) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return err;
}

void TrashFreed::went(const TrashFacts& f, std::int64_t bytes) {
    if (f.folder() || f.links < 2) {
        sure_ += bytes;
        return;
    }
    auto [it, made] = links_.try_emplace(Key{f.dev, f.inode}, Link{bytes, f.links, 0});
    ++it->second.seen;
}

std::int64_t TrashFreed::total() const {
    std::int64_t sum = sure_;
    for (const auto& [key, link] : links_)
        if (link.seen >= link.links) sum += link.bytes;
    return sum;
}

}  // namespace kestrova
