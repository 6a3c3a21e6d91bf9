#include "platform/desktop/SessionFacts.h"
#include "platform/ProcTable.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/platform/desktop/X11Desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <sched.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace kestrova {
namespace {

std::vector<DesktopSession::Window> sorted(std::vector<DesktopSession::Window> windows) {
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return windows;
}

// A client of its own showing one window of `types`, named and classed `name`.
std::unique_ptr<test::ChildClient> drawnBy(const test::VirtualDisplay& x, const char* name,
                                           std::vector<const char*> types) {
    return std::make_unique<test::ChildClient>(x.name(), [name, types](test::X11Desktop& d) {
        return d.window(::getpid(), name, name, types);
    });
}

// The window manager's check window and the tray's owner name the desktop's
// own processes; the client list names the windows and who drew them. A new
// window list is seen at the next ask; what the root does not announce (a
// new tray) waits for the minute. Each window here states its own client's
// process, the test's or a child's.
TEST(SessionFacts, TheDisplayNamesTheDesktopsProcessesAndTheWindows) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const std::int32_t self = ::getpid();
    ManualClock clock{1000};
    // No window manager yet: nothing.
    EXPECT_EQ(SessionFacts::current(clock, x.name()), DesktopSession{});

    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {desk.window(self)});
    const auto browser = desk.window(self, "chromium", "Chromium");
    const auto noPid = desk.window(0, "anon", "Anon");
    desk.rootWindows("_NET_CLIENT_LIST", {browser, noPid});
    auto facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{self}));
    EXPECT_EQ(facts.windows, (std::vector<DesktopSession::Window>{{self, "chromium", "Chromium"}}));

    clock.advance(3);
    test::ChildClient editor(x.name(), [](test::X11Desktop& d) { return d.window(::getpid(), "code", "Code"); });
    ASSERT_NE(editor.window(), XCB_WINDOW_NONE);
    desk.rootWindows("_NET_CLIENT_LIST", {browser, editor.window()});
    facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(sorted(facts.windows),
              sorted({{self, "chromium", "Chromium"}, {editor.pid(), "code", "Code"}}));

    clock.advance(3);
    test::ChildClient tray(x.name(), [](test::X11Desktop& d) {
        const auto w = d.window(::getpid());
        d.ownSelection("_NET_SYSTEM_TRAY_S0", w);
        return w;
    });
    ASSERT_NE(tray.window(), XCB_WINDOW_NONE);
    EXPECT_EQ(SessionFacts::current(clock, x.name()).shellPids, (std::set<std::int32_t>{self}));
    clock.advance(60);
    facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{self, tray.pid()}));
    EXPECT_EQ(facts.windows.size(), 2u);
}

// Any client may state any pid, and a forwarded client's window states a
// process of another machine: a pid counts only when the server knows the
// window's connection as that local process. A window stating another
// process names nothing, neither an application nor the desktop's own,
// whatever role it takes.
TEST(SessionFacts, AWindowStatingAnotherProcessNamesNothing) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const std::int32_t self = ::getpid();
    test::ChildClient other(x.name(), [self](test::X11Desktop& d) { return d.window(self, "galculator", "Galculator"); });
    ASSERT_NE(other.window(), XCB_WINDOW_NONE);
    const std::uint32_t otherPid = static_cast<std::uint32_t>(other.pid());
    ManualClock clock{1000};

    const auto check = desk.window(otherPid);
    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {check});
    desk.ownSelection("_NET_SYSTEM_TRAY_S0", desk.window(otherPid));
    const auto claimed = desk.window(otherPid, "galculator", "Galculator");
    const auto dock = desk.window(otherPid, "plank", "Plank", {"_NET_WM_WINDOW_TYPE_DOCK"});
    desk.rootWindows("_NET_CLIENT_LIST", {claimed, dock, other.window()});
    EXPECT_EQ(SessionFacts::current(clock, x.name()), DesktopSession{});

    // The very same roles, stated truly, count.
    clock.advance(61);
    const auto own = desk.window(self, "galculator", "Galculator");
    desk.rootWindows("_NET_CLIENT_LIST", {claimed, dock, other.window(), own});
    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {desk.window(self)});
    const auto facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{self}));
    EXPECT_EQ(facts.windows, (std::vector<DesktopSession::Window>{{self, "galculator", "Galculator"}}));
}

