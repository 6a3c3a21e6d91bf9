#include "platform/PackageDatabase.h"
#include "platform/AtomicFile.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kestrova {
namespace {

using test::FakeTree;

const char* kStatus =
    "Package: firefox-esr\nStatus: install ok installed\nPriority: optional\nArchitecture: amd64\n"
    "Version: 115.6.0esr-1~deb12u1\nDescription: browser\n multi-line\n\n"
    "Package: libc6\nStatus: install ok installed\nArchitecture: amd64\nMulti-Arch: same\nVersion: 2.36-9\n\n"
    "Package: removed\nStatus: deinstall ok config-files\nArchitecture: all\nVersion: 1.0\n";

struct Dpkg {
    FakeTree t{"dpkg"};
    Dpkg() {
        t.file("dpkg/status", 0, kStatus);
        t.file("dpkg/info/firefox-esr.list", 0, "/.\n/usr\n/usr/lib/firefox-esr\n/usr/lib/firefox-esr/firefox-esr\n");
        t.file("dpkg/info/firefox-esr.md5sums", 0, "abc  usr/lib/firefox-esr/firefox-esr\n");
        t.file("dpkg/info/libc6:amd64.list", 0, "/.\n/lib/x86_64-linux-gnu\n/lib/x86_64-linux-gnu/libc.so.6\n");
        t.setTimes("dpkg/info", 1700000000);
    }
};

// The first three lines of a kept index, which name the database as it was
// when the index was made.
std::string headerOf(const std::string& index) {
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) end = index.find('\n', end) + 1;
    return index.substr(0, end);
}

TEST(PackageDatabase, OwnersVersionsAndLists) {
    Dpkg d;
    PackageDatabase db(d.t.path("dpkg"));
    const std::vector<std::pair<std::string, std::optional<std::string>>> owners{
        {"/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "libc6"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc6"},  // the same file through the merged /usr
        {"/usr/bin/nothing", std::nullopt},
        {"usr/lib/firefox-esr/firefox-esr", std::nullopt},
    };
    for (const auto& [path, owner] : owners) {
        SCOPED_TRACE(path);
        EXPECT_EQ(db.ownerOf(path), owner);
    }
    EXPECT_EQ(db.versionOf("firefox-esr"), "115.6.0esr-1~deb12u1");
    EXPECT_EQ(db.versionOf("libc6"), "2.36-9");
    EXPECT_EQ(db.versionOf("libc6:amd64"), "2.36-9");
    EXPECT_EQ(db.versionOf("removed"), std::nullopt);
    EXPECT_EQ(db.versionOf("absent"), std::nullopt);
    EXPECT_EQ(db.pathsOf("libc6"),
              (std::vector<std::string>{"/.", "/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu/libc.so.6"}));
    EXPECT_EQ(db.pathsOf("libc6:amd64").size(), 3u);
    EXPECT_TRUE(db.pathsOf("absent").empty());
}

TEST(PackageDatabase, ReadsAgainAfterAnInstall) {
    Dpkg d;
    PackageDatabase db(d.t.path("dpkg"));
    EXPECT_EQ(db.ownerOf("/usr/bin/galculator"), std::nullopt);
    EXPECT_EQ(db.versionOf("galculator"), std::nullopt);

    d.t.file("dpkg/info/galculator.list", 0, "/usr/bin/galculator\n");
    d.t.setTimes("dpkg/info", 1700000100);
    std::string status = kStatus;
    status += "\nPackage: galculator\nStatus: install ok installed\nVersion: 2.1.4-2\n";
    d.t.file("dpkg/status", 0, status);
    EXPECT_EQ(db.ownerOf("/usr/bin/galculator"), "galculator");
    EXPECT_EQ(db.versionOf("galculator"), "2.1.4-2");
}

TEST(PackageDatabase, LikelyListsFirstAndTheIndexKeptAcrossRuns) {
    Dpkg d;
    const std::string index = d.t.path("support/packages.index");
    {
        PackageDatabase db(d.t.path("dpkg"));
        db.keepIndexIn(index);
        // Found in the likely package's list: no other list is read.
        EXPECT_EQ(db.ownerOf("/usr/lib/firefox-esr/firefox-esr", {"libc6", "firefox-esr"}), "firefox-esr");
        EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6", {"libc6"}), "libc6");
        EXPECT_EQ(::access(index.c_str(), F_OK), -1) << "no index was needed";
        // A wrong guess costs nothing but the guess.
        EXPECT_EQ(db.ownerOf("/usr/lib/x86_64-linux-gnu/libc.so.6", {"firefox-esr", "absent"}), "libc6");
        EXPECT_EQ(::access(index.c_str(), F_OK), 0);
    }
    // A list changed in place keeps the folder's change time: the next run
    // answers from the kept index, not from the lists.
    d.t.file("dpkg/info/libc6:amd64.list", 0, "/.\n/usr/lib/other\n");
    {
        PackageDatabase db(d.t.path("dpkg"));
        db.keepIndexIn(index);
        EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6"), "libc6");
        EXPECT_EQ(db.ownerOf("/usr/lib/other"), std::nullopt);
    }
    // An install changes the folder: the index is made again.
    d.t.file("dpkg/info/galculator.list", 0, "/usr/bin/galculator\n");
    d.t.setTimes("dpkg/info", 1700000100);
    {
        PackageDatabase db(d.t.path("dpkg"));
        db.keepIndexIn(index);
        EXPECT_EQ(db.ownerOf("/usr/bin/galculator"), "galculator");
        EXPECT_EQ(db.ownerOf("/usr/lib/other"), "libc6");
        EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6"), std::nullopt);
    }
    // Another database never takes this one's index.
    FakeTree other("dpkg2");
    other.file("dpkg/info/vim.list", 0, "/usr/bin/vim.basic\n");
    PackageDatabase db(other.path("dpkg"));
    db.keepIndexIn(index);
    EXPECT_EQ(db.ownerOf("/usr/bin/galculator"), std::nullopt);
    EXPECT_EQ(db.ownerOf("/usr/bin/vim.basic"), "vim");
}

