/*
 * Moves files to the Trash through Remover::trash and Remover::run, puts them back, empties the
 * Trash, and compares files, records and the exact words of each refusal. The fixture's tests work
 * in a made-up home whose Trash lies inside it, with real file operations or with a dry run that
 * records its pauses. The later tests need disks and mounts of their own, so they run in a child
 * that reports by exit status, where 77 means the machine cannot provide them. AllowedRoot comes
 * before the removals, since the remover judges paths by the roots set at that time.
 */
#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/TrashProblems.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::ChildChecks;
using test::FakeTree;
using test::finding;
using test::inOwnMounts;
using test::RecordedDryRun;
using test::slurp;

// The members depend on their order: `ops` is built from `tree`, so `tree` has to be declared
// above it. `ops` and `dry` live as long as the test, which the options that point to them rely
// on.
class RemoverTrash : public ::testing::Test {
protected:
    void SetUp() override {
        home = tree.fakeHome("home");
        R = home.path;
        tree.file("home/Documents/report.txt", 0, "quarterly");
        tree.file("home/Library/Caches/AppX/blob", 0, "blob");
        // Has to name the same folder that `ops` was given below, or the checks would look into a
        // Trash nobody uses.
        trashFolder = R + "/.local/share/Trash";
    }
    // Without arguments the operations are real. With `dryOn` they are pretended, and `fails`
    // picks the pretended outcome.
    Remover::Options options(bool dryOn = false, bool fails = false) {
        Remover::Options o;
        o.ops = &ops;
        // The setting keeps a pointer to `dry`, so these options must not outlive the fixture.
        o.dryRun = dry.setting(dryOn, fails);
        return o;
    }

    FakeTree tree{"remover-trash"};
    FakeTree::Home home;
    std::string R;
    std::string trashFolder;
    RealFileOps ops{Trash(tree.path("home/.local/share/Trash"))};
    RecordedDryRun dry;
};

TEST_F(RemoverTrash, MovesIntoTheTrashAndPutsBack) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    ASSERT_FALSE(out.problem) << *out.problem;
    ASSERT_TRUE(out.moved);
    // A search allowed to match only at position 0 tells whether the path begins with the Trash's
    // files folder. The name after it is left open, as the Trash picks it.
    EXPECT_EQ(out.moved->path.rfind(trashFolder + "/files/", 0), 0u) << out.moved->path;
    EXPECT_FALSE(FS::exists(file));
    EXPECT_EQ(slurp(out.moved->path), "quarterly");
    // One record for the one thing moved; after the put-back it must be gone together with the
    // entry.
    EXPECT_EQ(FS::children(trashFolder + "/info").size(), 1u);

    // No value means success; a text would be the problem.
    EXPECT_EQ(Remover::putBack(*out.moved, file, options()), std::nullopt);
    EXPECT_EQ(slurp(file), "quarterly");
    EXPECT_FALSE(FS::exists(out.moved->path));
    EXPECT_TRUE(FS::children(trashFolder + "/info").empty());
}

TEST_F(RemoverTrash, PutBackOntoAnOccupiedPathMovesNothing) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    ASSERT_TRUE(out.moved);
    // Takes the old place while the first report is in the Trash. Both contents are read
    // afterwards, which shows that neither file replaced the other.
    tree.file("home/Documents/report.txt", 0, "a new one");
    EXPECT_EQ(Remover::putBack(*out.moved, file, options()), "Something new is already where it was.");
    EXPECT_EQ(slurp(file), "a new one");
    EXPECT_EQ(slurp(out.moved->path), "quarterly");
}

struct PutBackCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing and get the tree of
    // the test as an argument.
    void (*change)(FakeTree& tree);  // done to the folder it came from while it is in the Trash
    const char* problem;
};

