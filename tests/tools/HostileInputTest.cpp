#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/tools/ProgramRun.h"
#include "tests/tools/RunningCopy.h"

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

// A home folder that is missing or is not a folder: every report says so on
// standard error and ends with status 1, and the growth report keeps the
// stored report it could not have made.
TEST(HostileInput, AMissingHomeFailsEveryReport) {
    Home h("hostile-home");
    const std::string history = R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},"growth":)"
                                R"({"made":1700000000,"days":[],"biggest":[]}})";
    h.tree.file("support/history.json", 0, history);
    h.tree.file("plainfile", 0, "not a folder");
    for (const std::string& home : {h.tree.path("no-such-home"), h.tree.path("plainfile")}) {
        auto env = h.env;
        env["HOME"] = home;
        for (const char* option : kReports) {
            const Outcome o = runKestrova({.args = {option}, .env = env});
            EXPECT_EQ(o.status, 1) << option << " " << home;
            EXPECT_EQ(o.out, "") << option << " " << home;
            EXPECT_NE(o.err.find("the home folder " + home), std::string::npos) << o.err;
        }
    }
    EXPECT_EQ(slurp(h.tree.path("support/history.json")), history);
}

// A home folder that cannot be read would look empty: every report says so
// on standard error instead and ends with status 1, and the growth report
// keeps the stored one. Root reads any folder, so under root the program
// runs as nobody.
TEST(HostileInput, AnUnreadableHomeFailsEveryReport) {
    Home h("hostile-unreadable");
    const std::string history = R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},"growth":)"
                                R"({"made":1700000000,"days":[],"biggest":[]}})";
    h.tree.file("support/history.json", 0, history);
    h.tree.file(h.in("Downloads/disk.iso"), 105 * MB);
    // Only the home itself is closed: the way to it stays open to nobody.
    ASSERT_EQ(::chmod(h.tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(h.tree.path("home").c_str(), 0), 0);
    for (const char* option : {"--scan", "--growth", "--storage", "--projects"}) {
        const Outcome o = runKestrova({.args = {option}, .env = h.env, .user = ::geteuid() == 0 ? 65534 : -1});
        EXPECT_EQ(o.status, 1) << option << "\n" << o.out;
        EXPECT_EQ(o.out, "") << option;
        EXPECT_EQ(o.err, "kestrova: the home folder " + h.tree.path("home") + " cannot be read (Permission denied)\n")
            << option;
    }
    ::chmod(h.tree.path("home").c_str(), 0755);
    EXPECT_EQ(slurp(h.tree.path("support/history.json")), history);
}

// Folders of the user's own that cannot be read (a cache sudo left to
// root, a closed Downloads) would read as empty: each report that walks
// them names them on standard error and still ends with status 0.
TEST(HostileInput, UnreadableFoldersInTheHomeAreNamed) {
    Home h("hostile-folders");
    h.tree.file(h.in("Downloads/disk.iso"), 105 * MB);
    h.tree.file(h.in(".cache/pip/http/wheel.bin"), 30 * MB);
    h.tree.file(h.in("Documents/notes.txt"), 4096, "notes");
    ASSERT_EQ(::chmod(h.tree.root().c_str(), 0755), 0);
    const std::string home = h.tree.path("home");
    for (const char* closed : {"Downloads", ".cache/pip"}) ASSERT_EQ(::chmod((home + "/" + closed).c_str(), 0), 0);
    const std::string said = "kestrova: could not read " + home + "/.cache/pip (Permission denied)\n" +
                             "kestrova: could not read " + home + "/Downloads (Permission denied)\n";
    for (const char* option : {"--scan", "--storage", "--projects"}) {
        const Outcome o = runKestrova({.args = {option}, .env = h.env, .user = ::geteuid() == 0 ? 65534 : -1});
        EXPECT_EQ(o.status, 0) << option << "\n" << o.err;
        EXPECT_EQ(o.err, said) << option;
    }
    for (const char* closed : {"Downloads", ".cache/pip"}) ::chmod((home + "/" + closed).c_str(), 0755);
}