// A pid names a process of one machine only: a window whose
// WM_CLIENT_MACHINE states another machine names nothing, whatever the
// server vouches for, just as closing windows passes it over; one stating
// none, or this machine, names its process.
TEST(SessionFacts, AWindowStatingAnotherMachineNamesNothing) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct Case {
        const char* instance;
        const char* machine;  // nullptr: none stated
        bool names;
    };
    std::vector<std::unique_ptr<test::ChildClient>> clients;
    std::vector<xcb_window_t> listed;
    std::vector<DesktopSession::Window> named;
    for (const Case& c : {Case{"none", nullptr, true}, Case{"empty", "", true}, Case{"here", host, true},
                          Case{"elsewhere", "elsewhere", false}}) {
        clients.push_back(std::make_unique<test::ChildClient>(x.name(), [&c](test::X11Desktop& d) {
            const auto w = d.window(::getpid(), c.instance, "App");
            if (c.machine) d.clientMachine(w, c.machine);
            return w;
        }));
        ASSERT_NE(clients.back()->window(), XCB_WINDOW_NONE);
        listed.push_back(clients.back()->window());
        if (c.names) named.push_back({clients.back()->pid(), c.instance, "App"});
    }
    // The window manager's check window of another machine names no desktop process either.
    test::ChildClient manager(x.name(), [](test::X11Desktop& d) {
        const auto w = d.window(::getpid());
        d.clientMachine(w, "elsewhere");
        return w;
    });
    ASSERT_NE(manager.window(), XCB_WINDOW_NONE);
    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {manager.window()});
    desk.rootWindows("_NET_CLIENT_LIST", listed);
    ManualClock clock{1000};
    const auto facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(sorted(facts.windows), sorted(named));
    EXPECT_EQ(facts.shellPids, std::set<std::int32_t>{});
}

constexpr const char* ownPidsMark = "KESTROVA_OWN_PIDS";

void keptWindowUnderATakenPid() {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const std::int32_t self = ::getpid();
    const auto own = desk.window(self, "kestrova", "Kestrova");
    const std::vector<DesktopSession::Window> ownOnly{{self, "kestrova", "Kestrova"}};
    ManualClock clock{1000};

    test::ChildClient editor(x.name(), [](test::X11Desktop& d) {
        const auto w = d.window(::getpid(), "editor", "Editor");
        d.keepWindowsAfterExit();
        return w;
    });
    ASSERT_NE(editor.window(), XCB_WINDOW_NONE);
    const pid_t left = editor.pid();
    desk.rootWindows("_NET_CLIENT_LIST", {own, editor.window()});
    EXPECT_EQ(sorted(SessionFacts::current(clock, x.name()).windows),
              sorted({{self, "kestrova", "Kestrova"}, {left, "editor", "Editor"}}));

    // It leaves, its window stays, and a job of no display gets its pid
    // before the next look.
    editor.end();
    {
        test::ChildClient job(x.name(), {}, left);
        ASSERT_EQ(job.pid(), left);
        EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly);
        clock.advance(61);
        EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly) << "read again after a minute";
    }
    clock.advance(61);
    EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly) << "nobody under the pid";

    // A client showing a window of its own gets the pid next.
    test::ChildClient galculator(
        x.name(), [](test::X11Desktop& d) { return d.window(::getpid(), "galculator", "Galculator"); }, left);
    ASSERT_EQ(galculator.pid(), left);
    ASSERT_NE(galculator.window(), XCB_WINDOW_NONE);
    desk.rootWindows("_NET_CLIENT_LIST", {own, editor.window(), galculator.window()});
    EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly);
}

// The server still says a client that kept its windows after it left
// (close-down mode RetainPermanent) had the pid it had, and the kernel may
// give that pid to anyone. Whoever runs under it then, a job of no display
// or a client showing windows of its own, the kept window names nobody;
// nor, while it lasts, does anything else under that pid, as which of its
// clients is live cannot be told. The test runs itself again in a pid
// namespace of its own, where it can hand the pid on.
TEST(SessionFacts, AWindowKeptAfterItsClientLeftNamesNobody) {
    if (std::getenv(ownPidsMark)) return keptWindowUnderATakenPid();
    test::rerunWithOwnPids("SessionFacts.AWindowKeptAfterItsClientLeftNamesNobody", ownPidsMark);
}

// Process starts are counted in clock ticks after boot: returns once a
// process started now starts in a later tick than whatever was met before.
void awaitNextClockTick() {
    const auto ticks = [] {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        const auto perSecond = ProcTable::ticksPerSecond();
        return now.tv_sec * perSecond + now.tv_nsec / (1'000'000'000 / perSecond);
    };
    for (const auto met = ticks(); ticks() == met;) ::usleep(1000);
}

void keptWindowUnderAWorkerOfAnotherClient() {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const std::int32_t self = ::getpid();
    const auto own = desk.window(self, "kestrova", "Kestrova");
    const std::vector<DesktopSession::Window> ownOnly{{self, "kestrova", "Kestrova"}};
    ManualClock clock{1000};
    auto keptWindow = [&x] {
        return std::make_unique<test::ChildClient>(x.name(), [](test::X11Desktop& d) {
            const auto w = d.window(::getpid(), "editor", "Editor");
            d.keepWindowsAfterExit();
            return w;
        });
    };

    // Met while its client ran; the client leaves, and a worker forked from
    // another client, holding that client's connection, gets its pid.
    auto editor = keptWindow();
    ASSERT_NE(editor->window(), XCB_WINDOW_NONE);
    const pid_t left = editor->pid();
    desk.rootWindows("_NET_CLIENT_LIST", {own, editor->window()});
    EXPECT_EQ(sorted(SessionFacts::current(clock, x.name()).windows),
              sorted({{self, "kestrova", "Kestrova"}, {left, "editor", "Editor"}}));
    editor->end();
    awaitNextClockTick();
    {
        test::ClientWithWorker gui(x.name(), left);
        ASSERT_EQ(gui.worker(), left);
        EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly) << "its connection is its client's too";
        gui.endClient();
        clock.advance(61);
        EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly) << "started after the window was met";
    }

    // Met only once the worker runs under its client's pid: the connection
    // it holds is still another's.
    auto later = keptWindow();
    ASSERT_NE(later->window(), XCB_WINDOW_NONE);
    const pid_t gone = later->pid();
    later->end();
    test::ClientWithWorker gui(x.name(), gone);
    ASSERT_EQ(gui.worker(), gone);
    desk.rootWindows("_NET_CLIENT_LIST", {own, editor->window(), later->window()});
    EXPECT_EQ(SessionFacts::current(clock, x.name()).windows, ownOnly);
}

