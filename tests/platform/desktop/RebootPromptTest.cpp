#include "platform/desktop/RebootPrompt.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";
// Set for a copy of this binary that plays MATE's session manager: the file
// each call it gets is written to.
constexpr const char* playMateMark = "KESTROVA_PLAY_MATE";
constexpr const char* playMateTest = "RebootPromptChild.PlaysMatesSessionManager";
// Set for a copy of this binary that plays a desktop leaving the bus in the
// middle of a call: the file the call is written to; the desktop's name and
// path are in the two below.
constexpr const char* playLeavingMark = "KESTROVA_PLAY_LEAVING";
constexpr const char* leavingServiceMark = "KESTROVA_LEAVING_SERVICE";
constexpr const char* leavingPathMark = "KESTROVA_LEAVING_PATH";
constexpr const char* playLeavingTest = "RebootPromptChild.PlaysADesktopThatLeavesMidCall";
// Set, to the fixture tree, for the run on a bus that could start KDE's,
// XFCE's and Cinnamon's names.
constexpr const char* startableMark = "KESTROVA_PRIVATE_BUS_STARTABLE";
constexpr const char* onlyRunningTest = "RebootPrompt.AsksOnlyDesktopsThatRunAndNoneAfterOneThatHangs";
// Set, to the fixture tree, for the run on a bus that starts KDE's logout
// greeter when it is called.
constexpr const char* greeterMark = "KESTROVA_PRIVATE_BUS_GREETER";
constexpr const char* greeterTest = "RebootPrompt.PlasmasSessionHasTheBusStartItsLogoutGreeter";
// Set, to the fixture tree, where the bus starts this binary as KDE's
// logout greeter: it writes each call it gets to the tree's "calls", and
// refuses it where the tree holds "refuse".
constexpr const char* playGreeterMark = "KESTROVA_PLAY_GREETER";
constexpr const char* playGreeterTest = "RebootPromptChild.PlaysPlasmasLogoutGreeter";
const std::vector<std::string> desktopNames{"org.gnome.SessionManager", "org.kde.LogoutPrompt",
                                            "org.xfce.SessionManager",  "org.cinnamon.SessionManager",
                                            "org.mate.SessionManager",  "org.lxqt.session"};
const std::vector<std::string> startableNames{"org.kde.LogoutPrompt", "org.xfce.SessionManager",
                                              "org.cinnamon.SessionManager"};

// `cancels` and `late` hold the reply as gnome-session 43 does while its
// dialog is open: `cancels` then answers the user's Cancel with GIO's
// cancelled error, `late` confirms only once the asker has stopped waiting.
enum class Replies { yes, no, never, cancels, late };

// A desktop's session service on the private bus: it notes every call and
// answers it, refuses it with an error, or hangs and never replies.
class FakeDesktop final : public QDBusVirtualObject {
public:
    explicit FakeDesktop(Replies replies) : replies_(replies) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message.interface().toStdString() + "." + message.member().toStdString());
        arguments = message.arguments();
        held_ = message;
        if (replies_ == Replies::cancels) {
            // The user reads the dialog a moment, then presses Cancel.
            QTimer::singleShot(300, [message, connection] {
                connection.send(message.createErrorReply(
                    "org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19", "Operation was cancelled"));
            });
            return true;
        }
        if (replies_ == Replies::yes || replies_ == Replies::no)
            connection.send(replies_ == Replies::no ? message.createErrorReply(QDBusError::AccessDenied, "no")
                                                    : message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    // The held reply of `late`: the restart confirmed.
    void confirm(const QDBusConnection& connection) const {
        if (replies_ == Replies::late && !calls.empty()) connection.send(held_.createReply());
    }

    std::vector<std::string> calls;
    QList<QVariant> arguments;

private:
    Replies replies_;
    QDBusMessage held_;
};

struct Desktop {
    const char* service;
    const char* path;
    Replies replies = Replies::yes;
};

// Registers the fake desktops on a connection of their own, reads the note
// the restart sheet would show, asks within `limit` seconds, and turns the
// event loop until the answer came.
struct Round {
    bool answered = false;
    std::optional<bool> answer;  // none: not answered yet
    std::string instead;
    std::string note;
    bool answeredInsideTheCall = false;
    int answers = 0;
    std::vector<std::unique_ptr<FakeDesktop>> desktops;
};

