#include "platform/desktop/RebootPrompt.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace kestrova::RebootPrompt {

namespace {

struct Prompt {
    const char* desktop;
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QList<QVariant> arguments;
    // A leave dialog that is a program: started once `service` is on the bus.
    const char* program = nullptr;
};

const std::array<Prompt, 6>& prompts() {
    static const std::array<Prompt, 6> list{{
        {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Reboot", {}},
        {"kde", "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptReboot", {}},
        // show_dialog, allow_save: XFCE's own dialog, where restart is one choice.
        {"xfce", "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
         {QVariant(true), QVariant(true)}},
        // "Reboot" asks in a dialog; "RequestReboot" would not.
        {"cinnamon", "org.cinnamon.SessionManager", "/org/cinnamon/SessionManager", "org.cinnamon.SessionManager",
         "Reboot", {}},
        // MATE's shutdown dialog, where restart is one choice.
        {"mate", "org.mate.SessionManager", "/org/mate/SessionManager", "org.mate.SessionManager", "Shutdown", {}},
        {"lxqt", "org.lxqt.session", "", "", "", {}, "lxqt-leave"},
    }};
    return list;
}

const Prompt* prompt(const std::string& desktop) {
    for (const auto& p : prompts())
        if (desktop == p.desktop) return &p;
    return nullptr;
}

bool launchDetached(const std::string& program) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    return !path.isEmpty() && QProcess::startDetached(path, {});
}

struct Asking {
    QDBusConnection bus;
    Desktops desktops;
    std::vector<std::string> order;
    QDeadlineTimer deadline;
    std::function<void(bool)> answer;
};

void tryFrom(std::shared_ptr<Asking> a, std::size_t index) {
    const qint64 left = a->deadline.remainingTime();
    if (index >= a->order.size() || left <= 0 || !a->bus.isConnected()) {
        QTimer::singleShot(0, [a] { a->answer(false); });
        return;
    }
    const Prompt& p = *prompt(a->order[index]);
    QDBusMessage call;
    if (p.program) {
        call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "NameHasOwner");
        call.setArguments({QString::fromLatin1(p.service)});
    } else {
        call = QDBusMessage::createMethodCall(p.service, p.path, p.interface, p.method);
        call.setArguments(p.arguments);
        // The desktop must not start only to show the dialog.
        call.setAutoStartService(false);
    }
    auto* watcher = new QDBusPendingCallWatcher(a->bus.asyncCall(call, static_cast<int>(left)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [a, index, &p](QDBusPendingCallWatcher* w) {
        bool opened = !w->isError();
        if (opened && p.program) {
            const QDBusPendingReply<bool> running = *w;
            opened = running.value() && a->desktops.launch && a->desktops.launch(p.program);
        }
        w->deleteLater();
        if (opened) return a->answer(true);
        tryFrom(a, index + 1);
    });
}

}  // namespace

std::vector<std::string> order(const std::string& current) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= current.size()) {
        std::size_t end = current.find(':', start);
        if (end == std::string::npos) end = current.size();
        std::string name = current.substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.rfind("x-", 0) == 0) name.erase(0, 2);
        if (prompt(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        start = end + 1;
    }
    for (const auto& p : prompts())
        if (std::find(names.begin(), names.end(), p.desktop) == names.end()) names.push_back(p.desktop);
    return names;
}

void ask(double limit, std::function<void(bool opened)> answer) {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    ask(QDBusConnection::sessionBus(), Desktops{current ? current : "", launchDetached}, limit, std::move(answer));
}

void ask(const QDBusConnection& bus, const Desktops& desktops, double limit, std::function<void(bool opened)> answer) {
    const auto ms = static_cast<qint64>(limit > 0 ? limit * 1000 : 0);
    tryFrom(std::make_shared<Asking>(Asking{bus, desktops, order(desktops.current), QDeadlineTimer(ms), std::move(answer)}),
            0);
}

}  // namespace kestrova::RebootPrompt
