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
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

// A desktop's session service on the private bus: it notes every call and
// answers it, or refuses it with an error.
class FakeDesktop final : public QDBusVirtualObject {
public:
    explicit FakeDesktop(bool refuses) : refuses_(refuses) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message.interface().toStdString() + "." + message.member().toStdString());
        arguments = message.arguments();
        connection.send(refuses_ ? message.createErrorReply(QDBusError::AccessDenied, "no")
                                 : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<std::string> calls;
    QList<QVariant> arguments;

private:
    bool refuses_;
};

struct Desktop {
    const char* service;
    const char* path;
    bool refuses = false;
};

// Registers the fake desktops on a connection of their own, asks, and turns
// the event loop until the answer came.
struct Round {
    std::optional<bool> answer;
    bool answeredInsideTheCall = false;
    std::vector<std::unique_ptr<FakeDesktop>> desktops;
};

Round ask(const std::vector<Desktop>& desktops, const QString& connectionName, const std::string& current = "",
          std::vector<std::string>* launched = nullptr) {
    Round round;
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    EXPECT_TRUE(service.isConnected());
    for (const auto& d : desktops) {
        round.desktops.push_back(std::make_unique<FakeDesktop>(d.refuses));
        EXPECT_TRUE(service.registerVirtualObject(d.path, round.desktops.back().get()));
        EXPECT_TRUE(service.registerService(d.service));
    }
    RebootPrompt::Desktops running{current, [launched](const std::string& program) {
                                       if (launched) launched->push_back(program);
                                       return launched != nullptr;
                                   }};
    RebootPrompt::ask(QDBusConnection::sessionBus(), running, 5, [&](bool opened) { round.answer = opened; });
    round.answeredInsideTheCall = round.answer.has_value();
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!round.answer && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (const auto& d : desktops) {
        service.unregisterService(d.service);
        service.unregisterObject(d.path);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return round;
}

void askOnThePrivateBus() {
    int argc = 1;
    char name[] = "reboot-prompt-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // No desktop at all: no dialog.
    auto none = ask({}, "none");
    EXPECT_EQ(none.answer, false);
    EXPECT_FALSE(none.answeredInsideTheCall);

    // GNOME's session manager answers; nothing else is asked.
    auto gnome = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager"},
                      {"org.kde.LogoutPrompt", "/LogoutPrompt"}},
                     "gnome");
    EXPECT_EQ(gnome.answer, true);
    EXPECT_EQ(gnome.desktops[0]->calls, std::vector<std::string>{"org.gnome.SessionManager.Reboot"});
    EXPECT_TRUE(gnome.desktops[1]->calls.empty());

    // A refusal passes the question on, to KDE and then XFCE's dialog.
    auto xfce = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager", true},
                     {"org.kde.LogoutPrompt", "/LogoutPrompt", true},
                     {"org.xfce.SessionManager", "/org/xfce/SessionManager"}},
                    "xfce");
    EXPECT_EQ(xfce.answer, true);
    EXPECT_EQ(xfce.desktops[1]->calls, std::vector<std::string>{"org.kde.LogoutPrompt.promptReboot"});
    EXPECT_EQ(xfce.desktops[2]->calls, std::vector<std::string>{"org.xfce.Session.Manager.Logout"});
    EXPECT_EQ(xfce.desktops[2]->arguments, (QList<QVariant>{QVariant(true), QVariant(true)}));

    // The running desktop is asked first: Cinnamon's dialog, though GNOME's
    // session manager is there too.
    auto cinnamon = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager"},
                         {"org.cinnamon.SessionManager", "/org/cinnamon/SessionManager"}},
                        "cinnamon", "X-Cinnamon");
    EXPECT_EQ(cinnamon.answer, true);
    EXPECT_EQ(cinnamon.desktops[1]->calls, std::vector<std::string>{"org.cinnamon.SessionManager.Reboot"});
    EXPECT_TRUE(cinnamon.desktops[0]->calls.empty());

    // MATE's shutdown dialog, where restart is one choice.
    auto mate = ask({{"org.mate.SessionManager", "/org/mate/SessionManager"}}, "mate", "MATE");
    EXPECT_EQ(mate.answer, true);
    EXPECT_EQ(mate.desktops[0]->calls, std::vector<std::string>{"org.mate.SessionManager.Shutdown"});

    // LXQt's session manager would restart without asking: its leave dialog
    // is started instead, and the session manager is never called.
    std::vector<std::string> launched;
    auto lxqt = ask({{"org.lxqt.session", "/LXQtSession"}}, "lxqt", "LXQt", &launched);
    EXPECT_EQ(lxqt.answer, true);
    EXPECT_EQ(launched, std::vector<std::string>{"lxqt-leave"});
    EXPECT_TRUE(lxqt.desktops[0]->calls.empty());

    // A leave dialog that cannot be started opened nothing.
    auto noLeave = ask({{"org.lxqt.session", "/LXQtSession"}}, "no-leave", "LXQt");
    EXPECT_EQ(noLeave.answer, false);
}

TEST(RebootPrompt, TheRunningDesktopIsAskedFirst) {
    using V = std::vector<std::string>;
    const V all{"gnome", "kde", "xfce", "cinnamon", "mate", "lxqt"};
    EXPECT_EQ(RebootPrompt::order(""), all);
    EXPECT_EQ(RebootPrompt::order("Openbox"), all);
    EXPECT_EQ(RebootPrompt::order("KDE"), (V{"kde", "gnome", "xfce", "cinnamon", "mate", "lxqt"}));
    EXPECT_EQ(RebootPrompt::order("X-Cinnamon"), (V{"cinnamon", "gnome", "kde", "xfce", "mate", "lxqt"}));
    EXPECT_EQ(RebootPrompt::order("ubuntu:GNOME"), all);
    EXPECT_EQ(RebootPrompt::order("LXQt:MATE"), (V{"lxqt", "mate", "gnome", "kde", "xfce", "cinnamon"}));
}

// The checks need a session bus of their own: the test runs itself again
// under dbus-run-session, so no real desktop is ever asked.
TEST(RebootPrompt, AsksEachDesktopOnAPrivateBusUntilOneAnswers) {
    if (std::getenv(privateBusMark)) return askOnThePrivateBus();
    test::rerunOnPrivateBus("RebootPrompt.AsksEachDesktopOnAPrivateBusUntilOneAnswers", privateBusMark);
}

}  // namespace
}  // namespace kestrova
