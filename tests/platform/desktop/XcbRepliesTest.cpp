#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/SessionFacts.h"
#include "platform/desktop/XcbReplies.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace kestrova {
namespace {

// A display whose server takes every connection and never answers, as a
// stopped or hung server does: it listens on the abstract socket xcb tries
// first for a display number nothing else uses.
class SilentServer {
public:
    SilentServer() {
        for (int n = 6000 + static_cast<int>(::getpid() % 1000); n < 8000 && fd_ < 0; ++n) {
            struct stat st{};
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            if (::stat(path.c_str(), &st) == 0) continue;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            path.copy(a.sun_path + 1, path.size());  // a leading zero byte makes it abstract
            const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 && ::listen(fd, 16) == 0) {
                fd_ = fd;
                name_ = ":" + std::to_string(n);
            } else {
                ::close(fd);
            }
        }
    }
    // Its connections, never accepted, are refused with it.
    ~SilentServer() { hangUp(); }
    void hangUp() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::string name_;
};

// A server that never answers is given up at the deadline; while that
// connect still waits no other to the same display is tried, and once it
// ended the display is tried afresh. Another display is reached meanwhile.
TEST(XcbOpen, ASilentServerIsGivenUpAtTheDeadline) {
    SilentServer silent;
    ASSERT_FALSE(silent.name().empty());
    EXPECT_FALSE(Xcb::open(silent.name(), 0.05).has_value());
    EXPECT_FALSE(Xcb::open(silent.name(), 0.05).has_value());
    test::VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    EXPECT_TRUE(Xcb::open(x.name()).has_value());
    silent.hangUp();
    EXPECT_FALSE(Xcb::open(silent.name(), 0.05).has_value());
}

// The monitor's readers of the display carry on without it: the session's
// facts are empty and no window is active.
TEST(XcbOpen, TheDisplaysReadersCarryOnWithoutASilentServer) {
    SilentServer silent;
    ASSERT_FALSE(silent.name().empty());
    ManualClock clock{1000};
    EXPECT_EQ(SessionFacts::current(clock, silent.name()), DesktopSession{});
    EXPECT_EQ(ActiveWindow::pid(silent.name()), std::nullopt);
}

}  // namespace
}  // namespace kestrova
