#include "core/FS.h"
#include "core/Shell.h"
#include "platform/FileClone.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tools/SelfTest.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace kestrova {
namespace {

using test::FakeTree;

// The 22 check names in their order; numbers inside the brackets vary.
const char* const kChecks[] = {
    R"(a hard link held elsewhere is not counted \(\d+ / shared \d+\))",
    R"(two links inside one item count once \(\d+\))",
    R"(selecting both sides frees the shared file \(\d+\))",
    R"(an APFS clone of a file kept elsewhere frees nothing \(\d+\))",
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
    std::vector<std::string> failed;  // names of failing checks
    std::string verdict;
};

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

// A loop-mounted XFS image with reflinks, when this machine allows one.
class XfsMount {
public:
    explicit XfsMount(const FakeTree& tree) : image_(tree.path("xfs.img")), mount_(tree.path("mnt")) {
        const std::string mkfs = firstExisting({"/usr/sbin/mkfs.xfs", "/sbin/mkfs.xfs"});
        const std::string losetup = firstExisting({"/usr/sbin/losetup", "/sbin/losetup"});
        if (::geteuid() != 0 || mkfs.empty() || losetup.empty()) return;
        if (Shell::run(losetup, {"-f"}, 20).status != 0) return;
        std::filesystem::create_directories(mount_);
        if (Shell::run("/usr/bin/truncate", {"-s", "512M", image_}, 20).status != 0) return;
        if (Shell::run(mkfs, {"-q", "-m", "reflink=1", image_}, 60).status != 0) return;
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

TEST(SelfTest, PassesEndToEnd) {
    FakeTree tree{"selftest"};
    const auto home = tree.fakeHome("home");
    XfsMount xfs(tree);
    const std::string base = xfs.mounted() ? xfs.folder() : tree.folder("plain");
    const std::string folder = base + "/selftest";
    // Remnants of an earlier run are cleared first.
    std::filesystem::create_directories(folder + "/inside");
    if (FILE* f = std::fopen((folder + "/inside/x.bin").c_str(), "w")) std::fclose(f);

    const auto r = runSelftest(folder, home);
    std::printf("[   NOTE   ] self-test ran on %s\n",
                xfs.mounted() ? "a loop-mounted XFS image" : "a plain temp folder");
    const Outcome o = readOutput(r.output);
    EXPECT_FALSE(FS::exists(folder)) << "the test folder is cleared afterwards";
    if (xfs.mounted() || clonesPossible(base)) {
        EXPECT_EQ(o.verdict, "ALL PASSED") << r.output;
        EXPECT_TRUE(o.failed.empty()) << r.output;
        EXPECT_EQ(r.status, 0);
    } else {
        // Only the clone check may fail, and only where no clone can be made.
        ASSERT_EQ(o.failed.size(), 1u) << r.output;
        EXPECT_TRUE(std::regex_match(o.failed[0], std::regex(kChecks[kCloneCheck]))) << r.output;
        EXPECT_EQ(o.verdict, "SOME FAILED");
        EXPECT_EQ(r.status, 1);
    }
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
        bool refused;
    };
    const Case cases[] = {
        {"relative/folder", true},
        {"", true},
        {"/", true},
        {"//", true},
        {home, true},
        {home + "/", true},
        {tree.path("home"), true},
        {tree.path("home/user/../user"), true},
        {tree.path("home/./user"), true},
        {tree.path("foreign"), true},
        {tree.path("plainfile"), true},
        {tree.path("wrongtype"), true},
        {tree.path("linked"), true},
        {tree.path("fixture"), false},
        {tree.path("not-there-yet"), false},
        {tree.folder("empty"), false},
        {home + "/selftest", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tools::selftestRefusal(c.folder, home).has_value(), c.refused) << c.folder;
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

}  // namespace
}  // namespace kestrova
