#include "platform/desktop/XcbReplies.h"

#include "platform/UnixSockets.h"

#include <unistd.h>
#include <xcb/res.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrova::Xcb {

namespace {

// One xcb_connect, which waits for the server's setup reply without a
// limit, on a thread of its own. Whoever gives up on it leaves it to hang
// up by itself once the server answers or goes.
struct Attempt {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screenNumber = 0;
};

// The attempts given up on and maybe still waiting, by display name: a
// second one to a silent server would only wait as long again.
struct Abandoned {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Attempt>> byName;
};
Abandoned& abandoned() {
    static auto* a = new Abandoned;  // never destroyed: a waiting thread may outlive the statics
    return *a;
}

bool stillWaiting(const std::string& name) {
    auto& a = abandoned();
    const std::lock_guard hold(a.lock);
    const auto it = a.byName.find(name);
    if (it == a.byName.end()) return false;
    {
        const std::lock_guard attempt(it->second->lock);
        if (!it->second->done) return true;
    }
    a.byName.erase(it);
    return false;
}

// A connection made within `deadline` seconds, or null.
xcb_connection_t* connectWithin(const std::optional<std::string>& display, const std::string& name, double deadline,
                                int& screenNumber) {
    if (stillWaiting(name)) return nullptr;
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt, display] {
            int screen = 0;
            xcb_connection_t* c = xcb_connect(display ? display->c_str() : nullptr, &screen);
            const std::lock_guard hold(attempt->lock);
            if (attempt->abandoned) {
                if (c) xcb_disconnect(c);
                c = nullptr;
            }
            attempt->connection = c;
            attempt->screenNumber = screen;
            attempt->done = true;
            attempt->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    std::unique_lock hold(attempt->lock);
    if (!attempt->ended.wait_for(hold, std::chrono::duration<double>(deadline), [&] { return attempt->done; })) {
        attempt->abandoned = true;
        hold.unlock();
        auto& a = abandoned();
        const std::lock_guard list(a.lock);
        a.byName[name] = attempt;
        return nullptr;
    }
    screenNumber = attempt->screenNumber;
    return attempt->connection;
}

}  // namespace

std::optional<Display> open(const std::optional<std::string>& display, double deadline) {
    const char* env = display ? nullptr : std::getenv("DISPLAY");
    const std::string name = display ? *display : std::string(env ? env : "");
    int screenNumber = 0;
    Display d;
    d.connection.reset(connectWithin(display, name, deadline, screenNumber));
    if (!d.connection || xcb_connection_has_error(d.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(d.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem <= 0 || !screens.data) return std::nullopt;
    d.screen = screens.data;
    d.screenNumber = screenNumber;
    return d;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t count) {
    if (name == XCB_ATOM_NONE) return {};
    const auto cookie = xcb_get_property(c, 0, window, name, type, 0, count);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32) return {};
    const int bytes = xcb_get_property_value_length(reply.get());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(bytes > 0 ? bytes / 4 : 0));
    if (!out.empty()) std::memcpy(out.data(), xcb_get_property_value(reply.get()), out.size() * 4);
    return out;
}

std::vector<std::optional<std::int32_t>> clientPids(xcb_connection_t* c, const std::vector<xcb_window_t>& windows) {
    std::vector<std::optional<std::int32_t>> pids(windows.size());
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present) return pids;
    std::vector<xcb_res_query_client_ids_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const xcb_window_t w : windows) {
        // A resource id names the client that owns it.
        const xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.push_back(xcb_res_query_client_ids(c, 1, &spec));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookies[i], nullptr));
        if (!reply) continue;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
                xcb_res_client_id_value_value_length(it.data) < 1)
                continue;
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid > 0 && pid <= INT32_MAX) pids[i] = static_cast<std::int32_t>(pid);
        }
    }
    return pids;
}

std::optional<std::int32_t> vouched(std::optional<std::uint32_t> stated, std::optional<std::int32_t> serverPid) {
    if (!stated || !serverPid || *stated != static_cast<std::uint32_t>(*serverPid)) return std::nullopt;
    return serverPid;
}