// Whoever may rename a folder on the way (a folder shared with a group)
// swaps it for a link while the Undo waits: putting back must not follow it.
TEST_F(RemoverTrash, PutBackNeverGoesThroughAFolderChangedSinceTheMove) {
    AllowedRoot only(R);
    const PutBackCase cases[] = {
        {"a link out of the home",
         [](FakeTree& t) {
             ::rename(t.path("home/shared").c_str(), t.path("home/shared.old").c_str());
             // The path home/shared/group still leads to a real folder after this, only now to
             // outside/group.
             t.symlink(t.path("outside"), "home/shared");
         },
         "Kestrova only puts things back inside your own folders."},
        {"gone",
         [](FakeTree& t) { std::filesystem::remove_all(t.path("home/shared")); },
         "The folder it was in is not there any more."},
    };
    for (const auto& c : cases) {
        // Clears what the row before left behind. remove_all takes a link away as a link, so the
        // folder outside stays; on the first round there is nothing to remove and that is no
        // error.
        std::filesystem::remove_all(tree.path("home/shared"));
        std::filesystem::remove_all(tree.path("home/shared.old"));
        const std::string file = tree.file("home/shared/group/report.txt", 0, "shared");
        // Has to exist, so that a put-back that followed the link would find a folder ready and
        // the file would turn up in it.
        tree.folder("outside/group");
        const auto out = Remover::trash(file, options());
        ASSERT_TRUE(out.moved) << out.problem.value_or("");
        c.change(tree);

        EXPECT_EQ(Remover::putBack(*out.moved, file, options()), c.problem) << c.what;
        EXPECT_TRUE(FS::children(tree.path("outside/group")).empty()) << c.what;
        EXPECT_EQ(slurp(out.moved->path), "shared") << c.what;
        EXPECT_EQ(FS::children(trashFolder + "/info").size(), 1u) << c.what;
        // Leaves the Trash empty for the next row, which again expects exactly one record in it.
        ASSERT_EQ(Remover::emptyTrash(options()), std::nullopt);
    }
}

TEST_F(RemoverTrash, RefusesWhatItMayNotMoveAndWhatIsGone) {
    AllowedRoot only(R);
    // Refused as a protected folder; the form with a final "." must not get round that, and
    // /etc/hostname lies outside the allowed root.
    EXPECT_EQ(Remover::trash(R + "/Documents", options()).problem,
              "Kestrova only moves things inside your own folders.");
    EXPECT_EQ(Remover::trash(R + "/Documents/.", options()).problem,
              "Kestrova only moves things inside your own folders.");
    EXPECT_EQ(Remover::trash("/etc/hostname", options()).problem,
              "Kestrova only moves things inside your own folders.");
    // This path passes the rules for places and fails only because nothing is there, so it gets
    // other words than the refusals above.
    const auto gone = Remover::trash(R + "/Documents/never-there.txt", options());
    EXPECT_EQ(gone.problem, "It is not there any more.");
    EXPECT_FALSE(gone.moved);
    EXPECT_TRUE(FS::exists(R + "/Documents"));
}

TEST_F(RemoverTrash, EmptiesTheTrashWithoutFollowingLinksOut) {
    AllowedRoot only(R);
    tree.file("precious/keep.txt", 0, "keep");
    // The link is made inside AppX before AppX is moved, so it travels into the Trash with its
    // folder. Emptying then meets it deep inside an entry, where following it would delete
    // keep.txt.
    tree.symlink(tree.path("precious"), "home/Library/Caches/AppX/link");
    ASSERT_TRUE(Remover::trash(R + "/Library/Caches/AppX", options()).moved);
    ASSERT_TRUE(Remover::trash(R + "/Documents/report.txt", options()).moved);
    EXPECT_EQ(Remover::emptyTrash(options()), std::nullopt);
    EXPECT_TRUE(FS::children(trashFolder + "/files").empty());
    EXPECT_TRUE(FS::children(trashFolder + "/info").empty());
    EXPECT_EQ(slurp(tree.path("precious/keep.txt")), "keep");
}

