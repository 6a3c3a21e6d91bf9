// Stands in for a file manager the session bus starts for
// org.freedesktop.FileManager1 in the reveal tests. Appends "started" and
// its arguments, then "ShowItems" and the URIs of each call, a line each, to
// <the path it was started as>.calls; owns the name and answers every call.
// Ends a moment after its first answer, or after a minute with none. Where
// <that path>.unanswered exists, it ends at the first call unanswered
// instead, as a Caja started outside MATE does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string callsFile;
bool unanswered = false;

void record(const std::string& line) { std::ofstream(callsFile, std::ios::app) << line << '\n'; }

class FileManager final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "ShowItems") return false;
        std::string line = "ShowItems";
        for (const auto& uri : message.arguments().value(0).toStringList()) line.append(" ").append(uri.toStdString());
        record(line);
        if (unanswered) ::_exit(0);
        connection.send(message.createReply());
        // Time for the answer to leave before the connection closes.
        QTimer::singleShot(500, QCoreApplication::instance(), &QCoreApplication::quit);
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    callsFile = std::string(argv[0]) + ".calls";
    unanswered = std::filesystem::exists(std::string(argv[0]) + ".unanswered");
    std::string line = "started";
    for (int i = 1; i < argc; ++i) line.append(" ").append(argv[i]);
    record(line);
    QCoreApplication app(argc, argv);
    FileManager manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager) ||
        !bus.registerService("org.freedesktop.FileManager1"))
        return 1;
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
