/*
 * Shows notifications over D-Bus and passes the service's signals on to the callbacks. Each
 * notify() takes two asynchronous calls: GetCapabilities first, then send() with Notify, whose
 * reply carries the id to `shown`. The signals take a separate path, through fromOwner() and then
 * to onAction or onClosed, and are dropped while the callback is unset. Without a bus connection
 * nothing is subscribed, and notify() answers 0.
 */
#include "platform/desktop/NotificationServer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace kestrova {

namespace {
constexpr const char* interfaceName = "org.freedesktop.Notifications";
}  // namespace

DBusNotificationServer::DBusNotificationServer(QObject* parent)
    : DBusNotificationServer(QDBusConnection::sessionBus(), parent) {}

DBusNotificationServer::DBusNotificationServer(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    // Naming the service makes the bus deliver only its owner's signals.
    bus_.connect(service, path, interfaceName, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interfaceName, "NotificationClosed", this, SLOT(notificationClosed(uint, uint)));
}

void DBusNotificationServer::notify(const DesktopNote& note, std::function<void(std::uint32_t id)> shown) {
    if (!bus_.isConnected()) {
        // Called before notify() returns, unlike the other outcomes, which come from the event
        // loop.
        if (shown) shown(0);
        return;
    }
    // A service that reads markup in bodies would take "<" and "&" in a name
    // for markup: it is asked first, each time, as another may have taken over.
    const QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interfaceName, "GetCapabilities");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    // The note is captured by copy, as the caller's reference may be gone when the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, note, shown = std::move(shown)](QDBusPendingCallWatcher* w) mutable {
                QDBusPendingReply<QStringList> reply = *w;
                w->deleteLater();
                // A failed query counts as no markup, and the note is still sent, with its body
                // unescaped.
                const bool markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                send(note, markup, std::move(shown));
            });
}

void DBusNotificationServer::send(const DesktopNote& note, bool markup, std::function<void(std::uint32_t id)> shown) {
    QStringList actions;
    // Keys and labels alternate in one flat list: the pairs (default, Open) and (mute, Mute)
    // become default, Open, mute, Mute.
    for (const auto& [key, label] : note.actions) actions << QString::fromStdString(key) << QString::fromStdString(label);
    QVariantMap hints;
    hints.insert("desktop-entry", QStringLiteral("app.kestrova.Kestrova"));
    hints.insert("sound-name", QStringLiteral("message-new-instant"));
    QString body = QString::fromStdString(note.body);
    // The ampersand goes first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    if (markup)
        body.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, "Notify");
    // The order and the D-Bus types must match Notify's signature, hence the casts to uint and
    // int. The final -1 leaves the expiry time to the service.
    call << QStringLiteral("Kestrova") << static_cast<uint>(note.replaces) << QString()
         << QString::fromStdString(note.summary) << body << actions << hints << static_cast<int>(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [shown = std::move(shown)](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        // An error becomes 0, which the service does not use as an id.
        if (shown) shown(reply.isError() ? 0 : reply.value());
    });
}

bool DBusNotificationServer::fromOwner() const {
    // message() is only meaningful while a D-Bus call is being delivered, so a direct call of the
    // slot is refused here.
    if (!calledFromDBus()) return false;
    auto* daemon = bus_.interface();
    if (!daemon) return false;
    // Looked up for each signal, since the name can change hands. Both sides of the comparison are
    // unique connection names, as a signal carries its sender's and not the well-known one.
    const QDBusReply<QString> owner = daemon->serviceOwner(service);
    return owner.isValid() && owner.value() == message().service();
}

void DBusNotificationServer::actionInvoked(uint id, const QString& key) {
    if (!fromOwner() || !onAction) return;
    onAction(id, key.toStdString());
}

void DBusNotificationServer::notificationClosed(uint id, uint) {
    // The reason is ignored: expiry, dismissal and closing by a call all reach onClosed alike.
    if (!fromOwner() || !onClosed) return;
    onClosed(id);
}

}  // namespace kestrova