// A growth report that cannot be stored is still printed, then said on
// standard error, and the run fails.
TEST(HostileInput, AGrowthReportThatCannotBeStoredFails) {
    Home h("hostile-store");
    h.tree.file("support-file", 0, "a file where the support folder belongs");
    auto env = h.env;
    env["KESTROVA_SUPPORT"] = h.tree.path("support-file");
    const Outcome o = runKestrova({.args = {"--growth"}, .env = env});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("\nBiggest in 14 days ("), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\ntook "), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("not stored"), std::string::npos) << o.err;
    EXPECT_EQ(slurp(h.tree.path("support-file")), "a file where the support folder belongs");
}

// The same on a full disk, where this machine allows a small mount.
TEST(HostileInput, AGrowthReportOnAFullDiskFails) {
    Home h("hostile-full");
    const std::string support = h.tree.folder("tiny");
    if (::mount("tmpfs", support.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    {
        // Fill it: the history cannot be written afterwards.
        const int fd = ::open((support + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
    auto env = h.env;
    env["KESTROVA_SUPPORT"] = support;
    const Outcome o = runKestrova({.args = {"--growth"}, .env = env});
    ::umount(support.c_str());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("\ntook "), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("not stored"), std::string::npos) << o.err;
}

// Output that cannot be written is a failure: a full disk, or a reader that
// went away (also when the parent left SIGPIPE ignored).
TEST(HostileInput, UnwritableOutputFails) {
    Home h("hostile-output");
    const struct {
        std::string option;
        bool sigpipeIgnored;
    } pipes[] = {{"--scan", false}, {"--scan", true}, {"--storage", true}, {"--growth", true}};
    for (const auto& c : pipes) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        const Outcome o = runKestrova(
            {.args = {c.option}, .env = h.env, .stdoutFd = fds[1], .ignoreSigpipe = c.sigpipeIgnored});
        ::close(fds[1]);
        ASSERT_FALSE(o.timedOut);
        EXPECT_EQ(o.signal, SIGPIPE) << c.option << " " << c.sigpipeIgnored << " status " << o.status;
    }

    for (const std::string option : {"--scan", "--growth", "--storage", "--selftest"}) {
        const int full = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        std::vector<std::string> args{option};
        if (option == "--selftest") args.push_back(h.tree.path("selftest"));
        const Outcome o = runKestrova({.args = args, .env = h.env, .stdoutFd = full});
        ::close(full);
        EXPECT_EQ(o.status, 1) << option;
        EXPECT_NE(o.err.find("could not be written"), std::string::npos) << option << " " << o.err;
    }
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

// A folder option without its folder selects no job: the application starts.
TEST(HostileInput, AFolderOptionWithoutItsFolderStartsTheApplication) {
    Home h("hostile-noarg");
    h.env["QT_QPA_PLATFORM"] = "offscreen";
    const std::vector<std::vector<std::string>> cases{
        {"--selftest"}, {"--render"}, {"--make-icon"}, {"--dmg-background"}, {"--render", "--no-growth", "x"}};
    int n = 0;
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + " " + std::to_string(n));
        auto env = h.env;
        const std::string log = h.tree.path("log-" + std::to_string(n));
        const std::string out = h.tree.path("out-" + std::to_string(n++));
        env["BRUSHWHEEL_LOG"] = log;
        env["KESTROVA_SUPPORT"] = h.tree.folder("support-" + std::to_string(n));
        RunningCopy app(KESTROVA_BINARY, args, env, out);
        ASSERT_TRUE(app.started());
        EXPECT_TRUE(waitForLog(log, "launched, background: false"));
        EXPECT_FALSE(app.exited());
        app.stop();
        EXPECT_EQ(slurp(out), "");
    }
}

}  // namespace
}  // namespace kestrova::test
