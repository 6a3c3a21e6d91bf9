#pragma once

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Scheduler.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Leftover.h"
#include "platform/ProcTable.h"
#include "platform/ProcessSignal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// The four fixes the recommendations and notifications offer: quit an
// application, relaunch it, stop leftover process trees, and ask for the
// desktop's restart dialog. Every wait is a Scheduler timer, so the main
// thread never blocks, and every answer arrives on the main thread, never
// inside the call that started the fix. A process is only ever signalled
// through a pidfd after its pid, start ticks and uids were checked, and
// what made it the application is read again just before: an application
// known only by a window is never signalled at all.
namespace Actions {

struct Outcome {
    std::optional<std::string> failure;  // a whole sentence; none when done
    // Not known to have failed, with what the user should know: a desktop
    // that has not answered may have its dialog on screen. A whole sentence.
    std::optional<std::string> note;

    static Outcome done() { return {}; }
    static Outcome failed(std::string sentence) { return {std::move(sentence), std::nullopt}; }
    static Outcome noted(std::string sentence) { return {std::nullopt, std::move(sentence)}; }
    bool isDone() const { return !failure; }
    // "done", failed("<sentence>") or noted("<sentence>").
    std::string description() const;
    bool operator==(const Outcome&) const = default;
};

// Our own processes: identity, start and signalling.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // One of our live processes (a zombie counts as gone); none otherwise.
    virtual std::optional<ProcessIdentity> identify(std::int32_t pid) = 0;
    // Its start, seconds since 1970, as the probe dates processes.
    virtual std::optional<Date> startTime(std::int32_t pid) = 0;
    // Signals `who` only while it is still that very process.
    virtual SignalOutcome signal(const ProcessIdentity& who, int signal) = 0;
    // Executable path; empty when unreadable.
    virtual std::string path(std::int32_t pid) = 0;
    // Our live processes running one of the programs `exes`.
    virtual std::vector<ProcessIdentity> running(const std::vector<std::string>& exes) = 0;
};

// Running applications: asking one to quit, seeing it end, opening one.
class AppControl {
public:
    virtual ~AppControl() = default;
    // A polite request: the application may ask the user first.
    virtual void requestQuit(const ProcessIdentity& main) = 0;
    // The same for an application of several processes: the windows of
    // every one of `members` are asked to close. With `windowsOnly` (an
    // application only by a window it shows) nothing but its windows is
    // asked; false when none could be, and it was sent nothing.
    virtual bool requestQuitAll(const ProcessIdentity& main, const std::vector<std::int32_t>& members,
                                bool windowsOnly = false) {
        (void)members;
        if (windowsOnly) return false;
        requestQuit(main);
        return true;
    }
    // Whether any of `members` (the main process among them) still shows a
    // window, a dialog included; none when that cannot be told.
    virtual std::optional<bool> showsWindows(const ProcessIdentity& main, const std::vector<std::int32_t>& members) {
        (void)main;
        (void)members;
        return std::nullopt;
    }
    // Whether `main` still shows a window, vouched for by the display, whose
    // WM_CLASS names the desktop entry `entryFile`: the one tie of an
    // application found by its window alone. False when that cannot be told.
    virtual bool windowStillNames(const ProcessIdentity& main, const std::string& entryFile) {
        (void)main;
        (void)entryFile;
        return false;
    }
    // Whether `main`'s own program names the application `bundlePath` now,
    // read afresh: it runs the bundle's executable, or its unit or program
    // names that desktop entry. A process that kept its pid and start but
    // runs something else since (an exec, a move to another unit) is no
    // longer the application. False when that cannot be told.
    virtual bool programStillNames(const ProcessIdentity& main, const std::string& bundlePath) {
        (void)main;
        (void)bundlePath;
        return false;
    }
    // Gone, another process under the pid now, or a zombie.
    virtual bool isTerminated(const ProcessIdentity& main) = 0;
    // Starts the bundle's executable, or the desktop entry's Exec, with
    // `arguments` added, detached from us; the system's error text when it
    // could not.
    virtual std::optional<std::string> open(const std::string& bundlePath,
                                            const std::vector<std::string>& arguments) = 0;
};

// Asks the desktop to show its own restart dialog and answers, at most
// once and on the main thread, whether it did within `limit` seconds (true
// also when the user cancelled it; none: a desktop was asked and has not
// answered, so its dialog may be open or still open); when it is not known
// to have, the words the user reads instead (empty: the usual ones).
using SessionControl = std::function<void(
    double limit, std::function<void(std::optional<bool> opened, const std::string& instead)> answer)>;

// What the fixes work with; the caller keeps the referenced objects alive
// until the answer came.
struct Services {
    Scheduler& scheduler;
    ProcessControl& processes;
    AppControl& apps;
    SessionControl session = {};                // none: the restart dialog cannot be asked for
    const Environment* environment = nullptr;  // the dry-run switch; none: the process's
};

