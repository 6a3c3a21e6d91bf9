// The reports on a home holding a FUSE mount whose server stopped, as a
// dropped network leaves sshfs, in a private mount namespace: each ends and
// names the mount it left out, wherever the mount stands and whatever reads
// it by name, or wherever the walk is when it stops. Where it answers,
// Storage reads it as any folder.
#include "tests/support/OwnMounts.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace kestrova {
namespace {

// Runs the program with `option` on the home in `tree`, its own folders
// beside it, and gives it 25 s: a report that waits on a mount runs past.
test::Outcome reportIn(test::FakeTree& tree, const std::string& option) {
    return test::runKestrova(
        {.args = {option},
         .env = {{"HOME", tree.path("home")},
                 {"TZ", "UTC"},
                 {"XDG_RUNTIME_DIR", tree.folder("runtime", 0700)},
                 {"KESTROVA_SUPPORT", tree.folder("support")}},
         .unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"},
         .deadline = std::chrono::seconds(25)});
}

using test::ChildChecks;
using test::FakeTree;
using test::inOwnMounts;

// Where the stopped mount stands, and what stands beside it.
struct Place {
    const char* name;
    const char* at;      // the stopped mount, in the home
    const char* served;  // the folder it shows, in the tree
    // A running bindfs view at ~/view over ~/docs/my files: its mount names
    // no folder, so telling what it shows searches the home's folders, those
    // beside the stopped mount first.
    bool viewBeside = false;
    // A link in the home to a folder inside the stopped mount, as "name=target".
    const char* link = nullptr;
    // An overlay at ~/ov whose lower layer is the stopped mount.
    bool overlayOver = false;
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class StoppedMount : public ::testing::TestWithParam<std::tuple<const char*, Place>> {};

TEST_P(StoppedMount, ReportEndsNamingTheMountLeftOut) {
    const std::string option = std::get<0>(GetParam());
    const Place place = std::get<1>(GetParam());
    const std::string at = place.at;
    FakeTree tree("stopped-mount");
    if (at != "Downloads") tree.file("home/Downloads/kept.bin", 300 * 1024);
    tree.file(std::string(place.served) + "/far/away.bin", 300 * 1024);
    tree.file(std::string(place.served) + "/pip/http/a.bin", 300 * 1024);
    tree.file(std::string(place.served) + "/big.iso", 300 * 1024);
    tree.file(std::string(place.served) + "/data/applications/far.desktop", 100);
    tree.folder("home/" + at);
    if (place.viewBeside) {
        tree.file("home/docs/my files/note.txt", 4096);
        tree.folder("home/view");
    }
    if (place.link) {
        const std::string link = place.link;
        const auto eq = link.find('=');
        tree.folder("home/" + link.substr(0, link.rfind('/', eq)));
        tree.symlink(tree.path("home/" + link.substr(eq + 1)), "home/" + link.substr(0, eq));
    }
    if (place.overlayOver) {
        tree.folder("home/ov");
        tree.folder("home/ovl/upper");
        tree.folder("home/ovl/work");
    }
    const std::string pidFile = tree.path("server.pid");
    auto r = inOwnMounts([&] {
        // Every look at its root asks the server, as one does once its
        // cached answer is a second old.
        test::BindfsMount mount(tree.path(place.served), tree.path("home/" + at), {"-o", "attr_timeout=0"});
        if (const auto why = mount.notStoppable()) return test::skipped(*why);
        const int server = mount.serverPid();
        std::optional<test::BindfsMount> view;
        if (place.viewBeside) {
            view.emplace(tree.path("home/docs/my files"), tree.path("home/view"));
            if (view->problem()) return test::skipped(*view->problem());
        }
        if (place.overlayOver) {
            const std::string options = "lowerdir=" + tree.path("home/" + at) +
                                        ",upperdir=" + tree.path("home/ovl/upper") +
                                        ",workdir=" + tree.path("home/ovl/work");
            if (::mount("overlay", tree.path("home/ov").c_str(), "overlay", 0, options.c_str()) != 0)
                return test::skipped("an overlay cannot be mounted here");
        }
        ChildChecks check;
        test::Outcome run;
        {
            test::StoppedServer stopped(server, pidFile);
            run = reportIn(tree, option);
        }
        if (place.overlayOver) ::umount2(tree.path("home/ov").c_str(), MNT_DETACH);
        check.expect(!run.timedOut, option + " still ran after 25 s");
        check.expect(run.status == 0, option + " ended with " + std::to_string(run.status) + ": " + run.err);
        check.expect(run.err.find("kestrova: ~/" + at + " did not answer; left out\n") != std::string::npos,
                     option + " did not name the mount it left out: " + run.err);
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A server over a folder whose name holds a space lists no folder in the
// mount table, so telling what it shows would list it. The others are read
// by name: a rule's folder, a vault's look at the home's dot folders, the
// applications' entries behind a link, an overlay's layers.
const Place places[] = {
    {"Remote", "remote", "served"},
    {"OverANameWithASpace", "remote", "home/my served"},
    {"AtCache", ".cache", "served"},
    {"AtDownloads", "Downloads", "served"},
    {"BesideAViewNamingNoFolder", "remote", "served", true},
    {"BehindTheDataLink", "mnt/share", "served", false, ".local/share=mnt/share/data"},
    {"UnderAnOverlay", "mnt/lower", "served", false, nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Reports, StoppedMount,
                         ::testing::Combine(::testing::Values("--storage", "--scan", "--growth",
                                                              "--projects"),
                                            ::testing::ValuesIn(places)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Place>>& info) {
                             const Place& place = std::get<1>(info.param);
                             const std::string where = place.name;
                             return std::string(std::get<0>(info.param) + 2) +
                                    (where == "Remote" ? "" : "_" + where);
                         });

// A mount that answers when `--storage` starts and stops once the walk is
// inside it: its server waits on a stopped mount of its own, so the request
// the walk made is already with a server and no signal ends the wait. The
// report ends, names the mount, and the program itself ends (is reaped).
// Should it not, the stopped server goes on after 60 s, so the run fails
// instead of hanging.
class MountStoppingInsideTheWalk : public ::testing::TestWithParam<const char*> {};

TEST_P(MountStoppingInsideTheWalk, StorageEndsNamingIt) {
    const std::string at = GetParam();
    FakeTree tree("stopping-mount");
    tree.file("home/Downloads/kept.bin", 300 * 1024);
    tree.file("served/far.bin", 300 * 1024);
    tree.folder("served/deeper");
    tree.file("deeper/deep.bin", 4096);
    tree.folder("home/" + at);
    const std::string pidFile = tree.path("server.pid");
    auto r = inOwnMounts([&] {
        test::BindfsMount mount(tree.path("served"), tree.path("home/" + at));
        if (mount.problem()) return test::skipped(*mount.problem());
        // Every look at its root asks its server.
        test::BindfsMount deeper(tree.path("deeper"), tree.path("served/deeper"), {"-o", "attr_timeout=0"});
        if (const auto why = deeper.notStoppable()) return test::skipped(*why);
        const int server = deeper.serverPid();
        ChildChecks check;
        test::Outcome run;
        bool ended = false;
        {
            test::StoppedServer stopped(server, pidFile);
            ended = stopped.endsWhileStopped([&] { run = reportIn(tree, "--storage"); });
        }
        check.expect(!run.timedOut && ended, "--storage still ran after 25 s");
        check.expect(run.status == 0, "--storage ended with " + std::to_string(run.status) + ": " + run.err);
        check.expect(run.err.find("kestrova: ~/" + at + " did not answer; left out\n") != std::string::npos,
                     "--storage did not name the mount it left out: " + run.err);
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A unit at the mount, and a folder whose entries are units.
INSTANTIATE_TEST_SUITE_P(Reports, MountStoppingInsideTheWalk, ::testing::Values("remote", "Documents"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// What a walk in a child process brings back: a FUSE mount that answers
// reads as the same folder bound there (no FUSE mount, walked by the
// program itself), its rows, code projects and biggest files alike.
class MountAnswering : public ::testing::TestWithParam<const char*> {};

TEST_P(MountAnswering, StorageReadsAsTheFolderWalkedInTheProgram) {
    const std::string at = GetParam();
    FakeTree tree("answering-mount");
    tree.file("home/Downloads/kept.bin", 300 * 1024);
    tree.file("served/movie.mkv", 120 * 1024 * 1024);
    tree.file("served/pics/odd name \xC3\xA9.iso", 110 * 1024 * 1024);
    tree.file("served/pics/small.jpg", 64 * 1024);
    tree.hardLink("served/pics/small.jpg", "served/again.jpg");
    tree.folder("served/proj/.git");
    tree.file("served/proj/src/main.c", 2 * 1024 * 1024);
    // A vault met inside is a unit of its own, named as the program names it.
    tree.file("served/keys/vault.enc/gocryptfs.conf", 512);
    tree.file("served/keys/vault.enc/gocryptfs.diriv", 16);
    tree.file("served/keys/vault.enc/Qm9va3M", 105 * 1024 * 1024);
    tree.folder("home/" + at);
    const auto report = [&] { return reportIn(tree, "--storage"); };
    // All but the disk's figures (other programs write to it meanwhile) and the time taken.
    const auto figures = [](const std::string& out) {
        std::vector<std::string> kept;
        std::istringstream in(out);
        std::string line;
        for (int n = 0; std::getline(in, line); ++n)
            if (n == 0)
                kept.push_back(line.substr(std::min(line.find(", "), line.size())));
            else if (n >= 2 && line.rfind("took ", 0) != 0)
                kept.push_back(line);
        return kept;
    };
    auto r = inOwnMounts([&] {
        ChildChecks check;
        if (::mount(tree.path("served").c_str(), tree.path("home/" + at).c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            return test::skipped("a folder cannot be bound here");
        const test::Outcome bound = report();
        ::umount2(tree.path("home/" + at).c_str(), MNT_DETACH);
        test::Outcome fuse;
        {
            test::BindfsMount mount(tree.path("served"), tree.path("home/" + at));
            if (mount.problem()) return test::skipped(*mount.problem());
            fuse = report();
        }
        check.expect(bound.status == 0 && fuse.status == 0, "--storage failed: " + bound.err + fuse.err);
        check.expect(fuse.err.find("left out") == std::string::npos, "the mount was left out: " + fuse.err);
        check.expect(fuse.out.find("odd name") != std::string::npos,
                     "the biggest files miss one: " + fuse.out);
    check.expect(fuse.out.find("vault") != std::string::npos, "the vault inside has no row: " + fuse.out);
        check.expect(figures(fuse.out) == figures(bound.out),
                     "through FUSE:\n" + fuse.out + "\nwalked in the program:\n" + bound.out);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Reports, MountAnswering, ::testing::Values("remote", "Documents"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace kestrova
