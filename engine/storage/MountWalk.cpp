#include "engine/storage/MountWalk.h"

#include "platform/BoundedChild.h"
#include "platform/SilentMounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrova {

namespace {

std::string& walkProgram() {
    static std::string program;
    return program;
}

// A small binary-safe form (paths are bytes, not always UTF-8): numbers
// in decimal ended by ';', texts as their length, ':', and their bytes.
class WireOut {
public:
    void num(std::int64_t n) { text_.append(std::to_string(n)).push_back(';'); }
    void unum(std::uint64_t n) { text_.append(std::to_string(n)).push_back(';'); }
    void flag(bool b) { num(b ? 1 : 0); }
    void date(Date d) { unum(std::bit_cast<std::uint64_t>(d)); }
    void text(std::string_view s) {
        unum(s.size());
        text_.append(s);
    }
    template <typename T, typename F>
    void list(const std::vector<T>& items, F&& each) {
        unum(items.size());
        for (const auto& i : items) each(i);
    }
    template <typename T, typename F>
    void maybe(const std::optional<T>& value, F&& each) {
        flag(value.has_value());
        if (value) each(*value);
    }
    std::string& bytes() { return text_; }

private:
    std::string text_;
};

class WireIn {
public:
    explicit WireIn(std::string_view text) : rest_(text) {}
    bool ok() const { return ok_; }
    std::string_view rest() const { return rest_; }