inline constexpr double pollGap = 0.2;
inline constexpr int quitPolls = 40;
// Polls an application that had windows may run on without any before it is
// sent SIGTERM: one that hides in the tray never quits by its windows, and
// one that is quitting has two seconds to finish. One that is an application
// only by its window is never signalled: it has until the wait ends.
inline constexpr int windowlessPolls = 10;
inline constexpr int relaunchPolls = 100;
inline constexpr double helperDelay = 1.5;
inline constexpr double reopenPause = 0.6;
// A relaunch is done once the application runs again: a new process of one
// of its programs, first seen within reopenLooks polls of the reopening, that
// is still the same process reopenSettleLooks polls later. A program that
// cannot start (a locked profile, a broken update) has ended by then.
inline constexpr int reopenLooks = 30;
inline constexpr int reopenSettleLooks = 8;
inline constexpr double killDelay = 2.0;
inline constexpr double settleDelay = 0.3;
inline constexpr double restartLimit = 20;
// The desktop is given a second less, so its own answer when its time runs
// out (a dialog still counting down) comes before the fix stops waiting.
inline constexpr double restartAskLimit = restartLimit - 1;
inline constexpr double dryQuit = 1.1;
inline constexpr double dryRelaunch = 2.2;
inline constexpr double dryStop = 2.0;
inline constexpr const char* restoreArgument = "--restore-last-session";

void quit(const Services& services, const AppUsage& app, std::function<void(Outcome)> done);
void relaunch(const Services& services, const AppUsage& app, std::function<void(Outcome)> done);
// How many of the noted processes are gone at the end.
void stop(const Services& services, const std::vector<Leftover>& leftovers, std::function<void(int)> done);
void restart(const Services& services, std::function<void(Outcome)> done);

// The start of one of our live processes, seconds since 1970.
std::optional<Date> startTime(std::int32_t pid);

// The live machine: /proc and pidfd signalling.
class LiveProcessControl final : public ProcessControl {
public:
    explicit LiveProcessControl(const ProcTable& table = ProcTable::live()) : table_(table) {}
    std::optional<ProcessIdentity> identify(std::int32_t pid) override;
    std::optional<Date> startTime(std::int32_t pid) override;
    SignalOutcome signal(const ProcessIdentity& who, int signal) override;
    std::string path(std::int32_t pid) override;
    std::vector<ProcessIdentity> running(const std::vector<std::string>& exes) override;

private:
    const ProcTable& table_;
};

// The windows one process shows, its dialogs counted apart.
struct ShownWindows {
    int windows = 0;  // dialogs included
    int dialogs = 0;
};

// The desktop's windows, as the polite quit uses them.
struct WindowAccess {
    // What `pid` shows; none without a display.
    std::function<std::optional<ShownWindows>(std::int32_t pid)> shown;
    // Asks each window of `pid` but its dialogs to close; how many were asked.
    std::function<int(std::int32_t pid)> close;
    // Whether a window of `pid` the display vouches for names the desktop
    // entry `entryFile` (AppControl::windowStillNames).
    std::function<bool(std::int32_t pid, const std::string& entryFile)> names = {};
};

// Bundles and desktop entries on Linux. The polite quit closes the
// application's windows where `windows` can, else sends SIGTERM. Opening
// runs Contents/MacOS/<CFBundleExecutable>, or a desktop entry's Exec, in a
// new session, so it is never our child and outlives us.
class LiveAppControl final : public AppControl {
public:
    explicit LiveAppControl(ProcessControl& processes, WindowAccess windows = {},
                            const ProcTable& table = ProcTable::live())
        : processes_(processes), windows_(std::move(windows)), table_(table) {}
    void requestQuit(const ProcessIdentity& main) override;
    // Closes the windows of every member; SIGTERM to the main process when
    // none had a window to close, unless `windowsOnly`. An application
    // showing a dialog is asked nothing: it is already asking the user, and
    // a second request would close its question or ask it twice.
    bool requestQuitAll(const ProcessIdentity& main, const std::vector<std::int32_t>& members,
                        bool windowsOnly = false) override;
    std::optional<bool> showsWindows(const ProcessIdentity& main, const std::vector<std::int32_t>& members) override;
    bool windowStillNames(const ProcessIdentity& main, const std::string& entryFile) override;
    bool programStillNames(const ProcessIdentity& main, const std::string& bundlePath) override;
    bool isTerminated(const ProcessIdentity& main) override;
    std::optional<std::string> open(const std::string& bundlePath,
                                     const std::vector<std::string>& arguments) override;

private:
    ProcessControl& processes_;
    WindowAccess windows_;
    const ProcTable& table_;
};

}  // namespace Actions

}  // namespace kestrova
