#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace kestrova::test {
namespace {

using nlohmann::json;

constexpr std::int64_t MB = 1'000'000;

// A fixture home with its support folder, ready for the built program.
struct Home {
    FakeTree tree;
    FakeTree::Home home;
    std::map<std::string, std::string> env;

    explicit Home(const std::string& prefix) : tree(prefix), home(tree.fakeHome()) {
        env = home.env;
        env["TZ"] = "UTC";
        env["KESTROVA_SUPPORT"] = tree.folder("support");
        env["XDG_RUNTIME_DIR"] = tree.folder("runtime");
    }
    std::string in(const std::string& rel) const { return "home/" + rel; }
    Outcome run(const std::string& option) const { return runKestrova({.args = {option}, .env = env}); }
    void fifo(const std::string& rel) {
        tree.folder(rel.substr(0, rel.rfind('/')));
        ASSERT_EQ(::mkfifo(tree.path(rel).c_str(), 0644), 0) << rel;
    }
};

const char* const kReports[] = {"--scan", "--growth", "--storage"};

// FIFOs and devices where small text files are read: a FIFO ".git" in one
// project and a ".git" linking to /dev/zero in another, a FIFO nvm default
// alias beside two versions, a FIFO history, a FIFO application property
// list. Each report ends as usual instead of waiting for a writer or reading
// without end.
TEST(HostileInput, SpecialFilesNeitherHangNorFloodAReport) {
    Home h("hostile-special");
    const std::time_t old = 1'700'000'000;
    h.tree.file(h.in("code/fifo-git/node_modules/dep/index.js"), 21 * MB);
    h.tree.file(h.in("code/fifo-git/package.json"), 0, "{}");
    h.tree.setTimes(h.in("code/fifo-git/package.json"), old);
    h.fifo(h.in("code/fifo-git/.git"));
    h.tree.file(h.in("code/zero-git/node_modules/dep/index.js"), 21 * MB);
    h.tree.symlink("/dev/zero", h.in("code/zero-git/.git"));
    h.tree.file(h.in(".nvm/versions/node/v16.0.0/bin/node"), 21 * MB);
    h.tree.file(h.in(".nvm/versions/node/v18.0.0/bin/node"), 0, "x");
    h.fifo(h.in(".nvm/alias/default"));
    h.fifo("support/history.json");
    h.fifo(h.in("Applications/Fifo.app/Contents/Info.plist"));

    for (const char* option : kReports) {
        const Outcome o = h.run(option);
        ASSERT_FALSE(o.timedOut) << option;
        EXPECT_EQ(o.status, 0) << option << "\n" << o.err;
        EXPECT_EQ(o.err, "") << option;
        EXPECT_NE(o.out.find("took "), std::string::npos) << option << "\n" << o.out;
        if (std::string(option) == "--scan") {
            EXPECT_NE(o.out.find(" fifo-git "), std::string::npos) << o.out;
            EXPECT_NE(o.out.find(" zero-git "), std::string::npos) << o.out;
            // No default could be read: only the newest version is kept.
            EXPECT_NE(o.out.find(" Node v16.0.0 "), std::string::npos) << o.out;
        }
    }
    // The FIFO that stood where the history belongs was set aside, not lost,
    // and the growth report was stored in a new history.
    struct stat st {};
    ASSERT_EQ(::lstat(h.tree.path("support/history.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(json::parse(slurp(h.tree.path("support/history.json"))).contains("growth"));
}

// A name that would set the terminal's title, ring its bell, forge a row and
// send C1 codes is printed escaped by every report; the stored history keeps
// the real name.
TEST(HostileInput, ControlCharactersInNamesArePrintedEscaped) {
    Home h("hostile-names");
    const std::string evil = "bad\x1b]0;t\x07\nFORGED\x7f\xC2\x9B";
    const std::string shown = "bad\\e]0;t\\a\\nFORGED\\x7f\\x9b";
    h.tree.file(h.in("Downloads/" + evil + ".iso"), 105 * MB);
    h.tree.setTimes(h.in("Downloads/" + evil + ".iso"), 1'700'000'000);
    h.tree.file(h.in("Documents/" + evil + "/package.json"), 64 * 1024, "{}");

    for (const char* option : kReports) {
        const Outcome o = h.run(option);
        ASSERT_EQ(o.status, 0) << option << "\n" << o.err;
        EXPECT_NE(o.out.find(shown), std::string::npos) << option << "\n" << o.out;
        for (const char* raw : {"\x1b", "\x07", "\x7f", "\xC2\x9B"})
            EXPECT_EQ(o.out.find(raw), std::string::npos) << option << " prints a raw control character";
        EXPECT_EQ(o.out.find("\nFORGED"), std::string::npos) << option << " lets a name forge a row";
    }
    const json stored = json::parse(slurp(h.tree.path("support/history.json")));
    bool kept = false;
    for (const auto& place : stored["growth"]["biggest"])
        kept = kept || place["name"].get<std::string>().rfind(evil, 0) == 0;
    EXPECT_TRUE(kept) << stored["growth"]["biggest"].dump();
}

// An empty KESTROVA_SUPPORT is no folder: the history goes to the usual
// support folder, never to the file-system root.
TEST(HostileInput, AnEmptySupportOverrideCountsAsUnset) {
    Home h("hostile-support");
    auto env = h.env;
    env["KESTROVA_SUPPORT"] = "";
    struct stat st {};
    const bool atRoot = ::lstat("/history.json", &st) == 0;
    const Outcome o = runKestrova({.args = {"--growth"}, .env = env});
    if (!atRoot && ::lstat("/history.json", &st) == 0) {
        ::unlink("/history.json");
        ADD_FAILURE() << "the history was written to the file-system root";
    }
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(json::parse(slurp(h.home.path + "/.local/share/Kestrova/history.json")).contains("growth"));
}

}  // namespace
}  // namespace kestrova::test