// A kept index whose header matches but whose body is not one the database
// writes is made again from the lists (and kept again): trusted, a giant
// line made every look-up crawl, and a line out of order or of another
// shape gave wrong owners or none.
TEST(PackageDatabase, DamagedIndexIsMadeAgain) {
    const std::string giant(1024 * 1024, 'x');
    const std::string firefox = "/usr/lib/firefox-esr/firefox-esr\tfirefox-esr\n";
    const std::string libc = "/lib/x86_64-linux-gnu/libc.so.6\tlibc6\n";
    const std::vector<std::pair<std::string, std::string>> bodies{
        {"a giant owner", "/lib/x86_64-linux-gnu/libc.so.6\t" + giant + "\n" + firefox},
        {"a giant path", "/lib/x86_64-linux-gnu/libc.so.6/" + giant + "\tlibc6\n" + firefox},
        {"out of order",
         firefox + "/usr/lib/firefox-esr\tfirefox-esr\n/usr\tfirefox-esr\n" + libc + "/.\tfirefox-esr\n"},
        {"a path twice", libc + libc + firefox},
        {"no tab", "/lib/x86_64-linux-gnu/libc.so.6 libc6\n" + firefox},
        {"no owner", "/lib/x86_64-linux-gnu/libc.so.6\t\n" + firefox},
        {"two tabs", "/lib/x86_64-linux-gnu/libc.so.6\tlibc6\tx\n" + firefox},
        {"a relative path", "lib/x86_64-linux-gnu/libc.so.6\tlibc6\n" + firefox},
        {"an empty line", libc + "\n" + firefox},
        {"cut short", libc + "/usr/lib/firefox-esr/firefox-esr\tfirefox-e"},
    };
    const std::vector<std::pair<std::string, std::optional<std::string>>> owners{
        {"/usr/lib/firefox-esr/firefox-esr", "firefox-esr"},
        {"/lib/x86_64-linux-gnu/libc.so.6", "libc6"},
        {"/usr/lib/firefox-esr", "firefox-esr"},
        {"/usr/bin/nothing", std::nullopt},
    };
    for (const auto& [what, body] : bodies) {
        SCOPED_TRACE(what);
        Dpkg d;
        const std::string index = d.t.path("support/packages.index");
        std::string made;
        {
            PackageDatabase db(d.t.path("dpkg"));
            db.keepIndexIn(index);
            ASSERT_EQ(db.ownerOf("/usr/bin/nothing"), std::nullopt);
            ASSERT_TRUE(AtomicFile::read(index, made));
        }
        d.t.file("support/packages.index", 0, headerOf(made) + body);

        PackageDatabase db(d.t.path("dpkg"));
        db.keepIndexIn(index);
        for (const auto& [path, owner] : owners) {
            SCOPED_TRACE(path);
            // Clipped, so a giant owner does not flood the output.
            EXPECT_EQ(db.ownerOf(path).value_or("(none)").substr(0, 40), owner.value_or("(none)"));
        }
        std::string kept;
        ASSERT_TRUE(AtomicFile::read(index, kept));
        EXPECT_TRUE(kept == made) << "the index was not made again";
    }
}

// After a release nothing read before answers: the kept index and the lists
// are read again (here changed in place, so only a new reading sees them).
TEST(PackageDatabase, ReleaseLetsGoOfWhatWasRead) {
    Dpkg d;
    const std::string index = d.t.path("support/packages.index");
    PackageDatabase db(d.t.path("dpkg"));
    db.keepIndexIn(index);
    EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6"), "libc6");
    EXPECT_EQ(db.pathsOf("libc6").size(), 3u);
    std::string made;
    ASSERT_TRUE(AtomicFile::read(index, made));
    d.t.file("support/packages.index", 0, headerOf(made) + "/lib/x86_64-linux-gnu/libc.so.6\tglibc\n");
    d.t.file("dpkg/info/libc6:amd64.list", 0, "/.\n/usr/lib/other\n");
    EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6"), "libc6");
    EXPECT_EQ(db.pathsOf("libc6").size(), 3u);

    db.release();
    EXPECT_EQ(db.ownerOf("/lib/x86_64-linux-gnu/libc.so.6"), "glibc");
    EXPECT_EQ(db.pathsOf("libc6"), (std::vector<std::string>{"/.", "/usr/lib/other"}));
    EXPECT_EQ(db.versionOf("libc6"), "2.36-9");
}

TEST(PackageDatabase, MissingDatabaseKnowsNothing) {
    FakeTree t;
    PackageDatabase db(t.path("none"));
    EXPECT_EQ(db.ownerOf("/usr/bin/ls"), std::nullopt);
    EXPECT_EQ(db.versionOf("coreutils"), std::nullopt);
    EXPECT_TRUE(db.pathsOf("coreutils").empty());
}

}  // namespace
}  // namespace kestrova
