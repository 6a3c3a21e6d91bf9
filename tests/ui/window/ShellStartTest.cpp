#include "app/DesktopNotifications.h"
#include "app/Monitor.h"
#include "app/Notifier.h"
#include "engine/monitor/ProbeSource.h"
#include "tests/ui/menubar/MenuFixture.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/menubar/MenuTray.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/AppShell.h"

#include <fstream>

namespace kestrova {
namespace {

// A machine up for 12 and a half days with 3.4 GB of swap in use on a disk.
struct SwappingMachine final : ProbeSource {
    explicit SwappingMachine(const Clock& clock) : clock(clock) {}
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override {
        Snapshot s;
        s.date = clock.now();
        s.system.swapUsed = 3'400'000'000;
        s.system.swapPlaces.disk = true;
        s.system.bootDate = clock.now() - 12.5 * 86400;
        return s;
    }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
    const Clock& clock;
};

// Keeps every note shown, in order.
struct RecordingServer final : NotificationServer {
    void notify(const DesktopNote& note, std::function<void(std::uint32_t)> shown) override {
        notes.push_back(note);
        shown(static_cast<std::uint32_t>(notes.size()));
    }
    std::vector<DesktopNote> notes;
};

class ShellStart : public test::MenuModelTest {
protected:
    void SetUp() override { test::designApp(); }
    void TearDown() override {
        // The model goes before the monitor and notifications it holds.
        model.reset();
        test::flushDeletes();
    }
    // The model the shell builds, on this fixture's time and the machine below.
    AppModel& makeWith(const HistoryData& stored) {
        std::ofstream(tree.folder("support") + "/history.json") << *stored.encode();
        monitor = &live;
        moreServices = [this](ModelServices& s) { s.notifier = &desktop; };
        return make();
    }

    SwappingMachine machine{clock};
    Monitor live{clock, &scheduler, &executor, machine};
    RecordingServer server;
    DesktopNotifications notifications{server, scheduler, clock, {}};
    Notifier desktop{&notifications, true};
    Prefs prefs{nullptr};
};

// A reminder set before Kestrova restarted is posted again through the
// shell's own start-up, with the figures of the machine, not the empty
// reading the monitor holds before its first sample.
TEST_F(ShellStart, AStoredRestartReminderCarriesTheFirstReadingsFigures) {
    HistoryData stored;
    stored.restartReminder = t0 + 3600;
    AppModel& m = makeWith(stored);
    MenuTray tray(m, live, prefs, clock, false);

    LaunchServices launch;
    launch.env = env();
    launch.notifier = &desktop;
    launch.start = [&m](bool background) { m.start(background); };
    int opened = 0;
    const AppShell::Parts parts{m, live, *history, desktop, notifications, scheduler, clock, tray,
                                [&opened] { ++opened; }};
    ASSERT_TRUE(AppShell::start(parts, std::move(launch), {"kestrova", "--background"}));

    executor.finishAll();  // the monitor's first sample lands
    ASSERT_TRUE(live.measuredAt());
    scheduler.advance(3600);
    ASSERT_EQ(server.notes.size(), 1u);
    EXPECT_EQ(server.notes[0].summary, "Restart your computer tonight?");
    EXPECT_EQ(server.notes[0].body,
              "It has been on for 12 days with 3.4 GB of swap on your disk. A restart empties swap, so apps stop "
              "waiting on it.");
}

}  // namespace
}  // namespace kestrova
