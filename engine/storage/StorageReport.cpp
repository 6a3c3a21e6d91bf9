/*
 * Works on a finished storage measurement: it answers which category and disk a path belongs to,
 * derives totals, and turns the report to and from JSON. Changes never touch the report they are
 * called on: a copy is adjusted, its categories are sorted again and the copy is returned.
 * Removals all run through one helper, which picks the category that loses bytes before it touches
 * rows, big files and the Trash, so that the sums stay consistent. In reading JSON, small decoders
 * throw a private error at the first bad value, and the outermost reader turns it into an empty
 * result, so no half-read report gets out.
 */
#include "engine/storage/StorageReport.h"

#include "core/FS.h"
#include "core/Text.h"
#include "platform/PathText.h"
#include "platform/StrictJson.h"

#include <algorithm>

namespace kestrova {

using json = StrictJson::Json;

namespace {
// The shifts mix in the old seed, so the result depends on the order of the calls. Reordering the
// fields in a hash() changes its value.
void combine(std::size_t& seed, std::size_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
// An absent value and an empty one hash apart.
std::size_t optional(const std::optional<std::string>& v) {
    // std::hash of a string may itself come out as any number; the added 1 moves it off the plain
    // 0 used for no value.
    return v ? std::hash<std::string>{}(*v) + 1 : 0;
}
// Needed for a date of 0.0, whose std::hash may be 0, the same as for no date without the added 1.
std::size_t optional(const std::optional<Date>& v) { return v ? std::hash<double>{}(*v) + 1 : 0; }
}  // namespace

// Mixes in every field that the defaulted operator== compares, so equal rows hash equal. A field
// added to the struct belongs here as well, or rows that differ only in it will collide.
std::size_t StorageItem::hash() const {
    std::hash<std::string> hs;
    std::size_t seed = hs(name);
    combine(seed, hs(path));
    combine(seed, std::hash<std::int64_t>{}(bytes));
    combine(seed, isFolder ? 1 : 2);
    combine(seed, optional(detail));
    combine(seed, optional(reveal));
    return seed;
}

// Covers the same fields as the defaulted operator==. The two enums and the flag go in as plain
// integers, the optional fields through `optional`.
std::size_t BigFile::hash() const {
    std::hash<std::string> hs;
    std::size_t seed = hs(name);
    combine(seed, hs(path));
    combine(seed, std::hash<std::int64_t>{}(bytes));
    combine(seed, static_cast<std::size_t>(kind));
    combine(seed, static_cast<std::size_t>(category));
    combine(seed, optional(modified));
    combine(seed, optional(opened));
    combine(seed, optional(inTrash));
    combine(seed, static_cast<std::size_t>(copied));
    return seed;
}

std::size_t AppSize::hash() const {
    std::hash<std::string> hs;
    std::size_t seed = hs(name);
    combine(seed, hs(path));
    combine(seed, optional(bundleID));
    combine(seed, std::hash<std::int64_t>{}(appBytes));
    combine(seed, std::hash<std::int64_t>{}(dataBytes));
    combine(seed, optional(lastUsed));
    return seed;
}

// A key such as "volume:System" does not start with a slash, so a row with one has nothing to
// reveal unless `reveal` is set.
std::optional<std::string> StorageItem::revealPath() const {
    if (reveal) return reveal;
    if (!path.empty() && path.front() == '/') return path;
    return std::nullopt;
}

// The pointer leads into `categories`: adding, erasing or sorting categories makes it stale or
// lets it show another one.
StorageCategory* StorageReport::category(StorageKind kind) {
    for (auto& c : categories)
        if (c.kind == kind) return &c;
    return nullptr;
}

const StorageCategory* StorageReport::category(StorageKind kind) const {
    // The cast only lets both overloads share one search; the other overload changes nothing, and
    // the result is const again on return.
    return const_cast<StorageReport*>(this)->category(kind);
}

std::int64_t StorageCategory::onHomeDisk() const {
    std::int64_t rest = bytes;
    // With 100 bytes in all, 30 on one disk and 20 on another, 50 remain. Shares that add up to
    // more than `bytes` give 0.
    for (const auto& [disk, there] : elsewhere) rest -= there;
    return std::max<std::int64_t>(rest, 0);
}

std::int64_t StorageReport::measured() const {
    std::int64_t sum = 0;
    for (const auto& c : categories) sum += c.bytes;
    return sum;
}

std::int64_t StorageReport::measuredOnHomeDisk() const {
    std::int64_t sum = 0;
    // Each category is held at 0 by itself, so one whose shares exceed its bytes cannot lower the
    // sum of the others.
    for (const auto& c : categories) sum += c.onHomeDisk();
    return sum;
}

std::int64_t StorageReport::systemAndRest(std::int64_t used, std::int64_t swap) const {
    // With 500 used, 300 measured on the home's disk and 50 of swap, 150 remain. Files that
    // changed between the readings can push the difference below 0, hence the floor.
    return std::max<std::int64_t>(used - measuredOnHomeDisk() - swap, 0);
}

std::optional<std::string> StorageReport::diskAt(const std::string& path) const {
    // Climbs from the path itself toward the root, so the first hit is the deepest mount:
    // "/mnt/a/b" finds "/mnt/a" before "/". The root is looked up before the loop stops at it.
    for (std::string at = path; !at.empty(); at = PathText::parent(at)) {
        if (auto it = disksAt.find(at); it != disksAt.end()) return it->second;
        if (at == "/") break;
    }
    return std::nullopt;
}

namespace {
using PathText::isInside;

void sortCategories(std::vector<StorageCategory>& cats) {
    // Stable, so categories of equal size keep their order and do not swap places from one report
    // to the next.
    std::stable_sort(cats.begin(), cats.end(),
                     [](const StorageCategory& a, const StorageCategory& b) { return a.bytes > b.bytes; });
}
}  // namespace

std::optional<StorageKind> StorageReport::countedIn(const std::string& path) const {
    // The same climb as in diskAt: a root at the path itself wins over the ones above it.
    for (std::string at = path; !at.empty(); at = PathText::parent(at)) {
        if (auto it = roots.find(at); it != roots.end()) return it->second;
        if (at == "/") break;
    }
    // A folder the walk split into roots of its own (~/.cache, say).
    std::optional<StorageKind> inside;
    // The map is sorted, so all keys that begin with `path` lie together right after it, and the
    // scan ends at the first that does not.
    for (auto it = roots.upper_bound(path); it != roots.end() && it->first.compare(0, path.size(), path) == 0; ++it) {
        // A shared beginning is not yet containment: for "/a/b", the sibling "/a/b-old" sorts
        // before "/a/b/c". It must be skipped, not end the scan.
        if (!isInside(it->first, path)) continue;
        // Two kinds inside the folder mean that no single category counted it, so there is no
        // answer.
        if (inside && *inside != it->second) return std::nullopt;
        inside = it->second;
    }
    return inside;
}

namespace {

// StorageReport::without, and with `gone` withoutPart: only part of `path` went.
StorageReport takenOut(const StorageReport& self, const std::string& path, std::int64_t bytes, bool toTrash,
                       const std::optional<std::string>& trashedAs, const std::set<std::string>* gone) {
    const auto& roots = self.roots;
    const auto countedIn = [&](const std::string& p) { return self.countedIn(p); };
    const auto diskAt = [&](const std::string& p) { return self.diskAt(p); };
    // What lay at or inside `path` and went with it.
    const auto went = [&](const std::string& p) {
        // With `gone`, `path` itself never counts as gone, even if the set names it, because part
        // of it stays.
        return PathText::isSameOrInside(p, path) && (!gone || (p != path && gone->count(p)));
    };
    StorageReport r = self;
    // A negative size would make the category grow.
    bytes = std::max<std::int64_t>(bytes, 0);
    // The end iterator stands for "no category found"; the steps below then take no bytes and
    // credit none to the Trash.
    auto from = r.categories.end();
    // Roots, when there are any, have the last word: if they cannot tell, no category shrinks, and
    // the rows are not asked.
    if (!roots.empty()) {
        if (const auto kind = countedIn(path))
            from = std::find_if(r.categories.begin(), r.categories.end(),
                                [&](const StorageCategory& c) { return c.kind == *kind; });
    } else {
        // Matches both ways: a row may be the path, lie inside it, or be a folder that holds it.
        auto matches = [&](const StorageItem& item) {
            return item.path == path || isInside(item.path, path) || isInside(path, item.path);
        };
        // For a move to the Trash, the Trash's own category is passed over, so that its rows are
        // not mistaken for the place the bytes came from.
        from = std::find_if(r.categories.begin(), r.categories.end(), [&](const StorageCategory& cat) {
            return !(toTrash && cat.kind == StorageKind::trash) &&
                   std::any_of(cat.items.begin(), cat.items.end(), matches);
        });
        // A row list keeps only the largest rows; a big file still tells
        // where a smaller one counted.
        if (from == r.categories.end())
            for (const auto& f : r.biggest) {
                if (!PathText::isSameOrInside(f.path, path) || (toTrash && f.category == StorageKind::trash)) continue;
                from = std::find_if(r.categories.begin(), r.categories.end(),
                                    [&](const StorageCategory& c) { return c.kind == f.category; });
                // The first big file that fits decides.
                break;
            }
    }
    // What moves within the Trash stays in it.
    if (from != r.categories.end() && toTrash && from->kind == StorageKind::trash) from = r.categories.end();
    // Kept in a variable of its own because `from` may be erased below, while the Trash still
    // needs the amount.
    std::int64_t taken = 0;
    const auto disk = diskAt(path);
    if (from != r.categories.end()) {
        // A category of 100 bytes asked for 150 gives 100, and 100 is also what the Trash
        // receives.
        taken = std::min(bytes, from->bytes);
        from->bytes -= taken;
        // `disk` is empty for a path on the home's disk; then no share changes and the loss falls
        // on the home's part alone.
        if (auto there = disk ? from->elsewhere.find(*disk) : from->elsewhere.end(); there != from->elsewhere.end()) {
            there->second -= std::min(taken, there->second);
            if (there->second < 1) from->elsewhere.erase(there);
        }
        std::vector<StorageItem> kept;
        for (auto& item : from->items) {
            if (went(item.path)) continue;
            // Reached only by rows that stay. One that holds the path loses the full `bytes`,
            // stopping at 0; in a partial removal so does the row of the path itself.
            if (isInside(path, item.path) || (gone && item.path == path))
                item.bytes = std::max<std::int64_t>(item.bytes - bytes, 0);
            kept.push_back(std::move(item));
        }
        from->items = std::move(kept);
        // A measurement lists no category that holds nothing.
        if (from->bytes < 1 && from->unreadable < 1) r.categories.erase(from);
    }
    // Only the new place in the Trash makes it possible to keep the big files, since their paths
    // have to be rewritten.
    if (toTrash && trashedAs) {
        // A new measurement finds them in the Trash, under the name they got there.
        for (auto& f : r.biggest) {
            if (!PathText::isSameOrInside(f.path, path)) continue;
            // The Trash shows it by the name it had, whatever name it got in files/.
            f.inTrash = PathText::lastComponent(path) + f.path.substr(path.size());
            // Must follow the line above, which still reads the old path. With "/h/Photos" moved
            // to "/t/files/Photos.2", "/h/Photos/2019/a.raw" becomes
            // "/t/files/Photos.2/2019/a.raw" and is shown as "Photos/2019/a.raw".
            f.path = *trashedAs + f.path.substr(path.size());
            f.category = StorageKind::trash;
        }
    } else {
        // Also the way for a move to the Trash without a known new place: the old paths no longer
        // hold, so the files leave the list.
        std::erase_if(r.biggest, [&](const BigFile& f) { return went(f.path); });
    }
    // Only what left a category arrives in the Trash: the rest was never
    // counted, so the sum stays that of a new measurement.
    if (toTrash && taken >= 1) {
        auto trash = std::find_if(r.categories.begin(), r.categories.end(),
                                  [](const StorageCategory& c) { return c.kind == StorageKind::trash; });
        // A report without a Trash gets one here. The insert can move the whole vector, so its
        // returned iterator is used from now on.
        if (trash == r.categories.end())
            trash = r.categories.insert(r.categories.end(), StorageCategory{StorageKind::trash, 0, {}, 0});
        // Counts as lying on the home's disk unless the next step also enters it under another
        // disk, since onHomeDisk subtracts only what `elsewhere` lists.
        trash->bytes += taken;
        // A Trash of that disk's own keeps them there.
        if (disk && trashedAs && diskAt(*trashedAs) == disk) trash->elsewhere[*disk] += taken;
    }
    // Both the shrunken category and the Trash may now be out of place, and a new Trash was put at
    // the end.
    sortCategories(r.categories);
    return r;
}

}  // namespace

StorageReport StorageReport::without(const std::string& path, std::int64_t bytes, bool toTrash,
                                     const std::optional<std::string>& trashedAs) const {
    // The null set means that everything at or inside the path went.
    return takenOut(*this, path, bytes, toTrash, trashedAs, nullptr);
}

StorageReport StorageReport::withoutPart(const std::string& path, std::int64_t bytes,
                                         const std::set<std::string>& gone) const {
    // Always a deletion: nothing is credited to the Trash, and no big file gets a new path.
    return takenOut(*this, path, bytes, false, std::nullopt, &gone);
}

StorageReport StorageReport::trashEmptied(std::int64_t left) const {
    StorageReport r = *this;
    left = std::max<std::int64_t>(left, 0);
    for (auto& cat : r.categories) {
        if (cat.kind != StorageKind::trash) continue;
        // Set outright, not lowered, so `left` counts even where it exceeds the former figure.
        cat.bytes = left;
        // No disk's share may exceed what the whole category still holds.
        for (auto& [disk, there] : cat.elsewhere) there = std::min(there, left);
        for (auto& item : cat.items) item.bytes = std::min(item.bytes, left);
        std::erase_if(cat.items, [](const StorageItem& item) { return item.bytes < 1; });
    }
    // A measurement lists no category that holds nothing.
    std::erase_if(r.categories,
                  [](const StorageCategory& c) { return c.kind == StorageKind::trash && c.bytes < 1 && c.unreadable < 1; });
    // With nothing left, the test ends before it asks the disk; otherwise each big file of the
    // Trash costs one lookup.
    std::erase_if(r.biggest, [&](const BigFile& f) {
        return f.category == StorageKind::trash && (left < 1 || !FS::exists(f.path));
    });
    sortCategories(r.categories);
    return r;
}

// ---- JSON ----

namespace {
// Carries no detail, as fromJson answers any failure with an empty result. Code that calls the
// decoders from elsewhere has to catch it.
struct DecodeError {};

// Turns an empty result of the strict readers into the exception, so that decoders can assign
// values without checking each one.
template <typename T>
T present(std::optional<T> value) {
    if (!value) throw DecodeError{};
    return std::move(*value);
}
// The reference points into the parsed document and is valid only as long as that is.
const json& need(const json& o, const char* key) {
    const json* v = StrictJson::member(o, key);
    if (!v) throw DecodeError{};
    return *v;
}
std::string str(const json& v) { return present(StrictJson::text(v)); }
std::int64_t integer(const json& v) { return present(StrictJson::integer(v)); }
double number(const json& v) { return present(StrictJson::number(v)); }
bool boolean(const json& v) { return present(StrictJson::boolean(v)); }
const json& array(const json& v) {
    if (!v.is_array()) throw DecodeError{};
    return v;
}
const json& object(const json& v) {
    if (!v.is_object()) throw DecodeError{};
    return v;
}
// Only a missing key gives none. A key that is there goes through `read`, whose error passes on,
// so a bad value is not taken for an absent one.
template <typename T, typename F>
std::optional<T> optional(const json& o, const char* key, F read) {
    auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    return read(*it);
}
// A name that matches no kind rejects the whole report, not just the entry that has it.
StorageKind storageKind(const json& v) {
    auto k = StorageKinds::fromRaw(str(v));
    if (!k) throw DecodeError{};
    return *k;
}
FileKind fileKind(const json& v) {
    auto k = FileKinds::fromRaw(str(v));
    if (!k) throw DecodeError{};
    return *k;
}
int smallInt(const json& v) {
    const auto n = integer(v);
    // Checked before the cast, which would otherwise change the number: 3000000000 does not fit
    // and is refused.
    if (n < INT32_MIN || n > INT32_MAX) throw DecodeError{};
    return static_cast<int>(n);
}

json encode(const StorageItem& i) {
    json o{{"name", i.name}, {"path", i.path}, {"bytes", i.bytes}, {"isFolder", i.isFolder}};
    // Unset fields are left out instead of written as null, which is how the decoder tells them
    // from set ones.
    if (i.detail) o["detail"] = *i.detail;
    if (i.reveal) o["reveal"] = *i.reveal;
    return o;
}
json encode(const StorageCategory& c) {
    json items = json::array();
    for (const auto& i : c.items) items.push_back(encode(i));
    json o{{"kind", std::string(StorageKinds::rawValue(c.kind))},
           {"bytes", c.bytes},
           {"items", items},
           {"unreadable", c.unreadable}};
    // Left out at 0, the value the decoder assumes for a missing key.
    if (c.unreadableOurs >= 1) o["unreadableOurs"] = c.unreadableOurs;
    if (!c.elsewhere.empty()) o["elsewhere"] = c.elsewhere;
    return o;
}
json encode(const BigFile& f) {
    json o{{"name", f.name},
           {"path", f.path},
           {"bytes", f.bytes},
           {"kind", std::string(FileKinds::rawValue(f.kind))},
           {"category", std::string(StorageKinds::rawValue(f.category))}};
    if (f.modified) o["modified"] = *f.modified;
    if (f.opened) o["opened"] = *f.opened;
    if (f.inTrash) o["inTrash"] = *f.inTrash;
    if (f.copied) o["copied"] = true;
    return o;
}
json encode(const AppSize& a) {
    json o{{"name", a.name}, {"path", a.path}, {"appBytes", a.appBytes}, {"dataBytes", a.dataBytes}};
    if (a.bundleID) o["bundleID"] = *a.bundleID;
    if (a.lastUsed) o["lastUsed"] = *a.lastUsed;
    return o;
}

StorageItem decodeItem(const json& v) {
    const json& o = object(v);
    StorageItem i;
    i.name = str(need(o, "name"));
    i.path = str(need(o, "path"));
    i.bytes = integer(need(o, "bytes"));
    i.isFolder = boolean(need(o, "isFolder"));
    i.detail = optional<std::string>(o, "detail", str);
    i.reveal = optional<std::string>(o, "reveal", str);
    return i;
}
StorageCategory decodeCategory(const json& v) {
    const json& o = object(v);
    StorageCategory c;
    c.kind = storageKind(need(o, "kind"));
    c.bytes = integer(need(o, "bytes"));
    for (const auto& i : array(need(o, "items"))) c.items.push_back(decodeItem(i));
    c.unreadable = smallInt(need(o, "unreadable"));
    // A count no walk could have made says nothing of whose they are.
    c.unreadableOurs = optional<int>(o, "unreadableOurs", smallInt).value_or(0);
    // Only this count is dropped, not the report: 5 of 3 unreadable folders becomes 0.
    if (c.unreadableOurs < 0 || c.unreadableOurs > c.unreadable) c.unreadableOurs = 0;
    if (auto it = o.find("elsewhere"); it != o.end())
        for (const auto& [disk, bytes] : object(*it).items()) {
            const std::int64_t n = integer(bytes);
            // A negative share would make onHomeDisk come out larger than the category itself.
            if (n < 0) throw DecodeError{};
            c.elsewhere[disk] = n;
        }
    return c;
}
BigFile decodeBigFile(const json& v) {
    const json& o = object(v);
    BigFile f;
    f.name = str(need(o, "name"));
    f.path = str(need(o, "path"));
    f.bytes = integer(need(o, "bytes"));
    f.kind = fileKind(need(o, "kind"));
    f.category = storageKind(need(o, "category"));
    f.modified = optional<Date>(o, "modified", number);
    f.opened = optional<Date>(o, "opened", number);
    f.inTrash = optional<std::string>(o, "inTrash", str);
    f.copied = optional<bool>(o, "copied", boolean).value_or(false);
    return f;
}
// Grouped by category, so each kind is written once.
json encode(const CountedRoots& roots) {
    json o = json::object();
    for (const auto& [path, kind] : roots) {
        // For the first path of a kind, operator[] creates a null entry, which the next line makes
        // an array.
        json& paths = o[std::string(StorageKinds::rawValue(kind))];
        if (paths.is_null()) paths = json::array();
        paths.push_back(path);
    }
    return o;
}
CountedRoots decodeRoots(const json& v) {
    CountedRoots roots;
    for (const auto& [raw, paths] : object(v).items()) {
        const auto kind = StorageKinds::fromRaw(raw);
        if (!kind) throw DecodeError{};
        // A path listed more than once keeps the kind read last.
        for (const auto& path : array(paths)) roots[str(path)] = *kind;
    }
    return roots;
}

json encode(const UnreadableFolders& u) {
    json o{{"first", u.first}, {"count", u.count}};
    if (u.capped) o["capped"] = true;
    return o;
}
UnreadableFolders decodeUnreadable(const json& v) {
    const json& o = object(v);
    UnreadableFolders u;
    for (const auto& path : array(need(o, "first"))) u.first.push_back(str(path));
    u.count = smallInt(need(o, "count"));
    u.capped = optional<bool>(o, "capped", boolean).value_or(false);
    // The list is a sample of at most `kept` folders and the count covers them all, so it cannot
    // be lower than the list is long. This also refuses a negative count.
    if (u.first.size() > UnreadableFolders::kept || u.count < static_cast<int>(u.first.size()))
        throw DecodeError{};
    return u;
}

// Numbers the kernel gives unsigned, kept bit for bit in a JSON integer.
std::int64_t bits(std::uint64_t v) { return static_cast<std::int64_t>(v); }
// The largest 64-bit value is stored as -1 and comes back unchanged, so a negative number here is
// no error.
std::uint64_t unbits(const json& v) { return static_cast<std::uint64_t>(integer(v)); }

json encode(const MountsBelow& mounts) {
    json out = json::array();
    for (const auto& m : mounts.mounts()) {
        const auto& s = m.shown;
        json o{{"below", m.below},
               {"mountId", bits(s.mountId)},
               {"device", bits(s.device)},
               {"inode", bits(s.inode)},
               {"fileSystem", bits(s.fileSystem)}};
        if (s.born) o["born"] = json::array({s.born->first, s.born->second});
        // The source is written only together with a type; the decoder in turn demands it once a
        // type is there.
        if (!s.fsType.empty()) {
            o["source"] = s.source;
            o["fsType"] = s.fsType;
        }
        out.push_back(std::move(o));
    }
    return out;
}

MountsBelow decodeMounts(const json& v) {
    std::vector<MountsBelow::Mount> mounts;
    for (const auto& m : array(v)) {
        const json& o = object(m);
        MountsBelow::Mount mount;
        mount.below = str(need(o, "below"));
        auto& s = mount.shown;
        s.mountId = unbits(need(o, "mountId"));
        s.device = unbits(need(o, "device"));
        s.inode = unbits(need(o, "inode"));
        s.fileSystem = unbits(need(o, "fileSystem"));
        if (auto it = o.find("born"); it != o.end()) {
            const json& born = array(*it);
            // The size is tested before the second element is read. A wrong size becomes -1, so
            // the range check below refuses it too, and the cast to 32 bits always fits.
            const auto ns = born.size() == 2 ? integer(born[1]) : -1;
            if (ns < 0 || ns > 999'999'999) throw DecodeError{};
            s.born = std::pair{integer(born[0]), static_cast<std::uint32_t>(ns)};
        }
        if (auto it = o.find("fsType"); it != o.end()) {
            s.fsType = str(*it);
            s.source = str(need(o, "source"));
        }
        mounts.push_back(std::move(mount));
    }
    return MountsBelow(std::move(mounts));
}

AppSize decodeApp(const json& v) {
    const json& o = object(v);
    AppSize a;
    a.name = str(need(o, "name"));
    a.path = str(need(o, "path"));
    a.appBytes = integer(need(o, "appBytes"));
    a.dataBytes = integer(need(o, "dataBytes"));
    a.bundleID = optional<std::string>(o, "bundleID", str);
    a.lastUsed = optional<Date>(o, "lastUsed", number);
    return a;
}
}  // namespace

// Keys added after the fixed ones appear only when they hold something, and fromJson reads their
// absence as the default. A new key should follow this, so that reports already stored can still
// be read.
std::string StorageReport::toJson() const {
    json cats = json::array(), big = json::array(), appList = json::array();
    for (const auto& c : categories) cats.push_back(encode(c));
    for (const auto& f : biggest) big.push_back(encode(f));
    for (const auto& a : apps) appList.push_back(encode(a));
    json o{{"made", made},         {"seconds", seconds}, {"diskTotal", diskTotal},
           {"diskUsed", diskUsed}, {"categories", cats}, {"biggest", big},
           {"apps", appList},      {"files", files},     {"complete", complete}};
    if (vm) o["vm"] = *vm;
    if (!roots.empty()) o["roots"] = encode(roots);
    if (homeUnreadable) o["homeUnreadable"] = true;
    if (compressed.reads >= 1) o["compressed"] = json::array({compressed.reads, compressed.takes});
    if (!unreadableFolders.empty()) o["unreadableFolders"] = encode(unreadableFolders);
    if (!disksAt.empty()) o["disksAt"] = disksAt;
    // An empty list is written too, so "measured through no mounts" stays distinct from "not
    // known".
    if (through) o["through"] = encode(*through);
    // A name that is not UTF-8 (a file from an old archive, say) is stored
    // with replacement characters, as the history stores labels: one odd
    // name must not keep the whole measurement from being stored.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Builds the report in a local that is returned only after every part has been read. Fields that
// toJson does not write keep their defaults.
std::optional<StorageReport> StorageReport::fromJson(std::string_view text) {
    const auto root = StrictJson::parse(text);
    if (!root) return std::nullopt;
    try {
        // Refers into `root`, which therefore has to outlive all the decoding below.
        const json& o = object(*root);
        StorageReport r;
        r.made = number(need(o, "made"));
        r.seconds = number(need(o, "seconds"));
        r.diskTotal = integer(need(o, "diskTotal"));
        r.diskUsed = integer(need(o, "diskUsed"));
        // The lists are taken in their stored order; nothing sorts them again here.
        for (const auto& c : array(need(o, "categories"))) r.categories.push_back(decodeCategory(c));
        for (const auto& f : array(need(o, "biggest"))) r.biggest.push_back(decodeBigFile(f));
        for (const auto& a : array(need(o, "apps"))) r.apps.push_back(decodeApp(a));
        r.files = integer(need(o, "files"));
        r.complete = boolean(need(o, "complete"));
        r.vm = optional<std::int64_t>(o, "vm", integer);
        // Without this key `roots` stays empty, and a later removal finds its category by rows and
        // big files instead.
        if (auto it = o.find("roots"); it != o.end()) r.roots = decodeRoots(*it);
        r.homeUnreadable = optional<bool>(o, "homeUnreadable", boolean).value_or(false);
        if (auto it = o.find("compressed"); it != o.end()) {
            const auto& pair = array(*it);
            if (pair.size() != 2) throw DecodeError();
            r.compressed = {integer(pair[0]), integer(pair[1])};
        }
        if (auto it = o.find("unreadableFolders"); it != o.end()) r.unreadableFolders = decodeUnreadable(*it);
        if (auto it = o.find("disksAt"); it != o.end())
            for (const auto& [path, disk] : object(*it).items()) r.disksAt[path] = str(disk);
        if (auto it = o.find("through"); it != o.end()) r.through = decodeMounts(*it);
        return r;
    } catch (const DecodeError&) {
        return std::nullopt;
    } catch (const json::exception&) {
        // Errors the JSON library raises itself end the same way as those of the decoders.
        return std::nullopt;
    }
}

}  // namespace kestrova
