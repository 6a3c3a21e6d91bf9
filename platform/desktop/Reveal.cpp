#include "platform/desktop/Reveal.h"

#include "core/Environment.h"
#include "core/FS.h"
#include "core/FileManagerName.h"
#include "platform/desktop/GtkSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kestrova::Desktop {

namespace {

constexpr int showItemsTimeoutMs = 3000;
// A file manager the bus starts first may take a while to come up.
constexpr int startTimeoutMs = 25000;
constexpr const char* fileManagerService = "org.freedesktop.FileManager1";

// How a file manager selects an item named on its command line, as each
// program's Debian package has it: Nautilus and Caja (their -s/--select,
// "select specified URI in parent folder") and Dolphin ("--select: the files
// and folders passed as arguments will be selected") select any item;
// Thunar (thunar(1): "files that should be selected") and Nemo select a file
// but open a folder given so. PCManFM and PCManFM-Qt have no such way.
struct Selecting {
    std::vector<const char*> programs;  // as named by the entry's Exec
    std::vector<const char*> options;   // before the item
    bool filesOnly = false;
};

const Selecting* selectingOf(const std::string& program) {
    static const std::vector<Selecting> known{
        {{"nautilus"}, {"--select"}},
        {{"dolphin"}, {"--select"}},
        // Never the desktop: Caja started outside MATE would draw one.
        {{"caja"}, {"--no-desktop", "--select"}},
        {{"nemo"}, {}, true},
        {{"thunar", "Thunar"}, {}, true},
    };
    const std::string name = program.substr(program.find_last_of('/') + 1);
    for (const auto& s : known)
        for (const char* p : s.programs)
            if (name == p) return &s;
    return nullptr;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `manager` started on its own command line to select the item `uri`; false
// when it has no way to, or could not start. One item only: several would
// open a window each in most of them.
bool selectFromCommandLine(const DesktopEntry& manager, const QString& uri, const Launch& launch) {
    if (manager.exec.empty() || manager.terminal) return false;
    const Selecting* how = selectingOf(manager.exec.front());
    if (!how || (how->filesOnly && !isRegularFile(QUrl(uri).toLocalFile().toStdString()))) return false;
    std::vector<std::string> argv{
        DesktopEntries::findInPath(manager.exec.front(), Environment::current().path.value_or(""))};
    if (argv.front().empty()) return false;
    argv.insert(argv.end(), how->options.begin(), how->options.end());
    // A file: URI, never read as an option.
    argv.push_back(uri.toStdString());
    return launch(argv);
}

// Whether the session bus, asked for org.freedesktop.FileManager1 while no
// one owns it, starts `program`: every service file of the data folders that
// claims the name runs it. With two programs claiming it the bus picks one
// by the order of a folder's listing, so neither can be counted on.
bool busStarts(const std::string& program) {
    if (program.empty()) return false;
    const auto& env = Environment::current();
    const std::string path = env.path.value_or("");
    bool claimed = false;
    for (const auto& data : DesktopEntries::dataFoldersFor(env.home, env.xdgDataHome, env.xdgDataDirs)) {
        const std::string folder = data + "/dbus-1/services";
        for (const auto& name : FS::children(folder)) {
            if (!name.ends_with(".service")) continue;
            const auto text = FS::readUtf8(folder + "/" + name);
            if (!text) continue;
            if (GtkSettings::value(*text, "Name", "D-BUS Service") != fileManagerService) continue;
            claimed = true;
            const auto argv =
                DesktopEntries::splitExec(GtkSettings::value(*text, "Exec", "D-BUS Service").value_or(""));
            if (!argv || argv->empty() || DesktopEntries::resolveProgram(argv->front(), path) != program) return false;
        }
    }
    return claimed;
}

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
    a.showItems = [bus, manager, launch](const QStringList& uris, std::function<void(bool)> done) {
        // What the bus could not show, the named program selects from its
        // own command line where it has a way to.
        auto orCommandLine = [manager, launch, uri = uris.value(0), done = std::move(done)](bool shown) {
            done(shown || (manager && selectFromCommandLine(*manager, uri, launch)));
        };
        if (!bus.isConnected()) return orCommandLine(false);
        const auto show = [bus, uris](bool start, std::function<void(bool)> done) {
            QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, "/org/freedesktop/FileManager1",
                                                               "org.freedesktop.FileManager1", "ShowItems");
            call.setArguments({uris, QString()});
            call.setAutoStartService(start);
            answerOf(bus.asyncCall(call, start ? startTimeoutMs : showItemsTimeoutMs),
                     [done = std::move(done)](const QDBusMessage& reply) {
                         done(reply.type() == QDBusMessage::ReplyMessage);
                     });
        };
        if (!manager) return show(true, std::move(orCommandLine));
        const auto busCall = [](const char* method, const QVariantList& arguments) {
            QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", method);
            m.setArguments(arguments);
            return m;
        };
        // With a manager named, only its own copy is asked: the running one,
        // or the one the bus starts when that is sure to be its program.
        answerOf(bus.asyncCall(busCall("GetConnectionUnixProcessID", {QString::fromLatin1(fileManagerService)}),
                               showItemsTimeoutMs),
                 [bus, busCall, show, program = manager->program,
                  orCommandLine = std::move(orCommandLine)](const QDBusMessage& reply) mutable {
                     if (reply.type() == QDBusMessage::ReplyMessage) {
                         if (program.empty() || programOf(reply.arguments().value(0).toUInt()) != program)
                             return orCommandLine(false);
                         return show(false, std::move(orCommandLine));
                     }
                     answerOf(bus.asyncCall(busCall("ListActivatableNames", {}), showItemsTimeoutMs),
                              [show, program, orCommandLine = std::move(orCommandLine)](
                                  const QDBusMessage& names) mutable {
                                  const bool activatable =
                                      names.type() == QDBusMessage::ReplyMessage &&
                                      names.arguments().value(0).toStringList().contains(fileManagerService);
                                  if (!activatable || !busStarts(program)) return orCommandLine(false);
                                  show(true, std::move(orCommandLine));
                              });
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
