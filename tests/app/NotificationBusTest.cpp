/*
 * Tests the notification path end to end over a real D-Bus session bus, with a fake service
 * standing in for the desktop. A Notifier hands requests to DesktopNotifications, which sends them
 * through DBusNotificationServer; the fake records the Notify arguments and returns an id, and
 * signals sent back by hand play the user's answers. Each test first starts itself again on a
 * private bus, and only that inner run does the checks. Replies and signals arrive through the Qt
 * event loop, so the steps wait by turning it.
 */
#include "app/DesktopNotifications.h"
#include "app/Notifier.h"
#include "platform/desktop/NotificationServer.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Set in the environment of the inner run only; its presence is what tells the two runs apart.
constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";
// One string serves both as the bus name the fake owns and as the interface of the signals it
// sends.
constexpr const char* iface = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";

// The desktop's notification service: notes each Notify and answers with an
// id, the replaced one's when it replaces.
class FakeService final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // With no capabilities set, the call falls through to the check below and is left
        // unhandled.
        if (message.member() == "GetCapabilities" && capabilities) {
            connection.send(message.createReply(QVariant(*capabilities)));
            return true;
        }
        if (message.member() != "Notify") return false;
        // Recorded before the reply goes out, so once the sender knows its id, the call is already
        // in the list.
        calls.push_back(message.arguments());
        // Zero means nothing is replaced and takes a new id: the first Notify gets 1. One that
        // replaces 1 gets 1 back, and next stays at 2.
        const uint replaces = message.arguments().value(1).toUInt();
        connection.send(message.createReply(QVariant::fromValue(replaces ? replaces : next++)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<QList<QVariant>> calls;
    uint next = 1;
    std::optional<QStringList> capabilities;  // none: GetCapabilities is not answered
};

// The signal carries the identity of the connection it is sent on, which lets a test speak as the
// real service or as somebody else.
void sendSignal(QDBusConnection& bus, const char* name, const QList<QVariant>& args) {
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, iface, name);
    signal.setArguments(args);
    bus.send(signal);
    // A round trip through the bus daemon: what this connection sent before
    // has been routed once the answer is back.
    bus.interface()->serviceOwner("org.freedesktop.DBus");
}

// The condition is tested before any event is processed, so one that already holds returns at
// once. After 10 s it returns without reporting anything, and a stalled step shows up in the
// checks that follow.
void turnUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!done() && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void talkOnThePrivateBus() {
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so these locals must live as long as app
    // does.
    char name[] = "notification-bus-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // Different connection names give three separate connections, each with its own address on the
    // bus; reusing a name would hand back the same one.
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "impostor");
    QDBusConnection ours = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "ours");
    ASSERT_TRUE(desktop.isConnected() && impostor.isConnected() && ours.isConnected());
    FakeService service;
    // The object goes up before the name is claimed, so whoever sees the name owned can already
    // call it.
    ASSERT_TRUE(desktop.registerVirtualObject(objectPath, &service));
    ASSERT_TRUE(desktop.registerService(iface));

    ManualClock clock{1'700'000'000};
    // Virtual time is never advanced here; everything awaited below comes from the bus.
    test::VirtualScheduler scheduler{clock};
    DBusNotificationServer server(ours);
    std::vector<std::pair<std::string, NotificationRequest>> answers;
    DesktopNotifications backend(server, scheduler, clock, [&](const std::string& action, const NotificationRequest& r) {
        answers.emplace_back(action, r);
    });
    Notifier notifier(&backend, true, [] { return std::int64_t{8}; });
    notifier.setup();

    AppUsage a;
    a.id = "com.a";
    a.name = "Alpha";
    a.cores = 1;
    AppUsage b = a;
    b.id = "com.b";
    b.name = "Beta";
    notifier.slow({a, b});
    // Waits for the id rather than for the recorded call, as the id reaches the backend only with
    // the reply, a little later.
    turnUntil([&] { return backend.shownAs("slow").has_value(); });
    ASSERT_EQ(backend.shownAs("slow"), 1u);
    ASSERT_EQ(service.calls.size(), 1u);
    const auto& first = service.calls[0];
    EXPECT_EQ(first.value(0).toString(), "Kestrova");
    // Nothing was shown before, so there is nothing to replace.
    EXPECT_EQ(first.value(1).toUInt(), 0u);
    EXPECT_EQ(first.value(3).toString(), "Your computer is slowing down");
    // Keys and labels alternate. The "quit" and "show" pairs come from the category for two
    // applications; "default" stands before them for a click on the notification itself.
    EXPECT_EQ(first.value(5).toStringList(),
              (QStringList{"default", "Open", "quit", "Quit both", "show", "Show me"}));
    // -1 leaves it to the service how long the notification stays.
    EXPECT_EQ(first.value(7).toInt(), -1);

    // Another client of the bus cannot answer in the service's name.
    sendSignal(impostor, "ActionInvoked", {QVariant::fromValue(1u), QString("quit")});
    // The impostor's signal was already routed when this one is sent. Had it been accepted, "quit"
    // would be the first answer and the count would be 2.
    sendSignal(desktop, "ActionInvoked", {QVariant::fromValue(1u), QString("show")});
    turnUntil([&] { return !answers.empty(); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, "show");

    // The next slow notification replaces the shown one, and its answer
    // names the applications we posted, not anything from the bus.
    notifier.slow({b});
    turnUntil([&] { return service.calls.size() == 2; });
    // The second call names id 1, so the service answers with 1 again, and the signals below still
    // refer to that id.
    EXPECT_EQ(service.calls[1].value(1).toUInt(), 1u);
    EXPECT_EQ(service.calls[1].value(5).toStringList(), (QStringList{"default", "Open", "quit", "Quit it", "show", "Show me"}));
    sendSignal(desktop, "ActionInvoked", {QVariant::fromValue(1u), QString("quit")});
    turnUntil([&] { return answers.size() == 2; });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first, "quit");
    // The signal carries only an id and an action key; the application list comes from the request
    // kept under that id, here the second one with Beta alone.
    EXPECT_EQ(std::get<std::vector<std::string>>(answers[1].second.info.at("apps")), std::vector<std::string>{"com.b"});

    // Closed, it is forgotten.
    sendSignal(desktop, "NotificationClosed", {QVariant::fromValue(1u), QVariant::fromValue(2u)});
    turnUntil([&] { return !backend.shownAs("slow"); });
    EXPECT_FALSE(backend.shownAs("slow"));

    // Named connections stay open after their local handles are gone, so the name and then the
    // object are withdrawn before the service goes out of scope.
    desktop.unregisterService(iface);
    desktop.unregisterObject(objectPath);
}

