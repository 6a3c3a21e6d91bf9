#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Unix stream connections as the kernel's socket diagnostics (unix_diag)
// tell them, whoever holds their ends.
namespace kestrova::UnixSockets {

// One end of a connection. A socket a listener accepted carries the
// listener's address; a client's end and either end of a socketpair carry
// none. Inodes are as /proc/<pid>/fd names them ("socket:[inode]").
struct End {
    std::uint64_t inode = 0;
    std::uint64_t peer = 0;  // the other end's inode; 0 once that end was closed
    std::string listener;    // an abstract address starts with a zero byte
    bool operator==(const End&) const = default;
};

// Every connected Unix stream socket of this network namespace. None when
// the kernel cannot be asked.
std::optional<std::vector<End>> connectedEnds();

// The addresses every listening Unix stream socket of this network
// namespace is bound to. None when the kernel cannot be asked.
std::optional<std::vector<std::string>> listenerAddresses();

// The address of the listener the connected socket `fd` reached (what
// getpeername gives). None when `fd` is not a connected Unix socket or its
// peer has no address.
std::optional<std::string> peerAddress(int fd);

// Whether two addresses name one listener: a path and the abstract address
// of the same text count as one (an X server binds both).
bool sameListener(const std::string& a, const std::string& b);

}  // namespace kestrova::UnixSockets