Round ask(const std::vector<Desktop>& desktops, const QString& connectionName, const std::string& current = "",
          std::vector<std::string>* launched = nullptr, double limit = 5) {
    Round round;
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    EXPECT_TRUE(service.isConnected());
    for (const auto& d : desktops) {
        round.desktops.push_back(std::make_unique<FakeDesktop>(d.replies));
        EXPECT_TRUE(service.registerVirtualObject(d.path, round.desktops.back().get()));
        EXPECT_TRUE(service.registerService(d.service));
    }
    std::optional<std::string> note;
    const RebootPrompt::Watch watch(QDBusConnection::sessionBus(), current, [&](const std::string& n) { note = n; });
    RebootPrompt::Desktops running{current, [launched](const std::string& program) {
                                       if (launched) launched->push_back(program);
                                       return launched != nullptr;
                                   }};
    RebootPrompt::ask(QDBusConnection::sessionBus(), running, limit, [&](auto opened, const std::string& instead) {
        round.answered = true;
        ++round.answers;
        round.answer = opened;
        round.instead = instead;
    });
    round.answeredInsideTheCall = round.answered;
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while ((!round.answered || !note) && guard.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    round.note = note.value_or("");
    // A reply held past the limit comes now, and is answered by nothing.
    for (const auto& d : round.desktops) d->confirm(service);
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    QCoreApplication::processEvents();
    for (const auto& d : desktops) {
        service.unregisterService(d.service);
        service.unregisterObject(d.path);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return round;
}

bool says(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

// MATE's session manager as Debian 12 ships it (mate-session 1.26): it owns
// GNOME's name at GNOME's path, with the methods below and no Reboot; any
// other method is unknown to it. Each call is written to `calls`.
class MatesSessionManager final : public QDBusVirtualObject {
public:
    explicit MatesSessionManager(std::string calls) : calls_(std::move(calls)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::ofstream(calls_, std::ios::app) << message.interface().toStdString() << "."
                                             << message.member().toStdString() << "\n";
        static const QStringList methods{"Setenv", "InitializationError", "RegisterClient", "UnregisterClient",
                                         "Inhibit", "Uninhibit", "IsInhibited", "GetClients", "GetInhibitors",
                                         "IsAutostartConditionHandled", "Shutdown", "CanShutdown", "Logout",
                                         "RequestShutdown", "RequestReboot", "IsSessionRunning"};
        connection.send(methods.contains(message.member())
                            ? message.createReply()
                            : message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::string calls_;
};

// Notes the call it gets, then ends at once without answering it.
class LeavesMidCall final : public QDBusVirtualObject {
public:
    explicit LeavesMidCall(std::string calls) : calls_(std::move(calls)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::ofstream(calls_) << message.interface().toStdString() << "." << message.member().toStdString();
        std::_Exit(0);
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::string calls_;
};

// Plasma's logout greeter: notes the call, answers it (or refuses it), then
// ends, as the greeter does once its dialog closes.
class LogoutGreeter final : public QDBusVirtualObject {
public:
    explicit LogoutGreeter(std::string root) : root_(std::move(root)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::ofstream(root_ + "/calls", std::ios::app)
            << message.interface().toStdString() << "." << message.member().toStdString() << "\n";
        connection.send(std::filesystem::exists(root_ + "/refuse")
                            ? message.createErrorReply(QDBusError::AccessDenied, "no")
                            : message.createReply());
        // Ends once the bus has passed the reply on: the bus answers a call
        // sent after it only after it.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::string root_;
};

// `program`, a copy of this test binary, running its test `test` beside
// this one with `env`; waits until it owns `service` on the session bus.
std::unique_ptr<test::ProgramBeside> startOwning(const char* service, const std::string& program, const char* test,
                                                 const std::map<std::string, std::string>& env) {
    QDBusServiceWatcher owned(service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    bool registered = false;
    QObject::connect(&owned, &QDBusServiceWatcher::serviceRegistered, [&] { registered = true; });
    auto started = std::make_unique<test::ProgramBeside>(
        program, std::vector<std::string>{std::string("--gtest_filter=") + test}, env);
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!registered && started->pid() > 0 && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(registered) << program << " never took " << service;
    return started;
}

// A copy of this test binary named mate-session, playing MATE's session
// manager on the session bus from a process of that name; gone with it.
class MateSession {
public:
    MateSession() : tree_("mate-session") {
        const std::string program = tree_.path("mate-session");
        std::filesystem::copy_file("/proc/self/exe", program);
        calls_ = tree_.path("calls");
        session_ = startOwning("org.gnome.SessionManager", program, playMateTest, {{playMateMark, calls_}});
    }

    // What it was asked, one "interface.method" a line.
    std::string calls() const { return std::filesystem::exists(calls_) ? test::slurp(calls_) : ""; }

private:
    test::FakeTree tree_;
    std::string calls_;
    std::unique_ptr<test::ProgramBeside> session_;
};

// A desktop's session service in a process of its own that ends without
// answering the first call it gets, as one that crashes does.
class LeavingDesktop {
public:
    explicit LeavingDesktop(const Desktop& desktop) : tree_("leaving-desktop"), calls_(tree_.path("calls")) {
        process_ = startOwning(desktop.service, std::filesystem::read_symlink("/proc/self/exe").string(),
                               playLeavingTest,
                               {{playLeavingMark, calls_},
                                {leavingServiceMark, desktop.service},
                                {leavingPathMark, desktop.path}});
    }

    // The call it got before it left: "interface.method", or empty.
    std::string call() const { return std::filesystem::exists(calls_) ? test::slurp(calls_) : ""; }

private:
    test::FakeTree tree_;
    std::string calls_;
    std::unique_ptr<test::ProgramBeside> process_;
};

// The session bus's daemon and the desktops on it, played by the test at
// the other end of a connection of its own: every name in `owned` is said
// to have an owner, yet a call to the desktop at path `gone` finds none, as
// when its session manager left the bus between the two.
class PeerBus final : public QDBusVirtualObject {
public:
    PeerBus(QStringList owned, std::string gone) : owned_(std::move(owned)), gone_(std::move(gone)) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.path() == "/org/freedesktop/DBus") {
            if (message.member() == "ListNames") return connection.send(message.createReply(owned_));
            if (message.member() == "NameHasOwner")
                return connection.send(message.createReply(owned_.contains(message.arguments().value(0).toString())));
            return connection.send(message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
        }
        calls.push_back(message.interface().toStdString() + "." + message.member().toStdString());
        // What dbus-daemon answers a call that may start nothing.
        if (message.path().toStdString() == gone_)
            return connection.send(message.createErrorReply("org.freedesktop.DBus.Error.NameHasNoOwner",
                                                            "Name \"" + message.interface() + "\" does not exist"));
        return connection.send(message.createReply());
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<std::string> calls;

private:
    QStringList owned_;
    std::string gone_;
};

// Asks on a connection to `bus`, played by the test; the answer.
std::optional<bool> askThePeerBus(PeerBus& bus) {
    QDBusServer server;
    std::optional<QDBusConnection> played;
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection& connection) {
        played = connection;
        EXPECT_TRUE(played->registerVirtualObject("/", &bus, QDBusConnection::SubPath));
    });
    const QDBusConnection peer = QDBusConnection::connectToPeer(server.address(), "peer-bus");
    EXPECT_TRUE(peer.isConnected()) << peer.lastError().message().toStdString();
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!played && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    bool answered = false;
    std::optional<bool> opened;
    RebootPrompt::ask(peer, RebootPrompt::Desktops{"", nullptr}, 5, [&](auto o, const std::string&) {
        answered = true;
        opened = o;
    });
    while (!answered && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(answered);
    QDBusConnection::disconnectFromPeer("peer-bus");
    return opened;
}

void askOnThePrivateBus() {
    int argc = 1;
    char name[] = "reboot-prompt-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // No desktop at all: no dialog, and the note says where to restart instead.
    auto none = ask({}, "none");
    EXPECT_EQ(none.answer, false);
    EXPECT_EQ(none.instead, "");
    EXPECT_FALSE(none.answeredInsideTheCall);
    EXPECT_TRUE(says(none.note, "restart from the desktop's own menu")) << none.note;

    // Each desktop alone, as its own session runs it: what it is asked for
    // never powers off when no one answers, and the note says what its dialog
    // does. A countdown that restarts is said, with the advice to save.
    const std::string countdown =
        "Your desktop asks you to confirm, then restarts by itself when its countdown ends: save your work first.";
    const std::string waits = "Nothing happens until you do.";
    struct Case {
        const char* current;
        Desktop desktop;
        std::vector<std::string> calls;  // the methods the desktop was asked
        std::vector<std::string> launched;
        bool opened;
        std::string note;  // words the note holds
    };
    const Case cases[] = {
        {"GNOME", {"org.gnome.SessionManager", "/org/gnome/SessionManager"}, {"org.gnome.SessionManager.Reboot"},
         {}, true, countdown},
        {"KDE", {"org.kde.LogoutPrompt", "/LogoutPrompt"}, {"org.kde.LogoutPrompt.promptReboot"}, {}, true,
         countdown},
        {"XFCE", {"org.xfce.SessionManager", "/org/xfce/SessionManager"}, {"org.xfce.Session.Manager.Logout"}, {},
         true, "Your desktop opens its log-out dialog, where you choose Restart. " + waits},
        {"X-Cinnamon", {"org.cinnamon.SessionManager", "/org/cinnamon/SessionManager"},
         {"org.cinnamon.SessionManager.Reboot"}, {}, true, countdown},
        // MATE's only dialog shuts down when its countdown ends: it is never
        // opened, and both the note and the answer say where MATE restarts.
        {"MATE", {"org.mate.SessionManager", "/org/mate/SessionManager"}, {}, {}, false,
         "Open System \u203A Shut Down\u2026 and choose Restart."},
        {"LXQt", {"org.lxqt.session", "/LXQtSession"}, {}, {"lxqt-leave"}, true,
         "Your desktop opens its leave dialog, where you choose Reboot. " + waits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        std::vector<std::string> launched;
        auto round = ask({c.desktop}, QString("alone-") + c.current, c.current, &launched);
        EXPECT_EQ(round.answer, c.opened);
        EXPECT_EQ(round.desktops[0]->calls, c.calls);
        EXPECT_EQ(launched, c.launched);
        EXPECT_TRUE(says(round.note, c.note)) << round.note;
        for (const auto& call : round.desktops[0]->calls)
            for (const char* powerOff : {".Shutdown", ".RequestShutdown", ".RequestReboot", ".Restart"})
                EXPECT_FALSE(call.ends_with(powerOff)) << call;
        const std::string instead = c.opened ? "" : "Restart from System \u203A Shut Down\u2026 instead.";
        EXPECT_TRUE(c.opened ? round.instead.empty() : says(round.instead, instead)) << round.instead;
    }

    // XFCE is asked for its dialog, never to act: show_dialog and allow_save.
    auto xfceAlone = ask({{"org.xfce.SessionManager", "/org/xfce/SessionManager"}}, "xfce-arguments", "XFCE");
    EXPECT_EQ(xfceAlone.desktops[0]->arguments, (QList<QVariant>{QVariant(true), QVariant(true)}));

    // GNOME's session manager answers; nothing else is asked.
    auto gnome = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager"},
                      {"org.kde.LogoutPrompt", "/LogoutPrompt"}},
                     "gnome");
    EXPECT_EQ(gnome.answer, true);
    EXPECT_EQ(gnome.desktops[0]->calls, std::vector<std::string>{"org.gnome.SessionManager.Reboot"});
    EXPECT_TRUE(gnome.desktops[1]->calls.empty());

    // A refusal is the running desktop's answer: no other desktop's dialog
    // is asked for after it, and none opened.
    auto refused = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager", Replies::no},
                        {"org.kde.LogoutPrompt", "/LogoutPrompt"},
                        {"org.xfce.SessionManager", "/org/xfce/SessionManager"}},
                       "refused");
    EXPECT_EQ(refused.answer, false);
    EXPECT_EQ(refused.instead, "");
    EXPECT_EQ(refused.desktops[0]->calls, std::vector<std::string>{"org.gnome.SessionManager.Reboot"});
    EXPECT_TRUE(refused.desktops[1]->calls.empty());
    EXPECT_TRUE(refused.desktops[2]->calls.empty());

    // The running desktop is asked first, and the note is its dialog's:
    // Cinnamon's, though GNOME's session manager is there too.
    auto cinnamon = ask({{"org.gnome.SessionManager", "/org/gnome/SessionManager"},
                         {"org.cinnamon.SessionManager", "/org/cinnamon/SessionManager"}},
                        "cinnamon", "X-Cinnamon");
    EXPECT_EQ(cinnamon.answer, true);
    EXPECT_EQ(cinnamon.desktops[1]->calls, std::vector<std::string>{"org.cinnamon.SessionManager.Reboot"});
    EXPECT_TRUE(cinnamon.desktops[0]->calls.empty());
    EXPECT_EQ(cinnamon.note, countdown);

    // A MATE session with LXQt's session manager beside it: MATE runs, so
    // no other dialog is opened in its place either.
    std::vector<std::string> launched;
    auto mate = ask({{"org.mate.SessionManager", "/org/mate/SessionManager"}, {"org.lxqt.session", "/LXQtSession"}},
                    "mate-first", "MATE", &launched);
    EXPECT_EQ(mate.answer, false);
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(mate.desktops[0]->calls.empty());

    // LXQt's session manager would restart without asking: its leave dialog
    // is started instead, and the session manager is never called.
    auto lxqt = ask({{"org.lxqt.session", "/LXQtSession"}}, "lxqt", "LXQt", &launched);
    EXPECT_EQ(lxqt.answer, true);
    EXPECT_EQ(launched, std::vector<std::string>{"lxqt-leave"});
    EXPECT_TRUE(lxqt.desktops[0]->calls.empty());

    // A leave dialog that cannot be started opened nothing.
    auto noLeave = ask({{"org.lxqt.session", "/LXQtSession"}}, "no-leave", "LXQt");
    EXPECT_EQ(noLeave.answer, false);

    // A desktop that leaves the bus in the middle of the call (it crashed)
    // opened no dialog, GNOME's no more than another's, and none is asked
    // after it.
    const struct {
        const char* current;
        Desktop leaving;
        Desktop other;
        std::string call;
    } leaving[] = {
        {"GNOME", {"org.gnome.SessionManager", "/org/gnome/SessionManager"}, {"org.kde.LogoutPrompt", "/LogoutPrompt"},
         "org.gnome.SessionManager.Reboot"},
        {"KDE", {"org.kde.LogoutPrompt", "/LogoutPrompt"}, {"org.gnome.SessionManager", "/org/gnome/SessionManager"},
         "org.kde.LogoutPrompt.promptReboot"},
    };
    for (const auto& c : leaving) {
        SCOPED_TRACE(std::string("leaving: ") + c.current);
        const LeavingDesktop desktop(c.leaving);
        const auto round = ask({c.other}, QString("leaving-") + c.current, c.current);
        EXPECT_EQ(round.answer, false);
        EXPECT_EQ(round.instead, "");
        EXPECT_EQ(desktop.call(), c.call);
        EXPECT_TRUE(round.desktops[0]->calls.empty());
    }

    // GNOME's name had an owner when the bus was asked, and none once it was
    // called: KDE's logout prompt, the next that runs, is asked.
    PeerBus peerBus({"org.gnome.SessionManager", "org.kde.LogoutPrompt"}, "/org/gnome/SessionManager");
    EXPECT_EQ(askThePeerBus(peerBus), true);
    EXPECT_EQ(peerBus.calls,
              (std::vector<std::string>{"org.gnome.SessionManager.Reboot", "org.kde.LogoutPrompt.promptReboot"}));

    // MATE as it ships: its session manager, a program named mate-session,
    // owns GNOME's name and has no Reboot. Known by that program, with or
    // without XDG_CURRENT_DESKTOP, it is never sent GNOME's Reboot, and the
    // note and the answer are MATE's.
    {
        const MateSession mateSession;
        for (const char* current : {"MATE", ""}) {
            SCOPED_TRACE(std::string("XDG_CURRENT_DESKTOP=") + current);
            auto shipped = ask({}, QString("mate-as-shipped-") + current, current);
            EXPECT_EQ(shipped.answer, false);
            EXPECT_TRUE(says(shipped.instead, "Restart from System \u203A Shut Down\u2026 instead.")) << shipped.instead;
            EXPECT_TRUE(says(shipped.note, "Open System \u203A Shut Down\u2026 and choose Restart.")) << shipped.note;
        }
        EXPECT_EQ(mateSession.calls(), "");
    }
}

// Asks the bus something no one else asks, so its place in the monitor's
// log marks a moment of the test.
void mark(const char* name) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call.setArguments({QString(name)});
    QDBusConnection::sessionBus().call(call);
}

void askOnlyRunningDesktops(const std::string& root) {
    int argc = 1;
    char name[] = "reboot-prompt-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const test::BusMonitor monitor(root + "/bus.log");
    ASSERT_TRUE(monitor.watching());

    // MATE as it ships, without XDG_CURRENT_DESKTOP: known by its session
    // manager, nothing at all is asked. KDE's, XFCE's and Cinnamon's names
    // have no owner (the bus could start them, but no session manager is
    // started by the bus): they are not even tried.
    {
        const MateSession mateSession;
        const auto mate = ask({}, "mate-without-current");
        EXPECT_EQ(mate.answer, false);
        EXPECT_TRUE(says(mate.instead, "Restart from System \u203A Shut Down\u2026 instead.")) << mate.instead;
        EXPECT_EQ(mateSession.calls(), "");
    }
    mark("app.kestrova.MateAnswered");

    // The running desktop's answer ends the walk, whatever it is: the other
    // desktop's name, owned by a program that would answer, is never asked
    // after it. gnome-session 43 holds its reply while its dialog is open: a
    // Cancel is the user's choice of a dialog that opened. Unanswered when
    // the limit runs out (never, or confirmed only later), its dialog may be
    // on screen or it may hang, and its words say both. KDE's and Cinnamon's
    // answer at once, XFCE's dialog does not count down: unanswered, they
    // have not answered yet. A short limit keeps the wait short.
    const std::string gnomeWords =
        "Your desktop's restart dialog should be open now. If none is, restart from the desktop's own menu.";
    const Desktop gnome{"org.gnome.SessionManager", "/org/gnome/SessionManager"};
    const Desktop kde{"org.kde.LogoutPrompt", "/LogoutPrompt"};
    const struct {
        const char* name;
        const char* current;
        Desktop running;
        Desktop other;
        std::optional<bool> opened;
        std::string instead;
    } unanswered[] = {
        {"cancelled", "", {gnome.service, gnome.path, Replies::cancels}, kde, true, ""},
        {"confirmed-late", "", {gnome.service, gnome.path, Replies::late}, kde, std::nullopt, gnomeWords},
        {"hung-gnome", "", {gnome.service, gnome.path, Replies::never}, kde, std::nullopt, gnomeWords},
        {"hung-kde", "KDE", {kde.service, kde.path, Replies::never}, gnome, std::nullopt, ""},
        {"hung-cinnamon", "X-Cinnamon",
         {"org.cinnamon.SessionManager", "/org/cinnamon/SessionManager", Replies::never}, gnome, std::nullopt, ""},
        {"hung-xfce", "XFCE", {"org.xfce.SessionManager", "/org/xfce/SessionManager", Replies::never}, kde,
         std::nullopt, ""},
    };
    std::vector<std::string> expectedCalls;
    for (const auto& c : unanswered) {
        SCOPED_TRACE(c.name);
        const auto round = ask({c.running, c.other}, c.name, c.current, nullptr, 2);
        EXPECT_TRUE(round.answered);
        EXPECT_EQ(round.answers, 1);
        EXPECT_EQ(round.answer, c.opened);
        EXPECT_EQ(round.instead, c.instead);
        EXPECT_EQ(round.desktops[0]->calls.size(), 1u);
        EXPECT_TRUE(round.desktops[1]->calls.empty());
        expectedCalls.push_back(round.desktops[0]->calls.empty()
                                    ? ""
                                    : c.running.service + std::string(" ") + round.desktops[0]->calls[0]);
    }
    mark("app.kestrova.HungAnswered");

    // What the bus carried, seen by dbus-monitor.
    ASSERT_TRUE(monitor.saw("app.kestrova.HungAnswered"));
    const auto seen = monitor.messages();
    const auto answered = std::find_if(seen.begin(), seen.end(), [](const std::string& m) {
        return m.find("app.kestrova.MateAnswered") != std::string::npos;
    });
    ASSERT_NE(answered, seen.end());
    EXPECT_EQ(test::callsTo({seen.begin(), answered}, desktopNames), std::vector<std::string>{});
    EXPECT_EQ(test::callsTo({answered, seen.end()}, desktopNames), expectedCalls);
}

// Whether `name` has an owner on the session bus.
bool owned(const char* name) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call.setArguments({QString(name)});
    return QDBusConnection::sessionBus().call(call).arguments().value(0).toBool();
}

void askPlasmasGreeter(const std::string& root) {
    int argc = 1;
    char name[] = "reboot-prompt-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string calls = root + "/calls";
    const auto greeterCalls = [&] { return std::filesystem::exists(calls) ? test::slurp(calls) : ""; };

    // No Plasma session: KDE does not run though the bus could start its
    // greeter, so the next desktop that runs is asked and the greeter is
    // never started.
    const Desktop gnome{"org.gnome.SessionManager", "/org/gnome/SessionManager"};
    const auto noPlasma = ask({gnome}, "no-plasma", "KDE");
    EXPECT_EQ(noPlasma.answer, true);
    EXPECT_EQ(noPlasma.desktops[0]->calls, std::vector<std::string>{"org.gnome.SessionManager.Reboot"});
    EXPECT_EQ(greeterCalls(), "");
    EXPECT_FALSE(owned("org.kde.LogoutPrompt"));

    // Plasma's session manager runs and its greeter does not yet: the bus
    // starts the greeter for the call, and its answer is the answer. The
    // session manager itself is never called.
    const struct {
        const char* name;
        bool refuses;
        bool opened;
    } cases[] = {{"greeter-answers", false, true}, {"greeter-refuses", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(calls);
        std::filesystem::remove(root + "/refuse");
        if (c.refuses) std::ofstream(root + "/refuse");
        const auto round = ask({{"org.kde.ksmserver", "/KSMServer"}}, c.name, "KDE");
        EXPECT_EQ(round.answer, c.opened);
        EXPECT_EQ(round.instead, "");
        EXPECT_EQ(greeterCalls(), "org.kde.LogoutPrompt.promptReboot\n");
        EXPECT_TRUE(round.desktops[0]->calls.empty());
        EXPECT_TRUE(says(round.note, "restarts by itself when its countdown ends")) << round.note;
        // The greeter ends after its answer: the next round starts its own.
        QElapsedTimer guard;  // against a hang only
        guard.start();
        while (owned("org.kde.LogoutPrompt") && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

// Run by the private-bus test as a program named mate-session.
TEST(RebootPromptChild, PlaysMatesSessionManager) {
    const char* calls = std::getenv(playMateMark);
    if (!calls) GTEST_SKIP() << "runs inside the private-bus tests of RebootPrompt";
    int argc = 1;
    char name[] = "mate-session";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    MatesSessionManager manager(calls);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerVirtualObject("/org/gnome/SessionManager", &manager));
    ASSERT_TRUE(bus.registerService("org.gnome.SessionManager"));
    app.exec();  // until killed
}

// Started by the private bus as Plasma's logout greeter.
TEST(RebootPromptChild, PlaysPlasmasLogoutGreeter) {
    const char* root = std::getenv(playGreeterMark);
    if (!root) GTEST_SKIP() << "runs inside the private-bus tests of RebootPrompt";
    int argc = 1;
    char name[] = "ksmserver-logout-greeter";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    LogoutGreeter greeter(root);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerVirtualObject("/LogoutPrompt", &greeter));
    ASSERT_TRUE(bus.registerService("org.kde.LogoutPrompt"));
    app.exec();  // until it answered
}

// Run by the private-bus tests as a desktop that leaves the bus mid-call.
TEST(RebootPromptChild, PlaysADesktopThatLeavesMidCall) {
    const char* calls = std::getenv(playLeavingMark);
    if (!calls) GTEST_SKIP() << "runs inside the private-bus tests of RebootPrompt";
    int argc = 1;
    char name[] = "leaving-desktop";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    LeavesMidCall desktop(calls);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerVirtualObject(std::getenv(leavingPathMark), &desktop));
    ASSERT_TRUE(bus.registerService(std::getenv(leavingServiceMark)));
    app.exec();  // until the call
}

TEST(RebootPrompt, TheDesktopExpectedIsTheFirstRunningInOrder) {
    using N = std::vector<std::string>;
    EXPECT_EQ(RebootPrompt::expected(N{}, "GNOME"), std::nullopt);
    EXPECT_EQ(RebootPrompt::expected(N{"org.freedesktop.Notifications"}, ""), std::nullopt);
    EXPECT_EQ(RebootPrompt::expected(N{"org.kde.LogoutPrompt"}, ""), "kde");
    // Plasma's logout greeter runs only once called: its session manager tells.
    EXPECT_EQ(RebootPrompt::expected(N{"org.kde.ksmserver", "org.xfce.SessionManager"}, ""), "kde");
    EXPECT_EQ(RebootPrompt::expected(N{"org.gnome.SessionManager", "org.cinnamon.SessionManager"}, "X-Cinnamon"),
              "cinnamon");
    EXPECT_EQ(RebootPrompt::expected(N{"org.gnome.SessionManager", "org.cinnamon.SessionManager"}, "Openbox"),
              "gnome");
    EXPECT_EQ(RebootPrompt::expected(N{"org.mate.SessionManager"}, "MATE"), "mate");
    // MATE's session manager owns GNOME's name: known by its program (also
    // when started as x-session-manager) or by XDG_CURRENT_DESKTOP.
    using Seen = RebootPrompt::Seen;
    const N gnomeName{"org.gnome.SessionManager"};
    EXPECT_EQ(RebootPrompt::expected(Seen{gnomeName, {"mate-session", "mate-session"}}, ""), "mate");
    EXPECT_EQ(RebootPrompt::expected(Seen{gnomeName, {"mate-session", "x-session-manag"}}, ""), "mate");
    EXPECT_EQ(RebootPrompt::expected(Seen{gnomeName, {}}, "MATE"), "mate");
    EXPECT_EQ(RebootPrompt::expected(Seen{gnomeName, {"gnome-session-binary", "gnome-session-b"}}, ""), "gnome");
    EXPECT_EQ(RebootPrompt::expected(Seen{{}, {"mate-session"}}, "MATE"), std::nullopt);
    EXPECT_EQ(RebootPrompt::unattended("mate"), RebootPrompt::Unattended::powersOff);
    for (const char* desktop : {"gnome", "kde", "cinnamon"})
        EXPECT_EQ(RebootPrompt::unattended(desktop), RebootPrompt::Unattended::restarts) << desktop;
    for (const char* desktop : {"xfce", "lxqt"})
        EXPECT_EQ(RebootPrompt::unattended(desktop), RebootPrompt::Unattended::waits) << desktop;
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

// On a session bus of its own, watched by dbus-monitor, that could start
// KDE's, XFCE's and Cinnamon's names: only a desktop whose name is owned is
// asked, none is asked once MATE is known or after one that hangs, and the
// bus starts none.
TEST(RebootPrompt, AsksOnlyDesktopsThatRunAndNoneAfterOneThatHangs) {
    if (const char* root = std::getenv(startableMark)) return askOnlyRunningDesktops(root);
    if (::access(test::busMonitorProgram, X_OK) != 0)
        GTEST_SKIP() << test::busMonitorProgram
                     << " is missing (Debian package dbus-bin, which scripts/setup installs)";
    test::FakeTree t("reboot-prompt-startable");
    const std::string services = t.folder("services");
    for (const auto& name : startableNames)
        t.file("services/" + name + ".service", 0,
               "[D-BUS Service]\nName=" + name + "\nExec=/usr/bin/touch " + t.path("started-" + name) + "\n");
    const std::string config = t.file("bus.conf", 0, test::privateBusConfig(services));
    test::rerunOnPrivateBus(onlyRunningTest, startableMark, config, {{startableMark, t.root()}});
    for (const auto& name : startableNames)
        EXPECT_FALSE(std::filesystem::exists(t.path("started-" + name))) << name << " was started by the bus";
}

// On a session bus of its own whose service folder holds KDE's logout
// greeter, a program the bus starts when it is called, as Plasma 5.27 ships
// it: KDE is asked, its greeter started, only while Plasma's session
// manager owns its name.
TEST(RebootPrompt, PlasmasSessionHasTheBusStartItsLogoutGreeter) {
    if (const char* root = std::getenv(greeterMark)) return askPlasmasGreeter(root);
    test::FakeTree t("reboot-prompt-greeter");
    const std::string services = t.folder("services");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    t.file("services/org.kde.LogoutPrompt.service", 0,
           "[D-BUS Service]\nName=org.kde.LogoutPrompt\nExec=/usr/bin/env " + std::string(playGreeterMark) + "=" +
               t.root() + " " + self + " --gtest_filter=" + playGreeterTest + "\n");
    const std::string config = t.file("bus.conf", 0, test::privateBusConfig(services));
    test::rerunOnPrivateBus(greeterTest, greeterMark, config, {{greeterMark, t.root()}});
}

}  // namespace
}  // namespace kestrova
