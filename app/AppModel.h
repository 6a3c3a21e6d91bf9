#pragma once

#include "app/Advisor.h"
#include "app/ModelRecords.h"
#include "app/ModelRules.h"
#include "app/ModelServices.h"
#include "app/Observed.h"
#include "app/Rec.h"
#include "core/DiskInfo.h"
#include "core/Finding.h"
#include "core/Palette.h"
#include "core/ScanProgress.h"
#include "core/UnreadableFolders.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "engine/monitor/Actions.h"
#include "engine/storage/GrowthRecords.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageReport.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// The one application model every screen reads and calls: the disk, the
// findings and the ticks, scans and cleans, toasts and two-click arming, and
// which dialogs are open. Each observed field announces its changes on its
// own signal and on changed(Field). Main thread only: background work comes
// back through the executor's way to the main thread.
class AppModel final : public QObject {
    Q_OBJECT

public:
    // The observed fields, in declaration order.
    enum class Field {
        disk,
        items,
        selected,
        scanProgress,
        cleanProgress,
        cleanSummary,
        lastScan,
        report,
        expanded,
        confirming,
        emptyingTrash,
        loginItemOn,
        tab,
        acting,
        batch,
        doneToday,
        armed,
        toast,
        whoMode,
        restartSheet,
        projects,
        projectsBusy,
        shared,
        showHow,
        sharedChecked,
        growth,
        growthRunning,
        weekDay,
        freedProjects,
        snoozeTick,
        recentlyFreed,
        lastScanSeconds,
        failedRec,
        settingsOpen,
        storage,
        storageLive,
        storageBusy,
        trashing,
        homeUnreadable,
        unreadableFolders,
        restartNote,
        trashOff
    };
    Q_ENUM(Field)
    static constexpr int fieldCount = 42;

    static constexpr std::int64_t warnBelow = ModelRules::warnBelow;
    static constexpr double toastSeconds = 3.8;
    static constexpr double toastWithActionSeconds = 7.0;
    static constexpr double toastAfterHoverSeconds = 2.0;
    static constexpr double armSeconds = 4.0;
    static constexpr double cleanSettleSeconds = 1.2;  // before free space is read again
    static constexpr double trashSettleSeconds = 1.0;
    // A history change another writer's lock held back, or one of Kestrova's
    // own files (history, settings, autostart entry) held back while the
    // home was away, is saved again this soon.
    static constexpr double historyRetrySeconds = 5.0;

