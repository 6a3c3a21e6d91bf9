#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "engine/storage/StorageReport.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::ChildChecks;
using test::FakeTree;
using test::finding;
using test::inOwnMounts;
using test::slurp;

// How another folder came to be mounted over ~/.cache: bound after the
// measurement (a container tool, a sync daemon), bound before it (what the
// measurement saw), or in place of a folder bound there before it, or of a
// disk mounted there before it (another disk of the same shape on the same
// loop device): the kernel gives the new mount the id of the one that went.
// Or what the measurement went through is gone since, nothing in its place:
// a tmpfs ~/.cache, a disk at ~/Documents; or another folder is bound inside
// ~/.cache/thumbnails since; or the tmpfs each finding held inside it
// (~/.cache/pip/http, ~/.cache/thumbnails/large) is gone since.
enum class Bound {
    sinceMeasured,
    beforeMeasured,
    exchangedSince,
    diskExchangedSince,
    tmpfsGoneSince,
    diskGoneSince,
    insideSince,
    insideGoneSince
};

struct Case {
    const char* what;
    Bound bound;
    Remover::Measurement measured;  // the kind of act, and of the measurement before it
    const char* folder = ".cache";  // in the home, where the mount is
    // The move acts after a restart, on the rows of the stored report read
    // back: the roots are held anew, with the mounts there then.
    bool restarted = false;
    // A newer measurement of the same kind starts once the mount changed
    // (a scan the window or the tray starts on its own), and the act is on
    // the list of the first, which keeps the mounts it went through.
    bool newerScan = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RemoverMountsSince : public ::testing::TestWithParam<Case> {};

// The clean's findings ~/.cache/pip (deleted) and ~/.cache/thumbnails (to
// the Trash), or Storage's move of ~/.cache/thumbnails, where another folder
// is bound over ~/.cache: only a mount the measurement crossed is entered,
// and only while it is there.
TEST_P(RemoverMountsSince, AFolderBoundOverOneOfTheHomesIsEnteredOnlyWhereMeasuredThrough) {
    const Case& c = GetParam();
    FakeTree tree("remover-mounts-since");
    const std::string home = tree.folder("home");
    auto r = test::onTmpfsHome(home, 4, [&] {
        const std::string folder = std::string("home/") + c.folder;
        const std::string cache = home + "/" + c.folder;
        tree.file(folder + "/pip/wheel", 0, "the user's wheel");
        tree.file(folder + "/pip/http/page", 0, "the user's page");
        tree.file(folder + "/thumbnails/large/a.png", 0, "the user's thumbnail");
        tree.file("other/pip/wheel", 0, "the other's wheel");
        tree.file("other/thumbnails/large/a.png", 0, "the other's thumbnail");
        tree.file("first/pip/wheel", 0, "the first's wheel");
        tree.file("first/thumbnails/large/a.png", 0, "the first's thumbnail");
        const auto bind = [&](const char* folder) {
            return ::mount(tree.path(folder).c_str(), cache.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
        // A disk of the same shape each time, its caches written as `whose`,
        // moved over ~/.cache once made.
        const auto disk = [&](const char* at, const std::string& whose) -> std::optional<std::string> {
            if (auto why = test::mountImage(tree, at, "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 8)) return why;
            tree.file(std::string(at) + "/pip/wheel", 0, whose + " wheel");
            tree.file(std::string(at) + "/thumbnails/large/a.png", 0, whose + " thumbnail");
            if (::mount(tree.path(at).c_str(), cache.c_str(), nullptr, MS_MOVE, nullptr) != 0)
                return "cannot move a mount here";
            return std::nullopt;
        };
        ChildChecks check;
        AllowedRoot only(home);
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        const auto options = test::realOptions(ops);

        const bool onDisk = c.bound == Bound::diskExchangedSince || c.bound == Bound::diskGoneSince;
        const bool gone = c.bound == Bound::tmpfsGoneSince || c.bound == Bound::diskGoneSince;
        const std::string large = cache + "/thumbnails/large", http = cache + "/pip/http";
        std::optional<std::string> why;
        if (onDisk) {
            why = disk("diskA", "the first's");
        } else if (c.bound == Bound::tmpfsGoneSince) {
            if (::mount("kestrova-cache", cache.c_str(), "tmpfs", 0, "size=1m") != 0) why = "cannot mount a tmpfs here";
            tree.file(folder + "/pip/wheel", 0, "the first's wheel");
            tree.file(folder + "/thumbnails/large/a.png", 0, "the first's thumbnail");
        } else if (c.bound == Bound::insideGoneSince) {
            for (const auto& at : {http, large})
                if (::mount("kestrova-inside", at.c_str(), "tmpfs", 0, "size=1m") != 0)
                    why = "cannot mount a tmpfs here";
            tree.file(folder + "/pip/http/page", 0, "the first's page");
            tree.file(folder + "/thumbnails/large/a.png", 0, "the first's thumbnail");
        } else if (c.bound != Bound::sinceMeasured && c.bound != Bound::insideSince &&
                   !bind(c.bound == Bound::beforeMeasured ? "other" : "first")) {
            why = "cannot bind-mount here";
        }
        if (!why) Remover::takeHome(c.measured);
        std::optional<MountsBelow> kept;
        if (!why && c.restarted) {
            StorageReport stored;
            stored.through = Remover::measuredThrough(c.measured);
            kept = StorageReport::fromJson(stored.toJson()).value_or(StorageReport()).through;
        } else if (!why && c.newerScan) {
            kept = Remover::measuredThrough(c.measured);
        }
        if (!why && (c.bound == Bound::exchangedSince || onDisk || gone) && ::umount(cache.c_str()) != 0)
            why = "cannot unmount here";
        if (!why && c.bound == Bound::insideGoneSince &&
            (::umount(http.c_str()) != 0 || ::umount(large.c_str()) != 0))
            why = "cannot unmount here";
        if (why || gone || c.bound == Bound::insideGoneSince) {
        } else if (c.bound == Bound::diskExchangedSince) {
            why = disk("diskB", "the other's");
        } else if (c.bound == Bound::insideSince) {
            if (::mount(tree.path("other/thumbnails/large").c_str(), large.c_str(), nullptr, MS_BIND, nullptr) != 0)
                why = "cannot bind-mount here";
        } else if (c.bound != Bound::beforeMeasured && !bind("other")) {
            why = "cannot bind-mount here";
        }
        if (why) {
            std::printf("%s", why->c_str());
            return 77;
        }
        std::optional<AllowedRoot> restart;
        if (c.restarted) restart.emplace(home);
        if (c.newerScan) Remover::takeHome(c.measured);
        // The first scan's list: with the mounts it went through where a
        // newer scan came since.
        const auto listed = [&](CleanItem item) {
            if (c.newerScan) item.through = kept;
            return item;
        };

        std::vector<std::string> said;
        if (c.measured == Remover::Measurement::findings) {
            const auto result =
                Remover::run({listed(finding("pip", {cache + "/pip"}, Removal::del())),
                              listed(finding("thumbnails", {cache + "/thumbnails"}, Removal::trash()))},
                             nullptr, options);
            said = result.failures;
        } else if (const auto moved = Remover::trash(cache + "/thumbnails", options, 0, kept ? &*kept : nullptr);
                   moved.problem) {
            said = {"thumbnails: " + *moved.problem};
        }
        const bool findings = c.measured == Remover::Measurement::findings;
        const auto goneWordsAt = [&](const std::string& place) {
            return std::string("The disk or mount Kestrova ") + (findings ? "scanned " : "measured ") +
                   place +
                   " on is not there now, so Kestrova touches nothing in it: what lies there now was never " +
                   (findings ? "scanned" : "measured") + ". Once that disk or mount is back, try again; or " +
                   (findings ? "scan" : "measure") + " again to see what it shows now.";
        };
        const std::string goneWords = goneWordsAt(cache);
        const auto refusedAll = [&](const std::string& words) {
            return findings ? std::vector<std::string>{"pip: " + words, "thumbnails: " + words}
                            : std::vector<std::string>{"thumbnails: " + words};
        };
        const auto userKept = [&] {
            check.expect(slurp(cache + "/pip/wheel") == "the user's wheel" &&
                             slurp(cache + "/thumbnails/large/a.png") == "the user's thumbnail",
                         "what lies beneath lost something");
        };
        if (gone) {
            check.expect(said == refusedAll(goneWords), "said: " + (said.empty() ? "nothing" : said.front()));
            userKept();
            check.expect(!FS::exists(home + "/.local/share/Trash/files/thumbnails"), "something is in the Trash");
        } else if (c.bound == Bound::insideGoneSince) {
            // What lay beneath the tmpfs inside each was never measured: each stays whole.
            const std::vector<std::string> words =
                findings ? std::vector<std::string>{"pip: " + goneWordsAt(http),
                                                    "thumbnails: " + goneWordsAt(large)}
                         : std::vector<std::string>{"thumbnails: " + goneWordsAt(large)};
            check.expect(said == words, "said: " + (said.empty() ? "nothing" : said.front()));
            userKept();
            check.expect(slurp(http + "/page") == "the user's page",
                         "what lay beneath the tmpfs in pip went");
            check.expect(!FS::exists(home + "/.local/share/Trash/files/thumbnails"),
                         "something is in the Trash");
        } else if (c.bound == Bound::insideSince) {
            // The pip cache has no mount on its way: it goes.
            const std::string words = large + " was mounted since Kestrova " + (findings ? "scanned" : "measured") +
                                      " it, and a move to the Trash would take that mount along, so Kestrova "
                                      "leaves " +
                                      cache + "/thumbnails where it is. Once that mount is gone, try again; or " +
                                      (findings ? "scan" : "measure") + " again to see what it shows now.";
            check.expect(said == std::vector<std::string>{"thumbnails: " + words},
                         "said: " + (said.empty() ? "nothing" : said.front()));
            check.expect(!findings || !FS::exists(cache + "/pip"), "the pip cache it saw did not go");
            check.expect(slurp(large + "/a.png") == "the other's thumbnail", "the folder bound inside moved");
            check.expect(!FS::exists(home + "/.local/share/Trash/files/thumbnails"), "something is in the Trash");
            check.expect(::umount(large.c_str()) == 0 && slurp(large + "/a.png") == "the user's thumbnail",
                         "the user's thumbnails are not where they were under the mount");
            check.expect(slurp(tree.path("other/thumbnails/large/a.png")) == "the other's thumbnail",
                         "the folder bound inside lost something");
        } else if (c.bound == Bound::beforeMeasured) {
            // What the Trash says of a folder that cannot leave its mount is
            // its own; the rule lets it through.
            for (const auto& line : said)
                check.expect(line.find("covered by a mount") == std::string::npos, "refused what it saw: " + line);
            check.expect(!findings || !FS::exists(tree.path("other/pip")), "the pip cache it saw did not go");
        } else {
            const std::string words = cache + " is covered by a mount made since Kestrova " +
                                      (findings ? "scanned" : "measured") +
                                      " it, so Kestrova touches nothing in it. Once that mount is gone, try "
                                      "again; or " +
                                      (findings ? "scan" : "measure") + " again to see what it shows now.";
            check.expect(said == refusedAll(words), "said: " + (said.empty() ? "nothing" : said.front()));
            check.expect(slurp(cache + "/pip/wheel") == "the other's wheel" &&
                             slurp(cache + "/thumbnails/large/a.png") == "the other's thumbnail",
                         "the folder mounted over ~/.cache lost something");
            check.expect(slurp(tree.path("first/pip/wheel")) == "the first's wheel" &&
                             slurp(tree.path("first/thumbnails/large/a.png")) == "the first's thumbnail",
                         "the folder bound there first lost something");
            check.expect(!FS::exists(home + "/.local/share/Trash/files/thumbnails"), "something is in the Trash");
            // Once the mount is gone, the clean reaches the user's own, unless
            // the measurement went through a mount there, gone too now.
            if (::umount(cache.c_str()) != 0) return 77;
            userKept();
            if (c.bound != Bound::sinceMeasured) {
                std::vector<std::string> again;
                if (findings)
                    again = Remover::run({finding("pip", {cache + "/pip"}, Removal::del())}, nullptr, options).failures;
                else if (const auto moved = Remover::trash(cache + "/thumbnails", options); moved.problem)
                    again = {"thumbnails: " + *moved.problem};
                check.expect(again == std::vector<std::string>{(findings ? "pip: " : "thumbnails: ") + goneWords},
                             "once the mount went, said: " + (again.empty() ? "nothing" : again.front()));
                userKept();
            } else if (findings) {
                const auto again = Remover::run({listed(finding("pip", {cache + "/pip"}, Removal::del()))},
                                                nullptr, options);
                check.expect(again.failures.empty() && !FS::exists(cache + "/pip"),
                             "the user's own pip cache not cleared once the mount went");
            } else {
                const auto again = Remover::trash(cache + "/thumbnails", options);
                check.expect(again.moved && !FS::exists(cache + "/thumbnails"),
                             "the user's own thumbnails not moved once the mount went");
            }
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RemoverMountsSince,
    ::testing::Values(
        Case{"clean, bound since the scan", Bound::sinceMeasured, Remover::Measurement::findings},
        Case{"clean, bound before the scan", Bound::beforeMeasured, Remover::Measurement::findings},
        Case{"clean, exchanged since the scan", Bound::exchangedSince, Remover::Measurement::findings},
        Case{"clean, disk exchanged since the scan", Bound::diskExchangedSince,
             Remover::Measurement::findings},
        Case{"move, bound since the measurement", Bound::sinceMeasured, Remover::Measurement::storage},
        Case{"move, bound before the measurement", Bound::beforeMeasured, Remover::Measurement::storage},
        Case{"move, exchanged since the measurement", Bound::exchangedSince, Remover::Measurement::storage},
        Case{"move, disk exchanged since the measurement", Bound::diskExchangedSince,
             Remover::Measurement::storage},
        Case{"clean, tmpfs gone since the scan", Bound::tmpfsGoneSince, Remover::Measurement::findings},
        Case{"move, tmpfs gone since the measurement", Bound::tmpfsGoneSince, Remover::Measurement::storage},
        Case{"clean, disk at Documents gone since the scan", Bound::diskGoneSince,
             Remover::Measurement::findings, "Documents"},
        Case{"move, disk at Documents gone since the measurement", Bound::diskGoneSince,
             Remover::Measurement::storage, "Documents"},
        Case{"move after a restart, disk at Documents gone since the stored measurement",
             Bound::diskGoneSince, Remover::Measurement::storage, "Documents", true},
        Case{"clean, bound inside a finding since the scan", Bound::insideSince,
             Remover::Measurement::findings},
        Case{"move, bound inside a row since the measurement", Bound::insideSince,
             Remover::Measurement::storage},
        Case{"clean, bound since the scan, a newer scan since", Bound::sinceMeasured,
             Remover::Measurement::findings, ".cache", false, true},
        Case{"clean, tmpfs gone since the scan, a newer scan since", Bound::tmpfsGoneSince,
             Remover::Measurement::findings, ".cache", false, true},
        Case{"clean, disk at Documents gone since the scan, a newer scan since", Bound::diskGoneSince,
             Remover::Measurement::findings, "Documents", false, true},
        Case{"clean, tmpfs inside a finding gone since the scan", Bound::insideGoneSince,
             Remover::Measurement::findings},
        Case{"move, tmpfs inside a row gone since the measurement", Bound::insideGoneSince,
             Remover::Measurement::storage},
        Case{"clean, tmpfs inside a finding gone since the scan, a newer scan since", Bound::insideGoneSince,
             Remover::Measurement::findings, ".cache", false, true}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

}  // namespace
}  // namespace kestrova
