/*
 * Runs Remover::run over findings in a small fake tree and checks what is left on disk as well as
 * what the result reports. Most tests go through the same path: the fixture plants files under R,
 * finding() describes what to remove, options() picks the file operations and the dry-run setting,
 * and the assertions read the counters, the failure texts and the tree. Successful removals use
 * real file operations. Failures that are hard to provoke, such as a full disk or a folder that
 * keeps being written to, come from FailingOps, which reports whatever the test has set. The order
 * of findings matters throughout, because deletions run before moves to the Trash and those before
 * commands, whatever order they are given in.
 */
#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/Quitting.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::FakeTree;
using test::finding;
using test::RecordedDryRun;

// File operations whose removal fails, except on the try that clears.
class FailingOps final : public FileOps {
public:
    // The default 0 can never match, since removed holds at least one path by the time the two are
    // compared.
    std::size_t clearsOnTry = 0;  // 1-based; 0: no try clears
    std::vector<std::string> removed;

    TreeRemoval::MountKept mount = TreeRemoval::MountKept::none;  // what each failing try met
    bool someWent = false;                                          // and whether it took part of the entry
    int err = EBUSY;                                                // and the errno it failed with

    // The path is logged before the comparison, so removed.size() is the number of the current
    // try. With clearsOnTry at 2 the first call fails and the second reaches the real removal. A
    // failing try leaves the disk alone whatever it claims in left, so someWent = true is a report
    // and not a real partial deletion. Either out pointer may be null.
    bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) override {
        removed.push_back(entry.path);
        if (removed.size() == clearsOnTry) return real.remove(entry, error, left);
        if (error) *error = std::strerror(err);
        if (left) *left = {mount, someWent, err};
        return false;
    }
    // Each move handed to mover uses up one of movesThatGo. With movesThatGo at 1 and a finding of
    // two paths, the first path really goes and the second gets the fixed error. Without a mover
    // each move fails at once.
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) override {
        if (mover && movesThatGo > 0) {
            --movesThatGo;
            return mover->moveToTrash(entry, error);
        }
        if (error) *error = "The trash is not writable.";
        return std::nullopt;
    }
    // Moves to the Trash that go, through `mover`, before the rest fail.
    FileOps* mover = nullptr;
    std::size_t movesThatGo = 0;
    // The remaining operations report failure and touch nothing, and they leave their error text
    // unset.
    bool putBack(const TrashedEntry&, const PinnedEntry&, std::string*) override { return false; }
    bool emptyTrash(std::string*) override { return false; }
    bool expungeFromTrash(const std::map<std::string, TrashedEntry>&, std::string*, Expunged*) override {
        return false;
    }

private:
    // Reached only from remove(), on the try that clearsOnTry names. Moves that succeed go through
    // mover instead, so this Trash path is not used by the class.
    RealFileOps real{Trash("/nonexistent-kestrova-trash")};
};

// Plants two cache folders and a project under R. The Trash and anything a test wants to see
// survive sit beside R in the same fake tree, so a removal that strays out of R shows up as a
// missing file.
class RemoverRun : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("R/Library/Caches/AppX/one.bin", 0, "1");
        tree.file("R/Library/Caches/AppX/sub/two.bin", 0, "2");
        tree.file("R/Library/Caches/AppY/blob", 0, "y");
        tree.file("R/Documents/proj/package.json", 0, "{}");
        tree.file("R/Documents/proj/node_modules/pkg/index.js", 0, "x");
        R = tree.path("R");
    }
    // rest has to begin with a slash, since it is appended to R as it stands.
    std::string at(const std::string& rest) const { return R + rest; }
    // Without an argument the run really deletes from the fake tree. The options only point at the
    // operations, so a FailingOps passed in has to outlive the run.
    Remover::Options options(FileOps* ops = nullptr) {
        Remover::Options o;
        o.ops = ops ? ops : &realOps;
        o.dryRun = dry.setting(false, false);
        return o;
    }

    FakeTree tree{"remover-run"};
    std::string R;
    // Built from tree.path(), so it must stay declared after tree: members are initialised in the
    // order they are declared.
    RealFileOps realOps{Trash(tree.path("Trash"))};
    RecordedDryRun dry;
};

