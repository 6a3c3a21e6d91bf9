#include "platform/desktop/RebootPrompt.h"

#include "core/Environment.h"
#include "platform/ProcTable.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>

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
    // What the user reads when it has not answered in time (none: the usual
    // words, that it has not answered yet).
    const char* unanswered = nullptr;
    // The name the desktop's session manager owns, where `service` is a
    // dialog the bus starts when it is called: the desktop runs while either
    // has an owner, and the call may start the dialog.
    const char* session = nullptr;
};

const std::array<Prompt, 6>& prompts() {
    // The dialogs' own countdowns: GNOME's and Cinnamon's restart when theirs
    // ends, KDE's logout prompt carries out the restart it was asked for.
    // KDE's and Cinnamon's answer as soon as their dialog is asked for.
    static const std::array<Prompt, 6> list{{
        // gnome-session 43 answers only once a choice is made in its dialog,
        // and never while it hangs or its shell is missing: unanswered, its
        // dialog may be on screen or may never come.
        {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Reboot", {},
         Unattended::restarts, countdownNote, nullptr, nullptr,
         "Your desktop's restart dialog should be open now. If none is, restart from the desktop's own menu."},
        // Plasma 5.27's logout greeter runs only once it is called: the bus
        // starts it, for ksmserver, which owns org.kde.ksmserver.
        {"kde", "org.kde.LogoutPrompt", "/LogoutPrompt", "org.kde.LogoutPrompt", "promptReboot", {},
         Unattended::restarts, countdownNote, nullptr, nullptr, nullptr, "org.kde.ksmserver"},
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
        // Its session manager takes GNOME's name (see mateHoldsGnomesName);
        // a name of its own would count as well.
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

constexpr const char* gnomeService = "org.gnome.SessionManager";
// GIO's G_IO_ERROR_CANCELLED, which no D-Bus name is registered for:
// gnome-session 43 answers Reboot with it when the user cancels its dialog.
constexpr const char* cancelledError = "org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19";
constexpr const char* noOwnerError = "org.freedesktop.DBus.Error.NameHasNoOwner";
constexpr const char* mateProgram = "mate-session";

bool launchDetached(const std::string& program) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    return !path.isEmpty() && QProcess::startDetached(path, {});
}

std::string currentDesktop() {
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    return current ? current : "";
}

bool holds(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// MATE's session manager (mate-session 1.26, as Debian ships it) owns
// GNOME's name and has no Reboot: GNOME's restart dialog is never asked of
// it. Started as x-session-manager, its executable still tells it.
bool mateHoldsGnomesName(const Seen& seen, const std::string& current) {
    return holds(seen.names, gnomeService) &&
           (holds(seen.sessionManager, mateProgram) || holds(Environment::desktopsIn(current), "mate"));
}

bool runs(const Prompt& p, const Seen& seen, const std::string& current) {
    const std::string_view desktop = p.desktop;
    if (desktop == "gnome") return holds(seen.names, p.service) && !mateHoldsGnomesName(seen, current);
    if (desktop == "mate") return holds(seen.names, p.service) || mateHoldsGnomesName(seen, current);
    return holds(seen.names, p.service) || (p.session && holds(seen.names, p.session));
}

// What the process behind a connection is called: its executable's file
// name and its process name.
std::vector<std::string> programNames(std::int32_t pid) {
    std::vector<std::string> names;
    const ProcTable& table = ProcTable::live();
    if (const std::string exe = table.exe(pid); !exe.empty())
        names.push_back(std::filesystem::path(exe).filename().string());
    if (const auto status = table.status(pid)) names.push_back(status->name);
    return names;
}

QDBusMessage busCall(const char* method, const QList<QVariant>& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", method);
    call.setArguments(arguments);
    return call;
}

// Runs `finished` with the reply to `call` from the event loop, within `ms`.
void callLater(const QDBusConnection& bus, const QDBusMessage& call, qint64 ms,
               std::function<void(const QDBusMessage& reply)> finished) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, static_cast<int>(std::max<qint64>(ms, 1))));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [finished = std::move(finished)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         finished(w->reply());
                     });
}

