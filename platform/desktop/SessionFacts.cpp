#include "platform/desktop/SessionFacts.h"

#include "platform/ProcessEnds.h"
#include "platform/desktop/XcbReplies.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrova::SessionFacts {

namespace {

// Trays, notification servers and window managers rarely come and go; a
// minute bounds how long a change the root window does not announce waits.
constexpr double refreshEvery = 60;
constexpr std::uint32_t maxWindows = 4096;
constexpr int busTimeoutMs = 500;

struct Atoms {
    xcb_atom_t clientList = XCB_ATOM_NONE, wmCheck = XCB_ATOM_NONE, wmPid = XCB_ATOM_NONE, tray = XCB_ATOM_NONE,
               openboxPid = XCB_ATOM_NONE, type = XCB_ATOM_NONE, desktopType = XCB_ATOM_NONE,
               dockType = XCB_ATOM_NONE;
};

// A client window as first met: what it names, whether it draws the
// desktop or a dock, which makes its process the desktop's own, and when
// (clock ticks after boot, as process starts count): a process started
// later cannot have drawn it. Its pid counts only while the process is
// among Kept::connected.
struct Seen {
    DesktopSession::Window facts;
    bool shell = false;
    std::uint64_t at = 0;
};

// Now, in the clock ticks after boot that /proc counts process starts in.
std::uint64_t ticksNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto perSecond = static_cast<std::uint64_t>(ProcTable::ticksPerSecond());
    return static_cast<std::uint64_t>(now.tv_sec) * perSecond +
           static_cast<std::uint64_t>(now.tv_nsec) / (1'000'000'000 / perSecond);
}

// One connection, kept like the active-window reader's, that also listens to
// the root window's property changes.
struct Kept {
    std::string name;
    std::optional<Xcb::Display> display;
    Atoms atoms;
    bool changed = true;
    Date xRead = -std::numeric_limits<double>::infinity();
    Date busRead = -std::numeric_limits<double>::infinity();
    // The window manager's and the tray's processes, each with when the
    // latest of its windows was first met.
    std::map<std::int32_t, std::uint64_t> xShell;
    std::set<std::int32_t> busShell;
    std::map<xcb_window_t, std::uint64_t> shellWindowsMet;
    std::map<xcb_window_t, Seen> windows;
    // The processes the windows' pids name that were still connected to the
    // server at the last read, by connections of their own, with their
    // starts; once one of the pids' processes ended (its pid may be anyone's
    // now), the display is read again. Where that cannot be proven at all,
    // no window names an application, and only the desktop's own windows
    // keep their processes.
    bool proven = false;
    std::set<std::int32_t> connected;
    std::map<std::int32_t, std::uint64_t> started;
    ProcessEnds ends;

    // Whether `pid` counts for a window first met at `met`.
    bool counts(std::int32_t pid, std::uint64_t met) const {
        const auto start = started.find(pid);
        return pid > 0 && start != started.end() && start->second <= met && (!proven || connected.count(pid));
    }
};

xcb_connection_t* connectionFor(Kept& kept, const std::optional<std::string>& display) {
    const char* env = display ? nullptr : std::getenv("DISPLAY");
    const std::string name = display ? *display : std::string(env ? env : "");
    if (kept.display && (kept.name != name || xcb_connection_has_error(kept.display->get()))) kept.display.reset();
    if (!kept.display) {
        kept.display = Xcb::open(display);
        kept.windows.clear();
        kept.xShell.clear();
        kept.shellWindowsMet.clear();
        kept.connected.clear();
        kept.started.clear();
        kept.ends.watch({});
        if (!kept.display) return nullptr;
        kept.name = name;
        kept.atoms = {};
        kept.changed = true;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(kept.display->get(), kept.display->screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(kept.display->get());
    }
    return kept.display->get();
}

// True when the root window announced a new window list, window manager or
// tray since the last look. Reads only what already arrived.
bool rootChanged(xcb_connection_t* c, const Atoms& atoms) {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto atom = reinterpret_cast<xcb_property_notify_event_t*>(event)->atom;
            changed = changed || atom == atoms.clientList || atom == atoms.wmCheck ||
                      atoms.clientList == XCB_ATOM_NONE || atoms.wmCheck == XCB_ATOM_NONE;
        } else if (type == XCB_CLIENT_MESSAGE) {
            changed = true;  // a new selection owner, such as a tray, says so to the root
        }
        std::free(event);
    }
    return changed;
}