    std::uint64_t unum() {
        std::uint64_t n = 0;
        const auto end = rest_.find(';');
        if (!ok_ || end == std::string_view::npos ||
            std::from_chars(rest_.data(), rest_.data() + end, n).ptr != rest_.data() + end)
            return fail();
        rest_.remove_prefix(end + 1);
        return n;
    }
    std::int64_t num() {
        std::int64_t n = 0;
        const auto end = rest_.find(';');
        if (!ok_ || end == std::string_view::npos ||
            std::from_chars(rest_.data(), rest_.data() + end, n).ptr != rest_.data() + end)
            return static_cast<std::int64_t>(fail());
        rest_.remove_prefix(end + 1);
        return n;
    }
    bool flag() { return num() != 0; }
    Date date() { return std::bit_cast<Date>(unum()); }
    std::string text() {
        const std::uint64_t n = unum();
        if (!ok_ || n > rest_.size()) return fail(), std::string();
        std::string s(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return s;
    }
    // A count of items, each at least one byte: no more than the bytes left.
    std::size_t count() {
        const std::uint64_t n = unum();
        return n > rest_.size() ? static_cast<std::size_t>(fail()) : static_cast<std::size_t>(n);
    }
    template <typename T, typename F>
    void list(std::vector<T>& items, F&& each) {
        const std::size_t n = count();
        for (std::size_t i = 0; i < n && ok_; ++i) items.push_back(each());
    }
    template <typename T, typename F>
    void maybe(std::optional<T>& value, F&& each) {
        if (flag()) value = each();
    }

private:
    std::uint64_t fail() {
        ok_ = false;
        rest_ = {};
        return 0;
    }
    std::string_view rest_;
    bool ok_ = true;
};

void putWire(WireOut& o, const StorageUnit& u) {
    o.text(u.path);
    o.num(static_cast<int>(u.kind));
    o.text(u.item);
    o.text(u.name);
    o.maybe(u.detail, [&](const std::string& s) { o.text(s); });
    o.flag(u.findsProjects);
    o.flag(u.first);
    o.flag(u.unitPerEntry);
    o.flag(u.ownRow);
    o.flag(u.vault);
    o.list(u.files, [&](const std::string& s) { o.text(s); });
}

StorageUnit getWireUnit(WireIn& in) {
    StorageUnit u;
    u.path = in.text();
    u.kind = static_cast<StorageKind>(in.num());
    u.item = in.text();
    u.name = in.text();
    in.maybe(u.detail, [&] { return in.text(); });
    u.findsProjects = in.flag();
    u.first = in.flag();
    u.unitPerEntry = in.flag();
    u.ownRow = in.flag();
    u.vault = in.flag();
    in.list(u.files, [&] { return in.text(); });
    return u;
}

void putWire(WireOut& o, const UnitWalk& w) {
    o.flag(w.started);
    o.flag(w.isFolder);
    o.num(w.unitBytes);
    o.list(w.projects, [&](const auto& p) {
        o.text(p.first);
        o.num(p.second);
    });
    o.num(w.files);
    o.num(w.unreadable);
    o.num(w.unreadableOurs);
    o.list(w.candidates, [&](const BigFile& f) {
        o.text(f.name);
        o.text(f.path);
        o.num(f.bytes);
        o.num(static_cast<int>(f.kind));
        o.num(static_cast<int>(f.category));
        o.maybe(f.modified, [&](Date d) { o.date(d); });
        o.maybe(f.opened, [&](Date d) { o.date(d); });
        o.maybe(f.inTrash, [&](const std::string& s) { o.text(s); });
        o.flag(f.copied);
    });
    o.list(w.sharing, [&](const auto& s) {
        o.text(s.first);
        o.num(s.second);
    });
    o.num(w.compressedReads);
    o.num(w.compressedTakes);
    o.list(w.placed, [&](const PlacedBytes& p) {
        o.unum(p.device);
        o.text(p.path);
        o.num(p.bytes);
        o.num(p.projectBytes);
        o.flag(p.measured);
    });
}

UnitWalk getWireWalk(WireIn& in) {
    UnitWalk w;
    w.started = in.flag();
    w.isFolder = in.flag();
    w.unitBytes = in.num();
    in.list(w.projects, [&] {
        std::string path = in.text();
        return std::pair<std::string, std::int64_t>(std::move(path), in.num());
    });
    w.files = in.num();
    w.unreadable = static_cast<int>(in.num());
    w.unreadableOurs = static_cast<int>(in.num());
    in.list(w.candidates, [&] {
        BigFile f;
        f.name = in.text();
        f.path = in.text();
        f.bytes = in.num();
        f.kind = static_cast<FileKind>(in.num());
        f.category = static_cast<StorageKind>(in.num());
        in.maybe(f.modified, [&] { return in.date(); });
        in.maybe(f.opened, [&] { return in.date(); });
        in.maybe(f.inTrash, [&] { return in.text(); });
        f.copied = in.flag();
        return f;
    });
    in.list(w.sharing, [&] {
        std::string path = in.text();
        return std::pair<std::string, int>(std::move(path), static_cast<int>(in.num()));
    });
    w.compressedReads = in.num();
    w.compressedTakes = in.num();
    in.list(w.placed, [&] {
        PlacedBytes p;
        p.device = in.unum();
        p.path = in.text();
        p.bytes = in.num();
        p.projectBytes = in.num();
        p.measured = in.flag();
        return p;
    });
    return w;
}

// What the child is asked.
struct WalkRequest {
    MountWalk::Mount mount;
    std::int64_t floor = 0;
    std::string home, excluded;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ownUnits;
    std::vector<std::string> mountedAgain;
    std::vector<StorageWalker::Setup::ShownThrough> shownThrough;
    Vaults::Opened vaultsOpen;  // so a vault met inside is named as in the program
    StorageUnit unit;
};

std::string encodeRequest(const WalkRequest& r) {
    WireOut o;
    o.text(r.mount.at);
    o.unum(r.mount.id);
    o.unum(r.mount.device);
    o.num(r.floor);
    o.text(r.home);
    o.text(r.excluded);
    o.list(r.ownUnits, [&](const auto& u) {
        o.unum(u.first);
        o.unum(u.second);
    });
    o.list(r.mountedAgain, [&](const std::string& s) { o.text(s); });
    o.list(r.shownThrough, [&](const auto& s) {
        o.text(s.at);
        o.text(s.real);
        o.unum(s.device);
    });
    const std::vector<std::pair<std::string, std::string>> open(r.vaultsOpen.begin(), r.vaultsOpen.end());
    o.list(open, [&](const auto& v) {
        o.text(v.first);
        o.text(v.second);
    });
    putWire(o, r.unit);
    return std::move(o.bytes());
}

std::optional<WalkRequest> decodeRequest(std::string_view text) {
    WireIn in(text);
    WalkRequest r;
    r.mount.at = in.text();
    r.mount.id = in.unum();
    r.mount.device = in.unum();
    r.floor = in.num();
    r.home = in.text();
    r.excluded = in.text();
    in.list(r.ownUnits, [&] {
        const std::uint64_t device = in.unum();
        return std::pair<std::uint64_t, std::uint64_t>(device, in.unum());
    });
    in.list(r.mountedAgain, [&] { return in.text(); });
    in.list(r.shownThrough, [&] {
        StorageWalker::Setup::ShownThrough s;
        s.at = in.text();
        s.real = in.text();
        s.device = in.unum();
        return s;
    });
    std::vector<std::pair<std::string, std::string>> open;
    in.list(open, [&] {
        std::string cipher = in.text();
        return std::pair<std::string, std::string>(std::move(cipher), in.text());
    });
    r.vaultsOpen.insert(open.begin(), open.end());
    r.unit = getWireUnit(in);
    if (!in.ok() || !in.rest().empty()) return std::nullopt;
    return r;
}

// Each request and each result is its length, ';', and its bytes. While it
// walks, the child writes a '.' whenever steps ended since the last one,
// then 'E' (another mount stands there now) or 'R' and its result.
constexpr char kWalkStep = '.', kWalkElsewhere = 'E', kWalkResult = 'R';
// How long a child may take to start on a busy machine (it loads every
// library of the program) and read its request.
constexpr std::chrono::seconds kStarting{30};

std::string framed(std::string_view bytes) { return std::to_string(bytes.size()) + ";" + std::string(bytes); }

// The length of the frame `text` begins with and where its bytes begin;
// none while its length is not all there.
std::optional<std::pair<std::size_t, std::size_t>> frameIn(std::string_view text) {
    const auto end = text.find(';');
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t n = 0;
    std::from_chars(text.data(), text.data() + end, n);
    return std::pair<std::size_t, std::size_t>(n, end + 1);
}

// Whether what the child wrote holds its whole answer.
bool wholeAnswer(std::string_view got) {
    while (!got.empty() && got.front() == kWalkStep) got.remove_prefix(1);
    if (got.empty()) return false;
    if (got.front() != kWalkResult) return true;
    const auto frame = frameIn(got.substr(1));
    return frame && got.size() - 1 >= frame->second + frame->first;
}

bool writeToParent(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Whether the mount at `at` is still the one the parent's mount table
// showed, asked of the kernel's cache alone (its server is not asked).
bool stillTheMount(const MountWalk::Mount& mount) {
    struct statx st;
    if (::statx(AT_FDCWD, mount.at.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_MNT_ID, &st) != 0)
        return false;
    if (makedev(st.stx_dev_major, st.stx_dev_minor) != mount.device) return false;
    return !(st.stx_mask & STATX_MNT_ID) || st.stx_mnt_id == mount.id;
}

// The child's walk of one request; false when it cannot go on.
bool walkAsked(const WalkRequest& request) {
    // Here at last: the parent's bound on the mount starts now.
    if (!writeToParent(std::string(1, kWalkStep))) return false;
    // The walk goes from the home down by descriptor, as the parent's
    // would; the mount it goes into must be the one the parent saw.
    if (!stillTheMount(request.mount)) return writeToParent(std::string(1, kWalkElsewhere));

    StorageWalker::Setup setup;
    ScanToken cancel;
    LinkSet links;
    std::atomic<std::int64_t> floor{request.floor};
    UnreadableLog unreadable(request.home);
    std::atomic<std::uint64_t> steps{0};
    setup.cancel = &cancel;
    setup.links = &links;
    setup.floor = &floor;
    setup.home = request.home;
    setup.excluded = request.excluded;
    setup.ownUnits.insert(request.ownUnits.begin(), request.ownUnits.end());
    setup.mountedAgain = request.mountedAgain;
    setup.shownThrough = request.shownThrough;
    setup.vaultsOpen = request.vaultsOpen;
    setup.unreadable = &unreadable;
    setup.steps = &steps;
    setup.threads = 2;

    // The parent gives the mount up once no step ends for its bound.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread beat([&] {
        std::uint64_t seen = 0;
        std::unique_lock hold(lock);
        while (!ended.wait_for(hold, std::chrono::milliseconds(100), [&] { return done; })) {
            const std::uint64_t now = steps.load(std::memory_order_relaxed);
            if (now == seen) continue;
            seen = now;
            if (!writeToParent(std::string(1, kWalkStep))) ::_exit(1);
        }
    });
    std::vector<std::pair<StorageUnit, UnitWalk>> walked;
    StorageWalker(setup).walk({&request.unit}, [&](const StorageUnit& u, UnitWalk&& walk) {
        std::lock_guard hold(lock);
        walked.emplace_back(u, std::move(walk));
    });
    {
        std::lock_guard hold(lock);
        done = true;
    }
    ended.notify_all();
    beat.join();
    // The home's own mount did not answer the child's asking: it walked
    // nothing there, and says nothing.
    if (!request.home.empty() && SilentMounts::passesOver(request.home)) return false;
    if (!stillTheMount(request.mount)) return writeToParent(std::string(1, kWalkElsewhere));