// Runs `finished` with the reply to `call` from the event loop, or
// `unanswered` once `ms` ran out. That limit is a timer of our own and the
// call's is well past it (Qt's may fire early), so a NoReply error that
// comes first is the bus's: the callee left it without answering.
void callWithin(const QDBusConnection& bus, const QDBusMessage& call, qint64 ms,
                std::function<void(const QDBusMessage& reply)> finished, std::function<void()> unanswered) {
    ms = std::max<qint64>(ms, 1);
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call, static_cast<int>(std::min<qint64>(2 * ms + 1000, std::numeric_limits<int>::max()))));
    auto* limit = new QTimer(watcher);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
    QObject::connect(limit, &QTimer::timeout, watcher, [watcher, unanswered = std::move(unanswered)] {
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        watcher->deleteLater();
        unanswered();
    });
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [limit, finished = std::move(finished)](QDBusPendingCallWatcher* w) {
                         limit->stop();
                         w->deleteLater();
                         finished(w->reply());
                     });
    limit->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

struct Asking {
    QDBusConnection bus;
    Desktops desktops;
    std::vector<std::string> order;
    QDeadlineTimer deadline;
    Answer answer;
};

void tryFrom(std::shared_ptr<Asking> a, std::size_t index);

// Asks the desktop that owns p.service for its dialog.
void askFor(std::shared_ptr<Asking> a, std::size_t index, const Prompt& p) {
    const qint64 left = a->deadline.remainingTime();
    if (left <= 0 || !a->bus.isConnected()) return a->answer(false, {});
    QDBusMessage message = QDBusMessage::createMethodCall(p.service, p.path, p.interface, p.method);
    message.setArguments(p.arguments);
    // The desktop must not start only to show the dialog; a dialog the
    // running session has the bus start is started.
    message.setAutoStartService(p.session != nullptr);
    const auto replied = [a, index, &p](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) return a->answer(true, {});
        const QDBusError error(reply);
        // The name lost its owner before the call reached it, or the bus has
        // no dialog to start for it: no desktop answered, so the next one
        // running is asked. A call that may start nothing is told so by
        // NameHasNoOwner, which Qt does not name.
        if (error.type() == QDBusError::ServiceUnknown || error.name() == QLatin1String(noOwnerError))
            return tryFrom(a, index + 1);
        // Anything else is the running desktop's answer and ends the walk:
        // no other desktop's dialog may open beside or after its own.
        // The user's Cancel in the dialog: it opened, and the choice was made.
        if (error.name() == QLatin1String(cancelledError)) return a->answer(true, {});
        // A refusal, or NoReply before the limit: the desktop left the bus
        // without answering (it crashed), so no dialog of its is open.
        a->answer(false, {});
    };
    // Unanswered in time: its dialog may be on screen or may still open, so
    // it is the last asked.
    callWithin(a->bus, message, left, replied,
               [a, &p] { a->answer(std::nullopt, p.unanswered ? p.unanswered : ""); });
}

// Runs `owned` with whether one of `names` has an owner, asking the bus for
// each in turn (none once the time is up).
void anyOwned(const std::shared_ptr<Asking>& a, QStringList names, std::function<void(bool)> owned) {
    const qint64 left = a->deadline.remainingTime();
    if (names.isEmpty() || left <= 0 || !a->bus.isConnected()) return owned(false);
    const QString name = names.takeFirst();
    callLater(a->bus, busCall("NameHasOwner", {name}), left,
              [a, names = std::move(names), owned = std::move(owned)](const QDBusMessage& reply) mutable {
                  if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                      return owned(true);
                  anyOwned(a, std::move(names), std::move(owned));
              });
}

void tryFrom(std::shared_ptr<Asking> a, std::size_t index) {
    const qint64 left = a->deadline.remainingTime();
    if (index >= a->order.size() || left <= 0 || !a->bus.isConnected()) return a->answer(false, {});
    const Prompt& p = *prompt(a->order[index]);
    // Only an owned name is a running session: the bus starts no session
    // manager, so a name it could only start has no desktop behind it.
    QStringList names{QString::fromLatin1(p.service)};
    if (p.session) names << QString::fromLatin1(p.session);
    anyOwned(a, names, [a, index, &p](bool owned) {
        if (!owned) return tryFrom(a, index + 1);
        if (p.instead) return a->answer(false, p.instead);
        if (!p.program) return askFor(a, index, p);
        if (a->desktops.launch && a->desktops.launch(p.program)) return a->answer(true, {});
        tryFrom(a, index + 1);
    });
}

}  // namespace

std::vector<std::string> order(const std::string& current) {
    std::vector<std::string> names;
    for (const auto& name : Environment::desktopsIn(current))
        if (prompt(name) && !holds(names, name)) names.push_back(name);
    for (const auto& p : prompts())
        if (!holds(names, p.desktop)) names.push_back(p.desktop);
    return names;
}