// One run mixes every outcome a real clean can have here: paths that exist, a refused path, an
// empty command and paths that are already gone. A refusal fails its own finding and the run
// carries on with the next one.
TEST_F(RemoverRun, DeletesMissingPathsCountAndRefusalsKeepEverything) {
    AllowedRoot only(R);
    std::vector<std::pair<int, std::string>> calls;
    const auto result = Remover::run(
        {
            finding("cache", {at("/Library/Caches/AppX")}, Removal::del()),
            finding("project", {at("/Documents/proj/node_modules")}, Removal::del()),
            // refused at its first path: the second path is not touched either
            finding("protected", {at("/Documents"), at("/Library/Caches/AppY")}, Removal::del()),
            finding("empty command", {}, Removal::command({})),
            finding("missing", {at("/Library/Caches/Nope"), at("/Library/Caches/Gone")}, Removal::del()),
        },
        [&](int p, const std::string& name) { calls.emplace_back(p, name); }, options());

    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX")));
    // Only the named folder goes. Its parent and the siblings beside it stay.
    EXPECT_TRUE(FS::exists(at("/Library/Caches")));
    EXPECT_FALSE(FS::exists(at("/Documents/proj/node_modules")));
    EXPECT_TRUE(FS::exists(at("/Documents/proj/package.json")));
    EXPECT_TRUE(FS::exists(at("/Library/Caches/AppY/blob")));
    // Five findings less the refused one. Missing paths count as removed because the wanted state
    // is already reached, and a command with no arguments counts as done.
    EXPECT_EQ(result.removed, 4);
    EXPECT_EQ(result.removedIDs, (std::set<std::string>{"cache", "project", "empty command", "missing"}));
    EXPECT_EQ(result.failures,
              std::vector<std::string>{"protected: refused to touch " + FS::tilde(at("/Documents"))});
    // Both byte totals stay at zero: nothing was bound for the Trash, and pretendFreed belongs to
    // dry runs.
    EXPECT_EQ(result.trashedBytes, 0);
    EXPECT_EQ(result.pretendFreed, 0);
    // The callback gets a 0-based position in removal order, so "missing" comes before "empty
    // command" although it was given after it. A last call carries the number of findings and an
    // empty name.
    const std::vector<std::pair<int, std::string>> expected{
        {0, "cache"}, {1, "project"}, {2, "protected"}, {3, "missing"}, {4, "empty command"}, {5, ""}};
    EXPECT_EQ(calls, expected);
}

// Covers a link inside a removed folder and a link that is itself the finding. The second is
// passed with a trailing slash, which makes ordinary path lookup resolve the link to its target,
// so the slash must not lead the removal into keep.
TEST_F(RemoverRun, RemovalNeverFollowsLinks) {
    AllowedRoot only(R);
    tree.file("keep/precious.txt", 0, "keep");
    tree.symlink(tree.path("keep"), "R/Library/Caches/AppX/link-inside");
    tree.symlink(tree.path("keep"), "R/Library/Caches/linked");
    const auto result = Remover::run({finding("a", {at("/Library/Caches/AppX")}, Removal::del()),
                                      finding("b", {at("/Library/Caches/linked/")}, Removal::del())},
                                     nullptr, options());
    EXPECT_EQ(result.removed, 2);
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX")));
    EXPECT_FALSE(FS::exists(at("/Library/Caches/linked")));
    EXPECT_TRUE(FS::exists(tree.path("keep/precious.txt")));
}

