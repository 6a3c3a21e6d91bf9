#include "engine/storage/Growth.h"

#include "core/CalendarDay.h"
#include "core/Environment.h"
#include "core/FS.h"
#include "engine/VendorNames.h"
#include "engine/cleanup/CatalogueSources.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/ScanText.h"
#include "platform/FileClone.h"
#include "platform/Folder.h"
#include "platform/InodeSet.h"
#include "platform/PathText.h"
#include "platform/Trash.h"
#include "platform/Vaults.h"
#include "platform/WalkQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrova::Growth {

namespace {

constexpr int kDays = kGrowthDays;
constexpr int kMaxDepth = 59;  // deeper entries are skipped with everything below them
constexpr long long kProgressEvery = 20'000;

// Whether a folder that may start a project does, by what it holds:
// `holds` tells whether it has an entry of a name.
template <class Holds>
bool startsProject(const Holds& holds) {
    return holds(".git") || holds("package.json");
}

const std::unordered_set<std::string_view> kBuildNames{
    ".next",   "dist",        "build", "out",   ".turbo",        ".vercel",    "target",   ".build",
    ".output", ".svelte-kit", ".nuxt", ".expo", ".parcel-cache", ".open-next", "coverage", ".cache"};

const std::unordered_set<std::string_view> kToolSupport{"Code",
                                                        "Code - Insiders",
                                                        "Cursor",
                                                        "CursorWork",
                                                        "CursorPersonal",
                                                        "com.raycast.macos",
                                                        "Zed",
                                                        "JetBrains",
                                                        "Windsurf",
                                                        "com.openai.codex",
                                                        "Antigravity",
                                                        "GitHub Desktop",
                                                        "com.github.GitHubClient"};

using NameMap = std::map<std::string, std::string, std::less<>>;

// Application Support folder -> place name: our own wording first, then the
// vendor folders the growth scan names after their application.
const NameMap kSupportNames = [] {
    NameMap names{{"Claude", "Claude app data"}, {"MobileSync", "iPhone backups"}};
    for (const auto& row : VendorNames::folders())
        if (row.uses & VendorNames::growthSupport)
            names.emplace(row.folder, std::string(row.application) + " data");
    return names;
}();

// Caches folder -> place name: tool caches, then applications' caches and
// update leftovers.
const NameMap kCacheNames = [] {
    NameMap names{{"pnpm", "pnpm metadata cache"},
                  {"Yarn", "Yarn cache"},
                  {"claude-cli-nodejs", "Claude Code cache"},
                  {"ms-playwright", "Playwright browsers"},
                  {"Homebrew", "Homebrew downloads"},
                  {"typescript", "TypeScript cache"}};
    for (const auto& row : VendorNames::folders()) {
        if (row.uses & VendorNames::growthCaches)
            names.emplace(row.folder, std::string(row.application) + " cache");
        if (row.uses & VendorNames::growthUpdates)
            names.emplace(std::string(row.bundleID) + ".ShipIt",
                          std::string(row.application) + " update files");
    }
    return names;
}();

// Hidden folder of the home folder -> place name.
const NameMap kDotNames = [] {
    NameMap names;
    for (const auto& row : VendorNames::homeFolders())
        if (!row.growth.empty()) names.emplace(row.folder, row.growth);
    return names;
}();

std::optional<std::string_view> lookup(const NameMap& table, std::string_view name) {
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// ".foo" -> "Foo", "com.example.widget" -> "Widget", "plain" -> "Plain".
std::string pretty(std::string_view name) {
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    if (name.find('.') != std::string_view::npos) {
        std::string_view last;
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t dot = name.find('.', start);
            std::size_t end = dot == std::string_view::npos ? name.size() : dot;
            if (end > start) last = name.substr(start, end - start);
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        if (!last.empty()) name = last;
    }
    return ScanText::capitalised(std::string(name));
}

// The place name of an application's cache folder.
std::string cacheLabel(std::string_view name) {
    if (auto known = lookup(kCacheNames, name)) return std::string(*known);
    if (name.size() >= 7 && name.substr(name.size() - 7) == ".ShipIt")
        return pretty(name.substr(0, name.size() - 7)) + " update files";
    return pretty(name) + " cache";
}

// The place names of a Linux application's data and cache folders: our own
// wording first, then the application the storage plan names the folder
// after, so This week and Storage agree.
std::string linuxDataLabel(std::string_view name) {
    if (auto known = lookup(kSupportNames, name)) return std::string(*known);
    if (auto app = VendorNames::linuxFolderApplication(name)) return std::string(*app) + " data";
    return pretty(name) + " data";
}

std::string linuxCacheLabel(std::string_view name) {
    if (!lookup(kCacheNames, name))
        if (auto app = VendorNames::linuxFolderApplication(name)) return std::string(*app) + " cache";
    return cacheLabel(name);
}

// Unlike PathText::parent, a bare name is its own group.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Day starts from the local calendar: start of now's day minus 13 days, then
// one calendar day apart (so DST days are 23 or 25 hours long).
std::array<Date, kDays> dayStarts(Date now) {
    std::array<Date, kDays> starts;
    starts.fill(now);
    for (int i = 0; i < kDays; ++i) {
        if (auto start = localDayStart(now, kDays - 1 - i))
            starts[static_cast<std::size_t>(i)] = *start;
        else if (i > 0)
            starts[static_cast<std::size_t>(i)] = starts[0];
    }
    return starts;
}

// When a file was made, as a report made at `report` dates it; none for one
// made after it. The scan and a clean's count draw this one line, so a file
// born while the walk runs, or ahead of a clock set back, is in neither.
// Without a birth time, a rename or a chmod since moves only the change
// time: a file changed or modified by then was there, dated by its change
// time while that is not later, else by its modification time. One both
// modified and changed since (appended to) cannot be told from a new one.
std::optional<Date> madeAt(const EntryStat& st, Date report) {
    const auto by = [report](std::int64_t t) { return static_cast<Date>(t) <= report; };
    if (by(st.born)) return static_cast<Date>(st.born);
    if (!st.birthKnown && by(st.modified)) return static_cast<Date>(st.modified);
    return std::nullopt;
}

// Folders whose children are applications' data on Linux, as the Library's
// Application Support and Caches are.
enum class DataArea : signed char { none, config, localShare, varApp, snap, cache, plasmaVaults };

std::string_view areaPrefix(DataArea area) {
    switch (area) {
        case DataArea::config: return "~/.config/";
        case DataArea::localShare: return "~/.local/share/";
        case DataArea::varApp: return "~/.var/app/";
        case DataArea::snap: return "~/snap/";
        case DataArea::cache: return "~/.cache/";
        case DataArea::plasmaVaults: return "~/.local/share/plasma-vault/";
        case DataArea::none: break;
    }
    return "";
}

struct Ctx {
    GrowthBucket bucket = GrowthBucket::files;
    int key = -1;                                // place key, or none
    int project = -1;                            // index of the project root, or none
    int kind = 0;                                // in a project: 0 files, 1 packages, 2 build output
    std::array<int, 3> projectKeys{-1, -1, -1};  // the project's key of each kind
    DataArea area = DataArea::none;              // what the children of this folder are
    bool vault = false;                          // in a vault's cipher folder: no vault of its own below
};

// Keys and project roots are shared by the walkers; everything that depends
// on the walk's order is logged per part and replayed in order afterwards.
struct Key {
    std::string name;  // "place|<name>" or "proj|<kind>|<root>"
    int project = -1;
    int kind = 0;
};

struct Project {
    std::string root;
    std::array<int, 3> keys{-1, -1, -1};  // by kind
};

// What one walker saw of one subtree, in walk order: the locations recorded
// for keys, the files that passed the date test, and the subtrees handed to
// other walkers, whose parts are replayed in their place.
struct Part {
    // A file's blocks it may share with others, each run to count once
    // among the files a scan counts, and what it has allocated in all.
    struct Shared {
        std::vector<FileClone::BlockRun> runs;
        std::int64_t allocated = 0;
    };
    struct Item {
        // `name`: one name of a file a count looks for, in `location`.
        enum class What : unsigned char { location, file, subtree, name };
        explicit Item(What w) : what(w) {}
        What what;
        signed char bucket = 0;
        signed char day = 0;
        bool linked = false;
        bool keptPlace = false;  // its key and day are the report's record of it
        int key = -1;
        std::int64_t bytes = 0;  // 0: a linked file that only claims its identity
        InodeKey link{};
        std::uint64_t links = 0;
        std::int64_t modified = 0;
        std::optional<std::uint32_t> generation;
        std::string location;
        std::unique_ptr<Part> subtree;
        std::unique_ptr<Shared> shared;  // its shared blocks, beyond `bytes` of its own
    };
    std::vector<Item> items;
};

// A folder whose context is known, waiting to be listed and walked.
struct Task {
    std::string path;
    Folder folder;  // open already
    int depth = 0;
    std::array<Ctx, 64> stack{};  // entries 0 .. depth - 1 are the ancestors
    Ctx ctx;
    bool projectTest = false;
    Part* part = nullptr;
};

class Scan {
public:
    Scan(const Folder* held, const std::string& home, const std::string& trash, Date now, const Progress& progress)
        : held_(held),
          home_(PathText::withoutTrailingSlashes(home)),
          trash_(PathText::withoutTrailingSlashes(trash)),
          trashName_(PathText::lastComponent(trash_)),
          now_(now),
          progress_(progress),
          starts_(dayStarts(now)) {
        idLibrary_ = intern("place|Library");
        idAppSupport_ = intern("place|Application Support");
        idCaches_ = intern("place|Caches");
        idContainers_ = intern("place|Containers");
        idGroupContainers_ = intern("place|Group Containers");
        idClaudeData_ = intern("place|Claude Code data");
        idLocalTools_ = intern("place|" + std::string(*lookup(kDotNames, ".local")));
        idVarData_ = intern("place|" + pretty(".var") + " data");
        idOther_ = intern("place|Other");
        // The callback runs on the caller's thread, so a scan that reports
        // progress walks on that thread alone.
        threads_ = progress_ ? 1u : std::min(ThreadBudget::cores(), 8u);
    }

    GrowthReport run() {
        Part root;
        walk(root);
        replay(root);
        return report();
    }

    // What `made` counted of each of `paths`, dated as its scan dated it. A
    // file with names outside them keeps its bytes and counts for nothing.
    GrowthCounted countedOf(const std::vector<std::string>& paths, const GrowthReport& made) {
        made_ = &made;
        for (const auto& k : made.kept) kept_.try_emplace(k.inode, &k);
        for (const auto& p : made.keptPlaces) keptKeys_.push_back(keyOf(p));
        std::vector<std::pair<std::string, Part>> parts;
        for (const auto& path : std::set<std::string>(paths.begin(), paths.end())) {
            parts.emplace_back(path, Part{});
            walkTo(path, parts.back().second);
        }
        for (const auto& [path, part] : parts) countNames(part);
        // A linked file walked under fewer names than it has: where a scan
        // still meets another.
        std::unordered_set<InodeKey, InodeHash> wanted;
        for (const auto& [path, part] : parts) wantNames(part, wanted);
        if (!wanted.empty()) findNames(wanted, paths);
        GrowthCounted out;
        for (auto& [path, part] : parts) {
            tallies_.clear();
            replay(part);
            out.byPath[path] = shares();
        }
        out.unsure = unsure_;
        return out;
    }

private:
    // --- shared tables (the only state walkers share; under a lock) ---

    int intern(const std::string& name) {
        std::lock_guard lock(tables_);
        return internLocked(name);
    }

    int internLocked(const std::string& name) {
        auto [it, added] = ids_.try_emplace(name, static_cast<int>(keys_.size()));
        if (added) {
            Key k;
            k.name = name;
            keys_.push_back(std::move(k));
        }
        return it->second;
    }

    int place(std::string_view name) {
        std::string key = "place|";
        key.append(name);
        return intern(key);
    }

    // The context of a project root at `root`, with its keys made up front
    // so files inside need no lookup.
    Ctx newProject(const std::string& root) {
        std::lock_guard lock(tables_);
        const int index = static_cast<int>(projects_.size());
        Project p{root};
        for (int kind = 0; kind < 3; ++kind) {
            const int id = internLocked("proj|" + std::to_string(kind) + "|" + root);
            keys_[static_cast<std::size_t>(id)].project = index;
            keys_[static_cast<std::size_t>(id)].kind = kind;
            p.keys[static_cast<std::size_t>(kind)] = id;
        }
        Ctx c{GrowthBucket::projects, -1, index, 0, p.keys, DataArea::none};
        projects_.push_back(std::move(p));
        return c;
    }

    // The key of the place a share names, made when no walk has made it.
    int keyOf(const GrowthShare& share) {
        if (share.project.empty()) return place(share.place);
        if (const auto it = ids_.find("proj|" + std::to_string(share.kind) + "|" + share.project);
            it != ids_.end())
            return it->second;
        return newProject(share.project).projectKeys[static_cast<std::size_t>(std::clamp(share.kind, 0, 2))];
    }

    // --- the walkers ---

    class Walker;

    // Walkers are made per thread, on that thread.
    struct Worker {
        std::unique_ptr<Walker> walker;
    };

    void walk(Part& root);
    // The walk of `path` alone, each folder on the way to it given the
    // context the whole walk gives it.
    void walkTo(const std::string& path, Part& root);
    bool openHome(Folder& home);
    void drive(Task first);

    // Hands a subfolder to another walker when one would take it now.
    bool wantsMoreTasks() const { return queue_ && (queue_->hungry() || queue_->fewWaiting()); }
    void schedule(Task task) { queue_->share(std::move(task)); }

    void countFolder() {
        const long long n = ++folders_;
        if (progress_ && n % kProgressEvery == 0) progress_(n);
    }

    // The context of a folder named `name` at `depth` (at least 1) below
    // `stack`; none when it is skipped with everything below it. A location
    // it records goes into `part`. `projectTest` tells whether a ".git" or
    // "package.json" inside would make it a project root.
    std::optional<Ctx> folderCtx(const std::array<Ctx, 64>& stack, std::string_view name, int depth,
                                 bool& projectTest, Part& part) {
        projectTest = false;
        const Ctx& parent = stack[static_cast<std::size_t>(depth - 1)];
        if (parent.project >= 0) {
            Ctx c = parent;
            if (name == "node_modules")
                c.kind = std::max(parent.kind, 1);
            else if (parent.kind != 0)
                c.kind = parent.kind;
            else
                c.kind = kBuildNames.count(name) ? 2 : 0;
            return c;
        }
        auto at = [&](int key, GrowthBucket bucket, std::string location, bool test) {
            Part::Item item(Part::Item::What::location);
            item.key = key;
            item.location = std::move(location);
            part.items.push_back(std::move(item));
            projectTest = test;
            return Ctx{bucket, key, -1, 0, {-1, -1, -1}, DataArea::none};
        };
        auto inArea = [&](Ctx c, DataArea area) {
            c.area = area;
            return c;
        };
        auto inVault = [](Ctx c) {
            c.vault = true;
            return c;
        };
        if (parent.area != DataArea::none) {
            const std::string location = std::string(areaPrefix(parent.area)) + std::string(name);
            if (parent.area == DataArea::plasmaVaults) {
                // Plasma Vault keeps its vaults here: the user's own files.
                if (Vaults::isCipherFolder(home_ + "/.local/share/plasma-vault/" + std::string(name)))
                    return inVault(at(place(Vaults::nameOf(std::string(name)) + " (encrypted vault)"),
                                      GrowthBucket::files, location, false));
                return Ctx{parent.bucket, parent.key, -1, 0, {-1, -1, -1}, DataArea::none};
            }
            if (parent.area == DataArea::localShare && name == "plasma-vault")
                return inArea(at(place(linuxDataLabel(name)), GrowthBucket::appData, location, false),
                              DataArea::plasmaVaults);
            if (parent.area == DataArea::cache) {
                // A tool's cache is named as the findings scan names its row.
                if (auto tool = ToolCachesSource::cacheFolderName(name))
                    return at(place(*tool), GrowthBucket::tools, location, false);
                return at(place(linuxCacheLabel(name)), GrowthBucket::appData, location, false);
            } else if (parent.area != DataArea::localShare ||
                       (name != "flatpak" && name != "pnpm" && name != "Trash")) {
                return at(place(linuxDataLabel(name)), GrowthBucket::appData, location, false);
            }
        }
        if (depth == 1) {
            if (name == ".Trash" || name == "Applications") return std::nullopt;
            if (name == ".mozilla" || name == ".steam" || name == ".thunderbird")
                return at(place(linuxDataLabel(name)), GrowthBucket::appData, "~/" + std::string(name), false);
            if (name == "snap")
                return inArea(at(place(name), GrowthBucket::files, "~/" + std::string(name), false), DataArea::snap);
            if (name == "Library") return at(idLibrary_, GrowthBucket::appData, "~/Library", false);
            if (name == "Movies")
                return at(place("Videos in Movies"), GrowthBucket::files, "~/" + std::string(name), true);
            if (name == "Downloads" || name == "Desktop" || name == "Documents" || name == "Pictures" ||
                name == "Music")
                return at(place(name), GrowthBucket::files, "~/" + std::string(name), true);
            // A vault's cipher folder holds the user's own files, encrypted.
            if (name.front() == '.' && Vaults::isCipherFolder(home_ + "/" + std::string(name)))
                return inVault(at(place(Vaults::nameOf(std::string(name)) + " (encrypted vault)"),
                                  GrowthBucket::files, "~/" + std::string(name), false));
            if (name.front() == '.') {
                auto known = lookup(kDotNames, name);
                const Ctx c = at(place(known ? std::string(*known) : pretty(name) + " data"), GrowthBucket::tools,
                                 "~/" + std::string(name), false);
                return name == ".config" ? inArea(c, DataArea::config)
                       : name == ".cache" ? inArea(c, DataArea::cache)
                                          : c;
            }
            return at(place(name), GrowthBucket::files, "~/" + std::string(name), true);
        }
        const int top = stack[1].key;
        if (depth == 2 && top == idLibrary_) {
            if (name == "CloudStorage" || name == "Mobile Documents" || name == "Metadata" || name == "Biome")
                return std::nullopt;
            if (name == "Developer")
                return at(place("Xcode and simulators"), GrowthBucket::tools,
                          "~/Library/" + std::string(name), false);
            if (name == "pnpm")
                return at(place("pnpm package store"), GrowthBucket::tools, "~/Library/" + std::string(name),
                          false);
            return at(place(name), GrowthBucket::appData, "~/Library/" + std::string(name), false);
        }
        if (depth == 2 && top == idLocalTools_ && name == "share") return inArea(parent, DataArea::localShare);
        if (depth == 2 && top == idVarData_ && name == "app") return inArea(parent, DataArea::varApp);
        if (depth == 2 && top == idClaudeData_ && name == "projects")
            return at(place("Claude Code transcripts"), GrowthBucket::tools, "~/.claude/projects", false);
        if (depth == 3 && top == idLibrary_) {
            const int second = stack[2].key;
            if (second == idAppSupport_) {
                auto known = lookup(kSupportNames, name);
                const auto bucket = kToolSupport.count(name) ? GrowthBucket::tools : GrowthBucket::appData;
                return at(place(known ? std::string(*known) : pretty(name) + " data"), bucket,
                          "App Support/" + std::string(name), false);
            }
            if (second == idCaches_)
                return at(place(cacheLabel(name)), GrowthBucket::appData, "Caches/" + std::string(name), false);
            if (second == idContainers_ || second == idGroupContainers_)
                return at(place(pretty(name) + " data"), GrowthBucket::appData,
                          "Containers/" + std::string(name), false);
        }
        projectTest = parent.bucket == GrowthBucket::files && !parent.vault;
        return Ctx{parent.bucket, parent.key, -1, 0, {-1, -1, -1}, DataArea::none, parent.vault};
    }

    // The context of a vault's cipher folder at `path`, wherever it lies
    // below the home, when `holds` tells it holds a file that makes it one
    // (`folder` has it); none when it is no vault or lies in one.
    template <class Holds>
    std::optional<Ctx> vaultCtx(const Folder& folder, const Ctx& ctx, const std::string& path,
                                const Holds& holds, Part& part) {
        if (ctx.vault || !PathText::isInside(path, home_)) return std::nullopt;
        for (const char* marker : Vaults::kCipherMarkers)
            if (holds(marker))
                if (const auto st = folder.stat(marker, StatWant::type); st && st->isFile()) {
                    const int key = place(Vaults::nameOf(path) + " (encrypted vault)");
                    Part::Item item(Part::Item::What::location);
                    item.key = key;
                    item.location = FS::tilde(path, home_);
                    part.items.push_back(std::move(item));
                    return Ctx{GrowthBucket::files, key, -1, 0, {-1, -1, -1}, DataArea::none, true};
                }
        return std::nullopt;
    }

    int dayOf(Date t) const {
        for (int i = kDays - 1; i > 0; --i)
            if (starts_[static_cast<std::size_t>(i)] <= t) return i;
        return 0;
    }

    // --- replay in walk order ---

    struct Tally {
        int bucket = -1;  // recorded bucket, or none
        std::optional<std::string> location;
        std::array<std::int64_t, kDays> bytes{};
    };

    // How many names of each linked file a count walked.
    void countNames(const Part& part) {
        for (const auto& item : part.items) {
            if (item.what == Part::Item::What::subtree) countNames(*item.subtree);
            if (item.what == Part::Item::What::file && item.linked) ++names_[item.link];
        }
    }

    void wantNames(const Part& part, std::unordered_set<InodeKey, InodeHash>& wanted) {
        for (const auto& item : part.items) {
            if (item.what == Part::Item::What::subtree) wantNames(*item.subtree, wanted);
            if (item.what == Part::Item::What::file && item.linked && names_[item.link] < item.links)
                wanted.insert(item.link);
        }
    }

    // Walks the whole home for the names of `wanted` files, as a scan meets
    // them: a name in the trash, outside the home or where a scan does not
    // go is none. Notes for each where the first name in walk order lies and
    // where the first that stays once `paths` go does.
    void findNames(const std::unordered_set<InodeKey, InodeHash>& wanted,
                   const std::vector<std::string>& paths) {
        finding_ = &wanted;
        Part root;
        walk(root);
        finding_ = nullptr;
        std::vector<std::string> going;
        for (const auto& path : paths) going.push_back(PathText::withoutTrailingSlashes(path));
        noteNames(root, going);
    }

    void noteNames(const Part& part, const std::vector<std::string>& going) {
        for (const auto& item : part.items) {
            if (item.what == Part::Item::What::subtree) noteNames(*item.subtree, going);
            if (item.what != Part::Item::What::name) continue;
            Names& n = left_[item.link];
            if (n.first < 0) n.first = item.key;
            if (n.left < 0 && std::none_of(going.begin(), going.end(), [&](const std::string& path) {
                    return PathText::isSameOrInside(item.location, path);
                }))
                n.left = item.key;
        }
    }

    // Whether a count takes off a linked file: when no name of it stays
    // where a scan meets it (one in the trash or outside the home is none).
    // One that stays elsewhere keeps its share, in the place a new scan
    // finds it in; where that is another place than it was counted in, only
    // a new scan can move it.
    bool goes(const Part::Item& item) {
        const auto it = left_.find(item.link);
        if (it == left_.end() || it->second.left < 0) return true;
        const int counted = item.keptPlace ? item.key : it->second.first;
        if (item.bytes >= 1 && counted != it->second.left) unsure_ = true;
        return false;
    }

    void replay(Part& part) {
        for (auto& item : part.items) {
            switch (item.what) {
                case Part::Item::What::subtree: replay(*item.subtree); break;
                case Part::Item::What::location: tally(item.key).location = std::move(item.location); break;
                case Part::Item::What::file: {
                    // A count takes off a linked file only with the last name
                    // a scan meets.
                    if (item.linked && made_ && !goes(item)) break;
                    if (item.linked && !links_.insert(item.link)) break;
                    std::int64_t bytes = item.bytes;
                    int owner = -1;
                    if (item.shared) {
                        owner = owners_++;
                        bytes =
                            std::min(bytes + claims_.claim(item.shared->runs, owner), item.shared->allocated);
                    }
                    if (bytes < 1) break;
                    if (!made_) keep(item, bytes, owner);
                    Tally& t = tally(item.key);
                    t.bucket = item.bucket;
                    t.bytes[static_cast<std::size_t>(item.day)] += bytes;
                    break;
                }
                case Part::Item::What::name: break;
            }
        }
        part.items.clear();
    }

    // Keeps a counted file by identity while it is among the largest, with
    // `bytes` counted of it and the owner of the blocks it shares, if any.
    void keep(const Part::Item& item, std::int64_t bytes, int owner) {
        ++counted_;
        const auto smaller = [](const Keeping& a, const Keeping& b) { return a.file.bytes > b.file.bytes; };
        if (keeping_.size() == kGrowthKept) {
            if (bytes <= keeping_.front().file.bytes) return;
            std::pop_heap(keeping_.begin(), keeping_.end(), smaller);
            keeping_.pop_back();
        }
        keeping_.push_back({GrowthKept{item.link.inode, item.generation, item.modified,
                                       starts_[static_cast<std::size_t>(item.day)], bytes, 0},
                            item.key, static_cast<signed char>(item.bucket), owner});
        std::push_heap(keeping_.begin(), keeping_.end(), smaller);
    }

    // The files kept, by inode, and the places they were counted in.
    void kept(GrowthReport& r) {
        std::sort(keeping_.begin(), keeping_.end(),
                  [](const Keeping& a, const Keeping& b) { return a.file.inode < b.file.inode; });
        std::map<int, std::size_t> index;
        for (auto& k : keeping_) {
            const auto [at, added] = index.try_emplace(k.key, r.keptPlaces.size());
            if (added) {
                r.keptPlaces.push_back(shareOf(keys_[static_cast<std::size_t>(k.key)], k.bucket));
            }
            k.file.place = at->second;
            k.file.sharing = k.owner < 0                ? GrowthSharing::none
                             : claims_.twinned(k.owner) ? GrowthSharing::counted
                                                        : GrowthSharing::outside;
            r.kept.push_back(k.file);
        }
        r.keptAll = counted_ == r.kept.size();
    }

    // The place `k` names, with no days yet; `bucket` is the one recorded for a place.
    GrowthShare shareOf(const Key& k, int bucket) const {
        GrowthShare share;
        if (k.project >= 0) {
            share.project = projects_[static_cast<std::size_t>(k.project)].root;
            share.kind = k.kind;
            share.bucket = GrowthBucket::projects;
        } else {
            share.place = k.name.substr(6);
            share.bucket = GrowthBucketInfo::fromRaw(bucket).value_or(GrowthBucket::appData);
        }
        return share;
    }

    Tally& tally(int key) {
        if (tallies_.size() < keys_.size()) tallies_.resize(keys_.size());
        return tallies_[static_cast<std::size_t>(key)];
    }

    // --- what one file or folder came to ---

    std::vector<GrowthShare> shares() {
        tallies_.resize(keys_.size());
        std::vector<std::pair<std::string, GrowthShare>> byKey;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const Key& k = keys_[i];
            const Tally& t = tallies_[i];
            GrowthShare share = shareOf(k, t.bucket);
            for (std::size_t d = 0; d < t.bytes.size(); ++d)
                if (t.bytes[d] > 0) share.days[starts_[d]] += t.bytes[d];
            if (share.days.empty()) continue;
            byKey.emplace_back(k.name, std::move(share));
        }
        std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<GrowthShare> out;
        for (auto& [key, share] : byKey) out.push_back(std::move(share));
        return out;
    }

    // --- the report ---

    // A project's place: its name, where it is shown to be, and the folder
    // it stands for (the project's, or a group's).
    struct ProjName {
        std::string label, suffix, location, folder;
        bool group = false;
    };

    GrowthReport report() {
        tallies_.resize(keys_.size());
        // Keys with bytes on some day, in key order so merging by name is
        // reproducible.
        std::vector<int> used;
        for (std::size_t i = 0; i < keys_.size(); ++i)
            for (auto b : tallies_[i].bytes)
                if (b > 0) {
                    used.push_back(static_cast<int>(i));
                    break;
                }
        std::sort(used.begin(), used.end(), [this](int a, int b) {
            return keys_[static_cast<std::size_t>(a)].name < keys_[static_cast<std::size_t>(b)].name;
        });

        nameProjects(used);
        std::vector<GrowthPlace> places(keys_.size());
        for (int k : used) places[static_cast<std::size_t>(k)] = placeOf(k);

        GrowthReport r;
        r.made = now_;
        std::vector<std::int64_t> totals(keys_.size(), 0);
        for (int d = 0; d < kDays; ++d) {
            GrowthDay day;
            day.date = starts_[static_cast<std::size_t>(d)];
            day.buckets.assign(4, 0);
            Merged merged;
            for (int k : used) {
                const std::int64_t b =
                    tallies_[static_cast<std::size_t>(k)].bytes[static_cast<std::size_t>(d)];
                if (b <= 0) continue;
                const GrowthPlace& p = places[static_cast<std::size_t>(k)];
                day.buckets[static_cast<std::size_t>(GrowthBucketInfo::raw(p.bucket))] += b;
                merged.add(p, b);
                totals[static_cast<std::size_t>(k)] += b;
            }
            merged.list(day.top, day.more, day.cut);
            r.days.push_back(std::move(day));
        }
        Merged all;
        for (int k : used) all.add(places[static_cast<std::size_t>(k)], totals[static_cast<std::size_t>(k)]);
        all.list(r.biggest, r.more, r.cut);
        kept(r);
        return r;
    }

    // Places merged by name and folder (two projects of one name in two
    // folders stay two); the first place met keeps its bucket.
    struct Merged {
        std::vector<GrowthPlace> places;
        std::map<std::pair<std::string, std::string>, std::size_t> index;

        void add(const GrowthPlace& p, std::int64_t bytes) {
            auto [it, added] = index.try_emplace({p.name, p.location}, places.size());
            if (added) {
                places.push_back(p);
                places.back().bytes = 0;
            }
            places[it->second].bytes += bytes;
        }
        // Ranked as a clean's refill ranks them.
        void list(std::vector<GrowthPlace>& shown, std::vector<GrowthPlace>& more, bool& cut) {
            cut = rankPlaces(std::move(places), shown, more);
        }
    };

    void nameProjects(const std::vector<int>& used) {
        std::set<std::string> roots;
        for (int k : used)
            if (int p = keys_[static_cast<std::size_t>(k)].project; p >= 0)
                roots.insert(projects_[static_cast<std::size_t>(p)].root);
        std::map<std::string, std::vector<std::string>> byParent;
        for (const auto& root : roots) byParent[parentOf(root)].push_back(root);
        for (const auto& [parent, group] : byParent) {
            auto name = Projects::groupName(parent, group, home_);
            for (const auto& root : group) {
                if (name)
                    projNames_[root] = {*name, ", " + std::to_string(group.size()) + " apps", parent + "/*", parent,
                                        true};
                else
                    projNames_[root] = {PathText::lastComponent(root), "", root, root};
            }
        }
    }

    GrowthPlace placeOf(int id) const {
        const Key& k = keys_[static_cast<std::size_t>(id)];
        const Tally& t = tallies_[static_cast<std::size_t>(id)];
        if (k.project >= 0) {
            const std::string& root = projects_[static_cast<std::size_t>(k.project)].root;
            auto it = projNames_.find(root);
            ProjName n =
                it != projNames_.end() ? it->second : ProjName{PathText::lastComponent(root), "", root, root};
            return {n.label + " " + std::string(projectPartName(k.kind)) + n.suffix,
                    FS::tilde(n.location, home_),
                    0,
                    GrowthBucket::projects,
                    n.folder,
                    k.kind,
                    n.group};
        }
        auto bucket = GrowthBucketInfo::fromRaw(t.bucket);
        return {k.name.substr(6), t.location.value_or(""), 0, bucket.value_or(GrowthBucket::appData)};
    }

    // The home folder held open, walked in place of what its path names now.
    const Folder* held_;
    std::string home_;
    // The desktop trash: what was trashed this week is no growth.
    std::string trash_;
    std::string trashName_;
    // The report's moment: files made after it are none of its bytes.
    Date now_;
    const Progress& progress_;
    std::array<Date, kDays> starts_;
    unsigned threads_ = 1;
    Descent descent_;  // the home folder's volume
    bool clones_ = false;
    std::atomic<long long> folders_{0};

    std::mutex tables_;
    std::vector<Key> keys_;
    std::unordered_map<std::string, int> ids_;
    std::vector<Project> projects_;
    int idLibrary_, idAppSupport_, idCaches_, idContainers_, idGroupContainers_, idClaudeData_, idOther_;
    int idLocalTools_, idVarData_;

    WalkQueue<Task, Worker>* queue_ = nullptr;

    std::vector<Tally> tallies_;
    InodeSet links_;
    // A scan's largest files as it counted them, a heap smallest first, and
    // how many it counted.
    struct Keeping {
        GrowthKept file;
        int key = -1;
        signed char bucket = 0;
        int owner = -1;  // of the shared blocks it claimed, if any
    };
    std::vector<Keeping> keeping_;
    std::size_t counted_ = 0;
    // Whether generations tell a file from a new one in its inode here.
    bool generations_ = false;
    // A count's report, the files it kept by inode and the keys of their
    // places, the names of linked files the count walked, and whether some
    // file could not be told.
    const GrowthReport* made_ = nullptr;
    std::unordered_map<std::uint64_t, const GrowthKept*> kept_;
    std::vector<int> keptKeys_;
    std::unordered_map<InodeKey, std::uint64_t, InodeHash> names_;
    std::atomic<bool> unsure_{false};
    // The linked files a count looks for the other names of, while it walks
    // for them, and the keys of the places their names lie in: the first in
    // walk order, and the first that stays.
    const std::unordered_set<InodeKey, InodeHash>* finding_ = nullptr;
    struct Names {
        int first = -1;
        int left = -1;
    };
    std::unordered_map<InodeKey, Names, InodeHash> left_;
    // Shared blocks claimed in walk order, by files numbered in claim order.
    FileClone::BlockClaims claims_;
    int owners_ = 0;
    std::map<std::string, ProjName> projNames_;
};

// One thread's walking state: its listings are reused task after task.
class Scan::Walker {
public:
    explicit Walker(Scan& scan) : scan_(scan), listings_(kMaxDepth + 1) {}

