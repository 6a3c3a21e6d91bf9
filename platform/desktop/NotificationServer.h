#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// One notification as the desktop's notification service takes it.
struct DesktopNote {
    std::uint32_t replaces = 0;  // the service's id of the one this replaces, 0 for none
    std::string summary;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // (key, label) in order; "default" is a click on the body
};

// The desktop's notification service as the application uses it. Answers
// arrive on the main thread through the two callbacks.
class NotificationServer {
public:
    virtual ~NotificationServer() = default;
    // Shows `note`; `shown` later gets the service's id for it, or 0 when
    // there is no service or it refused.
    virtual void notify(const DesktopNote& note, std::function<void(std::uint32_t id)> shown) = 0;

    std::function<void(std::uint32_t id, const std::string& action)> onAction;
    std::function<void(std::uint32_t id)> onClosed;
};

// org.freedesktop.Notifications on the session bus (or another one). A body
// goes as plain text: where the service's capabilities say it reads markup
// ("body-markup"), its "&", "<" and ">" are escaped. Signals
// count only when they come from the connection that owns the service name:
// any other client of the bus could send an ActionInvoked.
class DBusNotificationServer final : public QObject, public NotificationServer, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    explicit DBusNotificationServer(QObject* parent = nullptr);
    explicit DBusNotificationServer(const QDBusConnection& bus, QObject* parent = nullptr);

    void notify(const DesktopNote& note, std::function<void(std::uint32_t id)> shown) override;

private slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    // Notify, the body escaped when the service reads markup in it.
    void send(const DesktopNote& note, bool markup, std::function<void(std::uint32_t id)> shown);
    bool fromOwner() const;

    QDBusConnection bus_;
};

}  // namespace kestrova
