#include "platform/desktop/Reveal.h"

#include "core/Environment.h"
#include "core/FS.h"
#include "core/FileManagerName.h"
#include "core/Text.h"
#include "platform/PathText.h"
#include "platform/desktop/GtkSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
// program's Debian package has it: Nautilus (its --select, "select specified
// URI in parent folder") and Dolphin ("--select: the files and folders
// passed as arguments will be selected") select any item; Thunar (thunar(1):
// "files that should be selected") and Nemo select a file but open a folder
// given so; each in a window of its own, running or not. Caja's --select only
// hands the items to org.freedesktop.FileManager1's owner, or to whatever the
// bus starts for it (another file manager, or a Caja that quits outside MATE
// without a window), so Caja only opens a folder. PCManFM and PCManFM-Qt have
// no way either.
// Each is handed the form it reads whatever the bytes of a name: Nautilus,
// Caja and Nemo take their arguments as UTF-8 text ("Could not parse
// arguments" for any other path) but undo a URI's escapes into the very
// bytes; Thunar 4.18 reads a URI whose escapes are not UTF-8 as a name in
// its working folder, and a path as it is.
enum class Form { uri, path };
enum class Selects { any, files, none };

struct Selecting {
    std::vector<const char*> programs;  // as named by the entry's Exec
    Selects selects = Selects::any;
    std::vector<const char*> options = {};  // before the item
    Form item = Form::uri;
    Form folder = Form::uri;  // a folder to open
};

