#include "app/TimerScheduler.h"
#include "engine/monitor/Actions.h"
#include "platform/desktop/RebootPrompt.h"
#include "tests/support/FixtureApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace kestrova {
namespace {

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

// GNOME's session manager, answering every call; with `cancels`, holding
// the reply while its dialog is open, as gnome-session 43 does, until the
// user presses Cancel.
class FakeGnome final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        ++calls;
        if (!cancels) {
            connection.send(message.createReply());
            return true;
        }
        QTimer::singleShot(300, [message, connection] {
            connection.send(message.createErrorReply(
                "org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19", "Operation was cancelled"));
        });
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    int calls = 0;
    bool cancels = false;
};

// The restart fix through the desktop's prompt, with the real timers.
Actions::Outcome restartOnTheBus() {
    TimerScheduler scheduler;
    Actions::LiveProcessControl processes;
    Actions::LiveAppControl apps(processes);
    Actions::Services services{scheduler, processes, apps,
                               [](double limit, RebootPrompt::Answer answer) {
                                   RebootPrompt::ask(limit, std::move(answer));
                               }};
    std::optional<Actions::Outcome> got;
    Actions::restart(services, [&](Actions::Outcome o) { got = o; });
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!got && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return got.value_or(Actions::Outcome::failed("no answer"));
}

void restartOnThePrivateBus() {
    int argc = 1;
    char name[] = "restart-prompt-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    EXPECT_EQ(restartOnTheBus(),
              Actions::Outcome::failed("Your desktop did not open its restart dialog. Restart from its own menu."));

    QDBusConnection gnome = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "gnome");
    FakeGnome manager;
    ASSERT_TRUE(gnome.registerVirtualObject("/org/gnome/SessionManager", &manager));
    ASSERT_TRUE(gnome.registerService("org.gnome.SessionManager"));
    EXPECT_EQ(restartOnTheBus(), Actions::Outcome::done());
    EXPECT_EQ(manager.calls, 1);

    // The user cancels GNOME's dialog: that was their choice, and no failure
    // is claimed.
    manager.cancels = true;
    EXPECT_EQ(restartOnTheBus(), Actions::Outcome::done());
    EXPECT_EQ(manager.calls, 2);
    gnome.unregisterObject("/org/gnome/SessionManager");
    QDBusConnection::disconnectFromBus("gnome");
}

// On a session bus of its own, so no real desktop is ever asked.
TEST(RestartPrompt, TheFixAnswersWhatTheDesktopSaid) {
    if (std::getenv(privateBusMark)) return restartOnThePrivateBus();
    test::rerunOnPrivateBus("RestartPrompt.TheFixAnswersWhatTheDesktopSaid", privateBusMark);
}

}  // namespace
}  // namespace kestrova
