/*
 * Checks that SmallFile::read gives a file's content only where the path leads to a regular file
 * within the cap, and nullopt otherwise, without waiting on a FIFO. One test runs a table of paths
 * through it; the other puts a FIFO where DefaultsStore looks for its file.
 */
#include "platform/SmallFile.h"

#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <optional>

using namespace kestrova;

namespace {

// A read that blocks would hang here; the alarm turns that into a failure.
struct Watchdog {
    // SIGALRM's default action ends the process, so a hang stops the whole test program.
    Watchdog() { ::alarm(60); }
    // Cancels the pending alarm, which would otherwise go off in a later test.
    ~Watchdog() { ::alarm(0); }
};

TEST(SmallFile, ReadsOnlyRegularFilesUpToTheCap) {
    Watchdog watchdog;
    test::FakeTree t{"smallfile"};
    t.file("text", 0, "gitdir: /x\n");
    t.file("empty", 0, "");
    t.file("at-cap", 0, std::string(16, 'a'));
    // One byte past the cap of 16 gives nullopt, not the first 16 bytes.
    t.file("over-cap", 0, std::string(17, 'a'));
    t.symlink(t.path("text"), "link-to-text");
    t.symlink("/dev/zero", "link-to-zero");
    t.symlink(t.path("missing"), "dangling");
    t.folder("folder");
    ASSERT_EQ(::mkfifo(t.path("fifo").c_str(), 0644), 0);
    t.symlink(t.path("fifo"), "link-to-fifo");

    const struct {
        std::string path;
        // An empty file gives an empty string, which differs from nullopt.
        std::optional<std::string> content;
    } cases[] = {
        {t.path("text"), "gitdir: /x\n"},
        {t.path("empty"), ""},
        {t.path("at-cap"), std::string(16, 'a')},
        {t.path("over-cap"), std::nullopt},
        {t.path("link-to-text"), "gitdir: /x\n"},  // links are followed
        {t.path("link-to-zero"), std::nullopt},    // a device after following
        {"/dev/zero", std::nullopt},
        {"/dev/null", std::nullopt},
        {t.path("dangling"), std::nullopt},
        {t.path("missing"), std::nullopt},
        {t.path("folder"), std::nullopt},
        {t.path("fifo"), std::nullopt},  // no writer: opening it for reading would block
        {t.path("link-to-fifo"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SmallFile::read(c.path, 16), c.content) << c.path;
}

TEST(SmallFile, TheDefaultsStoreLoadsThroughIt) {
    Watchdog watchdog;
    test::FakeTree t{"smallfile-store"};
    const std::string file = t.path("defaults.json");
    // With no writer, a blocking open for reading would never return.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    DefaultsStore store(file);
    EXPECT_FALSE(store.value("prefs"));
}

}  // namespace