    WireOut o;
    o.list(walked, [&](const auto& w) {
        putWire(o, w.first);
        putWire(o, w.second);
    });
    o.list(unreadable.folders().first, [&](const std::string& s) { o.text(s); });
    return writeToParent(std::string(1, kWalkResult) + framed(o.bytes()));
}

// Children that walked a unit and wait for the next: a measurement's units
// share a few, as starting the program takes a while. Never destroyed.
struct IdleChildren {
    std::mutex lock;
    std::vector<std::unique_ptr<BoundedChild>> children;
};

IdleChildren& idleChildren() {
    static IdleChildren* const one = new IdleChildren;
    return *one;
}

}  // namespace

void MountWalk::runIn(std::string program) { walkProgram() = std::move(program); }

const std::string& MountWalk::program() { return walkProgram(); }

int MountWalk::serve() {
    std::string asked;
    char buf[65536];
    for (;;) {
        // One request whole; none more once the parent closes its end.
        std::optional<std::pair<std::size_t, std::size_t>> frame;
        while (!(frame = frameIn(asked)) || asked.size() < frame->second + frame->first) {
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 && asked.empty()) return 0;
            if (n <= 0) return 2;
            asked.append(buf, static_cast<std::size_t>(n));
        }
        const auto request = decodeRequest(std::string_view(asked).substr(frame->second, frame->first));
        asked.erase(0, frame->second + frame->first);
        if (!request) return 2;
        if (!walkAsked(*request)) return 1;
    }
}

