/*
 * Lists Unix sockets by asking the kernel's sock_diag netlink interface, and reads and compares
 * their addresses. connectedEnds() and listenerAddresses() both go through socketsIn(), which
 * sends one dump request for a mask of states and has endOf() turn the replies into End values.
 * Addresses are kept as raw bytes, an abstract name's leading zero included, so sameListener()
 * reduces both sides to text before comparing. A failed query gives nullopt, which is not the same
 * as an empty list: that one says no socket was found.
 */
#include "platform/UnixSockets.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kestrova::UnixSockets {

namespace {

// The TCP states unix_diag reuses.
constexpr std::uint32_t establishedState = 1;
constexpr std::uint32_t listenState = 10;

// The text of an address: without the abstract marker and up to a path's
// terminating zero byte.
std::string textOf(const std::string& address) {
    // "\0bus" and "bus\0" both give "bus": the first by skipping the marker, the second by
    // stopping at the zero.
    const std::size_t from = !address.empty() && address.front() == '\0' ? 1 : 0;
    const std::size_t end = address.find('\0', from);
    return address.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

struct Closer {
    int fd;
    ~Closer() {
        if (fd >= 0) ::close(fd);
    }
};

End endOf(const nlmsghdr* message) {
    const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
    End end;
    end.inode = socket->udiag_ino;
    // Bytes left for attributes after the fixed part; RTA_NEXT lowers it and RTA_OK stops on it.
    // The caller has checked that the fixed part is there, else this would go negative.
    int left = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        const auto* data = static_cast<const char*>(RTA_DATA(attribute));
        const auto length = static_cast<std::size_t>(RTA_PAYLOAD(attribute));
        if (attribute->rta_type == UNIX_DIAG_NAME) {
            end.listener.assign(data, length);
        } else if (attribute->rta_type == UNIX_DIAG_PEER && length >= sizeof(std::uint32_t)) {
            std::uint32_t peer = 0;
            std::memcpy(&peer, data, sizeof peer);
            end.peer = peer;
        }
    }
    return end;
}

// Every Unix stream socket of this network namespace in one of `states`
// (a mask of 1 << state).
std::optional<std::vector<End>> socketsIn(std::uint32_t states) {
    const Closer link{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (link.fd < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump answers with many messages, possibly over several datagrams, hence the receive loop
    // that runs until NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.sdiag_family = AF_UNIX;
    request.body.udiag_states = states;
    request.body.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    std::vector<End> ends;
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // A dump cut short gives nothing at all, as a partial list would pass for a complete one.
        if (got <= 0) return std::nullopt;
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE) return ends;
            if (message->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY && message->nlmsg_len >= NLMSG_LENGTH(sizeof(unix_diag_msg)))
                ends.push_back(endOf(message));
        }
    }
}

}  // namespace

std::optional<std::vector<End>> connectedEnds() { return socketsIn(1u << establishedState); }

std::optional<std::vector<std::string>> listenerAddresses() {
    const auto listening = socketsIn(1u << listenState);
    if (!listening) return std::nullopt;
    std::vector<std::string> addresses;
    for (const auto& socket : *listening)
        if (!socket.listener.empty()) addresses.push_back(socket.listener);
    return addresses;
}

std::optional<std::string> peerAddress(int fd) {
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX)
        return std::nullopt;
    const auto offset = offsetof(sockaddr_un, sun_path);
    // A peer bound to no name yields only the family, so the length ends where sun_path begins.
    if (length <= offset) return std::nullopt;
    // The kernel may report more than the buffer holds: a 108-byte path with its terminating zero
    // gives length 111, and 111 - 2 = 109 is cut to 108.
    return std::string(address.sun_path, std::min<std::size_t>(length - offset, sizeof address.sun_path));
}

bool sameListener(const std::string& a, const std::string& b) {
    // Unnamed sockets have empty text and must not match each other.
    const std::string text = textOf(a);
    return !text.empty() && text == textOf(b);
}

}  // namespace kestrova::UnixSockets
