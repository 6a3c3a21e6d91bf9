// A network or FUSE home that reconnects is mounted anew while Kestrova
// runs: the remover's home is the one at its path again, for a clean and
// for Storage's Move to Trash alike; while it is not mounted at all, nothing
// is touched and the words say so.
#include "core/FileManagerName.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "engine/storage/StorageKinds.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kestrova {
namespace {

using test::finding;
using test::present;
using test::skipped;

TEST(RemoverOnARemountedHome, CleansAndMovesToTheTrashOnceTheHomeIsMountedAgain) {
    test::FakeTree tree("remover-remount");
    const std::string disk = tree.folder("disk"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> mount(std::in_place, disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        test::AllowedRoot only(home);  // held from here on, as the home is from the start
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);
        const auto plant = [&] {
            tree.file("disk/.cache/app/blob", 0, "cache");
            tree.file("disk/Downloads/debian.iso", 0, "iso");
            tree.file("disk/Videos/film.mkv", 0, "film");
        };
        const std::vector<CleanItem> clean{finding("cache", {home + "/.cache/app"}, Removal::del()),
                                           finding("iso", {home + "/Downloads/debian.iso"}, Removal::trash())};
        const std::string film = home + "/Videos/film.mkv";
        const auto cleansAndMoves = [&](const std::string& when) {
            plant();
            const RemovalResult cleaned = Remover::run(clean, nullptr, options);
            check.expect(cleaned.removed == 2 && cleaned.failures.empty(),
                         when + ", the clean failed: " + (cleaned.failures.empty() ? "" : cleaned.failures.front()));
            check.expect(!present(disk + "/.cache/app") && !present(disk + "/Downloads/debian.iso"),
                         when + ", the clean left its findings");
            check.expect(FileKinds::trashable(film, home, Remover::isSafe), when + ", Storage offers no Move to Trash");
            const TrashOutcome moved = Remover::trash(film, options);
            check.expect(moved.moved.has_value(), when + ", the film not moved: " + moved.problem.value_or(""));
            check.expect(test::slurp(disk + "/.local/share/Trash/files/film.mkv") == "film",
                         when + ", the film is not in the home's Trash");
            check.expect(!Remover::emptyTrash(options), when + ", the Trash not emptied");
        };

        if (const auto why = mount->remount()) return skipped(*why);
        cleansAndMoves("mounted anew");

        // Gone with nothing in its place yet: the folder beneath is not the home.
        plant();
        tree.file("disk/Music/song.ogg", 0, "song");
        const TrashOutcome songMoved = Remover::trash(home + "/Music/song.ogg", options);
        if (!songMoved.moved) return skipped("the song not moved: " + songMoved.problem.value_or(""));
        const std::map<std::string, TrashedEntry> byTheClean{{home + "/Music/song.ogg", *songMoved.moved}};
        if (::umount2(home.c_str(), MNT_DETACH) != 0) return skipped("the bindfs mount cannot be detached");
        const std::string notMounted =
            home + " is not mounted now: its disk or its connection is gone. Once it is mounted again, try "
            "again.";
        const RemovalResult refused = Remover::run(clean, nullptr, options);
        check.expect(refused.removed == 0 &&
                         refused.failures == std::vector<std::string>{"cache: " + notMounted, "iso: " + notMounted},
                     "unmounted, the clean said: " + (refused.failures.empty() ? "" : refused.failures.front()));
        check.expect(Remover::trash(film, options).problem == notMounted, "unmounted, the move said otherwise");
        check.expect(present(disk + "/.cache/app/blob") && present(disk + "/Downloads/debian.iso") &&
                         present(disk + "/Videos/film.mkv"),
                     "unmounted, something of the home went");
        // The clean's Empty Trash keeps its entries: they are out of reach, not gone.
        const TrashEmptied outOfReach = Remover::emptyTrash(byTheClean, options);
        check.expect(outOfReach.problem.value_or("").starts_with("The Trash is out of reach") &&
                         outOfReach.done.notReached == 1 && outOfReach.done.removed + outOfReach.done.gone == 0,
                     "unmounted, the clean's Empty Trash said: " + outOfReach.problem.value_or("") + " with " +
                         std::to_string(outOfReach.done.gone) + " gone");
        check.expect(test::slurp(disk + "/.local/share/Trash/files/song.ogg") == "song",
                     "unmounted, the song left the Trash");

        mount.emplace(disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        const TrashEmptied back = Remover::emptyTrash(byTheClean, options);
        check.expect(!back.problem && back.done.removed == 1,
                     "mounted again, the clean's Empty Trash said: " + back.problem.value_or(""));
        cleansAndMoves("mounted again");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The home reconnects under another spelling of its source (bindfs from
// another path to the same folder) and is scanned again: what the last clean
// and Storage moved to the Trash before lies on the earlier holding, so
// Kestrova neither puts it back nor takes it out. The words say the file
// manager can still do it, not to measure again, which takes the home anew
// and leaves those entries behind as before; and the entries are there for it.
TEST(RemoverOnARemountedHome, AfterAReconnectTheTrashOfBeforeIsLeftToTheFileManager) {
    test::FakeTree tree("remover-reconnect");
    const std::string disk = tree.folder("disk"), alias = tree.folder("alias"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> mount(std::in_place, disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        test::AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);
        tree.file("disk/Downloads/debian.iso", 0, "iso");
        tree.file("disk/Videos/film.mkv", 0, "film");
        const std::uint64_t scanned = Remover::takeHome(Remover::Measurement::findings);
        const std::uint64_t measured = Remover::takeHome(Remover::Measurement::storage);
        CleanItem iso = finding("iso", {home + "/Downloads/debian.iso"}, Removal::trash());
        iso.holding = scanned;
        const RemovalResult cleaned = Remover::run({iso}, nullptr, options);
        const TrashOutcome film = Remover::trash(home + "/Videos/film.mkv", options, measured);
        if (cleaned.trashedTo.size() != 1 || !film.moved) return skipped("the clean or the move failed");

        if (::mount(disk.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::umount2(home.c_str(), MNT_DETACH) != 0)
            return skipped("the home cannot be mounted anew");
        mount.emplace(alias, home);
        if (mount->problem()) return skipped(*mount->problem());
        Remover::takeHome(Remover::Measurement::findings);

        const std::string manager = FileManagerName::current();
        const std::string undo = Remover::putBack(*film.moved, home + "/Videos/film.mkv", options).value_or("");
        check.expect(undo == home + " has changed since it was moved to the Trash, so Kestrova does not put it "
                                    "back. " + manager + " can still put it back from the Trash.",
                     "the Undo said: " + undo);
        const std::string empty = Remover::emptyTrash(cleaned.trashedTo, options).problem.value_or("");
        check.expect(empty == home + " has changed since these were moved to the Trash, so Kestrova takes nothing "
                                     "out of the Trash there now. " + manager + " can still delete them from the Trash.",
                     "the Empty Trash said: " + empty);
        check.expect(test::slurp(disk + "/.local/share/Trash/files/debian.iso") == "iso" &&
                         test::slurp(disk + "/.local/share/Trash/files/film.mkv") == "film" &&
                         !present(disk + "/Videos/film.mkv"),
                     "what was moved is not in the Trash for the file manager");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// What a clean, Storage's Move to Trash and Empty Trash find at the home's
// path once it is not the home held: a finding from before is refused with
// these words, and nothing of that tree goes.
struct NotTheHome {
    std::string home;  // the root held
    std::string disk;  // where the home held lay, as its mount names it

    std::string words() const {
        return home + " has changed since Kestrova measured it on " + disk +
               ": what stands at its place now may be another folder, so Kestrova touches nothing in it. Scan or "
               "measure it again to clean what is there now.";
    }
    std::string trashWords() const {
        return "The Trash found there now is not the one Kestrova used, which was on " + disk +
               "; Kestrova will not use it until that one is back.";
    }
};

// A home held on `disk` (seen at tree/`mounted`, the home `home` below it)
// that another folder takes the place of through `replace`; once `restore`
// brings the one held back, it is cleaned at once.
struct Swap {
    std::string disk, mounted, home;
    std::function<std::optional<std::string>(std::optional<test::BindfsMount>&)> replace, restore;
};

int leavesWhatIsNotTheHome(test::FakeTree& tree, const Swap& swap, const std::string& other) {
    test::ChildChecks check;
    const std::string home = tree.path(swap.home);
    const auto plant = [&](const std::string& in) {
        tree.file(in + "/.cache/app/blob", 0, "cache");
        tree.file(in + "/Downloads/debian.iso", 0, "iso");
        tree.file(in + "/Videos/film.mkv", 0, "film");
        tree.file(in + "/.local/share/Trash/files/old.txt", 0, "old");
        tree.file(in + "/.local/share/Trash/info/old.txt.trashinfo", 0, "[Trash Info]\nPath=/x/old.txt\n");
    };
    const std::string held = swap.disk + (swap.home == swap.mounted ? "" : swap.home.substr(swap.mounted.size()));
    plant(held);
    std::optional<test::BindfsMount> mount(std::in_place, tree.path(swap.disk), tree.path(swap.mounted));
    if (mount->problem()) return skipped(*mount->problem());
    plant(other);
    test::AllowedRoot only(home);
    RealFileOps ops{Trash(home + "/.local/share/Trash")};
    const auto options = test::realOptions(ops);
    // The Trash is held from a move before, as Storage's first one holds it.
    tree.file(held + "/Pictures/old.png", 0, "png");
    check.expect(Remover::trash(home + "/Pictures/old.png", options).moved.has_value(), "the first move failed");
    const std::vector<CleanItem> clean{finding("cache", {home + "/.cache/app"}, Removal::del()),
                                       finding("iso", {home + "/Downloads/debian.iso"}, Removal::trash())};
    const std::string film = home + "/Videos/film.mkv";

    if (const auto why = swap.replace(mount)) return skipped(*why);
    const NotTheHome words{home, tree.path(swap.disk)};
    const RemovalResult refused = Remover::run(clean, nullptr, options);
    check.expect(refused.removed == 0 && refused.failures == std::vector<std::string>{"cache: " + words.words(),
                                                                                      "iso: " + words.words()},
                 "the clean said: " + (refused.failures.empty() ? "" : refused.failures.front()));
    check.expect(!FileKinds::trashable(film, home, Remover::isSafe), "Storage offers a Move to Trash");
    check.expect(Remover::trash(film, options).problem == words.words(),
                 "the move said: " + Remover::trash(film, options).problem.value_or(""));
    check.expect(Remover::emptyTrash(options) == words.trashWords(),
                 "the emptying said: " + Remover::emptyTrash(options).value_or(""));
    for (const char* part : {"/.cache/app/blob", "/Downloads/debian.iso", "/Videos/film.mkv",
                             "/.local/share/Trash/files/old.txt", "/.local/share/Trash/info/old.txt.trashinfo"})
        check.expect(present(tree.path(other) + part), other + part + " went");
    check.expect(!present(tree.path(other) + "/.local/share/Trash/files/film.mkv"), "the film went to its Trash");

    if (const auto why = swap.restore(mount)) return skipped(*why);
    const RemovalResult cleaned = Remover::run(clean, nullptr, options);
    check.expect(cleaned.removed == 2 && cleaned.failures.empty(),
                 "back, the clean failed: " + (cleaned.failures.empty() ? "" : cleaned.failures.front()));
    check.expect(!present(tree.path(held) + "/.cache/app") && !present(tree.path(held) + "/Downloads/debian.iso"),
                 "back, the clean left its findings");
    check.expect(Remover::trash(film, options).moved.has_value(), "back, the film not moved");
    check.expect(!Remover::emptyTrash(options), "back, the Trash not emptied");
    check.expect(!present(tree.path(held) + "/.local/share/Trash/files/old.txt"), "back, the Trash kept old.txt");
    return check.status();
}

// Another tree of the same shape mounted where the home's own mount was (a
// FUSE or network home that dropped) is not the home, though it is a mount's
// root there as the home was; the home's own source mounted again is.
TEST(RemoverOnARemountedHome, LeavesAnotherTreeMountedInItsPlaceUntouched) {
    test::FakeTree tree("remover-other-tree");
    tree.folder("disk");
    tree.folder("other");
    tree.folder("home");
    const auto to = [&](const char* from) {
        return [&tree, from](std::optional<test::BindfsMount>& mount) -> std::optional<std::string> {
            if (::umount2(tree.path("home").c_str(), MNT_DETACH) != 0) return "the bindfs mount cannot be detached";
            mount.emplace(tree.path(from), tree.path("home"));
            return mount->problem();
        };
    };
    const Swap swap{"disk", "home", "home", to("other"), to("disk")};
    auto r = test::inOwnMounts([&] { return leavesWhatIsNotTheHome(tree, swap, "other"); });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A home that is a folder on a parent mount (a /home partition or share)
// whose mount is detached: the older copy on the disk beneath, in the folder
// it was mounted on, is not it.
TEST(RemoverOnARemountedHome, LeavesTheCopyBeneathADetachedParentMountUntouched) {
    test::FakeTree tree("remover-beneath");
    tree.folder("disk");
    tree.folder("parent");
    tree.folder("beneath");
    const Swap swap{"disk", "parent", "parent/alice",
                    [&](std::optional<test::BindfsMount>&) -> std::optional<std::string> {
                        if (::umount2(tree.path("parent").c_str(), MNT_DETACH) != 0)
                            return "the bindfs mount cannot be detached";
                        return std::nullopt;
                    },
                    [&](std::optional<test::BindfsMount>& mount) -> std::optional<std::string> {
                        // FUSE mounts only on an empty folder: an empty one is put over the copy first.
                        mount.reset();
                        if (::mount(tree.folder("empty").c_str(), tree.path("parent").c_str(), nullptr, MS_BIND,
                                    nullptr) != 0)
                            return "the folder cannot be bound";
                        mount.emplace(tree.path("disk"), tree.path("parent"));
                        return mount->problem();
                    }};
    auto r = test::inOwnMounts([&] {
        // The folder mounted on, seen at tree/beneath too: the older copy is
        // written there once the parent is mounted over it.
        if (::mount(tree.path("parent").c_str(), tree.path("beneath").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return skipped("the folder cannot be bound");
        return leavesWhatIsNotTheHome(tree, swap, "beneath/alice");
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