void MountWalk::letIdleGo() {
    std::vector<std::unique_ptr<BoundedChild>> going;
    {
        std::lock_guard hold(idleChildren().lock);
        going.swap(idleChildren().children);
    }
}

MountWalk::Walked MountWalk::walk(const StorageUnit& unit, const Mount& mount,
                                  const StorageWalker::Setup& setup, std::int64_t floor,
                                  std::chrono::milliseconds bound, const std::function<bool()>& cancelled) {
    if (program().empty()) return {};
    WalkRequest r;
    r.mount = mount;
    r.floor = floor;
    r.home = setup.home;
    r.excluded = setup.excluded;
    r.ownUnits.assign(setup.ownUnits.begin(), setup.ownUnits.end());
    r.mountedAgain = setup.mountedAgain;
    r.shownThrough = setup.shownThrough;
    r.vaultsOpen = setup.vaultsOpen;
    r.unit = unit;
    const std::string request = framed(encodeRequest(r));
    // An idle child may have ended meanwhile: then a new one is asked.
    for (;;) {
        std::unique_ptr<BoundedChild> child;
        {
            std::lock_guard hold(idleChildren().lock);
            if (!idleChildren().children.empty()) {
                child = std::move(idleChildren().children.back());
                idleChildren().children.pop_back();
            }
        }
        const bool idle = child != nullptr;
        if (!child) child = BoundedChild::start({program(), std::string(childArgument)});
        if (!child) return {};
        std::string got;
        // Nothing goes into the mount before the child's first word.
        const auto end = child->send(request) ? child->read(got, kStarting, bound, cancelled, wholeAnswer)
                                              : BoundedChild::End::closed;
        if (end == BoundedChild::End::closed && idle && got.empty()) continue;
        if (end == BoundedChild::End::stalled) return {End::stalled, {}, {}};
        if (end == BoundedChild::End::cancelled) return {End::cancelled, {}, {}};
        // A child that ended without its answer: the figures are missing,
        // so the mount is named as left out.
        if (end == BoundedChild::End::closed) return {End::stalled, {}, {}};
        std::string_view rest(got);
        while (!rest.empty() && rest.front() == kWalkStep) rest.remove_prefix(1);
        Walked walked;
        if (rest.front() == kWalkElsewhere && rest.size() == 1) {
            walked.end = End::elsewhere;
        } else {
            const auto frame = frameIn(rest.substr(1));
            if (rest.front() != kWalkResult || !frame || rest.size() != 1 + frame->second + frame->first)
                return {End::stalled, {}, {}};
            WireIn in(rest.substr(1 + frame->second));
            in.list(walked.units, [&] {
                StorageUnit u = getWireUnit(in);
                return std::pair<StorageUnit, UnitWalk>(std::move(u), getWireWalk(in));
            });
            in.list(walked.unreadable, [&] { return in.text(); });
            if (!in.ok() || !in.rest().empty()) return {End::stalled, {}, {}};
            walked.end = End::walked;
        }
        std::lock_guard hold(idleChildren().lock);
        idleChildren().children.push_back(std::move(child));
        return walked;
    }
}

}  // namespace kestrova
