#include "platform/desktop/RebootPrompt.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QList>
#include <QTimer>
#include <QVariant>

#include <array>
#include <memory>

namespace kestrova::RebootPrompt {

namespace {

struct Prompt {
    const char* service;
    const char* path;
    const char* interface;
    const char* method;
    QList<QVariant> arguments;
};

const std::array<Prompt, 3>& prompts() {
    static const std::array<Prompt, 3> list{{
        {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Reboot", {}},
        {"org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptReboot", {}},
        // show_dialog, allow_save: XFCE's own dialog, where restart is one choice.
        {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
         {QVariant(true), QVariant(true)}},
    }};
    return list;
}

void tryFrom(QDBusConnection bus, std::size_t index, QDeadlineTimer deadline,
             std::shared_ptr<std::function<void(bool)>> answer) {
    const qint64 left = deadline.remainingTime();
    if (index >= prompts().size() || left <= 0 || !bus.isConnected()) {
        QTimer::singleShot(0, [answer] { (*answer)(false); });
        return;
    }
    const Prompt& p = prompts()[index];
    QDBusMessage call = QDBusMessage::createMethodCall(p.service, p.path, p.interface, p.method);
    call.setArguments(p.arguments);
    // The desktop must not start only to show the dialog.
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(left)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, index, deadline, answer](QDBusPendingCallWatcher* w) {
                         const bool failed = w->isError();
                         w->deleteLater();
                         if (!failed) return (*answer)(true);
                         tryFrom(bus, index + 1, deadline, answer);
                     });
}

}  // namespace

void ask(double limit, std::function<void(bool opened)> answer) {
    ask(QDBusConnection::sessionBus(), limit, std::move(answer));
}

void ask(const QDBusConnection& bus, double limit, std::function<void(bool opened)> answer) {
    const auto ms = static_cast<qint64>(limit > 0 ? limit * 1000 : 0);
    tryFrom(bus, 0, QDeadlineTimer(ms), std::make_shared<std::function<void(bool)>>(std::move(answer)));
}

}  // namespace kestrova::RebootPrompt
