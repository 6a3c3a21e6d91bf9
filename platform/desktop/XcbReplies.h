#pragma once

#include "platform/ProcTable.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Small helpers for talking to the X server through xcb.
namespace kestrova::Xcb {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
// A reply xcb allocated; freed with it.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// How long a connection waits for the server's answer.
inline constexpr double connectDeadline = 1.0;

// A connection to `display` (the default one when none) and its screen.
struct Display {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection{nullptr, &xcb_disconnect};
    const xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    xcb_connection_t* get() const { return connection.get(); }
};
// None when the display cannot be reached, names no screen or gave no
// answer within `deadline` seconds: a stopped or hung server, or a
// forwarded display whose link died, accepts and never answers. A connect
// left waiting ends by itself; until it has, none more to that display is
// tried.
std::optional<Display> open(const std::optional<std::string>& display, double deadline = connectDeadline);

// The atom of `name`, or XCB_ATOM_NONE when the server has none by that name.
xcb_atom_t atom(xcb_connection_t* c, const char* name);

// Every 32-bit value of a property, up to `count`; none when the property
// is missing or not made of 32-bit values.
std::vector<std::uint32_t> values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                    std::uint32_t count);

// The process of each window's client as the X server itself knows it (the
// X-Resource extension's client ids): the local process whose connection
// made the window. None for a window gone, a client that is not local (a
// forwarded or TCP connection) or a server without the extension. Asked all
// at once, answered in the windows' order.
std::vector<std::optional<std::int32_t>> clientPids(xcb_connection_t* c, const std::vector<xcb_window_t>& windows);

// What a window states as its process (_NET_WM_PID or the like), believed
// only when the server vouches for it: a client may state any number, and
// a remote one states a process of another machine.
std::optional<std::int32_t> vouched(std::optional<std::uint32_t> stated, std::optional<std::int32_t> serverPid);

// The processes among `pids` whose clients of the server are all still
// connected, each by a connection of its own: each holds as many open
// connections to the server as the server (X-Resource) has clients under
// its pid, none of them shared with another process. A client whose
// close-down mode kept its windows after its connection closed still counts
// under the pid it had, which the kernel may since have given to anyone;
// while such a client lasts, nothing under that pid counts, as which of
// them is live cannot be told. A process holding a connection another
// opened (a worker forked from a client keeps its parent's) holds no
// connection of its own by it. Only processes of our own user can be
// looked into. None when the proof cannot be made at all: the kernel's
// socket diagnostics are refused, or list the sockets of another network
// namespace than the server's.
std::optional<std::set<std::int32_t>> connectedPids(xcb_connection_t* c, const std::set<std::int32_t>& pids,
                                                    const ProcTable& table = ProcTable::live());

// Whether a window's WM_CLIENT_MACHINE leaves it to this machine: it states
// none, or this machine's host name. A pid names a process of one machine
// only: a window stating another machine is someone's there, whatever pid
// it states. `reply` answers askClientMachine; null when none came.
xcb_get_property_cookie_t askClientMachine(xcb_connection_t* c, xcb_window_t window);
bool onThisMachine(const xcb_get_property_reply_t* reply);
bool onThisMachine(xcb_connection_t* c, xcb_window_t window);

}  // namespace kestrova::Xcb
