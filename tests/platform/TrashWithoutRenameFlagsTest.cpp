// Homes whose file system refuses rename flags (FUSE, NFS, CephFS, 9p):
// every move in and out of the Trash still works there, and none replaces
// a name that is taken.
#include "platform/NoReplaceRename.h"
#include "platform/Trash.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

using test::FakeTree;
using test::slurp;

using Home = test::RenameFlagHome;

std::string shape(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (S_ISDIR(st.st_mode))
        return std::filesystem::is_empty(path) ? "empty folder" : "folder holding " + slurp(path + "/inside");
    return "file " + slurp(path);
}

class TrashWithoutRenameFlags : public ::testing::TestWithParam<Home> {};

// A clean moves a file, a folder and a link to the Trash, where entries
// without records hold their names; one is put back; two more are put
// back while something new takes their place; the clean's entries are
// emptied from the Trash, where a stopped emptying left others of their
// names set aside; then the whole Trash is.
TEST_P(TrashWithoutRenameFlags, ACleanPutBackAndEmptyTrashWork) {
    FakeTree tree("trash-noflags");
    const std::string home = tree.path("home");
    auto r = test::onHome(GetParam(), tree, refuseRenameFlagsForTests, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const std::string files = trash.filesFolder() + "/";
        tree.file("home/Downloads/debian.iso", 0, "mine");
        tree.file("home/project/inside", 0, "mine");
        tree.symlink("debian.iso", "home/Downloads/notes");
        tree.file("home/.local/share/Trash/files/debian.iso", 0, "stray");
        tree.file("home/.local/share/Trash/files/project/inside", 0, "stray");

        const struct {
            std::string path, inTrash, shape;
        } entries[] = {
            {home + "/Downloads/debian.iso", files + "debian.2.iso", "file mine"},
            {home + "/project", files + "project.2", "folder holding mine"},
            {home + "/Downloads/notes", files + "notes", "link to debian.iso"},
        };
        std::map<std::string, TrashedEntry> moved;
        for (const auto& e : entries) {
            std::string error;
            const auto entry = trash.moveToTrash(e.path, &error);
            check.expect(entry && entry->path == e.inTrash, e.path + " not moved as it should: " + error);
            check.expect(shape(e.path) == "nothing" && shape(e.inTrash) == e.shape,
                         e.path + " is not in the Trash");
            if (entry) moved[e.path] = *entry;
        }
        check.expect(
            shape(files + "debian.iso") == "file stray" && shape(files + "project") == "folder holding stray",
            "a name held in the Trash was taken");

        std::string error;
        const bool back = trash.putBack(moved[entries[2].path], entries[2].path, &error);
        check.expect(back, "notes not put back: " + error);
        check.expect(shape(entries[2].path) == entries[2].shape && shape(entries[2].inTrash) == "nothing",
                     "notes is not back");

        // Something new takes each name while its put-back reads the record.
        for (const auto& e : {entries[0], entries[1]}) {
            const std::string name = e.inTrash.substr(files.size());
            const std::string record = trash.infoFolder() + "/" + name + ".trashinfo";
            test::HeldOpen held(record);
            if (!held.usable()) {
                check.expect(shape(record) != "nothing", record + " is missing");
                std::printf("skipped a put-back onto a name taken meanwhile: fanotify needs CAP_SYS_ADMIN\n");
                break;
            }
            bool putBack = true;
            std::string why;
            std::thread putting([&] { putBack = trash.putBack(moved[e.path], e.path, &why); });
            const bool waited = held.waitForOpening();
            if (e.shape.starts_with("file"))
                tree.file(e.path.substr(tree.root().size() + 1), 0, "new");
            else
                tree.file(e.path.substr(tree.root().size() + 1) + "/inside", 0, "new");
            held.release();
            putting.join();
            check.expect(waited, e.path + ": its put-back read no record");
            check.expect(!putBack && why == "Something new is already where it was.", e.path + ": " + why);
            check.expect(shape(e.path) == (e.shape.starts_with("file") ? "file new" : "folder holding new") &&
                             shape(e.inTrash) == e.shape,
                         e.path + ": the new one or the trashed one changed");
        }

        // A stopped emptying left entries of the same names set aside: they go first.
        tree.file("home/.local/share/Trash/expunged/debian.2.iso", 0, "left");
        tree.file("home/.local/share/Trash/expunged/project.2/inside", 0, "left");
        // The kernel forgets the Trash's inodes, as it does in the hours
        // between a clean and its Empty Trash: a FUSE home numbers its file
        // handles anew then.
        if (FILE* caches = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("2\n", caches);
            std::fclose(caches);
        }
        Expunged done;
        moved.erase(entries[2].path);
        const bool expunged = trash.expunge(moved, &error, &done);
        check.expect(expunged, "the clean's entries not emptied: " + error);
        check.expect(done == Expunged{2, done.freed, 0, 0}, "removed " + std::to_string(done.removed) +
                                                                ", changed " + std::to_string(done.changed) +
                                                                ", gone " + std::to_string(done.gone));
        check.expect(shape(entries[0].inTrash) == "nothing" && shape(entries[1].inTrash) == "nothing",
                     "the clean's entries are still in the Trash");
        check.expect(shape(files + "debian.iso") == "file stray", "an entry the clean did not move went");

        check.expect(trash.moveToTrash(entries[2].path).has_value(), "notes not moved again");
        const bool emptied = trash.empty(&error);
        check.expect(emptied, "the Trash not emptied: " + error);
        for (const char* part : {"files", "info", "expunged"})
            check.expect(shape(trash.folder() + "/" + part) == "empty folder",
                         std::string(part) + "/ not emptied");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, TrashWithoutRenameFlags, ::testing::Values(Home::refusesFlags, Home::bindfs),
                         test::homeName);

}  // namespace
}  // namespace kestrova