void look(const QDBusConnection& bus, double limit, std::function<void(Seen)> seen) {
    const QDeadlineTimer deadline(static_cast<qint64>(limit > 0 ? limit * 1000 : 0));
    if (!bus.isConnected() || deadline.hasExpired()) {
        QTimer::singleShot(0, [seen = std::move(seen)] { seen({}); });
        return;
    }
    callLater(bus, busCall("ListNames"), deadline.remainingTime(),
              [bus, deadline, seen = std::move(seen)](const QDBusMessage& reply) mutable {
                  Seen names;
                  if (reply.type() != QDBusMessage::ReplyMessage) return seen(names);
                  for (const QString& name : reply.arguments().value(0).toStringList())
                      names.names.push_back(name.toStdString());
                  if (!holds(names.names, gnomeService) || deadline.hasExpired()) return seen(names);
                  callLater(bus, busCall("GetConnectionUnixProcessID", {QString(gnomeService)}),
                            deadline.remainingTime(),
                            [names, seen = std::move(seen)](const QDBusMessage& owner) mutable {
                                if (owner.type() == QDBusMessage::ReplyMessage)
                                    names.sessionManager =
                                        programNames(static_cast<std::int32_t>(owner.arguments().value(0).toUInt()));
                                seen(names);
                            });
              });
}

std::optional<std::string> expected(const Seen& seen, const std::string& current) {
    for (const auto& desktop : order(current))
        if (runs(*prompt(desktop), seen, current)) return desktop;
    return std::nullopt;
}

std::optional<std::string> expected(const std::vector<std::string>& busNames, const std::string& current) {
    return expected(Seen{busNames, {}}, current);
}

Unattended unattended(const std::string& desktop) {
    const Prompt* p = prompt(desktop);
    return p ? p->unattended : Unattended::waits;
}

std::string note(const std::optional<std::string>& desktop) {
    if (const Prompt* p = desktop ? prompt(*desktop) : nullptr) return p->note;
    return "Kestrova asks your desktop for its restart dialog. If none opens, restart from the desktop's own menu.";
}

void ask(double limit, Answer answer) {
    ask(QDBusConnection::sessionBus(), Desktops{currentDesktop(), launchDetached}, limit, std::move(answer));
}

void ask(const QDBusConnection& bus, const Desktops& desktops, double limit, Answer answer) {
    const auto ms = static_cast<qint64>(limit > 0 ? limit * 1000 : 0);
    auto a = std::make_shared<Asking>(
        Asking{bus, desktops, order(desktops.current), QDeadlineTimer(ms), std::move(answer)});
    // The look tells MATE's session manager, which holds GNOME's name, from
    // GNOME's: once MATE is known no desktop is asked at all. Otherwise each
    // is asked in turn.
    look(bus, limit, [a](const Seen& seen) {
        if (mateHoldsGnomesName(seen, a->desktops.current)) return a->answer(false, prompt("mate")->instead);
        tryFrom(a, 0);
    });
}

struct Watch::State {
    QDBusConnection bus;
    std::string current;
    std::function<void(const std::string&)> changed;
    std::unique_ptr<QDBusServiceWatcher> services;
    // Only the newest look speaks: an older one may answer after it.
    std::uint64_t looks = 0;
};

// No one waits on it: it may take as long as the bus takes.
constexpr double watchLimit = 25;

void Watch::refresh(const std::shared_ptr<State>& state) {
    const std::uint64_t mine = ++state->looks;
    look(state->bus, watchLimit, [weak = std::weak_ptr<State>(state), mine](const Seen& seen) {
        const auto s = weak.lock();
        if (!s || s->looks != mine) return;
        s->changed(note(expected(seen, s->current)));
    });
}

Watch::Watch(std::function<void(const std::string& note)> changed)
    : Watch(QDBusConnection::sessionBus(), currentDesktop(), std::move(changed)) {}

Watch::Watch(const QDBusConnection& bus, std::string current, std::function<void(const std::string& note)> changed)
    : state_(std::make_shared<State>(State{bus, std::move(current), std::move(changed), nullptr, 0})) {
    QStringList names;
    for (const auto& p : prompts()) {
        names << QString::fromLatin1(p.service);
        if (p.session) names << QString::fromLatin1(p.session);
    }
    names.removeDuplicates();
    state_->services = std::make_unique<QDBusServiceWatcher>();
    state_->services->setConnection(bus);
    state_->services->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    state_->services->setWatchedServices(names);
    QObject::connect(state_->services.get(), &QDBusServiceWatcher::serviceOwnerChanged, state_->services.get(),
                     [weak = std::weak_ptr<State>(state_)] {
                         if (const auto s = weak.lock()) refresh(s);
                     });
    refresh(state_);
}

Watch::~Watch() = default;

}  // namespace kestrova::RebootPrompt
