#include "engine/storage/Growth.h"

#include "core/CalendarDay.h"
#include "core/Environment.h"
#include "core/FS.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/ScanText.h"
#include "platform/FileClone.h"
#include "platform/PathText.h"
#include "platform/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrova::Growth {

namespace {

constexpr int kDays = 14;
constexpr int kMaxDepth = 59;  // deeper entries are skipped with everything below them
constexpr long long kProgressEvery = 20'000;

using Pair = std::pair<std::string_view, std::string_view>;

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

constexpr std::array<Pair, 15> kSupportNames{{
    {"Google", "Chrome data"},
    {"Claude", "Claude app data"},
    {"Code - Insiders", "VS Code Insiders data"},
    {"Code", "VS Code data"},
    {"com.raycast.macos", "Raycast data"},
    {"Slack", "Slack data"},
    {"discord", "Discord data"},
    {"BraveSoftware", "Brave data"},
    {"Microsoft Edge", "Edge data"},
    {"Cursor", "Cursor data"},
    {"CursorWork", "Cursor (work) data"},
    {"com.openai.chat", "ChatGPT data"},
    {"com.openai.codex", "Codex data"},
    {"MobileSync", "iPhone backups"},
    {"zoom.us", "Zoom data"},
}};

constexpr std::array<Pair, 11> kCacheNames{{
    {"Google", "Chrome cache"},
    {"pnpm", "pnpm metadata cache"},
    {"Yarn", "Yarn cache"},
    {"com.microsoft.VSCodeInsiders.ShipIt", "VS Code Insiders update files"},
    {"com.microsoft.VSCode.ShipIt", "VS Code update files"},
    {"claude-cli-nodejs", "Claude Code cache"},
    {"ms-playwright", "Playwright browsers"},
    {"Homebrew", "Homebrew downloads"},
    {"typescript", "TypeScript cache"},
    {"com.anthropic.claudefordesktop", "Claude cache"},
    {"com.tinyspeck.slackmacgap.ShipIt", "Slack update files"},
}};

constexpr std::array<Pair, 14> kDotNames{{
    {".npm", "npm cache"},
    {".nvm", "Node versions"},
    {".bun", "Bun"},
    {".cargo", "Rust toolchain"},
    {".rustup", "Rust toolchain"},
    {".vscode", "VS Code extensions"},
    {".vscode-insiders", "VS Code Insiders extensions"},
    {".cursor", "Cursor extensions"},
    {".codex", "Codex data"},
    {".claude", "Claude Code data"},
    {".docker", "Docker data"},
    {".gradle", "Gradle cache"},
    {".pnpm-store", "pnpm package store"},
    {".local", "Local tools"},
}};

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Pair, N>& table, std::string_view name) {
    for (const auto& [k, v] : table)
        if (k == name) return v;
    return std::nullopt;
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

struct Ctx {
    GrowthBucket bucket = GrowthBucket::files;
    int key = -1;                                // place key, or none
    int project = -1;                            // index of the project root, or none
    int kind = 0;                                // in a project: 0 files, 1 packages, 2 build output
    std::array<int, 3> projectKeys{-1, -1, -1};  // the project's key of each kind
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

struct LinkId {
    std::uint32_t major, minor;
    std::uint64_t ino;
    bool operator==(const LinkId&) const = default;
};
struct LinkHash {
    std::size_t operator()(const LinkId& l) const noexcept {
        return std::hash<std::uint64_t>{}(l.ino ^ (static_cast<std::uint64_t>(l.major) << 52) ^
                                          (static_cast<std::uint64_t>(l.minor) << 40));
    }
};

// One folder's entries, sorted by name (byte order), with their d_type.
struct Listing {
    std::string names;  // NUL-terminated names back to back
    struct Item {
        std::uint32_t offset;
        unsigned char type;
    };
    std::vector<Item> items;

    const char* name(const Item& i) const { return names.data() + i.offset; }
    bool has(const char* wanted) const {
        auto it = std::lower_bound(items.begin(), items.end(), wanted, [this](const Item& i, const char* w) {
            return std::strcmp(name(i), w) < 0;
        });
        return it != items.end() && std::strcmp(name(*it), wanted) == 0;
    }
};

struct linux_dirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// One statx per entry gives the file rule everything it needs; the birth
// time falls back to the change time as FileTimes::birthTime does.
constexpr unsigned kFileMask =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_BTIME | STATX_CTIME;

// What one walker saw of one subtree, in walk order: the locations recorded
// for keys, the files that passed the date test, and the subtrees handed to
// other walkers, whose parts are replayed in their place.
struct Part {
    struct Item {
        enum class What : unsigned char { location, file, subtree };
        explicit Item(What w) : what(w) {}
        What what;
        signed char bucket = 0;
        signed char day = 0;
        bool linked = false;
        int key = -1;
        std::int64_t bytes = 0;  // 0: a linked file that only claims its identity
        LinkId link{};
        std::string location;
        std::unique_ptr<Part> subtree;
    };
    std::vector<Item> items;
};

// A folder whose context is known, waiting to be listed and walked.
struct Task {
    std::string path;
    int depth = 0;
    std::array<Ctx, 64> stack{};  // entries 0 .. depth - 1 are the ancestors
    Ctx ctx;
    bool projectTest = false;
    Part* part = nullptr;
};

class Scan {
public:
    Scan(const std::string& home, const std::string& trash, Date now, const Progress& progress)
        : home_(PathText::withoutTrailingSlashes(home)),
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
        idOther_ = intern("place|Other");
        // The callback runs on the caller's thread, so a scan that reports
        // progress walks on that thread alone.
        const unsigned cores = std::thread::hardware_concurrency();
        threads_ = progress_ ? 1 : static_cast<int>(std::clamp(cores, 1u, 8u));
    }

    GrowthReport run() {
        Part root;
        walk(root);
        replay(root);
        return report();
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
        Ctx c{GrowthBucket::projects, -1, index, 0, p.keys};
        projects_.push_back(std::move(p));
        return c;
    }

    // --- the walkers ---

    class Walker;

    void walk(Part& root) {
        int fd = ::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        const bool ok = ::fstat(fd, &st) == 0;
        // The walk stays on the home folder's volume, so one statfs decides
        // whether files there can share extents with clones.
        struct statfs fs;
        clones_ = ::fstatfs(fd, &fs) == 0 && FileClone::sharesExtents(static_cast<long>(fs.f_type));
        ::close(fd);
        if (!ok) return;
        rootMajor_ = major(st.st_dev);
        rootMinor_ = minor(st.st_dev);

        Task first;
        first.path = home_;
        first.part = &root;
        countFolder();
        schedule(std::move(first));

        std::vector<std::thread> helpers;
        // Helpers only speed the walk up: when none can be started, this
        // thread walks it all rather than fail.
        for (int i = 1; i < threads_; ++i) {
            try {
                helpers.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
        for (auto& t : helpers) t.join();
    }

    void schedule(Task task) {
        {
            std::lock_guard lock(queueLock_);
            queue_.push_back(std::move(task));
            ++outstanding_;
        }
        queueReady_.notify_one();
    }

    // Hands a subfolder to another walker when some are idle.
    bool wantsMoreTasks() {
        if (threads_ == 1) return false;
        std::lock_guard lock(queueLock_);
        return static_cast<int>(queue_.size()) < threads_;
    }

    void work();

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
            return Ctx{bucket, key, -1, 0, {-1, -1, -1}};
        };
        if (depth == 1) {
            if (name == ".Trash" || name == "Applications") return std::nullopt;
            if (name == "Library") return at(idLibrary_, GrowthBucket::appData, "~/Library", false);
            if (name == "Movies")
                return at(place("Videos in Movies"), GrowthBucket::files, "~/" + std::string(name), true);
            if (name == "Downloads" || name == "Desktop" || name == "Documents" || name == "Pictures" ||
                name == "Music")
                return at(place(name), GrowthBucket::files, "~/" + std::string(name), true);
            if (name.front() == '.') {
                auto known = lookup(kDotNames, name);
                return at(place(known ? std::string(*known) : pretty(name) + " data"), GrowthBucket::tools,
                          "~/" + std::string(name), false);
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
            if (second == idCaches_) {
                std::string label;
                if (auto known = lookup(kCacheNames, name))
                    label = *known;
                else if (name.size() >= 7 && name.substr(name.size() - 7) == ".ShipIt")
                    label = pretty(name.substr(0, name.size() - 7)) + " update files";
                else
                    label = pretty(name) + " cache";
                return at(place(label), GrowthBucket::appData, "Caches/" + std::string(name), false);
            }
            if (second == idContainers_ || second == idGroupContainers_)
                return at(place(pretty(name) + " data"), GrowthBucket::appData,
                          "Containers/" + std::string(name), false);
        }
        projectTest = parent.bucket == GrowthBucket::files;
        return Ctx{parent.bucket, parent.key, -1, 0, {-1, -1, -1}};
    }

    int dayOf(std::int64_t seconds) const {
        const Date t = static_cast<Date>(seconds);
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

    void replay(Part& part) {
        for (auto& item : part.items) {
            switch (item.what) {
                case Part::Item::What::subtree: replay(*item.subtree); break;
                case Part::Item::What::location: tally(item.key).location = std::move(item.location); break;
                case Part::Item::What::file: {
                    if (item.linked && !links_.insert(item.link).second) break;
                    if (item.bytes < 1) break;
                    Tally& t = tally(item.key);
                    t.bucket = item.bucket;
                    t.bytes[static_cast<std::size_t>(item.day)] += item.bytes;
                    break;
                }
            }
        }
        part.items.clear();
    }

    Tally& tally(int key) {
        if (tallies_.size() < keys_.size()) tallies_.resize(keys_.size());
        return tallies_[static_cast<std::size_t>(key)];
    }

    // --- the report ---

    struct ProjName {
        std::string label, suffix, location;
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
            day.top = merged.largest(5);
            r.days.push_back(std::move(day));
        }
        Merged all;
        for (int k : used) all.add(places[static_cast<std::size_t>(k)], totals[static_cast<std::size_t>(k)]);
        r.biggest = all.largest(5);
        return r;
    }

    // Places merged by name; the first place met keeps its location and bucket.
    struct Merged {
        std::vector<GrowthPlace> places;
        std::unordered_map<std::string, std::size_t> index;

        void add(const GrowthPlace& p, std::int64_t bytes) {
            auto [it, added] = index.try_emplace(p.name, places.size());
            if (added) {
                places.push_back(p);
                places.back().bytes = 0;
            }
            places[it->second].bytes += bytes;
        }
        std::vector<GrowthPlace> largest(std::size_t n) {
            std::stable_sort(places.begin(), places.end(),
                             [](const GrowthPlace& a, const GrowthPlace& b) { return a.bytes > b.bytes; });
            if (places.size() > n) places.resize(n);
            return places;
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
                    projNames_[root] = {*name, ", " + std::to_string(group.size()) + " apps", parent + "/*"};
                else
                    projNames_[root] = {PathText::lastComponent(root), "", root};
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
                it != projNames_.end() ? it->second : ProjName{PathText::lastComponent(root), "", root};
            const char* kindText = k.kind == 1 ? "packages" : k.kind == 2 ? "build output" : "project files";
            return {n.label + " " + kindText + n.suffix, FS::tilde(n.location, home_), 0,
                    GrowthBucket::projects};
        }
        auto bucket = GrowthBucketInfo::fromRaw(t.bucket);
        return {k.name.substr(6), t.location.value_or(""), 0, bucket.value_or(GrowthBucket::appData)};
    }

    std::string home_;
    // The desktop trash: what was trashed this week is no growth.
    std::string trash_;
    std::string trashName_;
    Date now_;
    const Progress& progress_;
    std::array<Date, kDays> starts_;
    int threads_ = 1;
    unsigned rootMajor_ = 0, rootMinor_ = 0;
    bool clones_ = false;
    std::atomic<long long> folders_{0};

    std::mutex tables_;
    std::vector<Key> keys_;
    std::unordered_map<std::string, int> ids_;
    std::vector<Project> projects_;
    int idLibrary_, idAppSupport_, idCaches_, idContainers_, idGroupContainers_, idClaudeData_, idOther_;

    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<Task> queue_;
    int outstanding_ = 0;  // tasks queued or running

    std::vector<Tally> tallies_;
    std::unordered_set<LinkId, LinkHash> links_;
    std::map<std::string, ProjName> projNames_;
};

// One thread's walking state: its listing buffers are reused task after task.
class Scan::Walker {
public:
    explicit Walker(Scan& scan) : scan_(scan), listings_(kMaxDepth + 1) {}

    void run(Task& task) {
        stack_ = task.stack;
        path_ = std::move(task.path);
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && task.depth == 0) fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        enter(fd, task.depth, task.ctx, task.projectTest, *task.part);
        ::close(fd);
    }

private:
    // Lists the open folder at `depth`, settles its context and walks it.
    void enter(int fd, int depth, Ctx ctx, bool projectTest, Part& part) {
        Listing& listing = listings_[static_cast<std::size_t>(depth)];
        if (!read(fd, listing)) return;
        if (projectTest && (listing.has(".git") || listing.has("package.json")))
            ctx = scan_.newProject(path_);
        stack_[static_cast<std::size_t>(depth)] = ctx;
        visitEntries(fd, depth, part);
    }

    bool read(int fd, Listing& out) {
        out.names.clear();
        out.items.clear();
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buffer_.data(), buffer_.size());
            // A read error part way keeps what was listed, still sorted.
            if (n < 0) {
                if (out.items.empty()) return false;
                break;
            }
            if (n == 0) break;
            for (long pos = 0; pos < n;) {
                auto* d = reinterpret_cast<linux_dirent64*>(buffer_.data() + pos);
                pos += d->d_reclen;
                const char* nm = d->d_name;
                if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0'))) continue;
                out.items.push_back({static_cast<std::uint32_t>(out.names.size()), d->d_type});
                out.names.append(nm, std::strlen(nm) + 1);
            }
        }
        const char* base = out.names.data();
        std::sort(out.items.begin(), out.items.end(), [base](const Listing::Item& a, const Listing::Item& b) {
            return std::strcmp(base + a.offset, base + b.offset) < 0;
        });
        return true;
    }

    // Every entry of the folder open at `fd` in name order; a folder before
    // its contents.
    void visitEntries(int fd, int depth, Part& part) {
        const int childDepth = depth + 1;
        if (childDepth > kMaxDepth) return;
        const Listing& listing = listings_[static_cast<std::size_t>(depth)];
        for (const auto& item : listing.items) {
            const char* name = listing.name(item);
            if (item.type != DT_DIR && item.type != DT_REG && item.type != DT_UNKNOWN) continue;
            struct statx st;
            const unsigned mask = item.type == DT_DIR ? STATX_TYPE : kFileMask;
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &st) != 0) continue;
            if (S_ISDIR(st.stx_mode))
                folder(fd, name, childDepth, st, part);
            else if (S_ISREG(st.stx_mode)) {
                if (item.type == DT_DIR &&
                    ::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kFileMask, &st) != 0)
                    continue;
                file(name, childDepth, st, part);
            }
        }
    }

    void folder(int parentFd, const char* name, int depth, const struct statx& st, Part& part) {
        scan_.countFolder();
        bool projectTest = false;
        auto ctx = scan_.folderCtx(stack_, name, depth, projectTest, part);
        if (!ctx) return;
        if (name == scan_.trashName_ && path_.size() + 1 + scan_.trashName_.size() == scan_.trash_.size() &&
            scan_.trash_.starts_with(path_))
            return;
        // Nothing below the depth limit counts, and the walk does not cross
        // into other volumes: such a folder is not even listed.
        if (depth >= kMaxDepth || st.stx_dev_major != scan_.rootMajor_ ||
            st.stx_dev_minor != scan_.rootMinor_)
            return;
        if (scan_.wantsMoreTasks()) {
            Part::Item item(Part::Item::What::subtree);
            item.subtree = std::make_unique<Part>();
            Task task;
            task.path = path_ + "/" + name;
            task.depth = depth;
            task.stack = stack_;
            task.ctx = *ctx;
            task.projectTest = projectTest;
            task.part = item.subtree.get();
            part.items.push_back(std::move(item));
            scan_.schedule(std::move(task));
            return;
        }
        int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        const std::size_t pathLength = path_.size();
        path_ += '/';
        path_ += name;
        enter(fd, depth, *ctx, projectTest, part);
        path_.resize(pathLength);
        ::close(fd);
    }

    void file(const char* name, int depth, const struct statx& st, Part& part) {
        const std::int64_t born = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
        if (static_cast<Date>(born) < scan_.starts_[0]) return;
        Part::Item item(Part::Item::What::file);
        // A hard-linked file claims its identity even when it adds no bytes;
        // the replay keeps the first claim in walk order.
        item.linked = st.stx_nlink >= 2;
        if (item.linked) item.link = LinkId{st.stx_dev_major, st.stx_dev_minor, st.stx_ino};
        const std::int64_t allocated = static_cast<std::int64_t>(st.stx_blocks) * 512;
        std::int64_t bytes = allocated;
        if (allocated >= 1 && scan_.clones_) {
            const std::string path = path_ + "/" + name;
            if (auto priv = FS::privateSize(path.c_str())) bytes = *priv < 1 ? 0 : std::min(*priv, allocated);
        }
        if (bytes < 1 && !item.linked) return;
        item.bytes = std::max<std::int64_t>(bytes, 0);
        const Ctx& c = stack_[static_cast<std::size_t>(depth - 1)];
        if (c.project >= 0) {
            item.key = c.projectKeys[static_cast<std::size_t>(c.kind)];
            item.bucket = static_cast<signed char>(GrowthBucket::projects);
        } else {
            item.key = c.key >= 0 ? c.key : scan_.idOther_;
            item.bucket = static_cast<signed char>(c.bucket);
        }
        item.day = static_cast<signed char>(scan_.dayOf(born));
        part.items.push_back(std::move(item));
    }

    Scan& scan_;
    std::array<Ctx, 64> stack_{};
    std::vector<Listing> listings_;
    std::array<char, 64 * 1024> buffer_{};
    std::string path_;
};

void Scan::work() {
    Walker walker(*this);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(queueLock_);
            queueReady_.wait(lock, [this] { return !queue_.empty() || outstanding_ == 0; });
            if (queue_.empty()) return;  // nothing queued and nothing running: done
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        walker.run(task);
        bool done;
        {
            std::lock_guard lock(queueLock_);
            done = --outstanding_ == 0;
        }
        if (done) queueReady_.notify_all();
    }
}

}  // namespace

GrowthReport scan(const std::string& home, const std::string& trashFolder, Date now,
                  const Progress& progress) {
    return Scan(home, trashFolder, now, progress).run();
}

GrowthReport scan(const std::string& home, Date now, const Progress& progress) {
    return scan(home, Trash::home(Environment::current().xdgDataHome).folder(), now, progress);
}

GrowthReport scan(Date now, const Progress& progress) { return scan(FS::home(), now, progress); }

GrowthReport scan() { return scan(SystemClock::shared().now()); }

}  // namespace kestrova::Growth
