#include "platform/desktop/SingleInstance.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

constexpr const char* copyMark = "KESTROVA_SECOND_COPY";

const char* roleName(SingleInstance::Role role) {
    switch (role) {
        case SingleInstance::Role::first: return "first";
        case SingleInstance::Role::second: return "second";
        case SingleInstance::Role::unchecked: return "unchecked";
    }
    return "?";
}

// The event loop a copy runs on, with its timers on a manual clock.
struct EventLoop {
    int argc = 1;
    char name[24] = "single-instance-test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    ManualClock clock;
    test::VirtualScheduler scheduler{clock};
};

// A client of the first copy's socket, as any program of the user could be.
int connectTo(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The other copy: claims in the folder it is given and says what it became.
void beTheOtherCopy() {
    EventLoop loop;
    SingleInstance copy(std::string(std::getenv(copyMark)), loop.scheduler);
    std::cout << "role: " << roleName(copy.claim()) << std::endl;
}

// Starts this test binary again as a second copy, running `test`.
test::ChildResult startAnotherCopy(const std::string& folder, const std::string& test) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return test::runProgram(self, {"--gtest_filter=SingleInstance." + test}, {{copyMark, folder}});
}

// A socket file nobody listens on any more, as a crashed copy leaves it.
void leaveDeadSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

void turnUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!done() && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToShowItselfAndLeaves) {
    if (std::getenv(copyMark)) return beTheOtherCopy();
    EventLoop loop;
    test::FakeTree tree("single");
    const std::string runtime = tree.folder("run", 0700);

    SingleInstance first(runtime, loop.scheduler);
    // What a crashed copy leaves behind does not stop the next one.
    tree.file("run/app.kestrova.Kestrova.lock", 0, "");
    leaveDeadSocket(first.socketPath());
    int shows = 0;
    first.onShow = [&] { ++shows; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    const auto second = startAnotherCopy(runtime, "ASecondCopyAsksTheFirstToShowItselfAndLeaves");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("role: second"), std::string::npos) << second.output;
    turnUntil([&] { return shows > 0; });
    EXPECT_EQ(shows, 1);

    const auto third = startAnotherCopy(runtime, "ASecondCopyAsksTheFirstToShowItselfAndLeaves");
    EXPECT_NE(third.output.find("role: second"), std::string::npos) << third.output;
    turnUntil([&] { return shows > 1; });
    EXPECT_EQ(shows, 2);
}

// A client that sends a request without end is dropped once it passes the
// cap, and the first copy keeps answering others.
TEST(SingleInstance, AnEndlessRequestIsCutOff) {
    EventLoop loop;
    test::FakeTree tree("single-flood");
    SingleInstance first(tree.folder("run", 0700), loop.scheduler);
    int shows = 0;
    first.onShow = [&] { ++shows; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    const int fd = connectTo(first.socketPath());
    ASSERT_GE(fd, 0);
    const std::string chunk(64 * 1024, 'x');  // no line end anywhere
    std::size_t sent = 0;
    bool dropped = false;
    constexpr std::size_t limit = 256u * 1024 * 1024;
    turnUntil([&] {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) dropped = true;  // EPIPE, ECONNRESET
        return dropped || sent > limit;
    });
    ::close(fd);
    EXPECT_TRUE(dropped) << sent << " bytes were taken without a line end";
    EXPECT_LT(sent, 16u * 1024 * 1024);
    EXPECT_EQ(shows, 0);

    const int other = connectTo(first.socketPath());
    ASSERT_GE(other, 0);
    ASSERT_EQ(::send(other, "show\n", 5, MSG_NOSIGNAL), 5);
    turnUntil([&] { return shows > 0; });
    ::close(other);
    EXPECT_EQ(shows, 1);
}

// Whether the first copy has closed its end: a read sees the end of the stream.
bool closedByServer(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// A client that connects and says nothing is dropped a few seconds later,
// and no more than a few such clients are kept at once: thousands of them
// would use up the descriptors and keep the event loop spinning.
TEST(SingleInstance, IdleClientsAreDroppedAfterAWhileAndCapped) {
    EventLoop loop;
    test::FakeTree tree("single-idle");
    SingleInstance first(tree.folder("run", 0700), loop.scheduler);
    int shows = 0;
    first.onShow = [&] { ++shows; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    constexpr int extra = 8;
    std::vector<int> idle;
    for (int i = 0; i < SingleInstance::maxClients + extra; ++i) {
        idle.push_back(connectTo(first.socketPath()));
        ASSERT_GE(idle.back(), 0) << i;
    }
    const auto dropped = [&] {
        return std::count_if(idle.begin(), idle.end(), [](int fd) { return closedByServer(fd); });
    };
    turnUntil([&] { return dropped() == extra; });
    EXPECT_EQ(dropped(), extra) << "past the cap a client is closed as it comes";
    for (int i = 0; i < extra; ++i) EXPECT_TRUE(closedByServer(idle[SingleInstance::maxClients + i])) << i;

    loop.scheduler.advance(SingleInstance::requestSeconds - 0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(dropped(), extra) << "kept while their time runs";
    loop.scheduler.advance(0.5);
    turnUntil([&] { return dropped() == SingleInstance::maxClients + extra; });
    EXPECT_EQ(dropped(), SingleInstance::maxClients + extra) << "every idle client is dropped in time";
    for (int fd : idle) ::close(fd);

    const int asking = connectTo(first.socketPath());
    ASSERT_GE(asking, 0);
    ASSERT_EQ(::send(asking, "show\n", 5, MSG_NOSIGNAL), 5);
    turnUntil([&] { return shows > 0; });
    ::close(asking);
    EXPECT_EQ(shows, 1) << "a request is answered again";
}

TEST(SingleInstance, TheLockGoesWithTheFirstCopy) {
    if (std::getenv(copyMark)) return beTheOtherCopy();
    EventLoop loop;
    test::FakeTree tree("single");
    const std::string runtime = tree.folder("run", 0700);
    {
        SingleInstance first(runtime, loop.scheduler);
        ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    }
    const auto next = startAnotherCopy(runtime, "TheLockGoesWithTheFirstCopy");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("role: first"), std::string::npos) << next.output;
}

TEST(SingleInstance, AFolderOthersCanEnterIsNotUsed) {
    if (std::getenv(copyMark)) return beTheOtherCopy();
    EventLoop loop;
    test::FakeTree tree("single");
    const std::string open = tree.folder("open", 0777);
    ::chmod(open.c_str(), 0777);
    SingleInstance copy(open, loop.scheduler);
    EXPECT_EQ(copy.claim(), SingleInstance::Role::unchecked);
    EXPECT_FALSE(std::filesystem::exists(copy.lockPath()));
    EXPECT_FALSE(std::filesystem::exists(copy.socketPath()));
}

}  // namespace
}  // namespace kestrova
