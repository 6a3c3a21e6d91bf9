#include "core/FS.h"
#include "platform/Shell.h"
#include "platform/FileClone.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/tools/ProgramRun.h"
#include "tools/SelfTest.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

namespace kestrova {
namespace {

using test::FakeTree;

// The 22 check names in their order; numbers inside the brackets vary.
const char* const kChecks[] = {
    R"(a hard link held elsewhere is not counted \(\d+ / shared \d+\))",
    R"(two links inside one item count once \(\d+\))",
    R"(selecting both sides frees the shared file \(\d+\))",
    R"(a reflink clone of a file kept elsewhere frees nothing \(\d+\))",
    R"(refuses the root itself)",
    R"(refuses one level below the root)",
    R"(refuses protected folders)",
    R"(refuses paths outside the root)",
    R"(refuses dot-dot tricks)",
    R"(accepts a cache folder)",
    R"(deleted the cache folder)",
    R"(deleted node_modules and kept the project)",
    R"(the shared file survives through its other link)",
    R"(refused the protected folder)",
    R"(command and missing path count as done \(\d+ removed\))",
    R"(removed items are named, refused ones are not)",
    R"(deletions go first, then the Trash, then commands)",
    R"(days read as words)",
    R"(memory in binary units)",
    R"(leftover label reads the tool and its command)",
    R"(leftover label for a python module)",
    R"(a group needs a folder named like its apps)",
};
constexpr int kCloneCheck = 3;

struct Outcome {
    std::vector<std::string> failed;   // names of failing checks
    std::vector<std::string> skipped;  // skipped checks with their reasons
    std::string verdict;
};

// A skipped clone check: its name, then why.
const char* const kCloneSkipped =
    R"(a reflink clone of a file kept elsewhere frees nothing: this file system( \(\w+\))? refuses reflink clones)";

// Checks the output's shape (22 named lines, then the verdict) and gives
// what failed.
Outcome readOutput(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(output.substr(start, nl - start));
    Outcome o;
    EXPECT_EQ(lines.size(), 23u) << output;
    if (lines.size() != 23u) return o;
    for (int i = 0; i < 22; ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        if (i == kCloneCheck && line.rfind("SKIP ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line.substr(5), std::regex(kCloneSkipped))) << line;
            o.skipped.push_back(line.substr(5));
            continue;
        }
        const bool pass = line.rfind("PASS ", 0) == 0;
        EXPECT_TRUE(pass || line.rfind("FAIL ", 0) == 0) << line;
        EXPECT_TRUE(std::regex_match(line.substr(5), std::regex(kChecks[i]))) << line;
        if (!pass) o.failed.push_back(line.substr(5));
    }
    o.verdict = lines[22];
    return o;
}

std::string firstExisting(std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (::access(p, X_OK) == 0) return p;
    return "";
}

// A loop-mounted XFS image, made with reflinks or without (as older
// installs are), when this machine allows one.
class XfsMount {
public:
    explicit XfsMount(const FakeTree& tree, bool reflink = true)
        : image_(tree.path(reflink ? "xfs.img" : "xfs-noreflink.img")),
          mount_(tree.path(reflink ? "mnt" : "mnt-noreflink")) {
        const std::string mkfs = firstExisting({"/usr/sbin/mkfs.xfs", "/sbin/mkfs.xfs"});
        const std::string losetup = firstExisting({"/usr/sbin/losetup", "/sbin/losetup"});
        if (::geteuid() != 0 || mkfs.empty() || losetup.empty()) return;
        if (Shell::run(losetup, {"-f"}, 20).status != 0) return;
        std::filesystem::create_directories(mount_);
        if (Shell::run("/usr/bin/truncate", {"-s", "512M", image_}, 20).status != 0) return;
        if (Shell::run(mkfs, {"-q", "-m", reflink ? "reflink=1" : "reflink=0", image_}, 60).status != 0) return;
        mounted_ =
            Shell::run(firstExisting({"/usr/bin/mount", "/bin/mount"}), {"-o", "loop", image_, mount_}, 60)
                .status == 0;
    }
    ~XfsMount() {
        if (mounted_) Shell::run(firstExisting({"/usr/bin/umount", "/bin/umount"}), {mount_}, 60);
        std::error_code ec;
        std::filesystem::remove(image_, ec);
    }
    bool mounted() const { return mounted_; }
    const std::string& folder() const { return mount_; }

private:
    std::string image_, mount_;
    bool mounted_ = false;
};

// Whether the file system under `folder` can clone a file at all.
bool clonesPossible(const std::string& folder) {
    const std::string a = folder + "/probe-a", b = folder + "/probe-b";
    if (FILE* f = std::fopen(a.c_str(), "w")) {
        std::fputs("probe", f);
        std::fclose(f);
    }
    const bool ok = FileClone::clone(a, b);
    std::remove(a.c_str());
    std::remove(b.c_str());
    return ok;
}

test::ChildResult runSelftest(const std::string& folder, const FakeTree::Home& home,
                              const std::string& cwd = "") {
    auto env = home.env;
    return test::runProgram(KESTROVA_BINARY, {"--selftest", folder}, env, cwd);
}

// Runs the self-test in a folder below `base` and checks it passes: with the
// clone check where the file system can clone, else with that one check
// skipped and saying why. Gives the skipped checks.
std::vector<std::string> expectPassesIn(const std::string& base, const FakeTree::Home& home, bool clones) {
    const std::string folder = base + "/selftest";
    // Remnants of an earlier run are cleared first.
    std::filesystem::create_directories(folder + "/inside");
    if (FILE* f = std::fopen((folder + "/inside/x.bin").c_str(), "w")) std::fclose(f);

    const auto r = runSelftest(folder, home);
    const Outcome o = readOutput(r.output);
    EXPECT_FALSE(FS::exists(folder)) << "the test folder is cleared afterwards";
    EXPECT_EQ(o.verdict, "ALL PASSED") << r.output;
    EXPECT_TRUE(o.failed.empty()) << r.output;
    EXPECT_EQ(o.skipped.size(), clones ? 0u : 1u) << r.output;
    EXPECT_EQ(r.status, 0);
    return o.skipped;
}

TEST(SelfTest, PassesEndToEnd) {
    FakeTree tree{"selftest"};
    const auto home = tree.fakeHome("home");
    // The temp folder (ext4, tmpfs or overlay here) makes no reflink clone:
    // its check is skipped and the run still passes.
    const std::string plain = tree.folder("plain");
    expectPassesIn(plain, home, clonesPossible(plain));

    XfsMount xfs(tree);
    std::printf("[   NOTE   ] self-test ran on a plain temp folder%s\n",
                xfs.mounted() ? " and a loop-mounted XFS image" : "");
    if (xfs.mounted()) {
        ASSERT_TRUE(clonesPossible(xfs.folder()));
        expectPassesIn(xfs.folder(), home, true);
    }
}

// XFS made without reflink (older installs) is XFS all the same: the clone
// it refuses skips that one check, saying why, and the run still passes.
TEST(SelfTest, PassesOnAnXfsWithoutReflink) {
    FakeTree tree{"selftest-noreflink"};
    const auto home = tree.fakeHome("home");
    XfsMount xfs(tree, false);
    if (!xfs.mounted()) GTEST_SKIP() << "no loop-mounted XFS image can be made here";
    ASSERT_TRUE(FileClone::canShareExtents(xfs.folder().c_str())) << "the type alone says clones";
    ASSERT_FALSE(clonesPossible(xfs.folder()));
    const auto skipped = expectPassesIn(xfs.folder(), home, false);
    EXPECT_EQ(skipped, std::vector<std::string>{"a reflink clone of a file kept elsewhere frees nothing: this file "
                                                "system (xfs) refuses reflink clones"});
}

TEST(SelfTest, RefusesFoldersItMustNotClear) {
    FakeTree tree{"selftest-refuse"};
    const std::string home = tree.folder("home/user");
    tree.file("foreign/notes.txt", 0, "mine");
    tree.file("plainfile", 0, "mine");
    tree.file("wrongtype/Documents", 0, "a file where the fixture has a folder");
    tree.folder("linked");
    tree.symlink(tree.path("foreign"), "linked/Library");
    tree.folder("fixture/inside");
    tree.file("fixture/inside/x.bin", 0, "7");
    tree.folder("fixture/Library/Caches/AppX/sub");
    struct Case {
        std::string folder;
        std::string path;  // the plain spelling used afterwards; empty: refused
    };
    const Case cases[] = {
        {"relative/folder", ""},
        {"", ""},
        {"/", ""},
        {"//", ""},
        {"/./", ""},
        {home, ""},
        {home + "/", ""},
        {tree.path("home"), ""},
        {tree.path("home/user/../user"), ""},
        {tree.path("home/./user"), ""},
        {tree.path("foreign"), ""},
        {tree.path("plainfile"), ""},
        {tree.path("wrongtype"), ""},
        {tree.path("linked"), ""},
        {tree.path("linked/Library"), ""},  // a link, not a folder
        {tree.path("fixture"), tree.path("fixture")},
        {tree.path("fixture") + "/", tree.path("fixture")},
        {tree.path("fixture") + "//", tree.path("fixture")},
        {tree.path("fixture") + "/.", tree.path("fixture")},
        {tree.path("") + "//fixture", tree.path("fixture")},
        {tree.path("") + "/./fixture", tree.path("fixture")},
        {tree.path("not-there-yet"), tree.path("not-there-yet")},
        {tree.path("not-there-yet/../fixture"), ""},
        {tree.path("fixture/inside/.."), ""},
        {tree.path("plainfile/below"), ""},  // not "does not exist": a file is in the way
        {tree.folder("empty"), tree.path("empty")},
        {home + "/selftest", home + "/selftest"},
    };
    for (const auto& c : cases) {
        const auto checked = Tools::checkSelftestFolder(c.folder, home);
        EXPECT_EQ(checked.refusal.has_value(), c.path.empty()) << c.folder;
        if (!checked.refusal) {
            EXPECT_EQ(checked.path, c.path) << c.folder;
        }
    }
}

TEST(SelfTest, ARefusalPrintsAFailLineAndTouchesNothing) {
    FakeTree tree{"selftest-refuse"};
    const auto home = tree.fakeHome("home");
    tree.file("foreign/notes.txt", 0, "mine");

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(Tools::selftest(tree.path("foreign"), out));
    std::rewind(out);
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    const std::string text(buf, n);
    EXPECT_EQ(text.rfind("FAIL ", 0), 0u) << text;
    EXPECT_NE(text.find("SOME FAILED\n"), std::string::npos) << text;
    EXPECT_TRUE(FS::exists(tree.path("foreign/notes.txt")));

    // The program itself: a relative folder ends with status 1 and creates nothing.
    tree.folder("cwd");
    const auto r = runSelftest("relative", home, tree.path("cwd"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("FAIL ", 0), 0u) << r.output;
    EXPECT_TRUE(FS::children(tree.path("cwd")).empty());
    const auto h = runSelftest(home.path, home);
    EXPECT_EQ(h.status, 1);
    EXPECT_TRUE(FS::exists(home.path + "/Documents"));
}

// Every entry below `root` except `skip` and what is below it, with each
// file's content: what a self-test run must leave as it was.
std::map<std::string, std::string> snapshot(const std::string& root, const std::string& skip) {
    std::map<std::string, std::string> entries;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (path == skip) {
            it.disable_recursion_pending();
            continue;
        }
        entries[path] = it->is_regular_file() ? test::slurp(path) : "<folder or link>";
    }
    return entries;
}

// The verdict and the failing checks, numbers left out.
std::string verdictOf(const test::Outcome& run) {
    std::string text = std::to_string(run.status) + " ";
    const Outcome o = readOutput(run.out);
    for (const auto& f : o.failed) text += std::regex_replace(f, std::regex("[0-9]+"), "N") + "; ";
    return text + o.verdict;
}

// The folder is checked once in its plain spelling: "//", "/./" and a
// trailing "/" act exactly like the plain path, and a ".." is refused before
// anything is touched (through it, "<folder>/<missing>/.." once emptied the
// folder itself).
TEST(SelfTest, SpellingsOfOneFolderActAlikeAndTouchNothingElse) {
    FakeTree tree{"selftest-spellings"};
    const auto home = tree.fakeHome("home");
    tree.file("canary", 0, "beside the parent");
    tree.file("a/canary", 0, "in the parent");
    tree.file("a/sibling/canary", 0, "in a sibling");
    const std::string a = tree.path("a");
    const std::string plain = a + "/b";
    const auto before = snapshot(tree.root(), plain);

    const auto reference = test::runKestrova({.args = {"--selftest", plain}, .env = home.env});
    ASSERT_FALSE(reference.timedOut);
    ASSERT_NE(reference.out.find("PASS accepts a cache folder\n"), std::string::npos) << reference.out;
    const std::string expected = verdictOf(reference);

    const struct {
        std::string folder;
        bool refused;
    } cases[] = {
        {a + "/missing/..", true}, {a + "/b/..", true}, {a + "/b/../b", true}, {a + "/./b", false},
        {a + "//b", false},        {a + "/b/", false},  {a + "/b//", false},   {a + "/b/.", false},
    };
    for (const auto& c : cases) {
        const auto run = test::runKestrova({.args = {"--selftest", c.folder}, .env = home.env});
        ASSERT_FALSE(run.timedOut) << c.folder;
        if (c.refused) {
            EXPECT_EQ(run.status, 1) << c.folder;
            EXPECT_EQ(run.out,
                      "FAIL will not clear " + c.folder + ": it has a \"..\" component\nSOME FAILED\n");
        } else {
            EXPECT_EQ(verdictOf(run), expected) << c.folder << "\n" << run.out;
        }
        EXPECT_EQ(snapshot(tree.root(), plain), before) << c.folder;
        EXPECT_FALSE(FS::exists(plain)) << c.folder;
        EXPECT_FALSE(FS::exists(a + "/missing")) << c.folder;
    }
}

// Any error but "does not exist" is a refusal: a folder whose parent cannot
// be searched is not known to be safe to clear.
TEST(SelfTest, AFolderThatCannotBeExaminedIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    FakeTree tree{"selftest-locked"};
    const auto home = tree.fakeHome("home");
    tree.file("locked/b/inside/x.bin", 0, "7");
    tree.chmod("locked", 0);
    const auto run = test::runKestrova({.args = {"--selftest", tree.path("locked/b")}, .env = home.env});
    tree.chmod("locked", 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("FAIL will not clear " + tree.path("locked/b") + ": it cannot be examined", 0),
              0u)
        << run.out;
    EXPECT_EQ(test::slurp(tree.path("locked/b/inside/x.bin")), "7");
}

}  // namespace
}  // namespace kestrova