const Selecting* selectingOf(const std::string& program) {
    static const std::vector<Selecting> known{
        {{"nautilus"}, Selects::any, {"--select"}},
        {{"dolphin"}, Selects::any, {"--select"}, Form::uri, Form::path},
        {{"caja"}, Selects::none},
        {{"nemo"}, Selects::files},
        {{"thunar", "Thunar"}, Selects::files, {}, Form::path, Form::path},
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

// A path's file: URI from its bytes: QUrl would turn a name that is not
// UTF-8 into U+FFFD, which names no file.
QString fileUri(const std::string& path) {
    return QString::fromLatin1("file://" + PathText::percentEncoded(path));
}

// The path of a URI fileUri made.
std::string pathOf(const QString& uri) {
    return PathText::percentDecoded(uri.toLatin1().mid(7).toStdString()).value_or("");
}

// `manager` started on its own command line to select the item `uri`; false
// when it has no way to, or could not start. One item only: several would
// open a window each in most of them.
bool selectFromCommandLine(const DesktopEntry& manager, const QString& uri, const Launch& launch) {
    if (manager.exec.empty() || manager.terminal) return false;
    const Selecting* how = selectingOf(manager.exec.front());
    if (!how || how->selects == Selects::none || (how->selects == Selects::files && !isRegularFile(pathOf(uri))))
        return false;
    std::vector<std::string> argv{
        DesktopEntries::findInPath(manager.exec.front(), Environment::current().path.value_or(""))};
    if (argv.front().empty()) return false;
    argv.insert(argv.end(), how->options.begin(), how->options.end());
    // A file: URI or an absolute path, never read as an option.
    argv.push_back(how->item == Form::path ? pathOf(uri) : uri.toStdString());
    return launch(argv);
}

// Whether `path` is there, links followed, as a regular file (or folder).
bool isThere(const std::string& path, bool folder) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// The program the session bus starts for org.freedesktop.FileManager1 while
// no one owns it. The bus takes the first folder with a service file that
// claims the name (in the runtime folder only the file named after it
// counts); within one folder it picks any, so files there naming different
// programs leave it open. Empty in doubt: no such file, several programs, or
// a folder or service file met first that cannot be read.
std::string programBusStarts() {
    const auto& env = Environment::current();
    const std::string path = env.path.value_or("");
    const auto folders = busServiceFolders(env.runtimeDir, env.xdgDataHome, env.xdgDataDirs);
    // The runtime folder comes first when there is one.
    const std::string strict = env.runtimeDir && env.runtimeDir->starts_with('/') ? folders.front() : std::string();
    for (const auto& folder : folders) {
        if (isThere(folder, true) && !FS::canList(folder)) return {};
        std::vector<std::string> names;
        if (folder == strict)
            names.push_back(std::string(fileManagerService) + ".service");
        else
            for (auto& name : FS::children(folder))
                if (name.ends_with(".service")) names.push_back(std::move(name));
        std::optional<std::string> program;
        for (const auto& name : names) {
            const std::string file = folder + "/" + name;
            const auto text = FS::readUtf8(file);
            if (!text) {
                if (isThere(file, false)) return {};
                continue;
            }
            if (GtkSettings::value(*text, "Name", "D-BUS Service") != fileManagerService) continue;
            const auto argv =
                DesktopEntries::splitExec(GtkSettings::value(*text, "Exec", "D-BUS Service").value_or(""));
            const std::string runs = argv && !argv->empty() ? DesktopEntries::resolveProgram(argv->front(), path) : "";
            if (runs.empty() || (program && *program != runs)) return {};
            program = runs;
        }
        if (program) return *program;
    }
    return {};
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

// Starts `argv` in a session of its own that outlives us, with its bytes as
// they are: QProcess would hand a folder name that is not UTF-8 over as
// U+FFFD. Only async-signal-safe calls run between fork and exec.
bool startDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        // As a program started from a shell has them.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &byDefault, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(args.front(), args.data());
            const int error = errno;
            [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(child < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = -1;
    if (middle > 0)
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    // The pipe closes on a successful exec; a failed one writes its errno.
    int error = 0;
    ssize_t got = 0;
    if (middle > 0)
        while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
    ::close(report[0]);
    return middle > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The first folder that exists above `path`, or none.
std::optional<std::string> existingFolderAbove(const std::string& path) {
    for (std::string up = parentOf(path); !up.empty(); up = parentOf(up)) {
        if (FS::isDir(up)) return up;
        if (up == "/") break;
    }
    return std::nullopt;
}

}  // namespace

RevealPlan planReveal(const std::vector<std::string>& paths) {
    RevealPlan plan;
    for (const auto& p : paths)
        if (!p.empty() && FS::exists(p)) plan.uris << fileUri(p);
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

std::vector<std::string> busServiceFolders(const std::optional<std::string>& runtimeDir,
                                           const std::string& dataHome, const std::string& dataDirs) {
    std::vector<std::string> folders;
    const auto add = [&](const std::string& data) {
        if (data.empty() || data.front() != '/') return;
        std::string folder = PathText::withoutTrailingSlashes(data) + "/dbus-1/services";
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    if (runtimeDir) add(*runtimeDir);
    add(dataHome);
    for (const auto& data : Text::split(dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs, ':')) add(data);
    // The folder dbus-daemon was built with, whatever the variables say.
    add("/usr/share");
    return folders;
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
                                  if (!activatable || program.empty() || programBusStarts() != program)
                                      return orCommandLine(false);
                                  show(true, std::move(orCommandLine));
                              });
                 });
    };
    a.openFolder = [manager, launch](const std::string& folder) {
        if (manager && !manager->exec.empty() && !manager->terminal) {
            std::vector<std::string> argv = manager->exec;
            const Selecting* how = selectingOf(argv.front());
            argv.front() = DesktopEntries::findInPath(argv.front(), Environment::current().path.value_or(""));
            argv.push_back(how && how->folder == Form::uri ? fileUri(folder).toStdString() : folder);
            if (!argv.front().empty() && launch(argv)) return;
        }
        QDesktopServices::openUrl(QUrl(fileUri(folder)));
    };
    return a;
}

void reveal(const std::vector<std::string>& paths) {
    reveal(paths, desktopActions(QDBusConnection::sessionBus(), FileManagerName::currentEntry()));
}

void openFolder(const std::string& folder) {
    const auto at = FS::isDir(folder) ? std::optional<std::string>(folder) : existingFolderAbove(folder);
    if (at) desktopActions(QDBusConnection::sessionBus(), FileManagerName::currentEntry()).openFolder(*at);
}

}  // namespace kestrova::Desktop