// The process a window's property states; none when it states none.
std::optional<std::uint32_t> statedPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    const auto values = Xcb::values32(c, window, property, XCB_ATOM_CARDINAL, 1);
    if (values.empty() || values.front() == 0) return std::nullopt;
    return values.front();
}

// The process of a desktop window, when the server vouches for what it states.
std::optional<std::int32_t> vouchedPid(xcb_connection_t* c, xcb_window_t window, std::optional<std::uint32_t> stated) {
    if (window == XCB_WINDOW_NONE || !stated || !Xcb::onThisMachine(c, window)) return std::nullopt;
    return Xcb::vouched(stated, Xcb::clientPids(c, {window}).front());
}

void readX(Kept& kept, xcb_connection_t* c) {
    auto& a = kept.atoms;
    if (a.clientList == XCB_ATOM_NONE) a.clientList = Xcb::atom(c, "_NET_CLIENT_LIST");
    if (a.wmCheck == XCB_ATOM_NONE) a.wmCheck = Xcb::atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (a.wmPid == XCB_ATOM_NONE) a.wmPid = Xcb::atom(c, "_NET_WM_PID");
    if (a.openboxPid == XCB_ATOM_NONE) a.openboxPid = Xcb::atom(c, "_OPENBOX_PID");
    if (a.type == XCB_ATOM_NONE) a.type = Xcb::atom(c, "_NET_WM_WINDOW_TYPE");
    if (a.desktopType == XCB_ATOM_NONE) a.desktopType = Xcb::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    if (a.dockType == XCB_ATOM_NONE) a.dockType = Xcb::atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    if (a.tray == XCB_ATOM_NONE)
        a.tray = Xcb::atom(c, ("_NET_SYSTEM_TRAY_S" + std::to_string(kept.display->screenNumber)).c_str());
    const xcb_window_t root = kept.display->screen->root;

    // Every pid below is one the window states and the server vouches for,
    // of a window that states no other machine: any client may state
    // another process's pid, and would make it an application or the
    // desktop's own.
    const std::uint64_t now = ticksNow();
    kept.xShell.clear();
    std::map<xcb_window_t, std::uint64_t> shellWindowsMet;
    auto shellWindow = [&](xcb_window_t window, std::optional<std::int32_t> pid) {
        if (!pid) return;
        const auto met = kept.shellWindowsMet.find(window);
        const std::uint64_t at = met == kept.shellWindowsMet.end() ? now : met->second;
        shellWindowsMet[window] = at;
        auto& latest = kept.xShell[*pid];
        latest = std::max(latest, at);
    };
    const auto check = Xcb::values32(c, root, a.wmCheck, XCB_ATOM_WINDOW, 1);
    if (!check.empty()) {
        // Openbox leaves its check window without a pid and names itself on the root.
        auto stated = statedPid(c, check.front(), a.wmPid);
        if (!stated) stated = statedPid(c, root, a.openboxPid);
        shellWindow(check.front(), vouchedPid(c, check.front(), stated));
    }
    if (a.tray != XCB_ATOM_NONE) {
        const Xcb::Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a.tray), nullptr));
        if (owner) shellWindow(owner->owner, vouchedPid(c, owner->owner, statedPid(c, owner->owner, a.wmPid)));
    }
    kept.shellWindowsMet = std::move(shellWindowsMet);

    // Windows met before keep what they said; only new ones are asked, all
    // requests first and then the replies.
    const auto listed = Xcb::values32(c, root, a.clientList, XCB_ATOM_WINDOW, maxWindows);
    std::map<xcb_window_t, Seen> windows;
    struct Asked {
        xcb_window_t window;
        xcb_get_property_cookie_t wmClass, pid, type, machine;
    };
    std::vector<Asked> asked;
    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t w : listed) {
        if (auto it = kept.windows.find(w); it != kept.windows.end()) {
            windows.insert(*it);
            continue;
        }
        asked.push_back({w, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                         xcb_get_property(c, 0, w, a.wmPid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, w, a.type, XCB_ATOM_ATOM, 0, 32), Xcb::askClientMachine(c, w)});
        fresh.push_back(w);
    }
    const auto serverPids = Xcb::clientPids(c, fresh);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto& q = asked[i];
        const Xcb::Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, q.wmClass, nullptr));
        const Xcb::Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, q.pid, nullptr));
        const Xcb::Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, q.type, nullptr));
        const Xcb::Reply<xcb_get_property_reply_t> machine(xcb_get_property_reply(c, q.machine, nullptr));
        Seen seen;
        seen.at = now;
        DesktopSession::Window& window = seen.facts;
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4 &&
            Xcb::onThisMachine(machine.get())) {
            const auto value = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
            window.pid = Xcb::vouched(value, serverPids[i]).value_or(0);
        }
        if (wmClass && wmClass->format == 8) {
            // Two texts, each ending in a zero byte: the instance, then the class.
            const auto* text = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const std::string both(text, static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
            const auto zero = both.find('\0');
            window.instance = both.substr(0, zero);
            if (zero != std::string::npos) window.windowClass = both.substr(zero + 1, both.find('\0', zero + 1) - zero - 1);
        }
        if (type && type->format == 32) {
            const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
            const auto count = static_cast<std::size_t>(xcb_get_property_value_length(type.get())) / 4;
            for (std::size_t t = 0; t < count; ++t)
                if (types[t] != XCB_ATOM_NONE && (types[t] == a.desktopType || types[t] == a.dockType)) seen.shell = true;
        }
        windows.emplace(q.window, std::move(seen));
    }
    kept.windows = std::move(windows);

    // The server still vouches for a client that left its windows behind
    // (close-down mode RetainPermanent), under a pid that may be anyone's
    // by now: a pid counts only while its process is still connected by a
    // connection of its own, and started before the window was met.
    std::set<std::int32_t> pids;
    for (const auto& [pid, met] : kept.xShell) pids.insert(pid);
    for (const auto& [w, seen] : kept.windows)
        if (seen.facts.pid > 0) pids.insert(seen.facts.pid);
    // Watched before the proof: a process that ends after it was proven is
    // then seen to end, whatever takes its pid.
    const ProcTable& table = ProcTable::live();
    kept.ends.watch(pids, table);
    const auto connected = Xcb::connectedPids(c, pids, table);
    kept.proven = connected.has_value();
    kept.connected = connected.value_or(std::set<std::int32_t>{});
    kept.started.clear();
    for (const auto pid : kept.proven ? kept.connected : pids)
        if (const auto start = table.startTicks(pid)) kept.started.emplace(pid, *start);
    std::set<std::int32_t> watched;
    for (const auto& [pid, start] : kept.started) watched.insert(pid);
    kept.ends.keepOnly(watched);
}