    void run(Task& task) {
        stack_ = task.stack;
        path_ = std::move(task.path);
        const Folder folder = std::move(task.folder);
        enter(folder, task.depth, task.ctx, task.projectTest, *task.part);
    }

    // One file named `name` in the folder `task` holds, at the task's depth.
    void runFile(const Task& task, const char* name, const EntryStat& st) {
        stack_ = task.stack;
        path_ = task.path;
        file(task.folder, name, task.depth + 1, st, *task.part);
    }

private:
    // Lists the open folder at `depth`, settles its context and walks it.
    void enter(const Folder& folder, int depth, Ctx ctx, bool projectTest, Part& part) {
        FolderListing& listing = listings_[static_cast<std::size_t>(depth)];
        // A read error part way keeps what was listed, still sorted.
        if (!reader_.list(folder, listing, true)) return;
        const auto holds = [&](const char* name) { return listing.contains(name); };
        if (projectTest && startsProject(holds)) ctx = scan_.newProject(path_);
        // A vault's cipher folder, wherever it lies: the user's files.
        if (auto vault = scan_.vaultCtx(folder, ctx, path_, holds, part)) ctx = *vault;
        stack_[static_cast<std::size_t>(depth)] = ctx;
        visitEntries(folder, depth, part);
    }

    // Every entry of the open folder in name order; a folder before its
    // contents.
    void visitEntries(const Folder& folder, int depth, Part& part) {
        const int childDepth = depth + 1;
        if (childDepth > kMaxDepth) return;
        const FolderListing& listing = listings_[static_cast<std::size_t>(depth)];
        for (const auto& item : listing.entries()) {
            const char* name = listing.name(item);
            if (!FolderListing::hintsFileOrFolder(item)) continue;
            // A walk for names needs a file's identity only.
            const auto want =
                FolderListing::saysFolder(item) || scan_.finding_ ? StatWant::type : StatWant::all;
            auto st = folder.statInWalk(name, want);
            if (!st) continue;
            if (st->isFolder())
                this->folder(folder, name, childDepth, *st, part);
            else if (st->isFile()) {
                if (want != StatWant::all && !scan_.finding_ && !(st = folder.statInWalk(name, StatWant::all)))
                    continue;
                file(folder, name, childDepth, *st, part);
            }
        }
    }