    // Reads the disk, the login item, the history's growth report and the
    // stored storage measurement.
    explicit AppModel(ModelServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // What the application shell does for the model: show itself in the
    // taskbar or the tray alone, and come forward. Empty ones do nothing.
    struct Hooks {
        std::function<void(ActivationPolicy)> setActivationPolicy;
        // Brings the application forward, ahead of the others.
        std::function<void()> activate;
    };
    Hooks hooks;

    // --- Observed fields: read, write (announced unless equal), in place (always announced).
    // The last reading of the home's disk; kept as it was while the home is
    // away (diskAway), announced as Field::disk with it.
    const DiskInfo& disk() const { return disk_.get(); }
    bool diskAway() const { return diskAway_.get(); }
    const std::vector<CleanItem>& items() const { return items_.get(); }
    const std::set<std::string>& selected() const { return selected_.get(); }
    const std::optional<ScanProgress>& scanProgress() const { return scanProgress_.get(); }
    const std::optional<CleanProgress>& cleanProgress() const { return cleanProgress_.get(); }
    const std::optional<CleanSummary>& cleanSummary() const { return cleanSummary_.get(); }
    std::optional<Date> lastScan() const { return lastScan_.get(); }
    const std::optional<CleanReport>& report() const { return report_.get(); }
    const std::set<Tier>& expanded() const { return expanded_.get(); }
    bool confirming() const { return confirming_.get(); }
    bool emptyingTrash() const { return emptyingTrash_.get(); }
    bool loginItemOn() const { return loginItemOn_.get(); }
    Tab tab() const { return tab_.get(); }
    const std::map<std::string, RecState>& acting() const { return acting_.get(); }
    const std::optional<BatchProgress>& batch() const { return batch_.get(); }
    const std::vector<std::string>& doneToday() const { return doneToday_.get(); }
    const std::optional<std::string>& armed() const { return armed_.get(); }
    const std::optional<Toast>& toast() const { return toast_.get(); }
    WhoMode whoMode() const { return whoMode_.get(); }
    bool restartSheet() const { return restartSheet_.get(); }
    const std::vector<ProjectCard>& projects() const { return projects_.get(); }
    bool projectsBusy() const { return projectsBusy_.get(); }
    const std::optional<SharedPackages>& shared() const { return shared_.get(); }
    bool showHow() const { return showHow_.get(); }
    bool sharedChecked() const { return sharedChecked_.get(); }
    const std::optional<GrowthReport>& growth() const { return growth_.get(); }
    bool growthRunning() const { return growthRunning_.get(); }
    std::optional<int> weekDay() const { return weekDay_.get(); }
    const std::set<std::string>& freedProjects() const { return freedProjects_.get(); }
    int snoozeTick() const { return snoozeTick_.get(); }
    const std::map<std::string, FreedShare>& recentlyFreed() const { return recentlyFreed_.get(); }
    std::optional<int> lastScanSeconds() const { return lastScanSeconds_.get(); }
    const std::optional<std::string>& failedRec() const { return failedRec_.get(); }
    bool settingsOpen() const { return settingsOpen_.get(); }
    const std::optional<StorageReport>& storage() const { return storage_.get(); }
    const std::optional<StorageReport>& storageLive() const { return storageLive_.get(); }
    bool storageBusy() const { return storageBusy_.get(); }
    const std::set<std::string>& trashing() const { return trashing_.get(); }
    // The last findings scan could not list the home folder.
    bool homeUnreadable() const { return homeUnreadable_.get(); }
    // The folders inside the home the last findings scan could not list.
    const UnreadableFolders& unreadableFolders() const { return unreadableFolders_.get(); }
    // What the desktop will do once restartNow() asks it, for the restart
    // sheet: told by the fixes as the session bus answers, never waited for.
    const std::string& restartNote() const { return restartNote_.get(); }
    // Why no Storage row may go to the Trash now (the home away), as the
    // last check found (checkTrashOff); none when rows may.
    const std::optional<std::string>& trashOff() const { return trashOff_.get(); }

    void setDisk(DiskInfo v) { assign(disk_, Field::disk, std::move(v)); }
    void setDiskAway(bool v) { assign(diskAway_, Field::disk, v); }
    void setItems(std::vector<CleanItem> v) { assign(items_, Field::items, std::move(v)); }
    void setSelected(std::set<std::string> v) { assign(selected_, Field::selected, std::move(v)); }
    void setScanProgress(std::optional<ScanProgress> v) {
        assign(scanProgress_, Field::scanProgress, std::move(v));
    }
    void setCleanProgress(std::optional<CleanProgress> v) {
        assign(cleanProgress_, Field::cleanProgress, std::move(v));
    }
    void setCleanSummary(std::optional<CleanSummary> v) {
        assign(cleanSummary_, Field::cleanSummary, std::move(v));
    }
    void setLastScan(std::optional<Date> v) { assign(lastScan_, Field::lastScan, v); }
    void setReport(std::optional<CleanReport> v) { assign(report_, Field::report, std::move(v)); }
    void setExpanded(std::set<Tier> v) { assign(expanded_, Field::expanded, std::move(v)); }
    void setConfirming(bool v) { assign(confirming_, Field::confirming, v); }
    void setEmptyingTrash(bool v) { assign(emptyingTrash_, Field::emptyingTrash, v); }
    void setLoginItemOn(bool v) { assign(loginItemOn_, Field::loginItemOn, v); }
    void setTab(Tab v) { assign(tab_, Field::tab, v); }
    void setActing(std::map<std::string, RecState> v) { assign(acting_, Field::acting, std::move(v)); }
    void setBatch(std::optional<BatchProgress> v) { assign(batch_, Field::batch, v); }
    void setDoneToday(std::vector<std::string> v) { assign(doneToday_, Field::doneToday, std::move(v)); }
    void setArmed(std::optional<std::string> v) { assign(armed_, Field::armed, std::move(v)); }
    void setToast(std::optional<Toast> v) { assign(toast_, Field::toast, std::move(v)); }
    void setWhoMode(WhoMode v) { assign(whoMode_, Field::whoMode, v); }
    void setRestartSheet(bool v) { assign(restartSheet_, Field::restartSheet, v); }
    void setProjects(std::vector<ProjectCard> v) { assign(projects_, Field::projects, std::move(v)); }
    void setProjectsBusy(bool v) { assign(projectsBusy_, Field::projectsBusy, v); }
    void setShared(std::optional<SharedPackages> v) { assign(shared_, Field::shared, std::move(v)); }
    void setShowHow(bool v) { assign(showHow_, Field::showHow, v); }
    void setSharedChecked(bool v) { assign(sharedChecked_, Field::sharedChecked, v); }
    void setGrowth(std::optional<GrowthReport> v) { assign(growth_, Field::growth, std::move(v)); }
    void setGrowthRunning(bool v) { assign(growthRunning_, Field::growthRunning, v); }
    void setWeekDay(std::optional<int> v) { assign(weekDay_, Field::weekDay, v); }
    void setFreedProjects(std::set<std::string> v) {
        assign(freedProjects_, Field::freedProjects, std::move(v));
    }
    void setSnoozeTick(int v) { assign(snoozeTick_, Field::snoozeTick, v); }
    void setRecentlyFreed(std::map<std::string, FreedShare> v) {
        assign(recentlyFreed_, Field::recentlyFreed, std::move(v));
    }
    void setLastScanSeconds(std::optional<int> v) { assign(lastScanSeconds_, Field::lastScanSeconds, v); }
    void setFailedRec(std::optional<std::string> v) { assign(failedRec_, Field::failedRec, std::move(v)); }
    void setSettingsOpen(bool v) { assign(settingsOpen_, Field::settingsOpen, v); }
    void setStorage(std::optional<StorageReport> v) { assign(storage_, Field::storage, std::move(v)); }
    void setStorageLive(std::optional<StorageReport> v) {
        assign(storageLive_, Field::storageLive, std::move(v));
    }
    void setStorageBusy(bool v) { assign(storageBusy_, Field::storageBusy, v); }
    void setTrashing(std::set<std::string> v) { assign(trashing_, Field::trashing, std::move(v)); }
    void setHomeUnreadable(bool v) { assign(homeUnreadable_, Field::homeUnreadable, v); }
    void setUnreadableFolders(UnreadableFolders v) {
        assign(unreadableFolders_, Field::unreadableFolders, std::move(v));
    }
    void setRestartNote(std::string v) { assign(restartNote_, Field::restartNote, std::move(v)); }
    void setTrashOff(std::optional<std::string> v) { assign(trashOff_, Field::trashOff, std::move(v)); }

    void modifyItems(const std::function<void(std::vector<CleanItem>&)>& fn) {
        modify(items_, Field::items, fn);
    }
    void modifySelected(const std::function<void(std::set<std::string>&)>& fn) {
        modify(selected_, Field::selected, fn);
    }
    void modifyCleanProgress(const std::function<void(std::optional<CleanProgress>&)>& fn) {
        modify(cleanProgress_, Field::cleanProgress, fn);
    }
    void modifyExpanded(const std::function<void(std::set<Tier>&)>& fn) {
        modify(expanded_, Field::expanded, fn);
    }
    void modifyActing(const std::function<void(std::map<std::string, RecState>&)>& fn) {
        modify(acting_, Field::acting, fn);
    }
    void modifyDoneToday(const std::function<void(std::vector<std::string>&)>& fn) {
        modify(doneToday_, Field::doneToday, fn);
    }
    void modifyFreedProjects(const std::function<void(std::set<std::string>&)>& fn) {
        modify(freedProjects_, Field::freedProjects, fn);
    }
    void modifyRecentlyFreed(const std::function<void(std::map<std::string, FreedShare>&)>& fn) {
        modify(recentlyFreed_, Field::recentlyFreed, fn);
    }
    void modifyTrashing(const std::function<void(std::set<std::string>&)>& fn) {
        modify(trashing_, Field::trashing, fn);
    }

    // --- Plain fields.
    const std::map<std::string, bool>& overrides() const { return overrides_; }
    // The history the model records into (the cleans freed today, the
    // refill notes of the finding rows); none when it was made without one.
    History* history() const { return services_.history; }
    std::function<void()> openWindowAction;
    bool wantsWindowAtLaunch = false;
    ModelRules::Warnings warnings() const { return warnings_; }
    std::size_t queuedAfterScan() const { return afterScan_.size(); }
    bool hasScanToken() const { return scanToken_ != nullptr; }

    // --- Derived values.
    bool isScanning() const { return scanProgress().has_value(); }
    bool isCleaning() const { return cleanProgress().has_value(); }
    // Reads the folders the last scan checked from the support defaults at every call.
    std::optional<double> scanFraction() const;
    bool isLow() const { return ModelRules::isLow(disk().available); }
    Color freeColor() const { return ModelRules::freeColor(disk().available); }

    // --- Toasts and two-click arming.
    void go(Tab tab) { setTab(tab); }
    void say(const std::string& text, Toast::Kind kind, std::optional<std::string> action = std::nullopt,
             std::function<void()> perform = {});
    void holdToast(bool hovering);
    void runToastAction();
    // The first click on a control arms `key`; a second on the same within
    // 4 s runs `action`.
    void arm(const std::string& key, const std::function<void()>& action);

    // --- Selection.
    std::vector<CleanItem> itemsOf(Tier tier) const { return ModelRules::tierItems(items(), tier); }
    std::int64_t total(Tier tier) const;
    std::int64_t ticked(Tier tier) const;
    std::int64_t cleanable() const;
    // Whether some unlocked finding (of `tier`) lies compressed: its size is
    // then the most clearing it frees.
    bool compresses(std::optional<Tier> tier = std::nullopt) const;
    std::vector<CleanItem> selectedItems() const;
    bool allSelected(Tier tier) const;
    void toggle(const CleanItem& item);
    void setAll(Tier tier, bool on);

    // --- Findings scan.
    // Starts a scan unless one or a clean runs; `then` runs after the next
    // scan that finishes normally.
    void scan(std::function<void()> then = {});
    void cancelScan();
    // The toolbar's rescan button: stops a running scan, else scans again;
    // on the This week tab it measures the last 14 days again as well.
    void scanAgain();

    // --- Cleaning and the Trash.
    // Told the report when the clean finished, or none when it was refused
    // (nothing unlocked given, or a clean already running); a refusal is
    // told at once, inside the call.
    using CleanFinished = std::function<void(const std::optional<CleanReport>&)>;
    void clean(const std::vector<CleanItem>& findings,
               const std::string& source = std::string(CleanSource::window),
               std::optional<std::string> label = std::nullopt, CleanFinished finished = {});
    std::vector<CleanItem> cachesToClear() const;
    void cleanSafeNow(const std::string& source = std::string(CleanSource::menu));
    // Removes from the Trash what the last clean moved there, and nothing
    // else: whatever else it holds stays for the user.
    void emptyTrash();

    // --- Disk and staleness.
    void refreshDisk();
    void scanIfStale(double maxAge = 600);
    // Also a report a clean left lacking places only a new scan can name.
    void refreshGrowthIfStale(double maxAge = 43'200);

    // --- Projects, growth and storage (background work; each job clears its
    // busy flag also when it fails).
    // Rebuilds the project cards unless a rebuild runs or the monitor has
    // not sampled yet; `shared` looks for the shared-packages insight again.
    void refreshProjects(bool shared = false);
    void refreshGrowth();
    void measureStorage();
    void stopStorage();
    void measureStorageIfStale(double maxAge = 21'600);
    const std::optional<StorageReport>& storageShown() const { return storageLive() ? storageLive() : storage(); }
    // Asks the remover off the main thread whether Storage's rows may go to
    // the Trash now; trashOff() follows. A newer check's answer wins.
    void checkTrashOff();
    // One storage row to the Trash, with an Undo in its toast.
    void moveToTrash(const std::string& path, const std::string& name, std::int64_t bytes);

    // --- Login item: switches the autostart entry and shows whether it exists now.
    void setLoginItem(bool on);
    // The autostart entry asked for while the home was away, not written yet.
    std::optional<bool> loginItemWaiting() const { return loginItemWaiting_; }

    // --- Start-up and the window.
    static constexpr double diskInterval = 30;
    static constexpr double foregroundGrowthDelay = 20;
    static constexpr double backgroundScanDelay = 120;
    static constexpr double backgroundGrowthDelay = 600;
    // Once, after launch: disk, monitor, the 30-second disk timer, the
    // window and a scan for a foreground start, delayed checks after.
    void start(bool background);
    // Brings the window forward, on `tab` when one is given.
    void showWindow(std::optional<Tab> tab = std::nullopt);
    // The tray's label is up; `openWindow` opens the window from now on.
    void menuBarReady(std::function<void()> openWindow);
    void openSettings();

    // --- Recommendations.
    static constexpr std::int64_t recsFreeStep = 50 * MB;  // free space counts in these steps
    static constexpr double cleanDoneSeconds = 1.4;
    static constexpr double fixDoneSeconds = 1.2;
    static constexpr double batchFixDoneSeconds = 0.65;
    static constexpr double failedSeconds = 0.8;
    static constexpr double resampleSeconds = 1.2;
    static constexpr int remindHour = 22;  // local time
    static constexpr double remindLeadSeconds = 600;
    static constexpr double remindLaterSeconds = 7200;

    // What the advisor reads now.
    Advisor::Inputs adviceInputs() const;
    // The advisor's list, kept until one of its inputs changes, with the
    // finished fixes still shown. The reference holds until the next read.
    const std::vector<Rec>& recs() const;
    std::vector<Rec> nowRecs() const;
    std::vector<Rec> laterRecs() const;
    std::optional<Pace> pace() const;
    // Copies of the recommendations whose fix runs or just finished.
    const std::map<std::string, Rec>& snaps() const { return snaps_; }
    // What stayed of a recommendation's last clean where not all of it went,
    // by the recommendation's id, until it runs again.
    const std::map<std::string, std::string>& recStayed() const { return recStayed_; }
    // Set by hand for pictures; the cards read it when they next sync.
    void setRecStayed(std::map<std::string, std::string> stayed) { recStayed_ = std::move(stayed); }

    // Stops leftover trees through the process fixes; told on the main
    // thread how many of their processes are gone (0 where no fix runs).
    void stopLeftovers(const std::vector<Leftover>& trees, std::function<void(int stopped)> done);

    void run(const Rec& rec);
    void snooze(const Rec& rec);
    std::vector<Rec> safeRecs() const;
    void runSafe();
    void quitFromAlert(const std::vector<std::string>& ids);
    void restartNow();
    void remindRestart();

signals:
    void changed(AppModel::Field field);
    void diskChanged();
    void itemsChanged();
    void selectedChanged();
    void scanProgressChanged();
    void cleanProgressChanged();
    void cleanSummaryChanged();
    void lastScanChanged();
    void reportChanged();
    void expandedChanged();
    void confirmingChanged();
    void emptyingTrashChanged();
    void loginItemOnChanged();
    void tabChanged();
    void actingChanged();
    void batchChanged();
    void doneTodayChanged();
    void armedChanged();
    void toastChanged();
    void whoModeChanged();
    void restartSheetChanged();
    void projectsChanged();
    void projectsBusyChanged();
    void sharedChanged();
    void showHowChanged();
    void sharedCheckedChanged();
    void growthChanged();
    void growthRunningChanged();
    void weekDayChanged();
    void freedProjectsChanged();
    void snoozeTickChanged();
    void recentlyFreedChanged();
    void lastScanSecondsChanged();
    void failedRecChanged();
    void settingsOpenChanged();
    void storageChanged();
    void storageLiveChanged();
    void storageBusyChanged();
    void trashingChanged();
    void homeUnreadableChanged();
    void unreadableFoldersChanged();
    void restartNoteChanged();
    void trashOffChanged();

private:
    template <class T, bool always>
    void assign(Observed<T, always>& field, Field id, T value) {
        if (field.set(std::move(value))) announce(id);
    }
    template <class T, bool always, class Fn>
    void modify(Observed<T, always>& field, Field id, const Fn& fn) {
        fn(field.edit());
        announce(id);
    }
    void announce(Field field);

    // Wraps `fn` so it does nothing once the model is gone.
    template <class F>
    auto guarded(F fn) {
        return [alive = std::weak_ptr<AppModel*>(self_), fn = std::move(fn)](auto&&... args) mutable {
            if (alive.lock()) fn(std::forward<decltype(args)>(args)...);
        };
    }

    Date now() const { return services_.clock->now(); }
    void retryHistorySave();
    void dismissToast(double seconds);
    void finishScan(std::optional<FindingsScanner::Result> result, const std::shared_ptr<ScanToken>& token);
    struct CleanRun;
    void completeClean(const std::shared_ptr<CleanRun>& run, RemovalResult result, std::int64_t after);
    // What emptying the Trash came to: the problem, the bytes left in it
    // and those the clean's entries it kept hold (none when not known).
    struct EmptiedTrash {
        TrashEmptied outcome;
        std::optional<std::int64_t> left;
        std::optional<std::int64_t> kept;
        std::int64_t before = 0;  // available bytes when the emptying started
    };
    void finishEmptyTrash(const EmptiedTrash& emptied, std::int64_t after);
    // One path a clean removed: its share of the finding's bytes, whether it
    // went to the Trash and what the growth report counted of it. Where it
    // went only in part (`whole` false): what went of its bytes and of what
    // the report counted, and which rows and big files inside it are gone.
    struct Went {
        std::string path;
        std::int64_t bytes = 0;
        bool toTrash = false;
        std::vector<GrowthShare> counted;
        bool whole = true;
        std::set<std::string> gone = {};
    };
    // What the clean `run` took away itself of the findings that went whole
    // or in part, as `result` tells (what a command clears is the command's
    // to know).
    static std::vector<Went> wentWith(const CleanRun& run, const RemovalResult& result);
    // What the growth report counts of the paths a clean removes, to be
    // asked off the main thread before they go; none without a report.
    std::function<GrowthCounted(const std::vector<std::string>&)> growthCounting() const;
    // The stored measurement after a clean removed `went`; `trashedTo`
    // tells where what went to the Trash lies there now.
    void storageWithout(const std::vector<Went>& went, const std::map<std::string, TrashedEntry>& trashedTo);
    // The growth report without what went, kept in the history too; with
    // `unsure` (a file's day could not be told) measured again at once.
    void growthWithout(const std::vector<Went>& went, bool unsure = false);
    void lowSpace();
    // Free space now, for a clean's figures: the last reading while the home is away.
    std::int64_t freeNow() const;
    void postLowSpace();
    void findShared(std::vector<ProjectCard> cards);
    void finishStorage(std::optional<StorageReport> report, const std::shared_ptr<ScanToken>& token);
    void keepStorage(const StorageReport& report);  // into services_.storage
    void takeReading(const StorageReport& report);  // the disk reading a measurement took
    void finishTrash(TrashOutcome outcome, const std::string& path, const std::string& name,
                     std::int64_t bytes, GrowthCounted counted, const std::optional<TrashedShare>& there);

    // Recommendations.
    struct RecsKey {
        std::optional<Date> sample;
        std::vector<std::int32_t> leftovers;
        std::optional<Date> scan;
        std::size_t items = 0;
        std::int64_t itemBytes = 0;  // a finding measured again after a clean went in part
        std::int64_t free = 0;
        int snooze = 0;
        std::map<std::string, RecState> acting;
        std::optional<Date> restart;
        bool operator==(const RecsKey&) const = default;
    };
    struct FixRun;
    RecsKey recsKey() const;
    void setActingEntry(const std::string& id, std::optional<RecState> state);
    void cleanFor(const Rec& rec, const std::vector<CleanItem>& findings, const std::string& source);
    void perform(std::vector<Rec> list, bool batch, std::function<void()> finished);
    void performStep(const std::shared_ptr<FixRun>& run);
    void execute(const Rec& rec, std::function<void(Actions::Outcome)> done);

    ModelServices services_;

    Observed<DiskInfo> disk_;
    Observed<bool> diskAway_;
    Observed<std::vector<CleanItem>> items_;
    Observed<std::set<std::string>> selected_;
    Observed<std::optional<ScanProgress>> scanProgress_;
    Observed<std::optional<CleanProgress>> cleanProgress_;
    Observed<std::optional<CleanSummary>> cleanSummary_;
    Observed<std::optional<Date>> lastScan_;
    Observed<std::optional<CleanReport>> report_;
    Observed<std::set<Tier>> expanded_;
    Observed<bool> confirming_;
    Observed<bool> emptyingTrash_;
    Observed<bool> loginItemOn_;
    Observed<Tab> tab_{Tab::home};
    Observed<std::map<std::string, RecState>> acting_;
    Observed<std::optional<BatchProgress>, true> batch_;
    Observed<std::vector<std::string>> doneToday_;
    Observed<std::optional<std::string>> armed_;
    Observed<std::optional<Toast>> toast_;
    Observed<WhoMode> whoMode_{WhoMode::cpu};
    Observed<bool> restartSheet_;
    Observed<std::vector<ProjectCard>, true> projects_;
    Observed<bool> projectsBusy_;
    Observed<std::optional<SharedPackages>, true> shared_;
    Observed<bool> showHow_;
    Observed<bool> sharedChecked_;
    Observed<std::optional<GrowthReport>, true> growth_;
    Observed<bool> growthRunning_;
    Observed<std::optional<int>> weekDay_;
    Observed<std::set<std::string>> freedProjects_;
    Observed<int> snoozeTick_;
    Observed<std::map<std::string, FreedShare>, true> recentlyFreed_;
    Observed<std::optional<int>> lastScanSeconds_;
    Observed<std::optional<std::string>> failedRec_;
    Observed<bool> settingsOpen_;
    Observed<std::optional<StorageReport>, true> storage_;
    Observed<std::optional<StorageReport>, true> storageLive_;
    Observed<bool> storageBusy_;
    Observed<std::set<std::string>> trashing_;
    Observed<bool> homeUnreadable_;
    Observed<UnreadableFolders> unreadableFolders_;
    Observed<std::string> restartNote_;
    Observed<std::optional<std::string>> trashOff_;

    std::shared_ptr<ScanToken> storageToken_;
    std::map<std::string, bool> overrides_;
    // What the last clean moved to the Trash, for its Empty Trash.
    std::map<std::string, TrashedEntry> cleanTrashed_;
    ModelRules::Warnings warnings_;
    std::vector<std::function<void()>> afterScan_;
    Scheduler::Handle armTimer_ = 0;
    Scheduler::Handle toastTimer_ = 0;
    Scheduler::Handle historyRetry_ = 0;
    std::optional<bool> loginItemWaiting_;
    std::function<void()> toastPerform_;
    Date scanStarted_ = 0;
    // Scans that finished with findings: an Undo leaves a newer list alone.
    std::uint64_t scansFinished_ = 0;
    std::uint64_t trashChecks_ = 0;  // checkTrashOff calls made
    std::shared_ptr<ScanToken> scanToken_;
    std::uint64_t lastToastId_ = 0;
    mutable std::optional<std::pair<RecsKey, std::vector<Rec>>> recsCache_;
    std::map<std::string, Rec> snaps_;
    std::map<std::string, std::string> recStayed_;
    std::shared_ptr<AppModel*> self_;
};

}  // namespace kestrova
