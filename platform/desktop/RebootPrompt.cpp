#include "platform/desktop/RebootPrompt.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace kestrova::RebootPrompt {

namespace {

constexpr const char* countdownNote =
    "Your desktop asks you to confirm, then restarts by itself when its countdown ends: save your work first.";

struct Prompt {
    const char* desktop;
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QList<QVariant> arguments;
    Unattended unattended;
    const char* note;
    // A leave dialog that is a program: started once `service` is on the bus.
    const char* program = nullptr;
    // What the user reads when the desktop runs but its dialog is not asked for.
    const char* instead = nullptr;
};

const std::array<Prompt, 6>& prompts() {
    // The dialogs' own countdowns: GNOME's and Cinnamon's restart when theirs
    // ends, KDE's logout prompt carries out the restart it was asked for.
    static const std::array<Prompt, 6> list{{
        {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Reboot", {},
         Unattended::restarts, countdownNote},
        {"kde", "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptReboot", {},
         Unattended::restarts, countdownNote},
        // show_dialog, allow_save: XFCE's own dialog, where restart is one
        // choice and nothing counts down. Its "Restart" method would restart
        // at once.
        {"xfce", "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
         {QVariant(true), QVariant(true)}, Unattended::waits,
         "Your desktop opens its log-out dialog, where you choose Restart. Nothing happens until you do."},
        // "Reboot" asks in a dialog; "RequestReboot" would not.
        {"cinnamon", "org.cinnamon.SessionManager", "/org/cinnamon/SessionManager", "org.cinnamon.SessionManager",
         "Reboot", {}, Unattended::restarts, countdownNote},
        // MATE has no restart dialog: "Shutdown" opens one that powers off
        // when its countdown ends, "RequestReboot" restarts without asking.
        {"mate", "org.mate.SessionManager", "", "", "", {}, Unattended::powersOff,
         "MATE's own dialog powers off when its countdown ends, so Kestrova does not open it. Open System "
         "\u203A Shut Down\u2026 and choose Restart.",
         nullptr,
         "MATE's dialog would power off if left alone. Restart from System \u203A Shut Down\u2026 instead."},
        {"lxqt", "org.lxqt.session", "", "", "", {}, Unattended::waits,
         // lxqt-leave's button reads "Reboot".
         "Your desktop opens its leave dialog, where you choose Reboot. Nothing happens until you do.",
         "lxqt-leave"},
    }};
    return list;
}

const Prompt* prompt(const std::string& desktop) {
    for (const auto& p : prompts())
        if (desktop == p.desktop) return &p;
    return nullptr;
}

// Only a look at the bus, never a call to the desktop itself.
bool onlyLooks(const Prompt& p) { return p.program || p.unattended == Unattended::powersOff; }

bool launchDetached(const std::string& program) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    return !path.isEmpty() && QProcess::startDetached(path, {});
}

std::string currentDesktop() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    return current ? current : "";
}

struct Asking {
    QDBusConnection bus;
    Desktops desktops;
    std::vector<std::string> order;
    QDeadlineTimer deadline;
    Answer answer;
};

void tryFrom(std::shared_ptr<Asking> a, std::size_t index) {
    const qint64 left = a->deadline.remainingTime();
    if (index >= a->order.size() || left <= 0 || !a->bus.isConnected()) {
        QTimer::singleShot(0, [a] { a->answer(false, {}); });
        return;
    }
    const Prompt& p = *prompt(a->order[index]);
    QDBusMessage call;
    if (onlyLooks(p)) {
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
        w->deleteLater();
        if (opened && onlyLooks(p)) {
            const QDBusPendingReply<bool> running = *w;
            opened = running.value();
            if (opened && p.instead) return a->answer(false, p.instead);
            opened = opened && a->desktops.launch && a->desktops.launch(p.program);
        }
        if (opened) return a->answer(true, {});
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

std::optional<std::string> expected(const std::vector<std::string>& busNames, const std::string& current) {
    for (const auto& desktop : order(current))
        if (std::find(busNames.begin(), busNames.end(), prompt(desktop)->service) != busNames.end()) return desktop;
    return std::nullopt;
}

std::optional<std::string> expected(const QDBusConnection& bus, const std::string& current, int timeoutMs) {
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "ListNames");
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    std::vector<std::string> names;
    for (const QString& name : reply.arguments().value(0).toStringList()) names.push_back(name.toStdString());
    return expected(names, current);
}

Unattended unattended(const std::string& desktop) {
    const Prompt* p = prompt(desktop);
    return p ? p->unattended : Unattended::waits;
}

std::string note(const std::optional<std::string>& desktop) {
    if (const Prompt* p = desktop ? prompt(*desktop) : nullptr) return p->note;
    return "Kestrova asks your desktop for its restart dialog. If none opens, restart from the desktop's own menu.";
}

std::string note() { return note(expected(QDBusConnection::sessionBus(), currentDesktop())); }

void ask(double limit, Answer answer) {
    ask(QDBusConnection::sessionBus(), Desktops{currentDesktop(), launchDetached}, limit, std::move(answer));
}

void ask(const QDBusConnection& bus, const Desktops& desktops, double limit, Answer answer) {
    const auto ms = static_cast<qint64>(limit > 0 ? limit * 1000 : 0);
    tryFrom(std::make_shared<Asking>(Asking{bus, desktops, order(desktops.current), QDeadlineTimer(ms), std::move(answer)}),
            0);
}

}  // namespace kestrova::RebootPrompt
