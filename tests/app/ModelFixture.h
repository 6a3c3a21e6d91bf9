#pragma once

#include "app/AppModel.h"
#include "app/Notifier.h"
#include "core/FS.h"
#include "core/Rendering.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/DefaultsStore.h"
#include "platform/HeldFolder.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::test {

// Findings and progress by script; each run takes the next script when its
// job runs (so out-of-order finishing takes scripts in finishing order).
struct ScriptedScanner final : FindingsScanner {
    struct Script {
        std::vector<ScanProgress> progress;
        std::vector<CleanItem> findings;
        int folders = 0;
        bool throws = false;
        bool homeUnreadable = false;
        UnreadableFolders unreadable = {};
        std::function<void()> meanwhile = {};  // what the user does while it runs
    };
    std::deque<Script> scripts;
    int runs = 0;
    int runningAsked = 0;

    std::vector<RunningApp> runningApps() override {
        ++runningAsked;
        return {};
    }
    Result run(std::vector<RunningApp>, const ScanToken&,
               const std::function<void(const ScanProgress&)>& progress) override {
        ++runs;
        Script s;
        if (!scripts.empty()) {
            s = scripts.front();
            scripts.pop_front();
        }
        for (const auto& p : s.progress) progress(p);
        if (s.meanwhile) s.meanwhile();
        if (s.throws) throw std::runtime_error("scanner broke");
        return {s.findings, s.folders, s.homeUnreadable, s.unreadable};
    }
};

// Removes whatever it is given unless told which fail; records each run.
struct ScriptedRemover final : FindingsRemover {
    std::set<std::string> failing;  // ids that fail
    std::set<std::string> partly;   // of those, the ids of which some went
    std::function<void(const CleanItem&)> removing;  // what a run does to each item's files, if anything
    std::int64_t pretendFreed = 0;
    std::int64_t trashedBytes = 0;
    std::map<std::string, TrashedEntry> trashedTo;  // what each run says it moved
    int notMoved = 0, notRemoved = 0;  // of the failures, those of which nothing went
    bool throws = false;
    std::vector<std::vector<CleanItem>> runs;
    std::optional<std::string> trashProblem;
    Expunged trashDone;  // what each emptying says went
    bool trashThrows = false;
    int trashRuns = 0;

    std::vector<CleanItem> order(std::vector<CleanItem> items) override {
        return Remover::order(std::move(items));
    }
    RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress& progress) override {
        runs.push_back(items);
        RemovalResult r;
        for (std::size_t i = 0; i < items.size(); ++i) {
            progress(static_cast<int>(i), items[i].name);
            if (removing) removing(items[i]);
            if (failing.count(items[i].id)) {
                r.failures.push_back(items[i].name + ": it would not go");
                if (partly.count(items[i].id)) r.partIDs.insert(items[i].id);
                continue;
            }
            ++r.removed;
            r.removedIDs.insert(items[i].id);
        }
        progress(static_cast<int>(items.size()), "");
        if (throws) throw std::runtime_error("remover broke");
        r.pretendFreed = pretendFreed;
        r.trashedBytes = trashedBytes;
        r.trashedTo = trashedTo;
        r.notMoved = notMoved;
        r.notRemoved = notRemoved;
        return r;
    }
    // What is left at a path, by that path.
    std::optional<std::int64_t> left(const std::string& path, std::uint64_t) override {
        return FS::measure({path}).exclusive;
    }
    std::vector<std::map<std::string, TrashedEntry>> emptied;  // what each emptying was given
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries) override {
        ++trashRuns;
        emptied.push_back(entries);
        if (trashThrows) throw std::runtime_error("trash broke");
        return {trashProblem, trashDone};
    }

    // Storage rows: each move answers `moveOutcome`; each put back `putBackProblem`.
    TrashOutcome moveOutcome;
    bool moveThrows = false;
    std::vector<std::string> moves;
    std::optional<std::string> putBackProblem;
    std::vector<std::pair<std::string, std::string>> putBacks;  // (trashed, to)

    TrashOutcome trash(const std::string& path, std::uint64_t) override {
        moves.push_back(path);
        if (moveThrows) throw std::runtime_error("trash broke");
        return moveOutcome;
    }
    // The mounts each measurement goes through, and those each move was given.
    std::optional<MountsBelow> through;
    std::vector<std::optional<MountsBelow>> movedThrough;
    std::optional<MountsBelow> measuredThrough(Remover::Measurement) override { return through; }
    TrashOutcome trashThrough(const std::string& path, std::uint64_t measuredOn,
                              const std::optional<MountsBelow>& given) override {
        movedThrough.push_back(given);
        return trash(path, measuredOn);
    }
    std::optional<std::string> putBack(const TrashedEntry& trashed, const std::string& to) override {
        putBacks.emplace_back(trashed.path, to);
        return putBackProblem;
    }
};