    void folder(const Folder& parent, const char* name, int depth, const EntryStat& st, Part& part) {
        scan_.countFolder();
        bool projectTest = false;
        auto ctx = scan_.folderCtx(stack_, name, depth, projectTest, part);
        if (!ctx) return;
        if (name == scan_.trashName_ && path_.size() + 1 + scan_.trashName_.size() == scan_.trash_.size() &&
            scan_.trash_.starts_with(path_))
            return;
        // Nothing below the depth limit counts, and the walk does not cross
        // into other volumes or mounts: such a folder is not even listed.
        if (depth >= kMaxDepth || !scan_.descent_.sameVolume(st)) return;
        Folder sub = parent.child(name);
        if (!sub) return;
        if (scan_.wantsMoreTasks()) {
            Part::Item item(Part::Item::What::subtree);
            item.subtree = std::make_unique<Part>();
            Task task;
            task.path = path_ + "/" + name;
            task.folder = std::move(sub);
            task.depth = depth;
            task.stack = stack_;
            task.ctx = *ctx;
            task.projectTest = projectTest;
            task.part = item.subtree.get();
            part.items.push_back(std::move(item));
            scan_.schedule(std::move(task));
            return;
        }
        const std::size_t pathLength = path_.size();
        path_ += '/';
        path_ += name;
        enter(sub, depth, *ctx, projectTest, part);
        path_.resize(pathLength);
    }

