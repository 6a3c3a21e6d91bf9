#include "engine/cleanup/Remover.h"

#include "core/FS.h"
#include "core/FileManagerName.h"
#include "platform/Shell.h"
#include "core/DryRun.h"
#include "core/Text.h"
#include "engine/cleanup/FileOps.h"
#include "platform/DiskProblems.h"
#include "platform/FileFacts.h"
#include "platform/HeldRoot.h"
#include "platform/MountTable.h"
#include "platform/MountsBelow.h"
#include "platform/PathText.h"
#include "platform/PinnedEntry.h"
#include "platform/Quitting.h"
#include "platform/SilentMounts.h"
#include "platform/TreeRemoval.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

namespace {
constexpr double kCommandLimit = 900;

std::mutex& rootsLock() {
    static std::mutex m;
    return m;
}

// The mounts inside one allowed root that the last measurement of each kind
// could cross; a walk to what it found enters no other.
struct Crossable {
    MountsBelow findings, storage;

    const MountsBelow& of(Remover::Measurement kind) const {
        return kind == Remover::Measurement::findings ? findings : storage;
    }
};

// Under rootsLock: by the root's path.
std::map<std::string, std::shared_ptr<const Crossable>>& crossable() {
    static std::map<std::string, std::shared_ptr<const Crossable>> byRoot;
    return byRoot;
}

// Under rootsLock: until a measurement, the mounts there as the roots are set.
void takeCrossable(const std::vector<std::string>& paths) {
    crossable().clear();
    for (const auto& path : paths) {
        const MountsBelow now = MountsBelow::now(path);
        crossable()[path] = std::make_shared<const Crossable>(Crossable{now, now});
    }
}

// Under rootsLock.
std::vector<HeldRoot>& roots() {
    static std::optional<std::vector<HeldRoot>> roots;
    if (!roots) {
        roots = std::vector<HeldRoot>{HeldRoot(FS::home())};
        takeCrossable({FS::home()});
    }
    return *roots;
}

// The first allowed root that is or holds `path`, opened now if it could
// not be before or was mounted anew since.
std::optional<HeldRoot> rootOf(const std::string& path) {
    std::lock_guard lock(rootsLock());
    for (auto& root : roots())
        if (PathText::isSameOrInside(path, root.path())) {
            root.hold();
            return root;
        }
    return std::nullopt;
}

bool sameFolder(const std::optional<EntryStat>& a, const std::optional<EntryStat>& b) {
    return a && b && a->isFolder() && b->isFolder() && a->device == b->device && a->inode == b->inode;
}

// The rules on the part of a path below its root ("/a/b"): not protected and
// at least two levels deep.
bool deepEnough(const std::string& rest) {
    if (Remover::protectedPaths().count(rest)) return false;
    return Text::split(rest, '/').size() >= 2;
}


// The last non-empty line of a command's output.
std::optional<std::string> lastLine(const std::string& text) {
    std::string normal = Text::replaceAll(text, "\r", "\n");
    auto lines = Text::split(normal, '\n');
    if (lines.empty()) return std::nullopt;
    return lines.back();
}

int rank(const Removal& r) {
    switch (r.kind) {
        case Removal::Kind::del: return 0;
        case Removal::Kind::trash: return 1;
        case Removal::Kind::command: return 2;
    }
    return 2;
}

// Why the rule refused a path. Where the root is to blame, the words say
// why and what to do; else they are the caller's own.
struct Refused {
    HeldRoot::Refusal refusal = HeldRoot::Refusal::none;
    std::string root;
    int err = 0;
    std::string source;  // the file system the root was held on, where known
    bool measuredBefore = false;  // measured on a holding of the root before the one held now
    // A folder on the way covered by a mount the measurement did not cross,
    // or where a mount it crossed is gone, and which measurement.
    std::string covered = {};
    std::string gone = {};
    Remover::Measurement measurement = Remover::Measurement::findings;
    // For an Undo of a move made on an earlier holding: what to do instead
    // of measuring again, which takes the home anew and leaves that move on
    // the earlier one.
    std::string instead = {};