TEST_F(RemoverTrash, ALinkedTrashIsRefusedAndNeverFollowed) {
    AllowedRoot only(R);
    // Makes room for the link; if no Trash is there yet, this does nothing.
    std::filesystem::remove_all(trashFolder);
    // The folder behind the link has the shape of a Trash, with an entry and its record, so
    // nothing but the link itself gives a reason to refuse.
    tree.file("elsewhere/files/keep", 0, "precious");
    tree.file("elsewhere/info/keep.trashinfo", 0, "[Trash Info]\n");
    tree.symlink(tree.path("elsewhere"), "home/.local/share/Trash");
    const std::string refusal = "The Trash folder " + trashFolder + " is a link; Kestrova will not follow it.";

    const std::string file = R + "/Documents/report.txt";
    const auto out = Remover::trash(file, options());
    EXPECT_EQ(out.problem, refusal);
    EXPECT_FALSE(out.moved);
    EXPECT_EQ(slurp(file), "quarterly");
    EXPECT_EQ(Remover::emptyTrash(options()), refusal);
    EXPECT_EQ(slurp(tree.path("elsewhere/files/keep")), "precious");
    // The whole listings are compared, so an entry added through the link would show as well as
    // one removed.
    EXPECT_EQ(FS::children(tree.path("elsewhere/files")), std::vector<std::string>{"keep"});
    EXPECT_EQ(FS::children(tree.path("elsewhere/info")), std::vector<std::string>{"keep.trashinfo"});
}

TEST_F(RemoverTrash, DryRunPretends) {
    AllowedRoot only(R);
    const std::string file = R + "/Documents/report.txt";

    const auto ok = Remover::trash(file, options(true, false));
    // The pretended move names the file's own path as the entry, since nothing has left its place.
    EXPECT_EQ(ok.moved, TrashedEntry{file});
    EXPECT_FALSE(ok.problem);
    const auto failed = Remover::trash(file, options(true, true));
    EXPECT_EQ(failed.problem, "it pretended to fail (dry run)");
    EXPECT_FALSE(failed.moved);
    EXPECT_TRUE(FS::exists(file));

    // Succeeds although the setting asks for failures and no such entry exists: a pretended
    // put-back neither looks at the Trash nor pretends to fail.
    EXPECT_EQ(Remover::putBack(TrashedEntry{trashFolder + "/files/nothing"}, R + "/Documents/other", options(true, true)),
              std::nullopt);
    EXPECT_FALSE(FS::exists(R + "/Documents/other"));

    EXPECT_EQ(Remover::emptyTrash(options(true, true)), "The Trash pretended not to empty (dry run).");
    EXPECT_EQ(Remover::emptyTrash(options(true, false)), std::nullopt);
    // Two pauses of 0.6 from the moves and two of 1.2 from the emptyings. The put-back between
    // them adds none.
    EXPECT_EQ(dry.pauses, (std::vector<double>{0.6, 0.6, 1.2, 1.2}));
    EXPECT_TRUE(FS::exists(file));
}

TEST_F(RemoverTrash, TheUsersTrashIsInTheDataHome) {
    AllowedRoot only(R);
    Environment env;
    // The data folder lies beside the home and so outside the allowed root. The root limits what
    // may be moved, not where the Trash is.
    env.xdgDataHome = tree.path("data");
    RealFileOps users(env);
    Remover::Options o;
    o.ops = &users;
    o.dryRun = DryRunSetting{};  // the real file operations, whatever the switch says
    const auto out = Remover::trash(R + "/Documents/report.txt", o);
    ASSERT_TRUE(out.moved) << out.problem.value_or("");
    EXPECT_EQ(out.moved->path.rfind(tree.path("data/Trash/files/"), 0), 0u) << out.moved->path;
    EXPECT_EQ(Remover::emptyTrash(o), std::nullopt);
    EXPECT_FALSE(FS::exists(out.moved->path));
}

