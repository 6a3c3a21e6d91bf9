#include "platform/desktop/SessionFacts.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/platform/desktop/X11Desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <unistd.h>
#include <cstdlib>

namespace kestrova {
namespace {

std::vector<DesktopSession::Window> sorted(std::vector<DesktopSession::Window> windows) {
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return windows;
}

// The window manager's check window and the tray's owner name the desktop's
// own processes; the client list names the windows and who drew them. A new
// window list is seen at the next ask; what the root does not announce (a
// new tray) waits for the minute.
TEST(SessionFacts, TheDisplayNamesTheDesktopsProcessesAndTheWindows) {
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    test::X11Desktop desk(x.name());
    ASSERT_TRUE(desk.ready());
    ManualClock clock{1000};
    // No window manager yet: nothing.
    EXPECT_EQ(SessionFacts::current(clock, x.name()), DesktopSession{});

    desk.rootWindows("_NET_SUPPORTING_WM_CHECK", {desk.window(111)});
    const auto browser = desk.window(333, "chromium", "Chromium");
    const auto noPid = desk.window(0, "anon", "Anon");
    desk.rootWindows("_NET_CLIENT_LIST", {browser, noPid});
    auto facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{111}));
    EXPECT_EQ(facts.windows, (std::vector<DesktopSession::Window>{{333, "chromium", "Chromium"}}));

    clock.advance(3);
    const auto editor = desk.window(444, "code", "Code");
    desk.rootWindows("_NET_CLIENT_LIST", {browser, editor});
    facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(sorted(facts.windows),
              (std::vector<DesktopSession::Window>{{333, "chromium", "Chromium"}, {444, "code", "Code"}}));

    clock.advance(3);
    desk.ownSelection("_NET_SYSTEM_TRAY_S0", desk.window(222));
    EXPECT_EQ(SessionFacts::current(clock, x.name()).shellPids, (std::set<std::int32_t>{111}));
    clock.advance(60);
    facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{111, 222}));
    EXPECT_EQ(facts.windows.size(), 2u);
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
