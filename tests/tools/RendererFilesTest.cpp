#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/tools/ProgramRun.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

// Each renderer with one file it writes that a link takes the place of, and
// one large file whose earlier content must survive a full disk.
const struct Renderer {
    const char* option;
    std::vector<std::string> extra;
    const char* linked;
    const char* large;
} kRenderers[] = {
    {"--render", {"--no-growth"}, "menu.png", "confirm.png"},
    {"--make-icon", {}, "icon_16x16.png", "icon_512x512@2x.png"},
    {"--dmg-background", {}, "background.png", "background@2x.png"},
};

const std::string kCanary = "canary: not a picture, never to be changed\n";
const std::string kOldPicture = "the picture of an earlier run\n";

std::map<std::string, std::string> envOf(FakeTree& t) {
    auto env = t.fakeHome().env;
    env["TZ"] = "UTC";
    env["KESTROVA_SUPPORT"] = t.folder("support");
    env["XDG_RUNTIME_DIR"] = t.folder("runtime", 0700);
    env["QT_QPA_PLATFORM"] = "offscreen";
    return env;
}

// A fixture home, an empty output folder and a canary file outside it.
struct Scene {
    explicit Scene(const char* prefix) : t(prefix) {}
    FakeTree t;
    std::map<std::string, std::string> env = envOf(t);
    std::string canary = t.file("elsewhere/canary.txt", 0, kCanary);
    std::string out = t.folder("out");
};

Outcome render(const Renderer& r, const std::string& out, const std::map<std::string, std::string>& env) {
    std::vector<std::string> args{r.option, out};
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    return runKestrova({.args = args, .env = env});
}

std::vector<std::string> leftTemporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// A link already in the output folder is replaced by the picture; the file
// it pointed at stays as it was.
TEST(RendererFiles, ALinkInTheOutputFolderIsReplacedNeverFollowed) {
    for (const auto& r : kRenderers) {
        SCOPED_TRACE(r.option);
        Scene s("render-link");
        const std::string& out = s.out;
        s.t.symlink(s.canary, std::string("out/") + r.linked);
        const Outcome o = render(r, out, s.env);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(slurp(s.canary), kCanary);
        struct stat st {};
        ASSERT_EQ(::lstat((out + "/" + r.linked).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "still a link";
        EXPECT_FALSE(QImage(QString::fromStdString(out + "/" + r.linked)).isNull());
        EXPECT_TRUE(leftTemporaries(out).empty());
    }
}

// Fills `folder` (a small file system of its own) so that only `room`
// bytes are left: a picture written there fails at its last blocks.
bool fill(const std::string& folder, std::size_t room) {
    const std::string spare = folder + "/spare";
    {
        const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string bytes(room, 's');
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
        ::close(fd);
    }
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full && ::unlink(spare.c_str()) == 0;
}

// Runs in a child with a mount namespace of its own; 77 when none can be
// had here. Says on standard output what went wrong.
int fullDiskRun(const Renderer& r, const Scene& s) {
    if (::unshare(CLONE_NEWNS) != 0) {
        std::cout << "no mount namespace: " << std::strerror(errno) << "\n";
        return 77;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", s.out.c_str(), "tmpfs", 0, "size=1m") != 0) {
        std::cout << "no tmpfs: " << std::strerror(errno) << "\n";
        return 77;
    }
    const std::string& out = s.out;
    const std::string& canary = s.canary;
    {
        std::ofstream(out + "/" + r.large) << kOldPicture;
    }
    if (::symlink(canary.c_str(), (out + "/" + r.linked).c_str()) != 0 || !fill(out, 8192)) {
        std::cout << "could not prepare the full disk\n";
        return 1;
    }
    const Outcome o = render(r, out, s.env);
    int bad = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::cout << what << "\n";
            ++bad;
        }
    };
    check(o.status == 1, "exit status " + std::to_string(o.status) + ", errors: " + o.err);
    check(o.err.find("could not write " + out + "/" + r.large) != std::string::npos, "unnamed failure: " + o.err);
    check(o.err.find(std::strerror(ENOSPC)) != std::string::npos, "no reason given: " + o.err);
    check(o.out.find("wrote " + out + "/" + r.large) == std::string::npos, "reported written: " + o.out);
    check(slurp(out + "/" + r.large) == kOldPicture, "the earlier picture was destroyed");
    struct stat st {};
    check(::lstat((out + "/" + r.linked).c_str(), &st) == 0, "the link's name is gone");
    const auto temporaries = leftTemporaries(out);
    check(temporaries.empty(), "temporary file left: " + (temporaries.empty() ? "" : temporaries.front()));
    ::umount2(out.c_str(), MNT_DETACH);
    return bad == 0 ? 0 : 1;
}

// On a disk that fills up while a picture is written, the renderer fails by
// name, keeps the earlier picture and never writes through a link.
TEST(RendererFiles, AFullDiskFailsByNameAndKeepsTheEarlierPicture) {
    for (const auto& r : kRenderers) {
        SCOPED_TRACE(r.option);
        Scene s("render-full");
        const ChildResult c = runInChild({}, [&] { return fullDiskRun(r, s); });
        if (c.status == 77) GTEST_SKIP() << "skipped: " << c.output;
        EXPECT_EQ(c.status, 0) << c.output;
        EXPECT_EQ(slurp(s.canary), kCanary);
    }
}

}  // namespace
}  // namespace kestrova::test
