// The reports walk the home folder the way a user has it: reached through a
// link, or holding folders nested past the longest path the system takes.
#include "platform/TreeRemoval.h"
#include "tests/support/FakeTree.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova::test {
namespace {

// Decimal, like the units the reports print: a file of 300 × 1,048,576 bytes would show as 315 MB
// and the searches for "300" would miss it.
constexpr std::int64_t MB = 1'000'000;

// The XDG folders lie beside the home rather than in it, so the walk meets only what the test put
// there. Calls on the same tree differ in HOME alone, which makes two runs comparable.
std::map<std::string, std::string> envFor(FakeTree& tree, const std::string& home) {
    std::map<std::string, std::string> env{{"HOME", home},
                                           {"TZ", "UTC"},
                                           {"XDG_DATA_HOME", tree.folder("data")},
                                           {"XDG_CONFIG_HOME", tree.folder("config")},
                                           {"XDG_CACHE_HOME", tree.folder("cache")},
                                           {"XDG_RUNTIME_DIR", tree.folder("runtime")},
                                           {"KESTROVA_SUPPORT", tree.folder("support")}};
    return env;
}

// Every line but the closing one, which holds the time the run took.
std::string withoutClosingLine(const std::string& out) {
    // The search starts before the final newline, so it finds the one that ends the line before
    // the last: "a\nb\n" gives "a". A text of a single line is returned whole.
    const auto end = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return end == std::string::npos ? out : out.substr(0, end);
}

TEST(WalkedReports, AHomeReachedThroughALinkScansLikeItsFolder) {
    FakeTree t("linked-home");
    t.file("real/code/app/node_modules/dep/index.js", 21 * MB);
    t.file("real/code/app/package.json", 0, "{}");
    t.setTimes("real/code/app/package.json", 1'700'000'000);
    t.file("real/.npm/_cacache/blob", 12 * MB);
    t.symlink(t.path("real"), "home");

    const Outcome real = runKestrova({.args = {"--scan"}, .env = envFor(t, t.path("real"))});
    const Outcome linked = runKestrova({.args = {"--scan"}, .env = envFor(t, t.path("home"))});
    ASSERT_EQ(real.status, 0) << real.err;
    ASSERT_EQ(linked.status, 0) << linked.err;
    // Makes sure the scan found the project at all; two reports that both missed it would also be
    // equal.
    EXPECT_NE(real.out.find(" app "), std::string::npos) << real.out;
    EXPECT_EQ(withoutClosingLine(linked.out), withoutClosingLine(real.out));
}

TEST(WalkedReports, AFileBelowTheLongestPathIsCountedByEveryReport) {
    // 25 folders of 200-byte names: 5,000 bytes of path before the file.
    FakeTree t("long-paths");
    t.folder("home/Downloads");
    // Linux takes paths of up to 4,096 bytes in one call, so the file at the bottom cannot be
    // reached by its full path. A walk has to go down folder by folder to count its 300 MB.
    t.chain("home/Downloads/unpacked", 25, std::string(200, 'n'), 300 * MB);
    const auto env = envFor(t, t.path("home"));

    const Outcome scan = runKestrova({.args = {"--scan"}, .env = env});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("300"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(" unpacked "), std::string::npos) << scan.out;

    const Outcome storage = runKestrova({.args = {"--storage"}, .env = env});
    ASSERT_EQ(storage.status, 0) << storage.err;
    EXPECT_NE(storage.out.find("unpacked"), std::string::npos) << storage.out;
    EXPECT_NE(storage.out.find("300"), std::string::npos) << storage.out;

    const Outcome growth = runKestrova({.args = {"--growth"}, .env = env});
    ASSERT_EQ(growth.status, 0) << growth.err;
    EXPECT_NE(growth.out.find("300"), std::string::npos) << growth.out;

    std::string error;
    // The program's own removal has to manage the same depth, and its error text is shown if it
    // fails.
    EXPECT_TRUE(TreeRemoval::remove(t.path("home/Downloads/unpacked"), &error)) << error;
}

}  // namespace
}  // namespace kestrova::test
