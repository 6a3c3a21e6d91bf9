#include "platform/desktop/SessionFacts.h"
#include "platform/desktop/XcbReplies.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kestrova {
namespace {

// What a window manager, a tray and a few applications put on a display.
class Desktop {
public:
    explicit Desktop(const std::string& name) : display_(Xcb::open(name)) {}
    bool ready() const { return display_.has_value(); }

    xcb_window_t window(std::uint32_t pid, const std::string& instance = "", const std::string& windowClass = "") {
        xcb_connection_t* c = display_->get();
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, display_->screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, display_->screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, made("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!instance.empty()) {
            const std::string both = instance + '\0' + windowClass + '\0';
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(both.size()), both.data());
        }
        roundTrip(c);
        return w;
    }
    void rootWindows(const char* property, const std::vector<xcb_window_t>& windows) {
        xcb_connection_t* c = display_->get();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, display_->screen->root, made(property), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
        roundTrip(c);
    }
    void ownTray(xcb_window_t w) {
        xcb_connection_t* c = display_->get();
        xcb_set_selection_owner(c, w, made("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        roundTrip(c);
    }

private:
    xcb_atom_t made(const char* name) {
        const auto cookie = xcb_intern_atom(display_->get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        Xcb::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(display_->get(), cookie, nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    static void roundTrip(xcb_connection_t* c) {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    std::optional<Xcb::Display> display_;
};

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
    Desktop desk(x.name());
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
    desk.ownTray(desk.window(222));
    EXPECT_EQ(SessionFacts::current(clock, x.name()).shellPids, (std::set<std::int32_t>{111}));
    clock.advance(60);
    facts = SessionFacts::current(clock, x.name());
    EXPECT_EQ(facts.shellPids, (std::set<std::int32_t>{111, 222}));
    EXPECT_EQ(facts.windows.size(), 2u);
}

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";
constexpr const char* busRunner = "/usr/bin/dbus-run-session";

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
    if (::access(busRunner, X_OK) != 0)
        GTEST_SKIP() << busRunner << " is missing (Debian package dbus, which scripts/setup installs)";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    test::becomeSubreaper();
    const auto run = test::runProgram(
        busRunner,
        {"--", self, "--gtest_filter=SessionFacts.TheSessionBusNamesTheNotificationAndStatusNotifierOwners"},
        {{privateBusMark, "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    test::reapAdopted();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(
        run.output.find("[       OK ] SessionFacts.TheSessionBusNamesTheNotificationAndStatusNotifierOwners"),
        std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kestrova
