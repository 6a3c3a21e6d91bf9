/*
 * Checks the storage report first as text, then as the program prints it. The text tests hand
 * made-up reports to the formatter and compare its lines one by one, so every sum and column width
 * can be worked out by hand. The run tests start the program on a fixture home, either masking the
 * figures that vary by machine and comparing the whole text, or picking rows out of the
 * applications list. The last one calls the scan directly in a child process and holds its size
 * for a package against what `du` says.
 */
#include "tools/StorageReport.h"

#include "engine/storage/StorageScan.h"

#include "core/Units.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace kestrova {
namespace {

// Blank lines come back as empty strings, so the expected lists can hold them, but the newline
// that ends the text adds no extra entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The categories add up to 11 GB against 10 GB used, so that with swap on top the remainder would
// fall below zero and has to print as 0 bytes. The trash has unreadable entries and no items,
// which gives a heading with no rows under it.
StorageReport crafted() {
    StorageReport r;
    r.diskTotal = 500 * GB;
    r.diskUsed = 10 * GB;
    r.files = 4321;
    // 1.25 is exact in binary and lies halfway between two tenths; the layout expects it printed
    // as 1.2, not 1.3.
    r.seconds = 1.25;
    StorageCategory downloads{StorageKind::downloads, 9 * GB, {}, 0};
    // Sizes fall from 900 MB to 200 MB in steps of 100, two items more than a category prints:
    // item6 (300 MB) and item7 (200 MB) must not show.
    for (int i = 0; i < 8; ++i)
        downloads.items.push_back({"item" + std::to_string(i), "/h/Downloads/item" + std::to_string(i),
                                   (9 - i) * 100 * MB, false, std::nullopt, std::nullopt});
    // One character past the 40-column name field, so this name has to be shortened.
    downloads.items[0].name = std::string(41, 'n');
    downloads.items[1].detail = "Downloads";
    StorageCategory trash{StorageKind::trash, 2 * GB, {}, 3};
    r.categories = {downloads, trash};
    // One path lies under the home "/h" and one outside it: the first must print with "~", the
    // second in full.
    r.biggest = {
        {"disk.dmg", "/h/Downloads/disk.dmg", 4 * GB, FileKind::diskImage, StorageKind::downloads, 0, {}},
        {"film.mov", "/elsewhere/film.mov", 3 * GB, FileKind::video, StorageKind::other, {}, {}}};
    // The row's first figure is the application and its data together, 2 + 1 = 3 GB. With no last
    // use known, the row ends in "used ?".
    r.apps = {{"Alpha", "/Applications/Alpha.app", "com.example.alpha", 2 * GB, 1 * GB, std::nullopt}};
    r.complete = true;
    return r;
}

// ASCII text padded with blanks to `width`.
std::string p(const std::string& text, std::size_t width) {
    // The text must not be longer than `width`: the subtraction is unsigned and would wrap to a
    // huge length, which makes the string constructor throw. It counts bytes, so the shortened
    // name, 40 columns but 42 bytes because of its "…", is spelled out by hand in the layout.
    return text + std::string(width - text.size(), ' ');
}

TEST(StorageReportText, Layout) {
    const std::string text = Tools::storageReportText(crafted(), 2 * GB, 1700000000, "/h");
    const std::string dot = " \xC2\xB7 ";
    const std::vector<std::string> expected{
        "10.0 GB used of 500 GB, 11.0 GB measured in 4321 files, swap files 2.0 GB",
        "System and the rest: 0 bytes",  // measured + swap exceed the used bytes
        "",
        "== Downloads" + dot + "9.0 GB ==",
        "  900 MB   " + std::string(39, 'n') + "\xE2\x80\xA6 ",  // 41 characters: cut to 39 and "…"
        "  800 MB   " + p("item1", 40) + " Downloads",
        "  700 MB   " + p("item2", 40) + " ",  // no detail: the line ends in a blank
        "  600 MB   " + p("item3", 40) + " ",
        "  500 MB   " + p("item4", 40) + " ",
        "  400 MB   " + p("item5", 40) + " ",  // 6 rows of 8
        "",
        "== Trash" + dot + "2.0 GB" + dot + "3 unreadable ==",
        "",
        "== Biggest files ==",
        "  4.0 GB   diskImage " + p("disk.dmg", 40) + " ~/Downloads/disk.dmg",
        "  3.0 GB   video     " + p("film.mov", 40) + " /elsewhere/film.mov",
        "",
        "== Apps ==",
        "  3.0 GB   app 2.0 GB   data 1.0 GB   " + p("Alpha", 28) + " used ?",
        "",
        "took 1.2 s",
    };
    EXPECT_EQ(lines(text), expected);
}

// Sections for categories vanish when there are none, while the two closing lists keep their
// headings. With nothing measured and no swap, the remainder is the whole 40 GB used.
TEST(StorageReportText, EmptyReportPrintsHeadersAndTime) {
    StorageReport r;
    r.diskTotal = 100 * GB;
    r.diskUsed = 40 * GB;
    r.seconds = 0.04;
    const std::vector<std::string> expected{
        "40.0 GB used of 100 GB, 0 bytes measured in 0 files, swap files 0 bytes",
        "System and the rest: 40.0 GB",
        "",
        "== Biggest files ==",
        "",
        "== Apps ==",
        "",
        "took 0.0 s"};
    EXPECT_EQ(lines(Tools::storageReportText(r, 0, 0, "/h")), expected);
}

// A /home of its own: the applications on / are said apart, and the
// home disk's own share leaves them out.
TEST(StorageReportText, WhatLiesOnAnotherDiskIsSaidApart) {
    StorageReport r;
    r.diskTotal = 545 * MB;
    r.diskUsed = 393 * MB;
    // The last field says how much of the category lies on another disk. All 645 MB of the
    // applications do, so the home disk is charged for the documents alone: 393 - 100 = 293 MB for
    // the rest, though the first line still says 745 MB measured.
    r.categories = {{StorageKind::apps, 645 * MB, {}, 0, 0, {{"the disk at /", 645 * MB}}},
                    {StorageKind::documents, 100 * MB, {}, 0}};
    const std::string dot = " \xC2\xB7 ";
    const std::vector<std::string> expected{
        "393 MB used of 545 MB, 745 MB measured in 0 files, swap files 0 bytes",
        "System and the rest: 293 MB",
        "On the disk at /, apart from this disk: 645 MB (Apps 645 MB)",
        "",
        "== Apps" + dot + "645 MB" + dot + "645 MB on the disk at / ==",
        "",
        "== Documents" + dot + "100 MB ==",
    };
    const auto text = lines(Tools::storageReportText(r, 0, 0, "/h"));
    // Stops the test on a short text, since the slice below would otherwise run past the end. What
    // follows the expected lines is left unchecked.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + std::ptrdiff_t(expected.size())), expected);
}

// The figures that depend on the machine and the moment.
std::string masked(const std::string& text) {
    // The measured bytes and the file count are captured and put back, as they depend on the
    // fixture alone; the disk's and swap's figures are dropped. The patterns are anchored to whole
    // lines, so rows that merely hold similar words pass unchanged.
    static const std::regex totals("^.* used of .*, (.*) measured in (\\d+) files, swap .*$");
    static const std::regex rest("^System and the rest: .*$");
    static const std::regex took("^took [0-9.]+ s$");
    std::string out;
    for (const auto& l : lines(text)) {
        std::string m =
            std::regex_replace(l, totals, "DISK used of DISK, $1 measured in $2 files, swap SWAP");
        m = std::regex_replace(m, rest, "System and the rest: REST");
        m = std::regex_replace(m, took, "took T s");
        out += m + "\n";
    }
    return out;
}

TEST(StorageReportRun, EndToEndOnAFixtureHome) {
    test::FakeTree t("storage-e2e");
    const std::string home = t.folder("home");
    for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info",
                               ".local/state", "Downloads", "Desktop", "Documents"})
        t.folder(std::string("home/") + folder);
    std::map<std::string, std::string> env{{"HOME", home},
                                           {"XDG_CACHE_HOME", home + "/.cache"},
                                           {"XDG_CONFIG_HOME", home + "/.config"},
                                           {"XDG_DATA_HOME", home + "/.local/share"},
                                           {"XDG_RUNTIME_DIR", t.path("run")},
                                           {"XDG_DATA_DIRS", t.path("share")},  // no desktop applications
                                           {"KESTROVA_SUPPORT", t.path("support")}};
    // 104,857,600 bytes, which the report's decimal units round to 105 MB. It is the one file here
    // large enough for the expected list of biggest files.
    t.file("home/Downloads/installer.iso", 100 * 1024 * 1024);
    // With folders of 4,096 bytes the project comes to 4,096 + 16,384 for its files and 3 × 4,096
    // for app, .git and src: 32,768 bytes, printed as 33 KB.
    t.file("home/Documents/app/.git/HEAD", 4096, "ref: refs/heads/main\n");
    t.file("home/Documents/app/src/main.c", 16 * 1024);
    t.file("home/Documents/letter.pdf", 8192);
    // This folder is named after the bundle identifier in Tool.app's Info.plist below, which is
    // how its 70 KB come to stand under "Tool" and as that application's data.
    t.file("home/Library/Caches/com.example.tool/cache.db", 64 * 1024);
    t.file("home/Applications/Tool.app/Contents/Info.plist", 0,
           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.example.tool</string></dict></plist>");
    t.file("home/Applications/Tool.app/Contents/MacOS/tool", 32 * 1024);
    t.file("home/.local/share/Trash/files/old.txt", 4096);
    t.file("home/.local/bin/thing", 8192);
    // Figures are rounded after adding: this row and "Local tools" each print 16 KB for 16,384
    // bytes, yet their heading says 33 KB for 32,768.
    t.file("home/.npm/_cacache/blob", 8192);
    t.folder("run");

    const auto result = test::runProgram(KESTROVA_BINARY, {"--storage"}, env);
    ASSERT_EQ(result.status, 0) << result.output;
    // The project that is also a Documents unit counts once, in "Code
    // projects" with its row, its own folder included.
    const std::string expected =
        "DISK used of DISK, 105 MB measured in 10 files, swap SWAP\n"
        "System and the rest: REST\n"
        "\n"
        "== Downloads \xC2\xB7 105 MB ==\n"
        "  105 MB   installer.iso                            \n"
        "\n"
        "== App data \xC2\xB7 70 KB ==\n"
        "  70 KB    Tool                                     Caches\n"
        "\n"
        "== Apps \xC2\xB7 49 KB ==\n"
        "  49 KB    Tool                                     \n"
        "\n"
        "== Developer tools \xC2\xB7 33 KB ==\n"
        "  16 KB    Local tools                              \n"
        "  16 KB    npm                                      \n"
        "\n"
        "== Code projects \xC2\xB7 33 KB ==\n"
        "  33 KB    app                                      ~/Documents\n"
        "\n"
        "== Trash \xC2\xB7 16 KB ==\n"
        "  16 KB    Trash                                    \n"
        "\n"
        "== Documents \xC2\xB7 8 KB ==\n"
        "  8 KB     letter.pdf                               \n"
        "\n"
        "== Biggest files ==\n"
        "  105 MB   diskImage installer.iso                            ~/Downloads/installer.iso\n"
        "\n"
        "== Apps ==\n"
        "  119 KB   app 49 KB    data 70 KB    Tool                         used ?\n"
        "\n"
        "took T s\n";
    EXPECT_EQ(masked(result.output), expected);
    // `lstat` does not follow links, so even a dangling link left at this path would count as
    // something stored.
    struct stat st {};
    EXPECT_NE(::lstat(t.path("support/storage.json").c_str(), &st), 0);  // stores nothing
}

