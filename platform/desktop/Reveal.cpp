#include "platform/desktop/Reveal.h"

#include "core/Environment.h"
#include "core/FS.h"
#include "core/FileManagerName.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kestrova::Desktop {

namespace {

constexpr int showItemsTimeoutMs = 3000;
constexpr const char* fileManagerService = "org.freedesktop.FileManager1";

// The program a process runs, every link resolved; empty when unknown.
std::string programOf(std::uint32_t pid) {
    if (pid == 0) return {};
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : exe.string();
}

// Runs `then` with the reply once it came, on this thread's event loop.
void answerOf(const QDBusPendingCall& pending, std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         then(w->reply());
                     });
}

bool startDetached(const std::vector<std::string>& argv) {
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QString::fromStdString(argv.front()), arguments);
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

QString local(const std::string& path) { return QString::fromStdString(path); }

// The first folder that exists above `path`, or none.
std::optional<QString> existingFolderAbove(const std::string& path) {
    for (std::string up = parentOf(path); !up.empty(); up = parentOf(up)) {
        if (FS::isDir(up)) return local(up);
        if (up == "/") break;
    }
    return std::nullopt;
}

}  // namespace

RevealPlan planReveal(const std::vector<std::string>& paths) {
    RevealPlan plan;
    for (const auto& p : paths)
        if (!p.empty() && FS::exists(p)) plan.uris << QUrl::fromLocalFile(local(p)).toString(QUrl::FullyEncoded);
    if (paths.empty()) return plan;
    // The folder that held the first path still there, or the nearest one left above the first.
    for (const auto& p : paths)
        if (!p.empty() && FS::exists(p)) {
            plan.folder = existingFolderAbove(p);
            return plan;
        }
    plan.folder = existingFolderAbove(paths.front());
    return plan;
}

void reveal(const std::vector<std::string>& paths, const RevealActions& actions) {
    RevealPlan plan = planReveal(paths);
    const auto openFolder = [folder = plan.folder, open = actions.openFolder] {
        if (folder && open) open(*folder);
    };
    if (plan.uris.isEmpty() || !actions.showItems) return openFolder();
    actions.showItems(plan.uris, [openFolder](bool shown) {
        if (!shown) openFolder();
    });
}

RevealActions desktopActions(const QDBusConnection& bus, const std::optional<DesktopEntry>& manager, Launch launch) {
    if (!launch) launch = startDetached;
    RevealActions a;
    a.showItems = [bus, manager](const QStringList& uris, std::function<void(bool)> done) {
        if (!bus.isConnected()) return done(false);
        const auto show = [bus, uris, manager](std::function<void(bool)> done) {
            QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, "/org/freedesktop/FileManager1",
                                                               "org.freedesktop.FileManager1", "ShowItems");
            call.setArguments({uris, QString()});
            // With a manager named, only its running copy is asked: a start
            // by the bus could be any file manager's.
            call.setAutoStartService(!manager);
            answerOf(bus.asyncCall(call, showItemsTimeoutMs), [done](const QDBusMessage& reply) {
                done(reply.type() == QDBusMessage::ReplyMessage);
            });
        };
        if (!manager) return show(std::move(done));
        QDBusMessage owner = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        owner.setArguments({QString::fromLatin1(fileManagerService)});
        answerOf(bus.asyncCall(owner, showItemsTimeoutMs),
                 [show, program = manager->program, done = std::move(done)](const QDBusMessage& reply) mutable {
                     const bool ours = reply.type() == QDBusMessage::ReplyMessage && !program.empty() &&
                                       programOf(reply.arguments().value(0).toUInt()) == program;
                     if (!ours) return done(false);
                     show(std::move(done));
                 });
    };
    a.openFolder = [manager, launch](const QString& folder) {
        if (manager && !manager->exec.empty() && !manager->terminal) {
            std::vector<std::string> argv = manager->exec;
            argv.front() = DesktopEntries::findInPath(argv.front(), Environment::current().path.value_or(""));
            argv.push_back(folder.toStdString());
            if (!argv.front().empty() && launch(argv)) return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return a;
}

void reveal(const std::vector<std::string>& paths) {
    reveal(paths, desktopActions(QDBusConnection::sessionBus(), FileManagerName::currentEntry()));
}

}  // namespace kestrova::Desktop
