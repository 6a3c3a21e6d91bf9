/*
 * Builds a small set of live Unix stream sockets in one process and compares what the socket dump
 * says of them with what the test knows. The helpers open sockets by address and turn a descriptor
 * into its inode number, the key by which an end is looked up in the dump. The order matters:
 * listeners first, then clients, accepts and one close, and only then the dump, since it shows the
 * sockets as they stand at that moment.
 */
#include "platform/UnixSockets.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace kestrova {
namespace {

// Gives the address and, through `length`, its exact size. The size leaves out a closing zero
// byte, because in an abstract address each byte counted belongs to the name: with a 2-byte
// family, a 7-byte text gives 9.
sockaddr_un addressOf(const std::string& address, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, address.data(), std::min(address.size(), sizeof a.sun_path));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    return a;
}

// A stream socket listening at `address` (a leading zero byte: abstract).
int listenAt(const std::string& address) {
    // Returns -1 when any of the three calls fails, which the test asserts against before using
    // the descriptor.
    socklen_t length = 0;
    const sockaddr_un a = addressOf(address, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0 || ::listen(fd, 8) != 0) return -1;
    return fd;
}

int connectTo(const std::string& address) {
    socklen_t length = 0;
    const sockaddr_un a = addressOf(address, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0) return -1;
    return fd;
}

// 0 stands for a failed fstat, and the test also reads 0 as "no peer".
std::uint64_t inode(int fd) {
    struct stat s{};
    return ::fstat(fd, &s) == 0 ? s.st_ino : 0;
}

// The end the dump gives for `fd`; an empty one when it is missing.
UnixSockets::End endOf(const std::vector<UnixSockets::End>& ends, int fd) {
    for (const auto& end : ends)
        if (end.inode == inode(fd)) return end;
    return {};
}

// A server listening on a path and on the abstract address of the same
// text, as an X server does: each accepted end names that listener and its
// client's end, whichever address the client used; a client's end and a
// socketpair's name none; an end whose client closed has no peer any more.
TEST(UnixSockets, EveryConnectedEndNamesItsPeerAndAnAcceptedOneItsListener) {
    test::FakeTree tree{"unix-sockets"};
    const std::string path = tree.path("X7");
    // Built by count, since a literal "\0" would convert to an empty string and lose the leading
    // zero byte.
    const std::string abstract = std::string(1, '\0') + path;
    const int byPath = listenAt(path), byName = listenAt(abstract);
    ASSERT_GE(byPath, 0);
    ASSERT_GE(byName, 0);
    // The connects return before anything is accepted, as the backlog of 8 holds them, so one
    // thread can play both sides.
    const int first = connectTo(path), second = connectTo(abstract), closing = connectTo(path);
    ASSERT_TRUE(first >= 0 && second >= 0 && closing >= 0);
    // Accepts come in the order of the connects: the path listener hands out `first`, then
    // `closing`, so `closedServed` is the end whose client goes away.
    const int firstServed = ::accept(byPath, nullptr, nullptr), secondServed = ::accept(byName, nullptr, nullptr),
              closedServed = ::accept(byPath, nullptr, nullptr);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ::close(closing);

    const auto ends = UnixSockets::connectedEnds();
    ASSERT_TRUE(ends);
    EXPECT_EQ(endOf(*ends, firstServed).peer, inode(first));
    EXPECT_EQ(endOf(*ends, secondServed).peer, inode(second));
    EXPECT_EQ(endOf(*ends, first).peer, inode(firstServed));
    EXPECT_EQ(endOf(*ends, pair[0]).peer, inode(pair[1]));
    EXPECT_EQ(endOf(*ends, closedServed).peer, 0u);
    for (const int served : {firstServed, secondServed, closedServed})
        EXPECT_TRUE(UnixSockets::sameListener(endOf(*ends, served).listener, path));
    for (const int unnamed : {first, second, pair[0], pair[1]}) {
        // A missing end would have an empty listener too, so the inode shows first that the dump
        // holds this one.
        EXPECT_NE(endOf(*ends, unnamed).inode, 0u);
        EXPECT_EQ(endOf(*ends, unnamed).listener, "");
    }
    EXPECT_EQ(endOf(*ends, byPath), UnixSockets::End{}) << "a listener is connected to nothing";
    const auto listeners = UnixSockets::listenerAddresses();
    ASSERT_TRUE(listeners);
    EXPECT_EQ(std::count_if(listeners->begin(), listeners->end(),
                            [&](const std::string& l) { return UnixSockets::sameListener(l, path); }),
              2)
        << "the path and the abstract address";

    const auto reached = UnixSockets::peerAddress(second);
    ASSERT_TRUE(reached);
    // A failed lookup for `first` becomes "", which matches neither address and so fails here.
    for (const std::string& name : {*reached, UnixSockets::peerAddress(first).value_or(""), path, abstract})
        EXPECT_TRUE(UnixSockets::sameListener(name, path) && UnixSockets::sameListener(name, abstract));
    // A shared beginning is not enough, and two empty names do not match either.
    EXPECT_FALSE(UnixSockets::sameListener(path, path + "0"));
    EXPECT_FALSE(UnixSockets::sameListener("", ""));
    EXPECT_EQ(UnixSockets::peerAddress(byPath), std::nullopt);
    EXPECT_EQ(UnixSockets::peerAddress(firstServed), std::nullopt) << "its client is unnamed";

    for (const int fd : {first, second, firstServed, secondServed, closedServed, pair[0], pair[1], byPath, byName})
        ::close(fd);
}

}  // namespace
}  // namespace kestrova
