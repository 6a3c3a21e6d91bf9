/*
 * Tells whether a running browser has been replaced on disk while its old version still runs. A
 * desktop entry is judged by comparing its main process's executable with the file now at that
 * path; a bundle by comparing the version folders its processes run from with the version the
 * bundle states. Both ways give a PendingUpdate or nothing, and nothing also covers the cases
 * where the facts can't be read. Callers normally go through the shared cache, which does the disk
 * work only when it has no recent answer for the key.
 */
#include "engine/monitor/Browsers.h"

#include "core/FS.h"
#include "core/Support.h"
#include "engine/monitor/KnownApps.h"
#include "platform/Bundles.h"
#include "platform/PathText.h"
#include "platform/Utf8.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <ctime>
#include <array>
#include <utility>

namespace kestrova::Browsers {

namespace {
// Code points with a numeric value (digits, letter numbers, other numbers,
// ideographic numerals), as closed ranges in ascending order.
constexpr std::array<std::pair<char32_t, char32_t>, 206> numericRanges{
    {{0x30, 0x39},       {0xB2, 0xB3},       {0xB9, 0xB9},       {0xBC, 0xBE},       {0x660, 0x669},
     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},     {0x966, 0x96F},     {0x9E6, 0x9EF},     {0x9F4, 0x9F9},
     {0xA66, 0xA6F},     {0xAE6, 0xAEF},     {0xB66, 0xB6F},     {0xB72, 0xB77},     {0xBE6, 0xBF2},
     {0xC66, 0xC6F},     {0xC78, 0xC7E},     {0xCE6, 0xCEF},     {0xD58, 0xD5E},     {0xD66, 0xD78},
     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},     {0xF20, 0xF33},     {0x1040, 0x1049},
     {0x1090, 0x1099},   {0x1369, 0x137C},   {0x16EE, 0x16F0},   {0x17E0, 0x17E9},   {0x17F0, 0x17F9},
     {0x1810, 0x1819},   {0x1946, 0x194F},   {0x19D0, 0x19DA},   {0x1A80, 0x1A89},   {0x1A90, 0x1A99},
     {0x1B50, 0x1B59},   {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},   {0x1C50, 0x1C59},   {0x2070, 0x2070},
     {0x2074, 0x2079},   {0x2080, 0x2089},   {0x2150, 0x2182},   {0x2185, 0x2189},   {0x2460, 0x249B},
     {0x24EA, 0x24FF},   {0x2776, 0x2793},   {0x2CFD, 0x2CFD},   {0x3007, 0x3007},   {0x3021, 0x3029},
     {0x3038, 0x303A},   {0x3192, 0x3195},   {0x3220, 0x3229},   {0x3248, 0x324F},   {0x3251, 0x325F},
     {0x3280, 0x3289},   {0x32B1, 0x32BF},   {0x3405, 0x3405},   {0x3483, 0x3483},   {0x382A, 0x382A},
     {0x3B4D, 0x3B4D},   {0x4E00, 0x4E00},   {0x4E03, 0x4E03},   {0x4E07, 0x4E07},   {0x4E09, 0x4E09},
     {0x4E5D, 0x4E5D},   {0x4E8C, 0x4E8C},   {0x4E94, 0x4E94},   {0x4E96, 0x4E96},   {0x4EBF, 0x4EC0},
     {0x4EDF, 0x4EDF},   {0x4EE8, 0x4EE8},   {0x4F0D, 0x4F0D},   {0x4F70, 0x4F70},   {0x5104, 0x5104},
     {0x5146, 0x5146},   {0x5169, 0x5169},   {0x516B, 0x516B},   {0x516D, 0x516D},   {0x5341, 0x5341},
     {0x5343, 0x5345},   {0x534C, 0x534C},   {0x53C1, 0x53C4},   {0x56DB, 0x56DB},   {0x58F1, 0x58F1},
     {0x58F9, 0x58F9},   {0x5E7A, 0x5E7A},   {0x5EFE, 0x5EFF},   {0x5F0C, 0x5F0E},   {0x5F10, 0x5F10},
     {0x62FE, 0x62FE},   {0x634C, 0x634C},   {0x67D2, 0x67D2},   {0x6F06, 0x6F06},   {0x7396, 0x7396},
     {0x767E, 0x767E},   {0x8086, 0x8086},   {0x842C, 0x842C},   {0x8CAE, 0x8CAE},   {0x8CB3, 0x8CB3},
     {0x8D30, 0x8D30},   {0x9621, 0x9621},   {0x9646, 0x9646},   {0x964C, 0x964C},   {0x9678, 0x9678},
     {0x96F6, 0x96F6},   {0xA620, 0xA629},   {0xA6E6, 0xA6EF},   {0xA830, 0xA835},   {0xA8D0, 0xA8D9},
     {0xA900, 0xA909},   {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
     {0xF96B, 0xF96B},   {0xF973, 0xF973},   {0xF978, 0xF978},   {0xF9B2, 0xF9B2},   {0xF9D1, 0xF9D1},
     {0xF9D3, 0xF9D3},   {0xF9FD, 0xF9FD},   {0xFF10, 0xFF19},   {0x10107, 0x10133}, {0x10140, 0x10178},
     {0x1018A, 0x1018B}, {0x102E1, 0x102FB}, {0x10320, 0x10323}, {0x10341, 0x10341}, {0x1034A, 0x1034A},
     {0x103D1, 0x103D5}, {0x104A0, 0x104A9}, {0x10858, 0x1085F}, {0x10879, 0x1087F}, {0x108A7, 0x108AF},
     {0x108FB, 0x108FF}, {0x10916, 0x1091B}, {0x109BC, 0x109BD}, {0x109C0, 0x109CF}, {0x109D2, 0x109FF},
     {0x10A40, 0x10A48}, {0x10A7D, 0x10A7E}, {0x10A9D, 0x10A9F}, {0x10AEB, 0x10AEF}, {0x10B58, 0x10B5F},
     {0x10B78, 0x10B7F}, {0x10BA9, 0x10BAF}, {0x10CFA, 0x10CFF}, {0x10D30, 0x10D39}, {0x10E60, 0x10E7E},
     {0x10F1D, 0x10F26}, {0x10F51, 0x10F54}, {0x10FC5, 0x10FCB}, {0x11052, 0x1106F}, {0x110F0, 0x110F9},
     {0x11136, 0x1113F}, {0x111D0, 0x111D9}, {0x111E1, 0x111F4}, {0x112F0, 0x112F9}, {0x11450, 0x11459},
     {0x114D0, 0x114D9}, {0x11650, 0x11659}, {0x116C0, 0x116C9}, {0x11730, 0x1173B}, {0x118E0, 0x118F2},
     {0x11950, 0x11959}, {0x11C50, 0x11C6C}, {0x11D50, 0x11D59}, {0x11DA0, 0x11DA9}, {0x11FC0, 0x11FD4},
     {0x12400, 0x1246E}, {0x16A60, 0x16A69}, {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x16B5B, 0x16B61},
     {0x16E80, 0x16E96}, {0x1D2E0, 0x1D2F3}, {0x1D360, 0x1D378}, {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149},
     {0x1E2F0, 0x1E2F9}, {0x1E8C7, 0x1E8CF}, {0x1E950, 0x1E959}, {0x1EC71, 0x1ECAB}, {0x1ECAD, 0x1ECAF},
     {0x1ECB1, 0x1ECB4}, {0x1ED01, 0x1ED2D}, {0x1ED2F, 0x1ED3D}, {0x1F100, 0x1F10C}, {0x1FBF0, 0x1FBF9},
     {0x20001, 0x20001}, {0x20064, 0x20064}, {0x200E2, 0x200E2}, {0x20121, 0x20121}, {0x2092A, 0x2092A},
     {0x20983, 0x20983}, {0x2098C, 0x2098C}, {0x2099C, 0x2099C}, {0x20AEA, 0x20AEA}, {0x20AFD, 0x20AFD},
     {0x20B19, 0x20B19}, {0x22390, 0x22390}, {0x22998, 0x22998}, {0x23B1B, 0x23B1B}, {0x2626D, 0x2626D},
     {0x2F890, 0x2F890}}};

// The first piece after "/Versions/" of an executable path.
std::string versionOf(const std::string& exe) {
    // "/A.app/Versions/120.0.1/Helpers/x" gives "120.0.1". A path without the marker gives an
    // empty text, which startsWithNumber later turns down.
    const std::string marker = "/Versions/";
    const auto at = exe.find(marker);
    if (at == std::string::npos) return {};
    std::size_t begin = at + marker.size();
    while (begin < exe.size() && exe[begin] == '/') ++begin;
    const auto end = exe.find('/', begin);
    return exe.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string withoutExtension(std::string name) {
    // Only the last extension goes: "a.b.app" becomes "a.b". A dot in first place is part of the
    // name, so ".app" stays whole.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}
// The running executable of a desktop browser's main process replaced on
// disk: its link names a deleted file, or the file at that path now is
// another one.
std::optional<PendingUpdate> replacedExecutable(const App& app, const ProcTable& table, PackageDatabase& packages) {
    // The comparison needs a live main process, because its exe link is the only hold on the file
    // it was started from.
    if (!app.mainPID || !table.status(*app.mainPID)) return std::nullopt;
    const std::string link = table.procRoot() + "/" + std::to_string(*app.mainPID) + "/exe";
    char buf[PATH_MAX];
    // readlink neither ends the text with a zero nor reports truncation, so the length is taken
    // from its result and a completely filled buffer counts as a path cut short.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    std::string path(buf, static_cast<std::size_t>(n));
    // Linux adds this suffix to the link's target once the running file has been unlinked. It must
    // come off before the path can be used to look for the successor.
    constexpr std::string_view deleted = " (deleted)";
    const bool gone = path.ends_with(deleted);
    if (gone) path.resize(path.size() - deleted.size());
    struct stat now {}, running {};
    // With no regular file at the path, the browser was removed rather than upgraded, and there is
    // nothing to relaunch into.
    if (::stat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return std::nullopt;
    // stat on the exe link reaches the file the process really runs, even when its name now
    // belongs to another. Inode and device are compared together because an inode number is unique
    // only within one device. A link that can't be read here counts as replaced.
    const bool replaced =
        gone || ::stat(link.c_str(), &running) != 0 || running.st_ino != now.st_ino || running.st_dev != now.st_dev;
    if (!replaced) return std::nullopt;

    std::optional<std::string> version;
    // Its own package first (named like its entry or its program), before
    // the index of every list.
    std::vector<std::string> likely{PathText::lastComponent(path)};
    // The entry's identifier goes in front, so it comes before the program's name in the list of
    // likely owners.
    if (app.bundleID) likely.insert(likely.begin(), *app.bundleID);
    if (const auto owner = packages.ownerOf(path, likely)) version = packages.versionOf(*owner);
    // The answer is kept a while by the caller; what it took to read (the
    // index of every list at worst) is not kept in a process that runs all day.
    packages.release();
    // No package claims the file or its version is unknown, so the local calendar day stands in.
    // The text needs 11 bytes with its ending zero, and a failed conversion gives no update at
    // all.
    if (!version) {
        std::tm day{};
        const std::time_t at = now.st_mtim.tv_sec;
        char text[16];
        if (!::localtime_r(&at, &day) || !std::strftime(text, sizeof text, "%Y-%m-%d", &day)) return std::nullopt;
        version = text;
    }
    // Dated by when the file was put in place: a package sets its
    // modification time to the package's build date.
    return PendingUpdate{*version, static_cast<Date>(now.st_ctim.tv_sec) + now.st_ctim.tv_nsec / 1e9};
}

}  // namespace

const std::set<std::string>& ids() { return KnownApps::browsers(); }

bool isBrowser(const App& app) { return app.bundleID && ids().count(*app.bundleID); }

std::string cacheKey(const App& app) {
    // The pid is what changes on a relaunch: "/Applications/X.app|512" becomes
    // "/Applications/X.app|730", so an answer about the old process isn't served for the new one.
    // Without a main process the key ends in "|0".
    return app.bundlePath.value_or(app.id) + "|" + std::to_string(app.mainPID.value_or(0));
}

bool startsWithNumber(const std::string& text) {
    if (text.empty()) return false;
    const auto first = Utf8::decode(text, 0);
    if (!first) return false;
    const char32_t c = first->first;
    // upper_bound finds the first range starting after `c`, so only the range before it can hold
    // `c`; this relies on the table staying ascending and free of overlaps. For "7" (0x37) that is
    // 0x30 to 0x39, a match. "C" (0x43) lands on the same range but lies past its end, and "."
    // (0x2E) comes before the first range.
    const auto it = std::upper_bound(numericRanges.begin(), numericRanges.end(), c,
                                     [](char32_t v, const auto& range) { return v < range.first; });
    return it != numericRanges.begin() && c <= std::prev(it)->second;
}

std::optional<PendingUpdate> findUpdate(const App& app, const Snapshot* snapshot) {
    return findUpdate(app, snapshot, ProcTable::live(), Support::packages());
}

std::optional<PendingUpdate> findUpdate(const App& app, const Snapshot* snapshot, const ProcTable& table,
                                        PackageDatabase& packages) {
    // A snapshot is required even for desktop entries, although their check reads the process
    // table instead.
    if (!isBrowser(app) || !app.bundlePath || !snapshot) return std::nullopt;
    if (app.bundlePath->ends_with(".desktop")) return replacedExecutable(app, table, packages);
    const auto bundle = BundleInfo::read(*app.bundlePath);
    if (!bundle || bundle->version.empty()) return std::nullopt;

    // A set, since helpers of one browser may run from different version folders while an update
    // is under way.
    std::set<std::string> running;
    for (auto pid : app.pids) {
        const auto it = snapshot->procs.find(pid);
        // A pid of the group that the snapshot doesn't hold is passed over; the others can still
        // tell the version.
        if (it == snapshot->procs.end()) continue;
        std::string version = versionOf(it->second.exe);
        // Drops the empty text of an executable outside a version folder, and names such as
        // "Current", which say nothing about the number.
        if (startsWithNumber(version)) running.insert(std::move(version));
    }
    // Nothing tells which version runs, or the installed one does.
    if (running.empty() || running.count(bundle->version)) return std::nullopt;

    // The framework folder carries the bundle's own name: "/Applications/Foo.app/" gives "Foo",
    // and so "Foo Framework.framework". The trailing slash has to go first, or the last component
    // would not be the bundle.
    const std::string name =
        withoutExtension(PathText::lastComponent(PathText::withoutTrailingSlashes(*app.bundlePath)));
    const std::string versions =
        *app.bundlePath + "/Contents/Frameworks/" + name + " Framework.framework/Versions";
    std::optional<Date> since;
    // Looks for when the waiting version arrived. With 120.0 running and folders 121.0 dated 500
    // and 122.0 dated 900, `since` becomes 500, the moment the running version first fell behind.
    for (const auto& entry : FS::children(versions)) {
        if (!startsWithNumber(entry) || running.count(entry)) continue;
        if (const auto mtime = FS::mtime(versions + "/" + entry)) {
            const Date date = static_cast<Date>(*mtime);
            if (!since || date < *since) since = date;
        }
    }
    // The differing version alone makes the update; `since` stays empty when no folder could be
    // dated.
    return PendingUpdate{bundle->version, since};
}

std::optional<PendingUpdate> UpdateCache::pendingUpdate(const App& app, const Snapshot* snapshot) {
    const std::string key = cacheKey(app);
    // Read once, before the disk work, so an entry's age counts from when the question was asked.
    const Date now = clock_.now();
    {
        std::lock_guard guard(lock_);
        const auto it = entries_.find(key);
        // An entry 119 seconds old is served, one of 120 is looked up again and overwritten below.
        if (it != entries_.end() && now - it->second.at < lifetime) return it->second.value;
    }
    // Runs without the lock, so slow disk reads for one browser don't hold up answers for others.
    // Two threads may therefore work out the same key at once; the later one to store wins.
    auto value = findUpdate(app, snapshot);
    std::lock_guard guard(lock_);
    entries_[key] = Entry{now, value};
    return value;
}

std::optional<PendingUpdate> pendingUpdate(const App& app, const Snapshot* snapshot) {
    // Built on the first call, which C++ guarantees happens once even with several threads, and
    // then shared by every caller of this function.
    static UpdateCache shared(SystemClock::shared());
    return shared.pendingUpdate(app, snapshot);
}

}  // namespace kestrova::Browsers