    void file(const Folder& parent, const char* name, int depth, const EntryStat& st, Part& part) {
        if (scan_.finding_) {
            if (scan_.finding_->count(InodeKey{st.device, st.inode})) {
                Part::Item item(Part::Item::What::name);
                item.link = InodeKey{st.device, st.inode};
                item.key = placeKey(stack_[static_cast<std::size_t>(depth - 1)]);
                item.location = path_ + "/" + name;
                part.items.push_back(std::move(item));
            }
            return;
        }
        const auto made = madeAt(st, scan_.now_);
        // Without a birth time a file written since the report is dated by
        // nothing; the one the report kept in its inode may be it, appended to.
        if (!made && !(scan_.made_ && !st.birthKnown && scan_.kept_.count(st.inode))) return;
        Part::Item item(Part::Item::What::file);
        const GrowthKept* kept = nullptr;
        if (scan_.made_ && static_cast<Date>(st.changed) > scan_.now_) {
            // Renamed, moved, linked or chmod-ed since the report, or a new
            // file in a counted one's inode: only the report's own record
            // tells where and on which day it was counted, or that it was not.
            switch (keptAs(parent, name, st, kept)) {
                case Kept::as: break;
                case Kept::not_: return;
                case Kept::unsure: scan_.unsure_ = true; return;
            }
        } else if (scan_.made_) {
            // Unchanged since the report, so the one it kept in this inode,
            // if any: where it was counted holds also when a folder above it
            // moved to another place since.
            if (const auto found = scan_.kept_.find(st.inode);
                found != scan_.kept_.end() && found->second->place < scan_.keptKeys_.size())
                kept = found->second;
        }
        if (!kept && (!made || *made < scan_.starts_[0])) return;
        // A hard-linked file claims its identity even when it adds no bytes;
        // the replay keeps the first claim in walk order.
        item.linked = st.links >= 2;
        item.links = st.links;
        item.modified = st.modified;
        item.link = InodeKey{st.device, st.inode};
        const Ctx& c = stack_[static_cast<std::size_t>(depth - 1)];
        if (kept) {
            if (!countsAlone(parent, name, *kept)) {
                scan_.unsure_ = true;
                return;
            }
            item.keptPlace = true;
            item.bytes = kept->bytes;
            item.key = scan_.keptKeys_[kept->place];
            item.bucket = static_cast<signed char>(scan_.made_->keptPlaces[kept->place].bucket);
            item.day = static_cast<signed char>(scan_.dayOf(kept->day));
            part.items.push_back(std::move(item));
            return;
        }
        const std::int64_t allocated = st.allocated;
        std::int64_t bytes = allocated;
        if (allocated >= 1 && scan_.clones_) {
            if (auto blocks = parent.blocks(name)) {
                bytes = std::clamp<std::int64_t>(blocks->own, 0, allocated);
                if (!blocks->shared.empty()) {
                    // What a scan gave a file whose blocks others may hold
                    // too only its report's record of it tells; a report
                    // that kept all it counted but not this gave it none.
                    if (scan_.made_) {
                        if (!scan_.made_->keptAll) scan_.unsure_ = true;
                        return;
                    }
                    item.shared =
                        std::make_unique<Part::Shared>(Part::Shared{std::move(blocks->shared), allocated});
                }
            }
        }
        if (bytes < 1 && !item.linked && !item.shared) return;
        item.bytes = std::max<std::int64_t>(bytes, 0);
        // Only a file among this walker's largest can be among the report's;
        // one that shares blocks may count all it holds.
        const std::int64_t most = item.shared ? allocated : item.bytes;
        if (!scan_.made_ && scan_.generations_ && most >= 1 &&
            (largest_.size() < kGrowthKept || most > largest_.top())) {
            largest_.push(most);
            if (largest_.size() > kGrowthKept) largest_.pop();
            item.generation = parent.generation(name);
        }
        item.key = placeKey(c);
        item.bucket = static_cast<signed char>(c.project >= 0 ? GrowthBucket::projects : c.bucket);
        item.day = static_cast<signed char>(scan_.dayOf(*made));
        part.items.push_back(std::move(item));
    }