// The fixture home's environment over the machine's own applications and
// package database.
std::map<std::string, std::string> machineApplications(test::FakeTree& t, const std::string& home) {
    // The folders are made under "home/" in the tree, so `home` has to be that same folder or the
    // variables below would name places that do not exist.
    for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
        t.folder("home/" + std::string(folder));
    t.folder("run");
    return {{"HOME", home},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_RUNTIME_DIR", t.path("run")},
            {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
            {"KESTROVA_SUPPORT", t.path("support")}};
}

TEST(StorageReportRun, ListsTheMachinesDesktopApplicationsWithTheirSizes) {
    test::FakeTree t("storage-apps");
    const std::string home = t.folder("home");
    const auto result = test::runProgram(KESTROVA_BINARY, {"--storage"}, machineApplications(t, home));
    ASSERT_EQ(result.status, 0) << result.output;
    const auto all = lines(result.output);
    // Matches the closing list's heading exactly; the category of the same name carries its size
    // in the heading and is passed over.
    const auto apps = std::find(all.begin(), all.end(), "== Apps ==");
    ASSERT_NE(apps, all.end()) << result.output;
    // Captures the total, the application's size, its data and its name. The name must end in a
    // non-blank, which drops the column padding: "Alpha" comes out of the padded field before
    // "used".
    static const std::regex row("^  (\\S+ \\S+) +app (\\S+ \\S+) +data (\\S+ \\S+) +(.*\\S) +used .*$");
    std::vector<std::string> names;
    for (auto it = apps + 1; it != all.end() && !it->empty(); ++it) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(*it, m, row)) << *it;
        EXPECT_NE(m[2].str(), "0 bytes") << *it;
        names.push_back(m[4].str());
    }
    // Set-up installs xterm, whose package ships two entries: one application.
    EXPECT_EQ(std::count(names.begin(), names.end(), "XTerm"), 1) << result.output;
    EXPECT_EQ(std::count(names.begin(), names.end(), "UXTerm"), 0) << result.output;
}