namespace {

// How many clients the server has under each local process; the server's
// own entry (client 0) under its own pid.
std::map<std::int32_t, int> clientsByPid(xcb_connection_t* c, std::int32_t& serverPid) {
    std::map<std::int32_t, int> clients;
    const xcb_res_client_id_spec_t all{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &all), nullptr));
    if (!reply) return clients;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
            xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        if (pid == 0 || pid > INT32_MAX) continue;
        if (it.data->spec.client == 0)
            serverPid = static_cast<std::int32_t>(pid);
        else
            ++clients[static_cast<std::int32_t>(pid)];
    }
    return clients;
}

// The client ends among `ends` that more than one process holds, as far
// as we may look into processes.
std::set<std::uint64_t> sharedEnds(const std::set<std::uint64_t>& ends, const ProcTable& table) {
    std::map<std::uint64_t, int> holders;
    for (const auto pid : table.allPids()) {
        const auto targets = table.fdTargets(pid);
        if (!targets) continue;
        for (const auto inode : ProcTable::socketInodes(*targets))
            if (ends.count(inode)) ++holders[inode];
    }
    std::set<std::uint64_t> shared;
    for (const auto& [inode, count] : holders)
        if (count > 1) shared.insert(inode);
    return shared;
}

}  // namespace

std::optional<std::set<std::int32_t>> connectedPids(xcb_connection_t* c, const std::set<std::int32_t>& pids,
                                                    const ProcTable& table) {
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present) return std::nullopt;
    // The kernel lists the sockets of our network namespace only. A
    // connection's both ends live in its client's, so the server's
    // listener tells whether the list holds the server's other clients.
    const auto address = UnixSockets::peerAddress(xcb_get_file_descriptor(c));
    const auto listeners = UnixSockets::listenerAddresses();
    if (!address || !listeners ||
        std::none_of(listeners->begin(), listeners->end(),
                     [&](const std::string& l) { return UnixSockets::sameListener(l, *address); }))
        return std::nullopt;
    const auto ends = UnixSockets::connectedEnds();
    if (!ends) return std::nullopt;

    std::set<std::int32_t> connected;
    if (pids.empty()) return connected;
    std::int32_t serverPid = 0;
    const auto clients = clientsByPid(c, serverPid);

    // The server's ends: the sockets its listener accepted, found by the
    // address our own connection reached, and any it holds itself (a
    // window manager may reach it through a socketpair) when it is ours to
    // look into. Their peers are its clients' ends.
    std::set<std::uint64_t> held;
    if (serverPid > 0)
        if (const auto targets = table.fdTargets(serverPid)) held = ProcTable::socketInodes(*targets);
    std::set<std::uint64_t> clientEnds;
    for (const auto& end : *ends)
        if (end.peer != 0 && (UnixSockets::sameListener(end.listener, *address) || held.count(end.inode)))
            clientEnds.insert(end.peer);

    // The client ends each process holds, where they could be enough.
    std::map<std::int32_t, std::set<std::uint64_t>> holding;
    std::set<std::uint64_t> candidates;
    for (const auto pid : pids) {
        const auto it = clients.find(pid);
        if (it == clients.end()) continue;
        const auto targets = table.fdTargets(pid);
        if (!targets) continue;
        std::set<std::uint64_t> open;
        for (const auto inode : ProcTable::socketInodes(*targets))
            if (clientEnds.count(inode)) open.insert(inode);
        if (static_cast<int>(open.size()) < it->second) continue;
        candidates.insert(open.begin(), open.end());
        holding.emplace(pid, std::move(open));
    }
    if (holding.empty()) return connected;
    const auto shared = sharedEnds(candidates, table);
    for (const auto& [pid, open] : holding) {
        int own = 0;
        for (const auto inode : open) own += shared.count(inode) ? 0 : 1;
        if (own >= clients.at(pid)) connected.insert(pid);
    }
    return connected;
}

xcb_get_property_cookie_t askClientMachine(xcb_connection_t* c, xcb_window_t window) {
    return xcb_get_property(c, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64);
}

bool onThisMachine(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 8) return true;
    const int bytes = xcb_get_property_value_length(reply);
    std::string machine(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(bytes > 0 ? bytes : 0));
    machine.resize(std::min(machine.size(), machine.find('\0')));
    if (machine.empty()) return true;
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 && machine == host;
}

bool onThisMachine(xcb_connection_t* c, xcb_window_t window) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, askClientMachine(c, window), nullptr));
    return onThisMachine(reply.get());
}

}  // namespace kestrova::Xcb