// A service that reads markup gets a name's "&", "<" and ">" escaped, so it
// shows them as they are; one that reads plain text gets them as they are.
void markupOnThePrivateBus() {
    int argc = 1;
    char name[] = "notification-markup-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
    QDBusConnection ours = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "ours");
    ASSERT_TRUE(desktop.isConnected() && ours.isConnected());
    FakeService service;
    ASSERT_TRUE(desktop.registerVirtualObject(objectPath, &service));
    ASSERT_TRUE(desktop.registerService(iface));

    ManualClock clock{1'700'000'000};
    test::VirtualScheduler scheduler{clock};
    DBusNotificationServer server(ours);
    // No answer is sent in this function, so the answer callback stays empty.
    DesktopNotifications backend(server, scheduler, clock, {});
    Notifier notifier(&backend, true, [] { return std::int64_t{8}; });
    notifier.setup();
    AppUsage a;
    a.id = "com.a";
    // The line break must come out as a space in all three bodies, whether or not the markup
    // characters are escaped.
    a.name = "R&D <b>Tools</b>\nBeta";
    a.cores = 1;
    const struct {
        const char* what;
        std::optional<QStringList> capabilities;
        // Only the start of the body; the sentence goes on after it.
        QString body;
    } cases[] = {
        {"markup read", QStringList{"actions", "body", "body-markup"},
         "R&amp;D &lt;b&gt;Tools&lt;/b&gt; Beta is keeping"},
        {"plain text", QStringList{"actions", "body"}, "R&D <b>Tools</b> Beta is keeping"},
        {"no capabilities told", std::nullopt, "R&D <b>Tools</b> Beta is keeping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One backend serves all cases, so the bodies match only if it goes by what the service
        // tells at the time, not by an answer kept from the first case.
        service.capabilities = c.capabilities;
        // Calls pile up over the cases, so each one waits for growth from its own starting count.
        const std::size_t before = service.calls.size();
        notifier.slow({a});
        turnUntil([&] { return service.calls.size() > before; });
        ASSERT_EQ(service.calls.size(), before + 1);
        const QString body = service.calls.back().value(4).toString();
        EXPECT_TRUE(body.startsWith(c.body)) << body.toStdString();
        EXPECT_EQ(service.calls.back().value(3).toString(), "Your computer is slowing down");
    }
    desktop.unregisterService(iface);
    desktop.unregisterObject(objectPath);
}

// On a session bus of its own, as the test below.
TEST(NotificationBus, BodiesAreEscapedWhereTheServiceReadsMarkup) {
    if (std::getenv(privateBusMark)) return markupOnThePrivateBus();
    // The string must stay equal to this test's suite and name, since it selects what the inner
    // run executes; a rename has to change both.
    test::rerunOnPrivateBus("NotificationBus.BodiesAreEscapedWhereTheServiceReadsMarkup", privateBusMark);
}

// The checks need a session bus of their own: the test runs itself again
// under dbus-run-session, so no real desktop ever shows these.
TEST(NotificationBus, ActionsReplacedIdsAndAnswersOnAPrivateBus) {
    if (std::getenv(privateBusMark)) return talkOnThePrivateBus();
    test::rerunOnPrivateBus("NotificationBus.ActionsReplacedIdsAndAnswersOnAPrivateBus", privateBusMark);
}

}  // namespace
}  // namespace kestrova
