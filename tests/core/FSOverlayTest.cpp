// Measuring an overlay home whose upper layer is out of sight, as a
// container sees its host's upperdir path, against the same home with it in
// sight, on real loop-mounted images in a private mount namespace.
#include "core/FS.h"
#include "platform/FileClone.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::inOwnMounts;
using test::mountImage;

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
// overlay itself says whether its files can share extents; a read-only one
// cannot tell, and FIEMAP is asked file by file.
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
            const std::int64_t expected =
                whole - (c.clones ? tree.allocatedOf("home/Documents/copy.bin") : 0);
            auto mayShare = [&] {
                const int fd = ::open(documents.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                const bool may = FileClone::extentsBelow(fd).clones;
                ::close(fd);
                return may;
            };

            const Measured inSight = FS::measure({documents});
            check.expect(inSight == Measured{expected, 0}, "in sight: " + std::to_string(inSight.exclusive) +
                                                               " bytes, not " + std::to_string(expected));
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
                                       std::filesystem::directory_iterator()) == 2,
                         "the home holds more than it did");
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