    // The key of the place a file in a folder of context `c` counts in.
    int placeKey(const Ctx& c) const {
        if (c.project >= 0) return c.projectKeys[static_cast<std::size_t>(c.kind)];
        return c.key >= 0 ? c.key : scan_.idOther_;
    }

    // Whether what the report counted of the kept file `name` goes with it
    // alone. Not where it shared blocks with another file the scan counted:
    // which of them the blocks counted for, and which holds them once it
    // goes, only a new scan tells. A report stored before it kept that
    // tells only of a file that shares no blocks.
    bool countsAlone(const Folder& parent, const char* name, const GrowthKept& kept) const {
        if (!scan_.clones_) return true;
        if (kept.sharing) return *kept.sharing != GrowthSharing::counted;
        const auto blocks = parent.blocks(name);
        return !blocks || blocks->shared.empty();
    }

    enum class Kept { as, not_, unsure };

    // Whether the file `st` whose change time moved since the report is one
    // it counted, and as which (`kept`). With a birth time by then, its
    // inode names it; else its inode and, where the file system keeps one,
    // its generation, since ext4 hands a freed inode to the next file made:
    // the same generation is the same file, appended to or not. Where none
    // is kept, its modification time tells only a file written since, which
    // may be it appended to or a new file there: neither can be told. A
    // file the report did not keep is one it did not count only if it kept
    // all.
    Kept keptAs(const Folder& parent, const char* name, const EntryStat& st, const GrowthKept*& kept) const {
        const auto found = scan_.kept_.find(st.inode);
        if (found == scan_.kept_.end()) return scan_.made_->keptAll ? Kept::not_ : Kept::unsure;
        kept = found->second;
        if (kept->place >= scan_.keptKeys_.size()) return Kept::unsure;
        if (st.birthKnown) return Kept::as;
        if (!kept->generation) return Kept::unsure;
        const auto generation = parent.generation(name);
        if (!generation) return Kept::unsure;
        return *generation == *kept->generation ? Kept::as : Kept::not_;
    }