// Fills the file system `folder` is on with one file until it takes no more.
bool fill(const std::string& folder) {
    // O_EXCL makes the call fail if a filler is there already. The file is left in place, as
    // removing it would free the space again.
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(64 * 1024, 'f');
    ssize_t n = 0;
    // Near the end a write may take only part of the block. That still counts as progress, so the
    // loop goes on until a write takes nothing or fails.
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
    }
    // Saved at once, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    // Only running out of space counts as full; another write error gives false, and the caller
    // then skips the test.
    return n < 0 && err == ENOSPC;
}

// The failures a user meets most: a home on a full disk, or one that turned
// read-only. A clean to the Trash says what to do in the words of
// TrashProblems, not the system's text, and nothing moves nor is lost; so do
// the Undo of an earlier move and the emptying on the read-only disk.
TEST(RemoverTrashOnADisk, AFullOrReadOnlyDiskSaysWhatToDo) {
    enum class Disk { full, readOnly, readOnlyWithoutTrash };
    const struct {
        const char* what;
        Disk disk;
    } cases[] = {
        {"a full disk", Disk::full},
        {"a read-only disk", Disk::readOnly},
        {"a read-only disk where no Trash was made yet", Disk::readOnlyWithoutTrash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree("remover-disk");
        const std::string home = tree.folder("home");
        const std::string trashFolder = home + "/.local/share/Trash";
        // Two megabytes fill quickly. The new mount covers what was in the home folder, so the
        // files are made inside the body, on the small disk.
        auto r = test::onTmpfsHome(home, 2, [&] {
            ChildChecks check;
            AllowedRoot only(home);
            RealFileOps ops{Trash(trashFolder)};
            const auto options = test::realOptions(ops);
            const std::string iso = tree.file("home/Downloads/fedora-39-netinst.iso", 0, "the image");
            const std::string notes = tree.file("home/Documents/notes.txt", 0, "notes");
            // Moved while the disk still takes writes, so that there is a Trash with an entry in
            // it for the Undo and the emptying. The row without a Trash leaves this empty.
            std::optional<TrashedEntry> earlier;
            if (c.disk != Disk::readOnlyWithoutTrash) {
                earlier = Remover::trash(notes, options).moved;
                check.expect(earlier.has_value(), "notes.txt not moved while the disk was writable");
            }
            // The full disk is made by writing to it, the other two by remounting the tmpfs at the
            // home read-only. Either condition is true when that failed.
            if (c.disk == Disk::full ? !fill(home)
                                     : ::mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                std::printf("the disk cannot be made %s here", c.disk == Disk::full ? "full" : "read-only");
                return 77;
            }

            const auto result =
                Remover::run({finding("fedora-39-netinst.iso", {iso}, Removal::trash())}, nullptr, options);
            // Where the Trash exists, the move fails at writing the record in its info folder,
            // with ENOSPC or EROFS. Where it does not, it fails earlier, at making the Trash
            // folder, so other words are due.
            const std::string words =
                c.disk == Disk::full       ? TrashProblems::recordNotWritten(iso.substr(iso.rfind('/') + 1),
                                                                             trashFolder + "/info", ENOSPC)
                : c.disk == Disk::readOnly ? TrashProblems::recordNotWritten(iso.substr(iso.rfind('/') + 1),
                                                                             trashFolder + "/info", EROFS)
                                           : TrashProblems::folderNotReady(trashFolder, true, EROFS);
            const std::vector<std::string> said{"fedora-39-netinst.iso: " + words};
            check.expect(result.failures == said,
                         "the clean said: " + (result.failures.empty() ? "nothing" : result.failures.front()));
            check.expect(result.removed == 0 && result.trashedTo.empty(), "the clean counted a move");
            check.expect(slurp(iso) == "the image", "the image is not where it was");
            if (c.disk != Disk::readOnlyWithoutTrash) {
                // Exact listings, so a record left over from the failed move of the image would be
                // noticed too.
                check.expect(FS::children(trashFolder + "/files") == std::vector<std::string>{"notes.txt"} &&
                                 FS::children(trashFolder + "/info") == std::vector<std::string>{"notes.txt.trashinfo"},
                             "the Trash holds more or less than the earlier move");
            } else {
                check.expect(!FS::exists(home + "/.local"), "something was made on the read-only disk");
            }
            // `earlier` is tested as well, because a failed first move is only noted by the check
            // above and the body goes on.
            if (c.disk == Disk::readOnly && earlier) {
                const auto back = Remover::putBack(*earlier, notes, options);
                check.expect(back == TrashProblems::notPutBack(EROFS), "the Undo said: " + back.value_or("nothing"));
                // This form empties only the entries it is given, each paired with the path it
                // came from, and returns a count beside the problem.
                const auto emptied = Remover::emptyTrash({{notes, *earlier}}, options);
                // Said of the Trash, not of a folder of Kestrova's own in it.
                check.expect(emptied.problem == TrashProblems::trashNotEmptied(trashFolder, EROFS) &&
                                 emptied.done.removed == 0,
                             "the emptying said: " + emptied.problem.value_or("nothing"));
                check.expect(slurp(earlier->path) == "notes" && !FS::exists(notes),
                             "the earlier move is not in the Trash as it was");
            }
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// Storage's Move to Trash of a file reached through a bind mount of a
// folder of the same home (~/mirror bound from ~/Documents) cannot move it
// across the mounts: the words name the file it is, whose one copy deleting
// it would delete, and moving that one to the Trash works.
TEST(RemoverTrashOnADisk, AFileReachedThroughABindMountNamesTheFileItIs) {
    FakeTree tree("remover-mirror");
    const std::string home = tree.folder("home");
    auto r = test::onTmpfsHome(home, 2, [&] {
        const std::string doc = tree.file("home/Documents/doc.bin", 0, "the one copy");
        const std::string mirror = tree.folder("home/mirror");
        // From here on one folder is seen at two paths. The file system is the same, but Linux
        // refuses a rename from one mount to another even then.
        if (::mount((home + "/Documents").c_str(), mirror.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::printf("cannot bind-mount here");
            return 77;
        }
        ChildChecks check;
        AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);
        const auto through = Remover::trash(mirror + "/doc.bin", options);
        check.expect(!through.moved, "moved through the mirror");
        // The words carry both the file's own path and the pair of folders, the mirror and the one
        // it shows, so that the user can find the one copy.
        check.expect(through.problem == TrashProblems::notMovedMirrored("doc.bin", doc, mirror, home + "/Documents", true),
                     "said: " + through.problem.value_or("nothing"));
        check.expect(slurp(doc) == "the one copy", "the file is not where it was");
        // Also shows that the refusal was about the path taken, not about the file: the same file
        // moves when named by its own path.
        const auto direct = Remover::trash(doc, options);
        check.expect(direct.moved.has_value(), "the file itself not moved: " + direct.problem.value_or(""));
        check.expect(!FS::exists(mirror + "/doc.bin"), "the mirror still shows it");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A file reached through a view the home holds of its own files (a bindfs
// view, a file bound at another name, an overlay of home folders, a vault
// whose cipher folder is in the home) cannot move to the Trash from there:
// the words name the file it is, or where the vault keeps it, and never
// say that deleting it frees space; so with the Trash in a data folder out
// of the home, for a view whose mount names no folder (one is looked for in
// the home). Nothing moves.
TEST(RemoverTrashOnADisk, AFileReachedThroughAViewNamesTheFileItIs) {
    FakeTree tree("remover-views");
    const std::string home = tree.folder("home");
    auto r = test::onTmpfsHome(home, 8, [&] {
        const std::string doc = tree.file("home/Documents/doc.bin", 0, "the one copy");
        // In the overlay this file appears as merged/new.bin, while the file on disk stays in the
        // upper layer, which is the path the words must give.
        const std::string upper = tree.file("home/.lay/upper/new.bin", 0, "new");
        for (const char* folder : {"home/view", "home/.lay/lower", "home/.lay/work", "home/merged", "home/.vault",
                                   "home/Vault", "home/a view"})
            tree.folder(folder);
        const std::string spaced = tree.file("home/My Docs/doc.bin", 0, "spaced");
        // A file can only be bound over an existing file, so an empty one is made as the place for
        // it.
        const std::string again = tree.file("home/Downloads/again.bin", 0, "");
        // The three mount objects stay in scope to the end of the body, so the views are there for
        // all the rows.
        test::BindfsMount view(home + "/Documents", home + "/view");
        test::VaultMount vault(home + "/.vault", home + "/Vault");
        test::BindfsMount spacedView(home + "/My Docs", home + "/a view");
        // An overlay needs its upper and work folders on one file system; here both lie on the
        // home's tmpfs.
        const std::string layers = "lowerdir=" + home + "/.lay/lower,upperdir=" + home + "/.lay/upper,workdir=" + home +
                                   "/.lay/work";
        for (const auto& problem : {view.problem(), vault.problem(), spacedView.problem()})
            if (problem) {
                std::printf("%s", problem->c_str());
                return 77;
            }
        if (::mount(doc.c_str(), again.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount("overlay", (home + "/merged").c_str(), "overlay", 0, layers.c_str()) != 0) {
            std::printf("cannot mount here: %s", std::strerror(errno));
            return 77;
        }
        // Written through the open vault, so there is no second plain path for the words to name.
        // They can only point to the vault and its cipher folder.
        const std::string secret = home + "/Vault/secret.bin";
        std::FILE* f = std::fopen(secret.c_str(), "w");
        // The result of fclose counts too, as buffered text may reach the file only then.
        if (!f || std::fputs("kept in the vault", f) < 0 || std::fclose(f) != 0) {
            std::printf("cannot write into the vault");
            return 77;
        }
        ChildChecks check;
        AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);
        Environment away;
        away.home = home;
        // Lies beside the home and not on the tmpfs mounted there, so for these options the Trash
        // is out of the home.
        away.xdgDataHome = tree.folder("data");
        RealFileOps awayOps(away);
        const auto awayOptions = test::realOptions(awayOps);
        // Each row gives the path asked for and the exact words due. The last argument of
        // notMovedMirrored is false only in the row whose Trash is out of the home.
        const struct {
            const char* name;
            std::string path, words;
            const Remover::Options* options = nullptr;  // none: the Trash in the home
        } rows[] = {
            {"a bindfs view of a home folder", home + "/view/doc.bin",
             TrashProblems::notMovedMirrored("doc.bin", doc, home + "/view", home + "/Documents", true)},
            {"a file bound at another name", again,
             TrashProblems::notMovedMirrored("again.bin", doc, again, doc, true)},
            {"an overlay of home folders", home + "/merged/new.bin",
             TrashProblems::notMovedMirrored("new.bin", upper, home + "/merged", home + "/.lay/upper", true)},
            {"a vault whose cipher folder is in the home", secret,
             TrashProblems::notMovedFromVault("secret.bin", home + "/Vault", home + "/.vault")},
            {"bindfs over paths with a space, the Trash out of the home", home + "/a view/doc.bin",
             TrashProblems::notMovedMirrored("doc.bin", spaced, home + "/a view", home + "/My Docs", false),
             &awayOptions},
        };
        for (const auto& row : rows) {
            const auto through = Remover::trash(row.path, row.options ? *row.options : options);
            check.expect(!through.moved, std::string(row.name) + ": moved");
            check.expect(through.problem == row.words, std::string(row.name) + ": said " +
                                                           through.problem.value_or("nothing") + "\n  not " + row.words);
            // Looked up at the path through the view, so both the file and the view of it must
            // have outlasted the refusal.
            check.expect(FS::exists(row.path), std::string(row.name) + ": not where it was");
        }
        // This file was reached through two of the views, the bindfs folder and the file bound at
        // another name, so it is read once more at its own path.
        check.expect(slurp(doc) == "the one copy", "the file is not what it was");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