    std::string words(const std::string& elsewhere) const {
        const bool scan = measurement == Remover::Measurement::findings;
        if (!covered.empty()) {
            return FS::tilde(covered) + " is covered by a mount made since Kestrova " +
                   (scan ? "scanned" : "measured") +
                   " it, so Kestrova touches nothing in it. Once that mount is gone, try again; or " +
                   (scan ? "scan" : "measure") + " again to see what it shows now.";
        }
        if (!gone.empty()) {
            return "The disk or mount Kestrova " + std::string(scan ? "scanned " : "measured ") + FS::tilde(gone) +
                   " on is not there now, so Kestrova touches nothing in it: what lies there now was never " +
                   (scan ? "scanned" : "measured") + ". Once that disk or mount is back, try again; or " +
                   (scan ? "scan" : "measure") + " again to see what it shows now.";
        }
        const std::string folder = root == FS::home() ? "your home folder" : root;
        const std::string again = "Scan or measure it again to clean what is there now.";
        if (measuredBefore && !instead.empty())
            return (root == FS::home() ? "Your home folder" : root) +
                   " has changed since it was moved to the Trash, so Kestrova does not put it back. " + instead;
        if (measuredBefore)
            return (root == FS::home() ? "Your home folder" : root) +
                   " has changed since this was measured, so Kestrova touches nothing of what that measurement "
                   "found. " + again;
        switch (refusal) {
            case HeldRoot::Refusal::none: break;
            case HeldRoot::Refusal::notOpen:
                return folder + " could not be opened (" + std::error_code(err, std::generic_category()).message() +
                       "). Once it can be opened again (a home on the network needs its connection), try again.";
            case HeldRoot::Refusal::notMounted:
                return folder + " is not mounted now: its disk or its connection is gone. Once it is mounted again, "
                                "try again.";
            case HeldRoot::Refusal::exchanged:
                return folder + " was exchanged for another folder while Kestrova was running, so Kestrova touches "
                                "nothing in it. " + again;
            case HeldRoot::Refusal::elsewhere:
                if (source.empty())
                    return folder + " has changed since Kestrova measured it: what stands at its place now may be "
                                    "another folder, so Kestrova touches nothing in it. " + again;
                return folder + " has changed since Kestrova measured it on " + source +
                       ": what stands at its place now may be another folder, so Kestrova touches nothing in it. " +
                       again;
        }
        return elsewhere;
    }
};

// What the safety rule judged about a path: the folder it lies in, as the
// file system resolved it below the resolved root, and that folder's
// identity when it existed.
struct Judged {
    std::shared_ptr<const Folder> root;  // the root as opened once
    std::shared_ptr<const Crossable> crossable;
    std::string rootPath;     // as the allowed root names it
    std::uint64_t holding = 0;           // which holding of it
    std::string parentBelow;  // "a/b": the resolved parent below realRoot
    std::string name;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> parent;  // device, inode
};

// The safety rule: the judgement when `original` may be removed, else why
// not in `why`. With `measuredOn`, what that holding of the root found: a
// root taken anew since is not the one it was measured on.
std::optional<Judged> judge(const std::string& original, Refused* why = nullptr,
                            std::optional<std::uint64_t> measuredOn = std::nullopt) {
    if (original.empty() || original[0] != '/') return std::nullopt;
    for (const char* bad : {"/../", "/./", "//"})
        if (Text::contains(original, bad)) return std::nullopt;
    if (Text::endsWith(original, "/..")) return std::nullopt;
    const std::string path = PathText::withoutTrailingSlashes(original);
    // Text tests alone let "R/Documents/." through; every component must name
    // a real entry.
    for (const auto& part : Text::split(std::string_view(path).substr(1), '/', true))
        if (part.empty() || part == "." || part == "..") return std::nullopt;

    const std::optional<HeldRoot> root = rootOf(path);
    if (!root || !deepEnough(path.substr(root->path().size()))) return std::nullopt;
    if (root->refusal() != HeldRoot::Refusal::none || !root->folder()) {
        if (why)
            *why = Refused{root->refusal(), root->path(), root->openError(),
                           root->place() ? root->place()->source : ""};
        return std::nullopt;
    }
    if (measuredOn && root->holding() > *measuredOn) {
        if (why) *why = Refused{HeldRoot::Refusal::none, root->path(), 0, "", true};
        return std::nullopt;
    }

    // A linked folder on the way must not lead outside the root or onto a
    // protected folder: judge the parent as the file system resolves it.
    const auto slash = path.rfind('/');
    const auto parent = FileFacts::resolveExisting(path.substr(0, slash));
    const auto realRoot = FileFacts::resolveExisting(root->path());
    if (!parent || !realRoot || *realRoot == "/") return std::nullopt;
    const std::string effective = *parent + path.substr(slash);
    if (!PathText::isInside(effective, *realRoot)) return std::nullopt;
    if (!deepEnough(effective.substr(realRoot->size()))) return std::nullopt;

    Judged j;
    j.root = root->folder();
    {
        std::lock_guard lock(rootsLock());
        if (const auto at = crossable().find(root->path()); at != crossable().end()) j.crossable = at->second;
    }
    j.rootPath = root->path();
    j.holding = root->holding();
    j.parentBelow = std::string(PathText::below(*parent, *realRoot));
    j.name = path.substr(slash + 1);
    // The folder judged, by identity: removal later acts only on this one.
    // A link there now was a folder a moment ago: it is being swapped.
    const auto st = Folder::statPath(*parent, StatWant::type);
    if (st && st->type == EntryStat::Type::link) return std::nullopt;
    if (st && st->isFolder()) j.parent = std::pair{st->device, st->inode};
    // What the paths above named must lie in the root opened once, not in a
    // folder exchanged for it since.
    if (!sameFolder(Folder::statPath(*realRoot, StatWant::type), root->folder()->stat("", StatWant::type)))
        return std::nullopt;
    return j;
}

// A judged path whose folder is held open, or why it is not.
struct Pinned {
    enum class State { held, missing, changed, covered, gone } state = State::changed;
    PinnedEntry entry;
    std::shared_ptr<const Folder> root;  // as the rule judged it
    std::string coveredAt;  // with `covered` or `gone`: the folder on the way, below the root
    std::uint64_t holding = 0;  // of the root it lies in
    std::string rootPath, below;  // the root as allowed, and the entry's place below it ("a/b")
    MountsBelow measured;         // the mounts in the root as the measurement went through them
    MountsBelow through;          // of those, the ones on the way to the entry
};

// Opens the folder the rule judged, from the root opened once down without
// following a link, and holds it only when it is that same folder: a folder
// on the way swapped for a link or for another folder since the check
// leaves it `changed`. `missing` when nothing was there at the check and
// nothing is below the root now either. A folder on the way on a mount the
// measurement of `kind` (or `through`, where given) did not cross leaves it
// `covered`, and one where a mount it crossed is gone `gone`: the identity
// the rule read went the same way, so only the walk tells. The entry itself
// measured as a mount is `gone` unless it is that mount still.
Pinned pin(const Judged& judged, const std::string& path, Remover::Measurement kind,
           const MountsBelow* through) {
    Pinned p;
    p.root = judged.root;
    p.holding = judged.holding;
    p.entry.name = judged.name;
    p.entry.path = path;
    p.rootPath = judged.rootPath;
    p.below = judged.parentBelow.empty() ? judged.name : judged.parentBelow + "/" + judged.name;
    p.measured = through ? *through : judged.crossable ? judged.crossable->of(kind) : MountsBelow();
    const MountsBelow& measured = p.measured;
    p.through = measured.onWay(p.below);
    std::string goneAt;
    p.entry.parent = openBelow(*judged.root, judged.parentBelow, measured, &p.coveredAt, &goneAt);
    if (!p.entry.parent && errno == EXDEV && !p.coveredAt.empty()) {
        p.state = Pinned::State::covered;
        return p;
    }
    if (!p.entry.parent && errno == ENXIO && !goneAt.empty()) {
        p.coveredAt = goneAt;
        p.state = Pinned::State::gone;
        return p;
    }
    if (p.entry.parent && measured.mountedAt(p.below)) {
        const Folder itself(::openat(p.entry.parent.fd(), p.entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!itself || !measured.has(p.below, itself.fd())) {
            p.coveredAt = p.below;
            p.state = Pinned::State::gone;
            return p;
        }
    }
    if (!judged.parent) {
        if (!p.entry.parent && (errno == ENOENT || errno == ENOTDIR)) p.state = Pinned::State::missing;
        return p;
    }
    const auto st = p.entry.parent.stat("", StatWant::type);
    if (st && st->isFolder() && st->device == judged.parent->first && st->inode == judged.parent->second)
        p.state = Pinned::State::held;
    return p;
}

// The path judged and pinned in one step: none when the rule refuses it or
// its folder is no longer the one the rule judged, and why in `why`.
// `through`: the mounts as the entry's own record keeps them, instead of
// those of the last measurement of `kind`.
std::optional<Pinned> checkedEntry(const std::string& original, Refused& why, Remover::Measurement kind,
                                   std::uint64_t measuredOn, const MountsBelow* through = nullptr) {
    const auto judged = judge(original, &why, measuredOn);
    if (!judged) return std::nullopt;
    Pinned p = pin(*judged, PathText::withoutTrailingSlashes(original), kind, through);
    if (p.state == Pinned::State::covered || p.state == Pinned::State::gone) {
        (p.state == Pinned::State::covered ? why.covered : why.gone) = judged->rootPath + "/" + p.coveredAt;
        why.measurement = kind;
        return std::nullopt;
    }
    if (p.state == Pinned::State::changed) return std::nullopt;
    return p;
}

// A move to the Trash takes along whatever is mounted inside the folder
// moved: refused where something is that the measurement (of `kind`) did
// not see there, with the words why; a bind made inside since then stays
// where the user made it.
std::optional<std::string> mountedInsideSince(const Pinned& p, Remover::Measurement kind) {
    const Folder itself(
        ::openat(p.entry.parent.fd(), p.entry.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!itself) return std::nullopt;
    const MountsBelow inside = MountsBelow::now("/proc/self/fd/" + std::to_string(itself.fd()));
    const auto since = inside.madeSince(p.measured, p.below);
    if (!since) return std::nullopt;
    const bool scan = kind == Remover::Measurement::findings;
    return FS::tilde(p.rootPath + "/" + p.below + "/" + *since) + " was mounted since Kestrova " +
           (scan ? "scanned" : "measured") + " it, and a move to the Trash would take that mount along, so " +
           "Kestrova leaves " + FS::tilde(p.entry.path) + " where it is. Once that mount is gone, try again; or " +
           (scan ? "scan" : "measure") + " again to see what it shows now.";
}

// A mount the measurement (of `kind`) went through inside the entry that
// is gone since leaves what lay beneath it, never measured, to a delete or
// a move: refused, with the words why. Walked from the entry held.
std::optional<std::string> goneInsideSince(const Pinned& p, Remover::Measurement kind) {
    std::vector<MountsBelow::Mount> inside;
    for (const auto& m : p.measured.mounts())
        if (m.below.size() > p.below.size() + 1 && m.below.starts_with(p.below) &&
            m.below[p.below.size()] == '/')
            inside.push_back({m.below.substr(p.below.size() + 1), m.shown});
    if (inside.empty()) return std::nullopt;
    const Folder itself(
        ::openat(p.entry.parent.fd(), p.entry.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!itself) return std::nullopt;
    const MountsBelow crossable(inside);
    for (const auto& m : inside) {
        std::string goneAt;
        if (openBelow(itself, m.below, crossable, nullptr, &goneAt) || errno != ENXIO || goneAt.empty())
            continue;
        Refused why;
        why.gone = p.rootPath + "/" + p.below + "/" + goneAt;
        why.measurement = kind;
        return why.words({});
    }
    return std::nullopt;
}

bool present(const Pinned& p) { return p.state == Pinned::State::held && p.entry.stat().has_value(); }

// The mounts a finding's own scan went through, where its list keeps them.
const MountsBelow* throughOf(const CleanItem& item) { return item.through ? &*item.through : nullptr; }

// `went` turns true once any of the finding is gone. The reason says
// "partly cleared" only when something of it went.
std::optional<std::string> deleteItem(const CleanItem& item, FileOps& ops, bool& went) {
    using TreeRemoval::MountKept;
    const bool openNow = Text::contains(item.note, "open now");
    for (const auto& original : item.paths) {
        Refused why;
        const auto checked =
            checkedEntry(original, why, Remover::Measurement::findings, item.holding, throughOf(item));
        if (!checked) return why.words("refused to touch " + FS::tilde(original));
        if (!present(*checked)) continue;
        if (auto gone = goneInsideSince(*checked, Remover::Measurement::findings)) return gone;
        TreeRemoval::Left first;
        if (ops.remove(checked->entry, nullptr, &first)) {
            went = true;
            continue;
        }
        // A second pass through the same held folder: whatever the first one
        // met (a file still being written) may be gone now. Nothing by path.
        TreeRemoval::Left left;
        ops.remove(checked->entry, nullptr, &left);
        if (!present(*checked)) {
            went = true;
            continue;
        }
        // What is mounted there belongs to another disk: it always stays.
        if (left.mount == MountKept::itself) return "not cleared, a disk is mounted there";
        if (first.someWent || left.someWent) went = true;
        const std::string cleared = went ? "partly cleared, " : "not cleared, ";
        if (left.mount == MountKept::inside) return cleared + "a disk is mounted inside it";
        // A read-only, full or failing disk is said as a move to the Trash says it.
        if (const std::string disk = DiskProblems::words("the disk it is on", left.err); !disk.empty())
            return cleared + disk;
        if (left.err == EACCES || left.err == EPERM) return cleared + "you may not change it or what it holds";
        return cleared + (openNow ? "the app is still open" : "something is still writing to it");
    }
    return std::nullopt;
}

// `went` turns true once any of the finding is in the Trash.
std::optional<std::string> trashItem(const CleanItem& item, FileOps& ops,
                                     std::map<std::string, TrashedEntry>& trashedTo, bool& went) {
    for (const auto& original : item.paths) {
        Refused why;
        const auto checked =
            checkedEntry(original, why, Remover::Measurement::findings, item.holding, throughOf(item));
        if (!checked) return why.words("refused to touch " + FS::tilde(original));
        if (!present(*checked)) continue;
        if (auto since = mountedInsideSince(*checked, Remover::Measurement::findings)) return since;
        if (auto gone = goneInsideSince(*checked, Remover::Measurement::findings)) return gone;
        std::string error;
        ops.holdTrashFor(checked->holding);
        auto moved = ops.moveToTrash(checked->entry, &error);
        if (!moved) return error;
        moved->holding = checked->holding;
        moved->through = checked->through;
        trashedTo[original] = *moved;
        went = true;
    }
    return std::nullopt;
}

std::optional<std::string> runCommand(const CleanItem& item) {
    const auto& args = item.removal.arguments;
    if (args.empty()) return std::nullopt;
    const auto out =
        Shell::run(args[0], std::vector<std::string>(args.begin() + 1, args.end()), kCommandLimit);
    if (out.status == 0) return std::nullopt;
    if (auto line = lastLine(out.text)) return *line;
    return "exited with " + std::to_string(out.status);
}

// The FUSE and network mounts `path` lies in, as the home's paths read
// them where it lies in the home. Found from the mount table and the links
// on the way that lie outside such mounts alone: a server that stopped
// would hold any look at what it serves.
std::vector<std::string> mountsThatMayStop(const std::string& path) {
    const MountTable table = MountTable::read();
    std::vector<const MountEntry*> mayStop;
    for (const auto& e : table.entries())
        if (SilentMounts::mayStopAnswering(e)) mayStop.push_back(&e);
    if (mayStop.empty() || path.empty() || path[0] != '/') return {};
    const auto inOne = [&](const std::string& at) {
        return std::any_of(mayStop.begin(), mayStop.end(),
                           [&](const MountEntry* e) { return PathText::isSameOrInside(at, e->mountPoint); });
    };
    std::deque<std::string> rest;
    for (auto& part : Text::split(std::string_view(path).substr(1), '/')) rest.emplace_back(part);
    std::string resolved;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved = PathText::parent(resolved.empty() ? "/" : resolved);
            if (resolved == "/") resolved.clear();
            continue;
        }
        const std::string next = resolved + "/" + part;
        // Inside one, or at one: nothing there is looked at.
        if (inOne(next)) {
            resolved = next;
            for (const auto& left : rest) resolved += "/" + left;
            break;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0 || ++links > 40) {
            resolved = next;
            continue;
        }
        const std::string to(target, static_cast<std::size_t>(n));
        std::vector<std::string> parts;
        for (auto& p : Text::split(to, '/')) parts.emplace_back(p);
        rest.insert(rest.begin(), parts.begin(), parts.end());
        if (to[0] == '/') resolved.clear();
    }
    std::vector<std::string> points;
    for (const MountEntry* e : mayStop)
        if (PathText::isSameOrInside(resolved, e->mountPoint) &&
            std::find(points.begin(), points.end(), e->mountPoint) == points.end())
            points.push_back(e->mountPoint);
    return points;
}

// A mount point as the home's paths read it.
std::string asTheHomeReads(const std::string& mountPoint) {
    const std::string home = FS::home();
    const auto real = FileFacts::resolveExisting(home);
    if (real && PathText::isSameOrInside(mountPoint, *real))
        return mountPoint == *real ? home : home + "/" + std::string(PathText::below(mountPoint, *real));
    return mountPoint;
}

// The first of `points` that did not answer within `bound`; none when all did.
std::optional<std::string> firstSilent(const std::vector<std::string>& points,
                                       std::chrono::milliseconds bound) {
    const auto answered = SilentMounts::answer(points, bound);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!answered[i]) {
            // No read by name goes into it again until it answers.
            SilentMounts::noteSilent(points[i]);
            return points[i];
        }
    return std::nullopt;
}

// An act on a thread of its own, shared with the one waiting for it: that
// one lets go of it once its mount stops answering, and it then ends with
// the server or the process, touching nothing but this.
template <typename Outcome>
struct Acting {
    std::mutex lock;
    std::condition_variable ended;
    std::optional<Outcome> outcome;
};

// What an act bounded by whileAnswering does, for its words.
enum class Act { clear, move, putBack, measureLeft };

// Why `act` touches nothing in the mount at `mountPoint`, which did not answer.
std::string silentWords(Act act, const std::string& mountPoint) {
    const std::string at = FS::tilde(asTheHomeReads(mountPoint));
    const std::string why = " does not answer now (its server or its connection stopped), so ";
    switch (act) {
        case Act::clear:
        case Act::move:
            return "The disk or mount Kestrova " + std::string(act == Act::clear ? "scanned " : "measured ") +
                   at + " on" + why + "Kestrova touches nothing in it. Once it answers again, try again.";
        case Act::putBack:
            return "The disk or mount at " + at + why +
                   "Kestrova put nothing back: it is still in the Trash. Once it answers again, try again.";
        case Act::measureLeft:
            return "The disk or mount at " + at + why +
                   "Kestrova did not measure what is left of it. Once it answers again, scan again to see "
                   "what is left.";
    }
    return {};
}

// Why `act` was let go once the mount at `mountPoint` stopped answering.
std::string stoppedWords(Act act, const std::string& mountPoint) {
    const std::string at = FS::tilde(asTheHomeReads(mountPoint));
    const std::string why = " (its server or its connection stopped), so Kestrova stopped there";
    switch (act) {
        case Act::clear:
        case Act::move: {
            const bool clear = act == Act::clear;
            return at + " stopped answering while Kestrova " + (clear ? "cleared" : "moved") + " this" + why +
                   ": part of it may be " + (clear ? "gone" : "in the Trash") +
                   " already. Once it answers again, " + (clear ? "scan" : "measure") +
                   " again to see what is left.";
        }
        case Act::putBack:
            return at + " stopped answering while Kestrova put this back" + why +
                   ": it may be back already or still in the Trash. Once it answers again, look where it was "
                   "and in the Trash.";
        case Act::measureLeft:
            return at + " stopped answering while Kestrova measured what is left of it" + why +
                   ". Once it answers again, scan again to see what is left.";
    }
    return {};
}

// Runs `act` at once where none of `paths` lies in a FUSE or network mount;
// else only while each such mount answers within `bound`, asked first and
// again each bound the act goes on. `act` owns all it touches. The act's
// outcome, or the words why it did not run or was let go.
template <typename Outcome>
std::variant<Outcome, std::string> whileAnswering(const std::vector<std::string>& paths,
                                                  std::chrono::milliseconds bound, Act what,
                                                  std::function<Outcome()> act) {
    std::vector<std::string> points;
    for (const auto& path : paths)
        for (auto& at : mountsThatMayStop(path))
            if (std::find(points.begin(), points.end(), at) == points.end()) points.push_back(std::move(at));
    if (points.empty()) return act();
    if (const auto silent = firstSilent(points, bound)) return silentWords(what, *silent);
    auto acting = std::make_shared<Acting<Outcome>>();
    try {
        std::thread([acting, act = std::move(act)] {
            auto outcome = act();
            std::lock_guard hold(acting->lock);
            acting->outcome = std::move(outcome);
            acting->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::string("Kestrova could not start on it. Try again.");
    }
    std::unique_lock hold(acting->lock);
    while (!acting->ended.wait_for(hold, bound, [&] { return acting->outcome.has_value(); })) {
        hold.unlock();
        const auto silent = firstSilent(points, bound);
        hold.lock();
        if (acting->outcome) break;
        if (silent) return stoppedWords(what, *silent);
    }
    return std::move(*acting->outcome);
}

// What clearing one finding came to.
struct Cleared {
    std::optional<std::string> reason;
    std::map<std::string, TrashedEntry> trashedTo;
    bool went = false;
};

// Clears `item` by `clear` (deleteItem, trashItem), bounded where it lies
// in a FUSE or network mount.
using Clear =
    std::function<std::optional<std::string>(const CleanItem&, std::map<std::string, TrashedEntry>&, bool&)>;
std::optional<std::string> clearBounded(const CleanItem& item, std::map<std::string, TrashedEntry>& trashedTo,
                                        bool& went, std::chrono::milliseconds bound, const Clear& clear) {
    auto outcome = whileAnswering<Cleared>(item.paths, bound, Act::clear, [item, clear] {
        Cleared c;
        c.reason = clear(item, c.trashedTo, c.went);
        return c;
    });
    if (auto* words = std::get_if<std::string>(&outcome)) return *words;
    auto& c = std::get<Cleared>(outcome);
    for (auto& [from, to] : c.trashedTo) trashedTo[from] = std::move(to);
    went = went || c.went;
    return std::move(c.reason);
}

FileOps& opsOf(const Remover::Options& o) { return o.ops ? *o.ops : RealFileOps::shared(); }
DryRunSetting dryOf(const Remover::Options& o) { return o.dryRun ? *o.dryRun : DryRunSetting::live(); }
void pauseFor(const DryRunSetting& d, double seconds) {
    if (d.pause) d.pause(seconds);
}

// Empties the Trash by `empty`, or pretends to.
std::optional<std::string> emptyTrashBy(const Remover::Options& options,
                                        const std::function<bool(FileOps&, std::string*)>& empty) {
    const DryRunSetting dry = dryOf(options);
    if (dry.on) {
        pauseFor(dry, 1.2);
        if (dry.fails) return "The Trash pretended not to empty (dry run).";
        return std::nullopt;
    }
    std::string error;
    if (empty(opsOf(options), &error)) return std::nullopt;
    return error;
}
}  // namespace

DryRunSetting DryRunSetting::live(const Environment& env) {
    return {DryRun::on(env), DryRun::fails(env), &DryRun::pause};
}

namespace Remover {

std::vector<std::string> allowedRoots() {
    std::lock_guard lock(rootsLock());
    std::vector<std::string> paths;
    for (const auto& root : roots()) paths.push_back(root.path());
    return paths;
}

void holdHome() {
    std::lock_guard lock(rootsLock());
    roots();
}


void setAllowedRoots(std::vector<std::string> paths) {
    std::vector<HeldRoot> held;
    for (const auto& path : paths) held.emplace_back(path);
    std::lock_guard lock(rootsLock());
    roots() = std::move(held);
    takeCrossable(paths);
}

std::uint64_t takeHome(Measurement kind) {
    std::vector<std::string> paths;
    {
        std::lock_guard lock(rootsLock());
        for (auto& root : roots()) {
            root.retake();
            paths.push_back(root.path());
        }
    }
    std::map<std::string, MountsBelow> now;
    for (const auto& path : paths) now.emplace(path, MountsBelow::now(path));
    std::lock_guard lock(rootsLock());
    for (auto& [path, mounts] : now) {
        const auto held = crossable().find(path);
        if (held == crossable().end()) continue;  // no longer allowed
        Crossable next = *held->second;
        (kind == Measurement::findings ? next.findings : next.storage) = std::move(mounts);
        held->second = std::make_shared<const Crossable>(std::move(next));
    }
    return HeldRoot::latestHolding();
}

std::shared_ptr<const Folder> heldRoot(const std::string& path) {
    const std::string wanted = PathText::withoutTrailingSlashes(path);
    std::lock_guard lock(rootsLock());
    for (auto& root : roots()) {
        if (root.path() != wanted) continue;
        root.hold();
        if (root.refusal() != HeldRoot::Refusal::none) return nullptr;
        return root.folder();
    }
    return nullptr;
}

std::optional<std::int64_t> measureLeft(const std::string& path, Measurement kind, std::uint64_t measuredOn,
                                        const MountsBelow* through, std::string* notMeasured,
                                        const Options& options) {
    std::optional<MountsBelow> kept;
    if (through) kept = *through;
    auto outcome = whileAnswering<std::optional<std::int64_t>>(
        {path}, options.mountBound, Act::measureLeft,
        [path, kind, measuredOn, kept]() -> std::optional<std::int64_t> {
            Refused why;
            const auto checked = checkedEntry(path, why, kind, measuredOn, kept ? &*kept : nullptr);
            if (!checked) return std::nullopt;
            if (!present(*checked)) return 0;
            return FS::measureIn(checked->entry.parent, checked->entry.name, checked->entry.path).exclusive;
        });
    if (auto* words = std::get_if<std::string>(&outcome)) {
        if (notMeasured) *notMeasured = std::move(*words);
        return std::nullopt;
    }
    return std::get<std::optional<std::int64_t>>(outcome);
}

MountsBelow measuredThrough(Measurement kind) {
    std::lock_guard lock(rootsLock());
    if (roots().empty()) return {};
    const auto held = crossable().find(roots().front().path());
    return held == crossable().end() ? MountsBelow() : held->second->of(kind);
}

const std::set<std::string>& protectedPaths() {
    static const std::set<std::string> paths{"/Library",
                                             "/Library/Caches",
                                             "/Library/Application Support",
                                             "/Library/Logs",
                                             "/Library/Developer",
                                             "/Library/Containers",
                                             "/Library/Group Containers",
                                             "/Library/LaunchAgents",
                                             "/Library/Preferences",
                                             "/Library/Mobile Documents",
                                             "/Library/pnpm",
                                             "/Documents",
                                             "/Desktop",
                                             "/Downloads",
                                             "/Pictures",
                                             "/Movies",
                                             "/Music",
                                             "/Applications",
                                             "/Public",
                                             "/.cache",
                                             "/.npm",
                                             "/.nvm",
                                             "/.nvm/versions",
                                             "/.nvm/versions/node",
                                             "/.ssh",
                                             "/.config",
                                             "/.local",
                                             "/.local/share",
                                             "/.Trash",
                                             "/Documents/GitHub"};
    return paths;
}

bool isSafe(const std::string& original) { return judge(original).has_value(); }

std::optional<std::string> rootRefused(const std::string& path) {
    const std::optional<HeldRoot> root = rootOf(path);
    if (!root || root->refusal() == HeldRoot::Refusal::none) return std::nullopt;
    return Refused{root->refusal(), root->path(), root->openError(), root->place() ? root->place()->source : ""}
        .words({});
}

std::vector<CleanItem> order(std::vector<CleanItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const CleanItem& a, const CleanItem& b) {
        return rank(a.removal) < rank(b.removal);
    });
    return items;
}

double dryRunPause(std::int64_t size) { return std::min(static_cast<double>(size) / 8e9, 1.2) + 0.35; }

RemovalResult run(const std::vector<CleanItem>& items, const Progress& progress, const Options& options) {
    const auto ordered = order(items);
    const DryRunSetting dry = dryOf(options);
    FileOps& ops = opsOf(options);
    RemovalResult result;
    for (std::size_t p = 0; p < ordered.size(); ++p) {
        // On the way out the clean ends between findings: what went is
        // counted, the rest stays for another time.
        if (Quitting::begun()) break;
        const CleanItem& item = ordered[p];
        if (progress) progress(static_cast<int>(p), item.name);
        std::optional<std::string> reason;
        // A command that fails may have done part of its work: it counts as
        // gone in part. A pretended failure touched nothing.
        bool went = item.removal.isCommand() && !dry.on;
        if (dry.on) {
            pauseFor(dry, dryRunPause(item.size));
            if (dry.fails && p % 2 == 1)
                reason = "dry run, pretended to fail";
            else if (item.removal.isTrash())
                result.trashedBytes += item.size;
            else
                result.pretendFreed += item.size;
        } else if (item.removal.isDelete()) {
            std::map<std::string, TrashedEntry> none;
            reason = clearBounded(item, none, went, options.mountBound,
                                  [&ops](const CleanItem& i, std::map<std::string, TrashedEntry>&, bool& w) {
                                      return deleteItem(i, ops, w);
                                  });
        } else if (item.removal.isTrash()) {
            reason = clearBounded(item, result.trashedTo, went, options.mountBound,
                                  [&ops](const CleanItem& i, std::map<std::string, TrashedEntry>& to,
                                         bool& w) { return trashItem(i, ops, to, w); });
            if (!reason) result.trashedBytes += item.size;
        } else {
            reason = runCommand(item);
        }
        if (reason) {
            result.failures.push_back(item.name + ": " + *reason);
            if (went) result.partIDs.insert(item.id);
            if (!went && item.removal.isTrash())
                ++result.notMoved;
            else if (!went)
                ++result.notRemoved;
        } else {
            result.removed += 1;
            result.removedIDs.insert(item.id);
        }
    }
    if (progress) progress(static_cast<int>(ordered.size()), "");
    return result;
}

namespace {
// The move itself, as the rule lets it.
TrashOutcome trashNow(const std::string& original, const Options& options, std::uint64_t measuredOn,
                      const MountsBelow* through) {
    Refused why;
    const auto checked = checkedEntry(original, why, Measurement::storage, measuredOn, through);
    if (!checked) return {std::nullopt, why.words("Kestrova only moves things inside your own folders.")};
    if (!present(*checked)) return {std::nullopt, "It is not there any more."};
    if (auto since = mountedInsideSince(*checked, Measurement::storage)) return {std::nullopt, since};
    if (auto gone = goneInsideSince(*checked, Measurement::storage)) return {std::nullopt, gone};
    const DryRunSetting dry = dryOf(options);
    if (dry.on) {
        pauseFor(dry, 0.6);
        if (dry.fails) return {std::nullopt, "it pretended to fail (dry run)"};
        TrashedEntry pretended{checked->entry.path};
        pretended.holding = checked->holding;
        return {pretended, std::nullopt};
    }
    std::string error;
    FileOps& ops = opsOf(options);
    ops.holdTrashFor(checked->holding);
    if (auto moved = ops.moveToTrash(checked->entry, &error)) {
        moved->holding = checked->holding;
        moved->through = checked->through;
        return {*moved, std::nullopt};
    }
    return {std::nullopt, error};
}
}  // namespace

TrashOutcome trash(const std::string& original, const Options& options, std::uint64_t measuredOn,
                   const MountsBelow* through) {
    std::optional<MountsBelow> kept;
    if (through) kept = *through;
    auto outcome = whileAnswering<TrashOutcome>(
        {original}, options.mountBound, Act::move, [original, options, measuredOn, kept] {
            return trashNow(original, options, measuredOn, kept ? &*kept : nullptr);
        });
    if (auto* words = std::get_if<std::string>(&outcome)) return {std::nullopt, *words};
    return std::get<TrashOutcome>(outcome);
}

namespace {
// The put-back itself, as the rule lets it.
std::optional<std::string> putBackNow(const TrashedEntry& trashed, const std::string& to,
                                      const Options& options) {
    // Back only through the folder the rule judged, held as the move held it:
    // a folder on the way swapped for a link leads nowhere else.
    Refused why;
    const auto checked = checkedEntry(to, why, Measurement::storage, trashed.holding,
                                      trashed.through ? &*trashed.through : nullptr);
    if (!checked) {
        why.instead = FileManagerName::current() + " can still put it back from the Trash.";
        return why.words("Kestrova only puts things back inside your own folders.");
    }
    if (checked->state == Pinned::State::missing) return "The folder it was in is not there any more.";
    // Whatever holds its name, the Trash tells: the entry itself left there
    // by a stopped put-back is not something new.
    std::string error;
    FileOps& ops = opsOf(options);
    ops.holdTrashFor(checked->holding);
    if (ops.putBack(trashed, checked->entry, &error)) return std::nullopt;
    return error;
}
}  // namespace

std::optional<std::string> putBack(const TrashedEntry& trashed, const std::string& to,
                                   const Options& options) {
    if (dryOf(options).on) return std::nullopt;
    // Bounded where the place it goes back to or the Trash lies in a FUSE
    // or network mount: one that does not answer leaves it in the Trash.
    auto outcome = whileAnswering<std::optional<std::string>>(
        {to, trashed.path}, options.mountBound, Act::putBack,
        [trashed, to, options] { return putBackNow(trashed, to, options); });
    if (auto* words = std::get_if<std::string>(&outcome)) return std::move(*words);
    return std::get<std::optional<std::string>>(outcome);
}

std::optional<std::string> emptyTrash(const Options& options) {
    return emptyTrashBy(options, [&](FileOps& ops, std::string* error) { return ops.emptyTrash(error); });
}

TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries, const Options& options) {
    TrashEmptied out;
    // What a clean moved from an earlier holding of the home is not in the
    // Trash of the one held now.
    std::uint64_t holding = 0;
    for (const auto& [original, entry] : entries) {
        const std::optional<HeldRoot> root = rootOf(original);
        if (!root) continue;
        if (root->holding() > entry.holding) {
            out.problem = (root->path() == FS::home() ? "Your home folder" : root->path()) +
                          " has changed since these were moved to the Trash, so Kestrova takes nothing out of the "
                          "Trash there now. " +
                          FileManagerName::current() + " can still delete them from the Trash.";
            return out;
        }
        holding = std::max(holding, root->holding());
    }
    if (!entries.empty() && !dryOf(options).on) opsOf(options).holdTrashFor(holding);
    out.problem = emptyTrashBy(
        options, [&](FileOps& ops, std::string* error) { return ops.expungeFromTrash(entries, error, &out.done); });
    if (dryOf(options).on && !out.problem) out.done.removed = static_cast<int>(entries.size());
    return out;
}

}  // namespace Remover

}  // namespace kestrova