    Scan& scan_;
    std::array<Ctx, 64> stack_{};
    // The sizes of the largest files this walker counted, smallest on top.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> largest_;
    FolderReader reader_;
    std::vector<FolderListing> listings_;
    std::string path_;
};

bool Scan::openHome(Folder& home) {
    // The home folder is followed when it is a link; nothing below it is.
    // One held open is walked as it is, whatever stands at its path by now.
    home = held_ ? held_->child(".") : Folder::open(home_);
    const auto st = home.stat("", StatWant::type);
    if (!st) return false;
    // The walk stays on the home folder's volume, so one look decides
    // whether files there can share extents with clones.
    clones_ = home.sharesExtents();
    generations_ = home.generation("").has_value();
    descent_ = Descent(*st);
    return true;
}

void Scan::walk(Part& root) {
    Task first;
    if (!openHome(first.folder)) return;
    first.path = home_;
    first.part = &root;
    countFolder();
    drive(std::move(first));
}

void Scan::walkTo(const std::string& target, Part& root) {
    const std::string path = PathText::withoutTrailingSlashes(target);
    if (!PathText::isInside(path, home_) || (!trash_.empty() && PathText::isSameOrInside(path, trash_)))
        return;
    Task at;
    if (!openHome(at.folder)) return;
    at.path = home_;
    at.part = &root;
    const std::string_view rest = PathText::below(path, home_);
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string name(rest.substr(start, end - start));
        start = end + 1;
        if (name.empty()) continue;
        const bool last = start >= rest.size();
        const int depth = at.depth + 1;
        const auto st = at.folder.statInWalk(name.c_str(), StatWant::all);
        if (!st) return;
        if (last && st->isFile()) {
            Walker(*this).runFile(at, name.c_str(), *st);
            return;
        }
        bool projectTest = false;
        const auto ctx = st->isFolder() ? folderCtx(at.stack, name, depth, projectTest, root) : std::nullopt;
        if (!ctx || depth >= kMaxDepth || !descent_.sameVolume(*st)) return;
        Folder sub = at.folder.child(name.c_str());
        if (!sub) return;
        at.path += '/' + name;
        at.folder = std::move(sub);
        at.depth = depth;
        at.ctx = *ctx;
        at.projectTest = projectTest;
        if (last) break;
        const auto holds = [&](const char* name) { return at.folder.has(name); };
        if (projectTest && startsProject(holds)) at.ctx = newProject(at.path);
        if (auto vault = vaultCtx(at.folder, at.ctx, at.path, holds, root)) at.ctx = *vault;
        at.stack[static_cast<std::size_t>(depth)] = at.ctx;
    }
    if (at.depth > 0) drive(std::move(at));
}