std::set<std::int32_t> readBus() {
    std::set<std::int32_t> pids;
    // The session bus is the application's; the command-line reports go without.
    if (!QCoreApplication::instance()) return pids;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return pids;
    for (const char* service : {"org.freedesktop.Notifications", "org.kde.StatusNotifierWatcher"}) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        call << QString::fromLatin1(service);
        const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
        bool ok = false;
        const uint pid = reply.arguments().front().toUInt(&ok);
        if (ok && pid > 0 && pid <= INT32_MAX) pids.insert(static_cast<std::int32_t>(pid));
    }
    return pids;
}

}  // namespace

DesktopSession current(const Clock& clock, const std::optional<std::string>& display) {
    static std::mutex lock;
    static Kept kept;
    const std::lock_guard hold(lock);
    const Date now = clock.now();
    if (now < kept.busRead || now - kept.busRead >= refreshEvery) {
        kept.busShell = readBus();
        kept.busRead = now;
    }

    xcb_connection_t* c = connectionFor(kept, display);
    if (c && (rootChanged(c, kept.atoms) || kept.ends.anyEnded())) kept.changed = true;
    // Reading the events is what finds a server gone since the last ask
    // (another may run under its name by now).
    if (c && xcb_connection_has_error(c)) c = connectionFor(kept, display);
    if (c) {
        if (kept.changed || now < kept.xRead || now - kept.xRead >= refreshEvery) {
            readX(kept, c);
            kept.xRead = now;
            kept.changed = false;
        }
    }

    // Windows only ever keep a process from a fix when unproven; naming one
    // an application would offer to quit it.
    DesktopSession session;
    for (const auto& [pid, met] : kept.xShell)
        if (kept.counts(pid, met)) session.shellPids.insert(pid);
    session.shellPids.insert(kept.busShell.begin(), kept.busShell.end());
    for (const auto& [window, seen] : kept.windows) {
        if (!kept.counts(seen.facts.pid, seen.at)) continue;
        if (kept.proven) session.windows.push_back(seen.facts);
        if (seen.shell) session.shellPids.insert(seen.facts.pid);
    }
    return session;
}

}  // namespace kestrova::SessionFacts