// du -B1 over the regular files a package lists.
std::int64_t duOfPackage(const std::string& package) {
    std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
    std::vector<std::string> args{"-B1", "-c", "-s"};
    for (std::string path; std::getline(list, path);) {
        struct stat st {};
        // The list names folders too, and `du -s` on /usr would add up everything below it,
        // whoever owns it. Links are skipped for the same reason, as `lstat` sees the link itself.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) args.push_back(path);
    }
    // Just the three options are there: without a path `du` would measure the current folder.
    if (args.size() == 3) return -1;
    const auto du = test::runProgram("/usr/bin/du", args);
    const auto all = lines(du.output);
    // `-c` ends the output with a total line, and `stoll` reads its leading number and stops at
    // the tab.
    return all.empty() ? -1 : std::stoll(all.back());
}

TEST(StorageReportRun, APackagedApplicationIsTheSizeOfItsPackagesFiles) {
    struct stat st {};
    if (::stat("/var/lib/dpkg/info/xterm.list", &st) != 0) GTEST_SKIP() << "xterm is not installed";
    const std::int64_t expected = duOfPackage("xterm");
    ASSERT_GT(expected, 0);
    test::FakeTree t("storage-xterm");
    const std::string home = t.folder("home");
    const std::string out = t.path("xterm-bytes");
    const auto child = test::runInChild(
        machineApplications(t, home),
        [&] {
            ScanToken token;
            StorageScan scan(token);
            const StorageReport r = scan.run({});
            for (const auto& a : r.apps)
                if (a.bundleID == std::optional<std::string>("debian-xterm")) {
                    // The child's variables never reach this process, so the figure travels
                    // through a file. The temporary stream closes at the end of this statement,
                    // before the child returns.
                    std::ofstream(out) << a.appBytes;
                    return 0;
                }
            return 1;
        });
    ASSERT_EQ(child.status, 0) << "no XTerm among the applications";
    std::int64_t measured = 0;
    // If nothing can be read the figure is 0, which the comparison below rejects because
    // `expected` is above zero.
    std::ifstream(out) >> measured;
    EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(expected), 0.1 * static_cast<double>(expected));
}

}  // namespace
}  // namespace kestrova
