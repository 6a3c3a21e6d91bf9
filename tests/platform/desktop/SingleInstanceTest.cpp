#include "platform/desktop/SingleInstance.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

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

// The other copy: claims in the folder it is given and says what it became.
void beTheOtherCopy() {
    int argc = 1;
    char name[] = "single-instance-copy";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SingleInstance copy(std::string(std::getenv(copyMark)));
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
    int argc = 1;
    char name[] = "single-instance-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::FakeTree tree("single");
    const std::string runtime = tree.folder("run", 0700);

    SingleInstance first(runtime);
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
    int argc = 1;
    char name[] = "single-instance-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::FakeTree tree("single-flood");
    SingleInstance first(tree.folder("run", 0700));
    int shows = 0;
    first.onShow = [&] { ++shows; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, first.socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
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

    const int other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(other, "show\n", 5, MSG_NOSIGNAL), 5);
    turnUntil([&] { return shows > 0; });
    ::close(other);
    EXPECT_EQ(shows, 1);
}

TEST(SingleInstance, TheLockGoesWithTheFirstCopy) {
    if (std::getenv(copyMark)) return beTheOtherCopy();
    int argc = 1;
    char name[] = "single-instance-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::FakeTree tree("single");
    const std::string runtime = tree.folder("run", 0700);
    {
        SingleInstance first(runtime);
        ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    }
    const auto next = startAnotherCopy(runtime, "TheLockGoesWithTheFirstCopy");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("role: first"), std::string::npos) << next.output;
}

TEST(SingleInstance, AFolderOthersCanEnterIsNotUsed) {
    if (std::getenv(copyMark)) return beTheOtherCopy();
    int argc = 1;
    char name[] = "single-instance-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::FakeTree tree("single");
    const std::string open = tree.folder("open", 0777);
    ::chmod(open.c_str(), 0777);
    SingleInstance copy(open);
    EXPECT_EQ(copy.claim(), SingleInstance::Role::unchecked);
    EXPECT_FALSE(std::filesystem::exists(copy.lockPath()));
    EXPECT_FALSE(std::filesystem::exists(copy.socketPath()));
}

}  // namespace
}  // namespace kestrova