// A pid counts for a window only while the connection its process holds is
// its own. A worker forked from a client keeps that client's connection,
// and the server knows that connection under the client's pid, never the
// worker's: under the pid of a client that left its window behind, the
// worker would pass for it. Refused while the client still holds the same
// connection, and, once it left, because the worker started after the
// window was first met. Runs in a pid namespace of its own.
TEST(SessionFacts, AWorkerHoldingAnotherClientsConnectionIsNoWindowsClient) {
    if (std::getenv(ownPidsMark)) return keptWindowUnderAWorkerOfAnotherClient();
    test::rerunWithOwnPids("SessionFacts.AWorkerHoldingAnotherClientsConnectionIsNoWindowsClient", ownPidsMark);
}

// Where the kernel cannot tell which process holds which connection to the
// server (here a network namespace other than the server's, whose socket
// diagnostics list none of its sockets), no window names an application;
// the processes drawing the desktop, a dock or the window manager's check
// window are still the desktop's own, as windows only ever keep a process.
TEST(SessionFacts, WithoutTheServersSocketsOnlyTheDesktopsOwnWindowsCount) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const auto drawn = [&x](const char* name, std::vector<const char*> types) { return drawnBy(x, name, types); };
    const auto background = drawn("pcmanfm-qt", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    const auto dock = drawn("plank", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const auto plain = drawn("mousepad", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const auto manager = drawn("openbox", {});
    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {manager->window()});
    desk.rootWindows("_NET_CLIENT_LIST", {background->window(), dock->window(), plain->window()});

    // Namespaces are a thread's own: this one leaves the test's as it was.
    std::optional<DesktopSession> facts;
    std::string refused;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            refused = std::strerror(errno);
            return;
        }
        ManualClock clock{1000};
        facts = SessionFacts::current(clock, x.name());
    }).join();
    if (!refused.empty()) GTEST_SKIP() << "no network namespace of our own here: " << refused;
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->shellPids, (std::set<std::int32_t>{background->pid(), dock->pid(), manager->pid()}));
    EXPECT_EQ(facts->windows, std::vector<DesktopSession::Window>{});
}

// A process drawing the desktop (a file manager's desktop) or a dock is
// the desktop's own, as its window manager and tray are; an ordinary
// window makes nobody so.
TEST(SessionFacts, ProcessesDrawingTheDesktopOrADockAreTheDesktops) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    const auto drawn = [&x](const char* name, std::vector<const char*> types) { return drawnBy(x, name, types); };
    const auto background = drawn("pcmanfm-qt", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    const auto dock = drawn("plank", {"_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DOCK"});
    const auto plain = drawn("mousepad", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const auto untyped = drawn("xterm", {});
    desk.rootWindows("_NET_CLIENT_LIST", {background->window(), dock->window(), plain->window(), untyped->window()});
    ManualClock clock{1000};
    const auto facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{background->pid(), dock->pid()}));
    EXPECT_EQ(facts.windows.size(), 4u);
}

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

void askOnThePrivateBus() {
    int argc = 1;
    char name[] = "session-facts-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ManualClock clock{1000};
    const std::string noDisplay = "garbage";
    EXPECT_EQ(SessionFacts::current(clock, noDisplay), DesktopSession{});

    // A notification server and a status-notifier watcher come, on a
    // connection of this process: the bus names it as their owner, once
    // the minute is over.
    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "services");
    ASSERT_TRUE(services.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(services.registerService("org.kde.StatusNotifierWatcher"));
    clock.advance(30);
    EXPECT_EQ(SessionFacts::current(clock, noDisplay), DesktopSession{});
    clock.advance(30);
    EXPECT_EQ(SessionFacts::current(clock, noDisplay).shellPids, (std::set<std::int32_t>{::getpid()}));
    QDBusConnection::disconnectFromBus("services");
}

// The bus is asked only inside the application, on a session bus of its
// own: the test runs itself again under dbus-run-session.
TEST(SessionFacts, TheSessionBusNamesTheNotificationAndStatusNotifierOwners) {
    if (std::getenv(privateBusMark)) return askOnThePrivateBus();
    test::rerunOnPrivateBus("SessionFacts.TheSessionBusNamesTheNotificationAndStatusNotifierOwners", privateBusMark);
}

}  // namespace
}  // namespace kestrova