// A tmpfs mounted below a removed folder stands for anything mounted there
// (a bind mount of the whole system, a network share): both passes of the
// removal stay on the folder's own file system, and the failure says why.
TEST_F(RemoverRun, RemovalNeverEntersAMountBelowThePath) {
    AllowedRoot only(R);
    const std::string mnt = at("/Library/Caches/AppX/mnt");
    tree.folder("R/Library/Caches/AppX/mnt");
    if (::mount("kestrova-test", mnt.c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mounting needs privileges this machine does not give";
    // Unmounts on every way out of the test body, before the fixture's members, the tree among
    // them, are destroyed. MNT_DETACH lets this work even if something still holds the mount busy.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};
    // Written after the mount, so the file lives on the tmpfs and not in the folder it covers.
    tree.file("R/Library/Caches/AppX/mnt/elsewhere.txt", 0, "keep");

    const auto result =
        Remover::run({finding("cache", {at("/Library/Caches/AppX")}, Removal::del())}, nullptr, options());
    EXPECT_EQ(result.failures, std::vector<std::string>{"cache: partly cleared, a disk is mounted inside it"});
    EXPECT_TRUE(FS::exists(mnt + "/elsewhere.txt"));
    // What lies on the folder's own file system still goes, which is why the failure says
    // "partly".
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX/one.bin")));
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX/sub")));

    // A finding that is itself a mount point: nothing of it is cleared.
    const auto itself =
        Remover::run({finding("mounted", {mnt}, Removal::del(), 1, "AppX \xC2\xB7 open now")}, nullptr, options());
    // The note says the app is open, yet the mount is the reason given: a kept mount point takes
    // precedence over the note.
    EXPECT_EQ(itself.failures, std::vector<std::string>{"mounted: not cleared, a disk is mounted there"});
    EXPECT_TRUE(FS::exists(mnt + "/elsewhere.txt"));
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    // Empty where the command is expected to succeed.
    std::optional<std::string> failure;
};

// A failure quotes the last line that is not blank: "two lines" prints an empty line after
// "second" and still reports "second". Standard error counts as output too, and only a command
// that prints nothing falls back to its exit status. Output from a command that exits with 0 is
// not reported.
TEST_F(RemoverRun, CommandsReportTheirLastLineOrStatus) {
    const CommandCase cases[] = {
        {"fine", {"/bin/sh", "-c", "echo working; exit 0"}, std::nullopt},
        {"two lines", {"/bin/sh", "-c", "echo first; echo second; echo; exit 2"}, "two lines: second"},
        {"stderr", {"/bin/sh", "-c", "echo out; echo 'on stderr' >&2; exit 1"}, "stderr: on stderr"},
        {"silent", {"/bin/sh", "-c", "exit 3"}, "silent: exited with 3"},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result =
            Remover::run({finding(c.name, {}, Removal::command(c.arguments))}, nullptr, options());
        if (c.failure) {
            EXPECT_EQ(result.failures, std::vector<std::string>{*c.failure}) << c.name;
            EXPECT_EQ(result.removed, 0) << c.name;
        } else {
            EXPECT_TRUE(result.failures.empty()) << c.name;
            EXPECT_EQ(result.removedIDs, std::set<std::string>{c.name});
        }
    }
}

TEST_F(RemoverRun, ACommandThatCannotStartFailsWithAReason) {
    const auto result = Remover::run({finding("ghost", {}, Removal::command({"/nonexistent/kestrova-tool"}))},
                                     nullptr, options());
    ASSERT_EQ(result.failures.size(), 1u);
    // Only the prefix and the presence of some reason are pinned, not the wording of the reason.
    EXPECT_EQ(result.failures[0].rfind("ghost: ", 0), 0u);
    EXPECT_GT(result.failures[0].size(), std::string("ghost: ").size());
}

// Fail mode fails the findings at odd 0-based positions in removal order, not in the order given.
// Here that is "refused" at 1 and "t" at 3. The text for "refused" is the pretended failure and
// not the refusal a real run gives for the same folder.
TEST_F(RemoverRun, DryRunInFailModeFailsOddPositionsAndTouchesNothing) {
    AllowedRoot only(R);
    Remover::Options o = options();
    o.dryRun = dry.setting(true, true);
    const auto result = Remover::run(
        {
            finding("c", {}, Removal::command({"/bin/sh", "-c", "exit 9"}), 100),
            finding("t", {at("/Library/Caches/AppY")}, Removal::trash(), 20),
            finding("d1", {at("/Library/Caches/AppX")}, Removal::del(), 16'000'000'000),
            finding("refused", {at("/Documents")}, Removal::del(), 5),
            finding("d3", {at("/Documents/proj/node_modules")}, Removal::del(), 7),
        },
        nullptr, o);
    // removal order: d1, refused, d3, t, c
    EXPECT_EQ(result.failures, (std::vector<std::string>{"refused: dry run, pretended to fail",
                                                         "t: dry run, pretended to fail"}));
    EXPECT_EQ(result.notMoved, 1) << "a pretended failure touched nothing";
    // This is "refused", a deletion, while "t" was bound for the Trash and is counted in notMoved.
    EXPECT_EQ(result.notRemoved, 1);
    EXPECT_EQ(result.removedIDs, (std::set<std::string>{"d1", "d3", "c"}));
    EXPECT_EQ(result.removed, 3);
    // The sizes the findings claim for d1, d3 and c, 16,000,000,107 in all, not the few bytes
    // really on disk. The 5 and 20 of the two failed findings are left out.
    EXPECT_EQ(result.pretendFreed, 16'000'000'000 + 7 + 100);
    EXPECT_EQ(result.trashedBytes, 0);
    // One pause for each finding, pretended failures included. d1 with its claimed 16 GB waits
    // longer than the 5-byte finding after it.
    ASSERT_EQ(dry.pauses.size(), 5u);
    EXPECT_DOUBLE_EQ(dry.pauses[0], 1.55);
    EXPECT_NEAR(dry.pauses[1], 0.35, 1e-6);
    for (const char* p :
         {"/Library/Caches/AppX/one.bin", "/Library/Caches/AppY/blob", "/Documents/proj/node_modules"})
        EXPECT_TRUE(FS::exists(at(p))) << p;
    // Not even the Trash folder is created by a dry run.
    EXPECT_FALSE(FS::exists(tree.path("Trash")));
}

// Bytes bound for the Trash are kept out of pretendFreed, so the two totals never overlap: 20 for
// "t" and 30 for "d".
TEST_F(RemoverRun, DryRunWithoutFailModeCountsTrashApart) {
    AllowedRoot only(R);
    Remover::Options o = options();
    o.dryRun = dry.setting(true, false);
    const auto result = Remover::run({finding("t", {at("/Library/Caches/AppY")}, Removal::trash(), 20),
                                      finding("d", {at("/Library/Caches/AppX")}, Removal::del(), 30)},
                                     nullptr, o);
    EXPECT_EQ(result.removed, 2);
    EXPECT_EQ(result.trashedBytes, 20);
    EXPECT_EQ(result.pretendFreed, 30);
    EXPECT_TRUE(FS::exists(at("/Library/Caches/AppY/blob")));
}

TEST_F(RemoverRun, LiveDryRunSwitchFollowsTheEnvironment) {
    AllowedRoot only(R);
    Environment env;
    env.dryRun = "fail";
    DryRunSetting live = DryRunSetting::live(env);
    ASSERT_TRUE(live.on);
    ASSERT_TRUE(live.fails);
    ASSERT_TRUE(live.pause);
    // The run has to cope with an empty pause, which it then skips.
    live.pause = nullptr;  // no real sleeping in a test
    Remover::Options o = options();
    o.dryRun = live;
    const auto r = Remover::run({finding("a", {at("/Library/Caches/AppX")}, Removal::del()),
                                 finding("b", {at("/Library/Caches/AppY")}, Removal::del())},
                                nullptr, o);
    EXPECT_EQ(r.failures, std::vector<std::string>{"b: dry run, pretended to fail"});
    EXPECT_EQ(r.removedIDs, std::set<std::string>{"a"});
    EXPECT_TRUE(FS::exists(at("/Library/Caches/AppX/one.bin")));
    EXPECT_TRUE(FS::exists(at("/Library/Caches/AppY/blob")));

    // With the variable unset the switch is off. The setting is built anew here, since live was
    // made from the earlier value.
    env.dryRun.reset();
    EXPECT_FALSE(DryRunSetting::live(env).on);
}

struct PartlyCase {
    const char* note;
    TreeRemoval::MountKept mount;  // where the removal says it kept a mount point
    bool someWent;                 // whether it says part of the path went
    const char* failure;
};

// The message has two independent halves. someWent picks "partly cleared" or "not cleared", and
// the reason comes from the mount first and only without one from the note, where "open now"
// blames the app and "idle for" something still writing.
TEST_F(RemoverRun, PathStillThereAfterTheSecondPassSaysWhetherPartWent) {
    AllowedRoot only(R);
    using TreeRemoval::MountKept;
    const PartlyCase cases[] = {
        {"AppX \xC2\xB7 open now", MountKept::none, true, "cache: partly cleared, the app is still open"},
        {"AppX \xC2\xB7 idle for 3 weeks", MountKept::none, true,
         "cache: partly cleared, something is still writing to it"},
        {"AppX \xC2\xB7 idle for 3 weeks", MountKept::none, false,
         "cache: not cleared, something is still writing to it"},
        {"AppX \xC2\xB7 open now", MountKept::itself, false, "cache: not cleared, a disk is mounted there"},
        {"AppX \xC2\xB7 idle for 3 weeks", MountKept::inside, true, "cache: partly cleared, a disk is mounted inside it"},
        {"AppX \xC2\xB7 idle for 3 weeks", MountKept::inside, false, "cache: not cleared, a disk is mounted inside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        // Fresh for each case, so the log of tried paths starts empty.
        FailingOps ops;
        ops.mount = c.mount;
        ops.someWent = c.someWent;
        const auto result =
            Remover::run({finding("cache", {at("/Library/Caches/AppX"), at("/Library/Caches/AppY")},
                                  Removal::del(), 1, c.note)},
                         nullptr, options(&ops));
        EXPECT_EQ(result.failures, std::vector<std::string>{c.failure});
        EXPECT_TRUE(result.removedIDs.empty());
        // Two passes at the failing path, which stops the finding: the
        // second path is never tried.
        EXPECT_EQ(ops.removed, std::vector<std::string>(2, at("/Library/Caches/AppX")));
        EXPECT_TRUE(FS::exists(at("/Library/Caches/AppY/blob")));
    }
}

// Where the disk itself stops a delete, the words say what it did, as a move
// to the Trash says it.
TEST_F(RemoverRun, ADeleteTheDiskStopsSaysWhatTheDiskDid) {
    AllowedRoot only(R);
    // The note plays no part in these cases: the errno in left chooses the words, and someWent
    // again decides between "partly" and "not".
    const struct {
        int err;
        bool someWent;
        const char* failure;
    } cases[] = {
        {EROFS, false, "cache: not cleared, the disk it is on is read-only. Once that disk can be written, try again."},
        {ENOSPC, true, "cache: partly cleared, the disk it is on is full. Once some space is free there, try again."},
        {EIO, false,
         "cache: not cleared, the disk it is on did not answer (Input/output error). Once it answers again (a home "
         "on the network needs its connection), try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        FailingOps ops;
        ops.err = c.err;
        ops.someWent = c.someWent;
        const auto result =
            Remover::run({finding("cache", {at("/Library/Caches/AppX")}, Removal::del())}, nullptr, options(&ops));
        EXPECT_EQ(result.failures, std::vector<std::string>{c.failure});
    }
}

TEST_F(RemoverRun, SecondPassThatClearsCountsAsRemoved) {
    AllowedRoot only(R);
    FailingOps ops;
    // The first pass fails and the second really deletes. The failed first pass must leave no
    // trace in the result.
    ops.clearsOnTry = 2;
    const auto result = Remover::run({finding("cache", {at("/Library/Caches/AppX")}, Removal::del())},
                                     nullptr, options(&ops));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.removedIDs, std::set<std::string>{"cache"});
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX")));
}

TEST_F(RemoverRun, TrashFindingFailsWithTheTrashError) {
    AllowedRoot only(R);
    FailingOps ops;
    const auto result = Remover::run({finding("t", {at("/Library/Caches/AppY")}, Removal::trash(), 50),
                                      finding("none", {}, Removal::trash(), 9)},
                                     nullptr, options(&ops));
    EXPECT_EQ(result.failures, std::vector<std::string>{"t: The trash is not writable."});
    EXPECT_EQ(result.removedIDs, std::set<std::string>{"none"});
    // Only the finding that succeeded adds its size, so the 50 bytes of "t" are missing. A Trash
    // finding without paths counts as done, with its claimed 9 bytes.
    EXPECT_EQ(result.trashedBytes, 9);
}

// Of the findings that failed, the result tells those of which nothing
// went, bound for the Trash or to delete, from those that went in part.
TEST_F(RemoverRun, FailuresTellWhetherAnyOfTheFindingWent) {
    AllowedRoot only(R);
    // AppZ and AppW are spent by this test: one is really moved and the other really deleted. Each
    // is used once, so no case depends on what an earlier one left behind.
    tree.file("R/Library/Caches/AppZ/z", 0, "z");
    tree.file("R/Library/Caches/AppW/w", 0, "w");
    using TreeRemoval::MountKept;
    const struct {
        const char* what;
        CleanItem item;
        std::size_t movesThatGo;
        MountKept mount;
        bool someWent;
        int notMoved, notRemoved;
    } cases[] = {
        {"a move that fails at once", finding("t", {at("/Library/Caches/AppY")}, Removal::trash()), 0,
         MountKept::none, false, 1, 0},
        {"a move refused at its first path", finding("t", {at("/Documents")}, Removal::trash()), 0,
         MountKept::none, false, 1, 0},
        {"a move that fails once one path went",
         finding("t", {at("/Library/Caches/AppZ"), at("/Library/Caches/AppY")}, Removal::trash()), 1,
         MountKept::none, false, 0, 0},
        {"a deletion kept whole by a disk mounted there",
         finding("d", {at("/Library/Caches/AppX")}, Removal::del()), 0, MountKept::itself, false, 0, 1},
        {"a deletion partly cleared", finding("d", {at("/Library/Caches/AppX")}, Removal::del()), 0,
         MountKept::none, true, 0, 0},
        {"a deletion of which nothing went", finding("d", {at("/Library/Caches/AppX")}, Removal::del()), 0,
         MountKept::none, false, 0, 1},
        {"a command that fails", finding("c", {}, Removal::command({"/bin/sh", "-c", "exit 3"})), 0,
         MountKept::none, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingOps ops;
        // Lets the first movesThatGo moves really go to the fixture's Trash. For the AppZ and AppY
        // case the count drops from 1 to 0 after AppZ, and AppY then fails.
        ops.mover = &realOps;
        ops.movesThatGo = c.movesThatGo;
        ops.mount = c.mount;
        ops.someWent = c.someWent;
        const auto result = Remover::run({c.item}, nullptr, options(&ops));
        EXPECT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.notMoved, c.notMoved);
        EXPECT_EQ(result.notRemoved, c.notRemoved);
    }
    // Refused after its first path went: part of it is gone.
    const auto result = Remover::run(
        {finding("d", {at("/Library/Caches/AppW"), at("/Documents")}, Removal::del())}, nullptr, options());
    EXPECT_EQ(result.failures,
              std::vector<std::string>{"d: refused to touch " + FS::tilde(at("/Documents"))});
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppW")));
    // Refusals are met path by path, so AppW is already gone when /Documents is refused, and the
    // finding no longer counts as untouched.
    EXPECT_EQ(result.notRemoved, 0);
}

// On the way out a clean stops at its next step: what went is counted, the
// finding under way stops at its next folder and counts as not removed.
TEST_F(RemoverRun, AQuitStopsTheCleanAtItsNextStep) {
    AllowedRoot only(R);
    const auto result = Remover::run(
        {finding("x", {at("/Library/Caches/AppX")}, Removal::del()),
         finding("y", {at("/Library/Caches/AppY")}, Removal::del()),
         finding("p", {at("/Documents/proj/node_modules")}, Removal::del())},
        [](int position, const std::string&) {
            if (position == 1) Quitting::begin();
        },
        options());
    // The quit flag is shared by the whole process and outlives this test, so it is cleared right
    // after the run, or later cleans in the same process would stop early too.
    Quitting::reset();
    EXPECT_EQ(result.removedIDs, std::set<std::string>{"x"});
    EXPECT_EQ(result.removed, 1);
    // Only "y" is reported. "p" is neither removed nor failed, because the run ended before
    // reaching it.
    EXPECT_EQ(result.failures.size(), 1u) << "the one under way";
    EXPECT_FALSE(FS::exists(at("/Library/Caches/AppX")));
    EXPECT_TRUE(FS::exists(at("/Library/Caches/AppY/blob")));
    EXPECT_TRUE(FS::exists(at("/Documents/proj/node_modules/pkg/index.js"))) << "never begun";
}

}  // namespace
}  // namespace kestrova