// Projects, growth and storage by script; records what it was asked.
struct ScriptedWork final : RefreshWork {
    std::optional<Processes> seen = Processes{};  // none: the monitor has not sampled yet
    std::vector<ProjectCard> cards;
    std::map<std::string, SharedPackages> insights;  // by card id
    bool projectsThrow = false;
    std::vector<std::vector<CleanItem>> builds;  // the findings of each rebuild
    std::vector<std::string> sharedAsked;        // card ids, in order

    GrowthReport report;
    bool growthThrows = false;
    bool homeAway = false;  // growth finds the home held refused
    std::vector<Date> growthAt;

    std::vector<StorageReport> partials;  // sent before the run returns
    StorageReport measured;
    bool storageThrows = false;
    int measureRuns = 0;
    const ScanToken* lastToken = nullptr;

    std::optional<Processes> processes() override { return seen; }
    std::vector<ProjectCard> projects(const std::vector<CleanItem>& items, const Processes&) override {
        builds.push_back(items);
        if (projectsThrow) throw std::runtime_error("projects broke");
        return cards;
    }
    std::optional<SharedPackages> sharedPackages(const ProjectCard& card) override {
        sharedAsked.push_back(card.id);
        auto it = insights.find(card.id);
        if (it == insights.end()) return std::nullopt;
        return it->second;
    }
    std::optional<GrowthReport> growth(Date now) override {
        growthAt.push_back(now);
        if (growthThrows) throw std::runtime_error("growth broke");
        if (homeAway) return std::nullopt;
        return report;
    }
    StorageReport measureStorage(const ScanToken& token,
                                 const std::function<void(const StorageReport&)>& partial) override {
        ++measureRuns;
        lastToken = &token;
        for (const auto& p : partials) partial(p);
        if (storageThrows) throw std::runtime_error("storage broke");
        return measured;
    }
};

inline CleanItem finding(const std::string& id, Tier tier, std::int64_t size,
                         std::optional<CacheKind> kind = {}, bool defaultOn = true,
                         std::optional<std::string> locked = {}) {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.tier = tier;
    i.size = size;
    i.cacheKind = kind;
    i.defaultOn = defaultOn;
    i.lockedReason = std::move(locked);
    return i;
}

// A growth report of the shape a scan makes (14 empty days), as a stored
// history must hold it.
inline GrowthReport growthMade(Date made) {
    return GrowthReport{made, std::vector<GrowthDay>(kGrowthDays, GrowthDay{made, {0, 0, 0, 0}, {}}), {}};
}

inline DiskInfo diskWith(std::int64_t available, std::int64_t total = 500 * GB) {
    return {"Home", total, available};
}

// Sets the rendering flag for one test.
struct Rendering {
    Rendering() { Tools::rendering = true; }
    ~Rendering() { Tools::rendering = false; }
};

// Keeps every notification request, in order.
struct RecordingBackend final : NotificationBackend {
    void install(const std::vector<NotificationCategory>&) override {}
    void askPermission() override {}
    void post(const NotificationRequest& request) override { requests.push_back(request); }
    std::vector<NotificationRequest> requests;
};

// A low-space post as the model makes it.
struct Post {
    std::string title, body, tab;
    bool operator==(const Post&) const = default;
    friend void PrintTo(const Post& p, std::ostream* os) {
        *os << p.title << " | " << p.body << " | " << p.tab;
    }
};

