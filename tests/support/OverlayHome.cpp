/*
 * Builds a home on an overlay mount and lists what a folder holds. The steps depend on their
 * order: the tmpfs comes first, the lower layer is filled and given to the user, and only then is
 * the overlay mounted over it.
 */
#include "tests/support/OverlayHome.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrova::test {

std::optional<std::string> mountOverlayHome(FakeTree& tree, uid_t user, const std::string& clipFolder,
                                            const std::function<void()>& fill) {
    // The user walks down to the home.
    ::chmod(tree.path().c_str(), 0755);
    const std::string disk = tree.folder("disk");
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64m") != 0)
        return std::string("no tmpfs can be mounted here: ") + std::strerror(errno);
    // Sizes run from 1 byte for 0.txt to 15001 for 5.txt, so no note is empty.
    for (int i = 0; i < 6; ++i)
        tree.file("disk/lower/home/u/Documents/notes/" + std::to_string(i) + ".txt", 0,
                  std::string(static_cast<std::size_t>(i) * 3000 + 1, 't'));
    tree.file("disk/lower/home/u/" + clipFolder + "/clip.bin", 0, std::string(1 << 20, 'v'));
    if (fill) fill();
    // Runs after `fill`, so its entries change owner too. The iterator leaves out the top folder,
    // which is why that gets its own call below.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path("disk/lower/home/u")))
        ::lchown(e.path().c_str(), user, user);
    ::lchown(tree.path("disk/lower/home/u").c_str(), user, user);
    // An overlay needs its upper and work folders to exist on one filesystem, here the tmpfs.
    tree.folder("disk/upper");
    tree.folder("disk/work");
    const std::string root = tree.folder("root");
    const std::string options = "lowerdir=" + tree.path("disk/lower") + ",upperdir=" + tree.path("disk/upper") +
                                ",workdir=" + tree.path("disk/work");
    if (::mount("overlay", root.c_str(), "overlay", 0, options.c_str()) != 0)
        return std::string("no overlay can be mounted here: ") + std::strerror(errno);
    return std::nullopt;
}

std::set<std::string> everythingBelow(const std::string& folder) {
    std::set<std::string> found;
    // Folders are listed as well as files, and links to folders are not followed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        found.insert(std::filesystem::relative(e.path(), folder).string());
    return found;
}

}  // namespace kestrova::test
