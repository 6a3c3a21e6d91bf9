// Measuring an overlay home whose upper layer is out of sight, as a
// container sees its host's upperdir path, against the same home with it in
// sight, on real loop-mounted images in a private mount namespace; where the
// overlay is asked whether its files clone, and what is kept of the answer.
#include "core/FS.h"
#include "platform/FileClone.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OverlayHome.h"
#include "tests/support/OwnMounts.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::everythingBelow;
using test::FakeTree;
using test::inOwnMounts;
using test::mountImage;
using test::mountOverlayHome;

// Allocated bytes of everything at and below `path`, each entry once (the
// tree holds no hard links).
std::int64_t allocatedBelow(const std::string& path) {
    std::int64_t sum = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) sum += static_cast<std::int64_t>(st.st_blocks) * 512;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        if (::lstat(e.path().c_str(), &st) == 0) sum += static_cast<std::int64_t>(st.st_blocks) * 512;
    return sum;
}

// A Documents folder of plain files and one reflinked copy of a file kept
// outside it, on an overlay over each file system: the measurement with the
// upper layer hidden equals the one with it in sight, and where copies share
// blocks the copy adds none of them (its source holds them). Hidden, the
// overlay itself says, in Kestrova's folder there, whether its files can
// share extents; a read-only one cannot tell, and FIEMAP is asked file by
// file.
TEST(FSMeasureOnOverlay, HiddenUpperLayerGivesTheFiguresInSight) {
    struct Case {
        const char* name;
        const char* mkfs;
        std::vector<std::string> options;
        int megabytes;
        bool clones;         // the file system shares a copy's blocks
        bool readOnly;       // the overlay is mounted read-only once filled
        bool sightSaysMay;   // extentsBelow's answer with the upper layer in sight (by its type)
        bool hiddenSaysMay;  // and with it hidden
    };
    const std::vector<std::string> xfs = {"-q", "-f", "-m", "reflink=1"};
    const std::vector<Case> cases = {
        {"ext4", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 64, false, false, false, false},
        {"XFS without reflink",
         "/usr/sbin/mkfs.xfs",
         {"-q", "-f", "-m", "reflink=0"},
         320,
         false,
         false,
         true,
         false},
        {"XFS with reflink", "/usr/sbin/mkfs.xfs", xfs, 320, true, false, true, true},
        {"XFS with reflink, read-only overlay", "/usr/sbin/mkfs.xfs", xfs, 320, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree("measure-overlay");
        auto r = inOwnMounts([&] {
            if (const auto why = mountImage(tree, "disk", c.mkfs, c.options, c.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string home = tree.folder("home");
            const std::string options = "lowerdir=" + tree.folder("disk/lower") +
                                        ",upperdir=" + tree.folder("disk/upper") +
                                        ",workdir=" + tree.folder("disk/work");
            if (::mount("overlay", home.c_str(), "overlay", 0, options.c_str()) != 0) {
                std::printf("no overlay can be mounted here: %s", std::strerror(errno));
                return 77;
            }
            ChildChecks check;
            tree.file("home/video.bin", 0, std::string(3 << 20, 'v'));
            for (int i = 0; i < 12; ++i)
                tree.file("home/Documents/notes/" + std::to_string(i) + ".txt", 0,
                          std::string(static_cast<std::size_t>(i) * 1500 + 1, 't'));
            tree.file("home/Documents/empty.txt");
            const std::string own = tree.folder("home/.local/share/Kestrova");
            FileClone::probeOverlaysIn({own});
            const auto cp =
                test::runProgram("/usr/bin/cp", {c.clones ? "--reflink=always" : "--reflink=never",
                                                 home + "/video.bin", home + "/Documents/copy.bin"});
            check.expect(cp.status == 0, "not copied: " + cp.output);
            ::sync();
            if (c.readOnly)
                check.expect(
                    ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
                    "not made read-only");
            const std::string documents = home + "/Documents";
            const std::int64_t whole = allocatedBelow(documents);
            // The copy's blocks are the original's: what deleting frees leaves them out, and they are kept.
            const std::int64_t shared = c.clones ? tree.allocatedOf("home/Documents/copy.bin") : 0;
            const std::int64_t expected = whole - shared;
            auto mayShare = [&] {
                const int fd = ::open(documents.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                const bool may = FileClone::extentsBelow(fd).clones;
                ::close(fd);
                return may;
            };

            const Measured inSight = FS::measure({documents});
            check.expect(inSight == Measured{expected, 0, shared},
                         "in sight: " + std::to_string(inSight.exclusive) + " bytes, not " + std::to_string(expected) +
                             ", kept " + std::to_string(inSight.kept) + ", not " + std::to_string(shared));
            check.expect(mayShare() == c.sightSaysMay, "in sight: the answer about sharing is wrong");

            check.expect(::mount("tmpfs", tree.path("disk").c_str(), "tmpfs", 0, nullptr) == 0 &&
                             std::filesystem::create_directory(tree.path("disk/upper")),
                         "upperdir not hidden");
            const Measured hidden = FS::measure({documents});
            check.expect(hidden == inSight, "hidden: " + std::to_string(hidden.exclusive) +
                                                " bytes, in sight " + std::to_string(inSight.exclusive));
            check.expect(mayShare() == c.hiddenSaysMay, "hidden: the answer about sharing is wrong");
            // Asking left nothing behind in the home.
            check.expect(std::distance(std::filesystem::directory_iterator(home),
                                       std::filesystem::directory_iterator()) == 3,
                         "the home holds more than it did");
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// `body` run as an ordinary user (uid and gid `kUser`) in a child; its status.
constexpr uid_t kUser = 4242;
int asUser(const std::function<int()>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
            ::setresuid(kUser, kUser, kUser) != 0)
            ::_exit(9);
        const int status = body();
        std::fflush(stdout);
        ::_exit(status);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A user's home on an overlay that a container mounts as its root, the
// layers on tmpfs and the upper one then hidden, is measured as Storage
// does, as the user, who cannot write in the overlay's root. The
// overlay is asked only in a folder of Kestrova's own that lies on it,
// where one exists and takes a file; else FIEMAP is asked file by file.
// Either way the upper layer holds afterwards just what it held before:
// Kestrova's folder and the folders above it, nothing of the scanned ones.
TEST(FSMeasureOnOverlay, ProbesOnlyInKestrovasOwnFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> own;  // Kestrova's folders, relative to the tree ("root/" is the overlay)
        bool readOnly;                 // Kestrova's data folder on the overlay takes no new file
        bool asked;                    // the overlay's answer (tmpfs: no clones) is the probe's
    };
    const std::string data = "root/home/u/.local/share/Kestrova";
    const std::vector<Case> cases = {
        {"Kestrova's data folder on the overlay, its cache folder missing",
         {"root/home/u/.cache/Kestrova", data},
         false,
         true},
        {"Kestrova's folder elsewhere", {"elsewhere/Kestrova"}, false, false},
        {"Kestrova's folder on the overlay takes no file", {data}, true, false},
        {"no folder of Kestrova's set", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree("overlay-probe");
        auto r = inOwnMounts([&] {
            if (const auto why = mountOverlayHome(tree, kUser, "Videos")) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string disk = tree.path("disk");
            ChildChecks check;
            // Kestrova has kept its data on the overlay already.
            tree.file(data + "/storage.json", 0, "{}");
            tree.folder("elsewhere/Kestrova");
            for (const std::string& f :
                 {std::string("root/home/u/.local"), std::string("root/home/u/.local/share"), data,
                  data + "/storage.json", std::string("elsewhere/Kestrova")})
                ::lchown(tree.path(f).c_str(), kUser, kUser);
            if (c.readOnly) ::chmod(tree.path(data).c_str(), 0555);
            const auto before = everythingBelow(tree.path("disk/upper"));
            const auto elsewhereBefore = everythingBelow(tree.path("elsewhere"));

            std::vector<std::string> own;
            for (const auto& f : c.own) own.push_back(tree.path(f));
            FileClone::probeOverlaysIn(own);
            const std::string home = tree.path("root/home/u");
            const Measured inSight = FS::measure({home + "/Documents", home + "/Videos"});
            check.expect(inSight.exclusive > (1 << 20), "the home reads empty");

            check.expect(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") == 0 &&
                             std::filesystem::create_directory(tree.path("disk/upper")),
                         "upperdir not hidden");
            const int scanned = asUser([&] {
                ChildChecks user;
                const Measured hidden = FS::measure({home + "/Documents", home + "/Videos"});
                user.expect(hidden == inSight, "hidden: " + std::to_string(hidden.exclusive) +
                                                   " bytes, in sight " + std::to_string(inSight.exclusive));
                const int fd = ::open((home + "/Documents").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                const bool mayShare = FileClone::extentsBelow(fd).clones;
                ::close(fd);
                user.expect(mayShare == !c.asked, c.asked ? "the overlay was not asked in Kestrova's folder"
                                                          : "an answer came from nowhere");
                return user.status();
            });
            check.expect(scanned == 0, "the user's scans went wrong");
            check.expect(::umount2(disk.c_str(), 0) == 0, "upperdir not shown again");

            const auto after = everythingBelow(tree.path("disk/upper"));
            for (const auto& path : after)
                check.expect(before.count(path) == 1, "the upper layer gained " + path);
            for (const auto& path : after)
                check.expect(("root/" + path).starts_with(data) || data.starts_with("root/" + path + "/"),
                             "the upper layer holds " + path + ", which is not Kestrova's folder");
            check.expect(everythingBelow(tree.path("elsewhere")) == elsewhereBefore,
                         "Kestrova's folder off the overlay was written in");
            check.expect(::access(tree.path("root/home/u/.cache").c_str(), F_OK) != 0,
                         "a cache folder was made");
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// An overlay over ext4, whose files cannot clone, is asked and unmounted;
// one over XFS with reflink, mounted at the same place with the same
// options, takes the same mount id again. What was kept of the first is not
// taken for the second: its files are asked what they share.
TEST(FSMeasureOnOverlay, AnswerKeptForAnOverlayIsNotTakenForTheOneAfterIt) {
    FakeTree tree("overlay-again");
    auto r = inOwnMounts([&] {
        struct Image {
            const char* at;
            const char* mkfs;
            std::vector<std::string> options;
            int megabytes;
        };
        const std::vector<Image> images = {
            {"ext4", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 64},
            {"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 320}};
        for (const Image& i : images) {
            if (const auto why = mountImage(tree, i.at, i.mkfs, i.options, i.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
        }
        ChildChecks check;
        const std::string disk = tree.folder("disk"), home = tree.folder("home");
        const std::string options = "lowerdir=" + tree.path("disk/lower") +
                                    ",upperdir=" + tree.path("disk/upper") +
                                    ",workdir=" + tree.path("disk/work");
        const std::string own = home + "/.local/share/Kestrova";
        FileClone::probeOverlaysIn({own});
        std::optional<std::uint64_t> firstId;
        for (const auto& [image, clones] : {std::pair{"ext4", false}, std::pair{"xfs", true}}) {
            SCOPED_TRACE(image);
            const std::string in = std::string(image) + ": ";
            if (::mount(tree.path(image).c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                check.expect(false, in + "not bound");
                break;
            }
            for (const char* f : {"disk/lower", "disk/upper", "disk/work"}) tree.folder(f);
            if (::mount("overlay", home.c_str(), "overlay", 0, options.c_str()) != 0) {
                std::printf("no overlay can be mounted here: %s", std::strerror(errno));
                return 77;
            }
            tree.folder("home/.local/share/Kestrova");
            check.expect(::mount("tmpfs", disk.c_str(), "tmpfs", 0, nullptr) == 0 &&
                             std::filesystem::create_directory(tree.path("disk/upper")),
                         in + "upperdir not hidden");
            const int fd = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            struct statx sx {};
            if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) {
                ::close(fd);
                std::printf("the kernel gives no mount ids");
                return 77;
            }
            if (!firstId) firstId = sx.stx_mnt_id;
            // The kernel hands the next free id; another process mounting
            // meanwhile takes it, and then there is no reuse to test.
            if (sx.stx_mnt_id != *firstId) {
                ::close(fd);
                if (check.status() != 0) return 1;
                return test::skipped("the kernel gave the second overlay another mount id (" +
                                     std::to_string(sx.stx_mnt_id) + ", not " + std::to_string(*firstId) +
                                     "): something else mounted meanwhile");
            }
            check.expect(FileClone::extentsBelow(fd).clones == clones,
                         in + (clones ? "taken for the overlay before it" : "not asked"));
            ::close(fd);
            for (const std::string& m : {disk, home, disk})
                check.expect(::umount2(m.c_str(), 0) == 0, in + m + " not unmounted");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