void Scan::drive(Task first) {
    WalkQueue<Task, Worker> queue(threads_, [this](Task& task, Worker& w) {
        if (!w.walker) w.walker = std::make_unique<Walker>(*this);
        w.walker->run(task);
    });
    queue_ = &queue;
    std::vector<Task> tasks;
    tasks.push_back(std::move(first));
    queue.run(std::move(tasks));
    queue_ = nullptr;
}

}  // namespace

GrowthReport scan(const std::string& home, const std::string& trashFolder, Date now,
                  const Progress& progress) {
    return Scan(nullptr, home, trashFolder, now, progress).run();
}

GrowthReport scan(const Folder& home, const std::string& homePath, const std::string& trashFolder, Date now,
                  const Progress& progress) {
    return Scan(&home, homePath, trashFolder, now, progress).run();
}

GrowthReport scan(const std::string& home, Date now, const Progress& progress) {
    return scan(home, Trash::home(Environment::current().xdgDataHome).folder(), now, progress);
}

GrowthCounted counted(const std::string& home, const std::string& trashFolder,
                      const std::vector<std::string>& paths, const GrowthReport& report) {
    const Progress none;
    return Scan(nullptr, home, trashFolder, report.made, none).countedOf(paths, report);
}

GrowthCounted counted(const Folder& home, const std::string& homePath, const std::string& trashFolder,
                      const std::vector<std::string>& paths, const GrowthReport& report) {
    const Progress none;
    return Scan(&home, homePath, trashFolder, report.made, none).countedOf(paths, report);
}

std::vector<GrowthShare> counted(const std::string& home, const std::string& trashFolder,
                                 const std::string& path, Date made) {
    GrowthReport report;
    report.made = made;
    report.keptAll = true;
    return counted(home, trashFolder, {path}, report).byPath[path];
}

GrowthReport scan(Date now, const Progress& progress) { return scan(FS::home(), now, progress); }

GrowthReport scan() { return scan(SystemClock::shared().now()); }

}  // namespace kestrova::Growth