// A model on virtual time, a manual executor, scripted scanner, remover and
// disk, and a history, defaults and log in a temp folder.
class ModelTest : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;

    FakeTree tree{"model"};
    ManualClock clock{t0};
    VirtualScheduler scheduler{clock};
    ManualExecutor executor;
    ScriptedScanner scanner;
    ScriptedRemover remover;
    ScriptedWork work;
    DiskInfo disk = diskWith(50 * GB);
    RecordingBackend backend;
    Notifier notifier{&backend, true};
    std::unique_ptr<History> history;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<StorageStore> store;
    std::unique_ptr<AppModel> model;
    std::map<AppModel::Field, int> announced;
    bool dryRun = false;
    // The real engine in place of the scripted ones, when set.
    FindingsScanner* useScanner = nullptr;
    FindingsRemover* useRemover = nullptr;
    Executor* useExecutor = nullptr;
    Monitor* monitor = nullptr;
    // Services a test adds before the model is made.
    std::function<void(ModelServices&)> moreServices;
    // The support folder, held from a home, in place of supportDir(), when set.
    std::optional<HeldFolder> heldSupport;
    // The defaults' folder held from a home and the file's name in it, in
    // place of "defaults.json" in the tree, when set.
    std::optional<HeldFolder> heldConfig;
    std::string defaultsName;

    std::string supportDir() { return tree.folder("support"); }
    std::string logPath() { return tree.path("log.txt"); }
    std::string log() { return slurp(logPath()); }

    // Writes a history file before the model (and its history) are made.
    void seedHistory(const HistoryData& data) {
        std::ofstream(supportDir() + "/history.json") << *data.encode();
    }

    // A folder of the fixture's home, made unless something (a test's own
    // link, dangling or not) stands there.
    std::string homeFolder(const std::string& rel) {
        struct stat st {};
        return ::lstat(tree.path(rel).c_str(), &st) == 0 ? tree.path(rel) : tree.folder(rel);
    }

    Environment env() {
        Environment e;
        e.home = tree.folder("home");
        e.xdgDataHome = homeFolder("home/.local/share");
        e.xdgConfigHome = homeFolder("home/.config");
        e.xdgCacheHome = homeFolder("home/.cache");
        e.logPath = logPath();
        return e;
    }

    AppModel& make() {
        // A model made before lets go of the history it was given first.
        model.reset();
        history = heldSupport ? std::make_unique<History>(*heldSupport, clock)
                              : std::make_unique<History>(supportDir(), clock);
        defaults = heldConfig ? std::make_unique<DefaultsStore>(*heldConfig, defaultsName)
                              : std::make_unique<DefaultsStore>(tree.path("defaults.json"));
        store = heldSupport ? std::make_unique<StorageStore>(*heldSupport)
                            : std::make_unique<StorageStore>(supportDir());
        ModelServices s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.executor = useExecutor ? useExecutor : &executor;
        s.scanner = useScanner ? useScanner : &scanner;
        s.remover = useRemover ? useRemover : &remover;
        s.history = history.get();
        s.defaults = defaults.get();
        s.storage = store.get();
        s.monitor = monitor;
        s.readDisk = [this] { return disk; };
        s.notifier = &notifier;
        s.work = &work;
        s.env = env();
        s.dryRun = dryRun;
        if (moreServices) moreServices(s);
        model = std::make_unique<AppModel>(std::move(s));
        QObject::connect(model.get(), &AppModel::changed, [this](AppModel::Field f) { ++announced[f]; });
        return *model;
    }

    // The low-space notifications posted so far; every one carries the
    // identifier "low-space", the category "space" and a tab alone.
    std::vector<Post> posts() const {
        std::vector<Post> out;
        for (const auto& r : backend.requests) {
            EXPECT_EQ(r.id, "low-space");
            EXPECT_EQ(r.category, "space");
            EXPECT_EQ(r.at, std::nullopt);
            EXPECT_EQ(r.info.size(), 1u);
            auto tab = r.info.find("tab");
            out.push_back({r.title, r.body, tab == r.info.end() ? "" : std::get<std::string>(tab->second)});
        }
        return out;
    }

    int count(AppModel::Field f) const {
        auto it = announced.find(f);
        return it == announced.end() ? 0 : it->second;
    }

    // Starts a scan that will find `findings` and finishes it.
    void scanFinding(std::vector<CleanItem> findings, int folders = 10) {
        scanner.scripts.push_back({{}, std::move(findings), folders, false});
        model->scan();
        executor.finishAll();
    }
};

}  // namespace kestrova::test
