/*
 * Checks the stored result of a measurement: its totals and hashes, its JSON form, the file it is
 * kept in, and how it is adjusted when something is trashed or deleted without measuring again.
 * Two builders supply the data: sample() makes a report without roots, where rows decide which
 * category a path belongs to, and rooted() makes one whose roots decide it. Both return a fresh
 * report on each call, so a test may alter its copy freely. expectSame compares two reports field
 * by field, and tests of moving and without compare category sizes before and after.
 */
#include "core/Units.h"
#include "engine/storage/HistoryData.h"
#include "engine/storage/StorageReport.h"
#include "engine/storage/StorageStore.h"
#include "platform/AtomicFile.h"
#include "platform/PathText.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace kestrova {
namespace {

StorageItem row(std::string path, std::int64_t bytes, bool folder = true) {
    StorageItem i;
    // Has to come before the next line, which moves the path away.
    i.name = PathText::lastComponent(path);
    i.path = std::move(path);
    i.bytes = bytes;
    i.isFolder = folder;
    return i;
}

BigFile big(std::string path, std::int64_t bytes, StorageKind cat) {
    BigFile f;
    // Read before the path is moved from, as in row. The file kind is video whatever the name
    // says, since the tests here need only some valid kind.
    f.name = PathText::lastComponent(path);
    f.path = std::move(path);
    f.bytes = bytes;
    f.kind = FileKind::video;
    f.category = cat;
    return f;
}

StorageReport sample() {
    StorageReport r;
    // A quarter and a half are exact in binary, so the exact comparison after a round trip through
    // JSON is fair.
    r.made = 1700000000.25;
    r.seconds = 3.5;
    r.diskTotal = 500 * GB;
    r.diskUsed = 300 * GB;
    // Listed by falling size, 9, 7, 6 and 1 GB, which tests rely on when they index categories by
    // position. The Trash row has a path under /h/Downloads/stuff on purpose: it shows that moving
    // does not take a Trash row for the place a path was counted.
    r.categories = {
        {StorageKind::developer, 9 * GB, {row("/h/.npm", 9 * GB)}, 0},
        {StorageKind::downloads,
         7 * GB,
         {row("/h/Downloads/film.mov", 5 * GB, false), row("/h/Downloads/stuff", 2 * GB)},
         2},
        {StorageKind::other, 6 * GB, {row("/h/Projects", 6 * GB)}, 0},
        {StorageKind::trash, 1 * GB, {row("/h/Downloads/stuff/x", 1 * GB)}, 0},
    };
    // This share is part of the 9 GB, not on top of it.
    r.categories[0].elsewhere = {{"Data", 3 * GB}};  // a tool's folder on another disk
    // Only this row gets a detail and a reveal path, so a round trip covers rows with and without
    // them.
    r.categories[1].items[1].detail = "Downloads";
    r.categories[1].items[1].reveal = "/h/Downloads/stuff";
    r.biggest = {big("/h/Downloads/film.mov", 5 * GB, StorageKind::downloads),
                 big("/h/Downloads/stuff/inner.mkv", 1 * GB, StorageKind::downloads)};
    // One big file has only a modified time and the other only an opened time, which exercises
    // each optional both ways.
    r.biggest[0].modified = 1690000000;
    r.biggest[1].opened = 1695000000.5;
    AppSize a;
    a.name = "Alpha";
    a.path = "/Applications/Alpha.app";
    a.bundleID = "com.example.alpha";
    a.appBytes = 100;
    a.dataBytes = 50;
    a.lastUsed = 1699999999;
    // Beta has neither a bundle ID nor a last use, next to Alpha, which has both.
    r.apps = {a, AppSize{"Beta", "/Applications/Beta.app", std::nullopt, 10, 0, std::nullopt}};
    r.files = 123456;
    r.complete = true;
    r.vm = 4 * GB;
    return r;
}

// Compares single fields so that a failure points at the one that differs. The roots, disksAt and
// through are not compared, so tests that set them check them separately. It returns nothing
// because an ASSERT can only be used in a void function.
void expectSame(const StorageReport& a, const StorageReport& b) {
    EXPECT_EQ(a.made, b.made);
    EXPECT_EQ(a.seconds, b.seconds);
    EXPECT_EQ(a.diskTotal, b.diskTotal);
    EXPECT_EQ(a.diskUsed, b.diskUsed);
    // Stops here on a difference in length, since the loop indexes both lists with one counter.
    ASSERT_EQ(a.categories.size(), b.categories.size());
    for (std::size_t i = 0; i < a.categories.size(); ++i) {
        EXPECT_EQ(a.categories[i].kind, b.categories[i].kind);
        EXPECT_EQ(a.categories[i].bytes, b.categories[i].bytes);
        EXPECT_EQ(a.categories[i].items, b.categories[i].items);
        EXPECT_EQ(a.categories[i].unreadable, b.categories[i].unreadable);
        EXPECT_EQ(a.categories[i].elsewhere, b.categories[i].elsewhere);
    }
    EXPECT_EQ(a.biggest, b.biggest);
    EXPECT_EQ(a.apps, b.apps);
    EXPECT_EQ(a.files, b.files);
    EXPECT_EQ(a.complete, b.complete);
    EXPECT_EQ(a.vm, b.vm);
}

TEST(StorageReportRecords, RevealPathAndTotals) {
    // "volume:System" is not a file path, so there is nothing to reveal until a reveal path is
    // set. For the folder row below, its own path serves, and an explicit reveal path takes
    // precedence.
    StorageItem volume{"The system", "volume:System", 10, true, "Macintosh HD", std::nullopt};
    EXPECT_FALSE(volume.revealPath());
    StorageItem folder = row("/h/Documents/a", 1);
    EXPECT_EQ(folder.revealPath(), std::optional<std::string>("/h/Documents/a"));
    folder.reveal = "/elsewhere";
    EXPECT_EQ(folder.revealPath(), std::optional<std::string>("/elsewhere"));
    volume.reveal = "/System";
    EXPECT_EQ(volume.revealPath(), std::optional<std::string>("/System"));

    EXPECT_EQ(StorageReport{}.measured(), 0);
    // 9 + 7 + 6 + 1 = 23 GB in total. The home disk's figure below leaves out the 3 GB that
    // developer has on "Data", giving 20 GB.
    EXPECT_EQ(sample().measured(), 23 * GB);
    EXPECT_EQ(sample().measuredOnHomeDisk(), 20 * GB);
    EXPECT_EQ(sample().apps[0].total(), 150);
}

// Each change of one field, in turn, must move the hash off the original.
template <typename T>
void expectEveryFieldHashed(const T& base, const std::vector<std::function<void(T&)>>& changes) {
    // Equal values must hash alike, through the member and through std::hash; otherwise a hash
    // would differ between copies.
    T same = base;
    EXPECT_EQ(base.hash(), same.hash());
    EXPECT_EQ(base.hash(), std::hash<T>{}(same));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starts from a fresh copy each time, so a difference in the hash comes from this one
        // field and not from an earlier change.
        T changed = base;
        changes[i](changed);
        EXPECT_NE(changed.hash(), base.hash()) << "field " << i;
    }
}

TEST(StorageReportRecords, HashCoversEveryField) {
    // Both optionals are filled, so clearing them counts as a change. A field added to the struct
    // needs its own change in the list below, as nothing here notices one that is left out.
    StorageItem item{"a", "/h/a", 5, true, "Downloads", "/h/a"};
    expectEveryFieldHashed<StorageItem>(item, {[](auto& i) { i.name = "b"; }, [](auto& i) { i.path = "/h/b"; },
                                               [](auto& i) { i.bytes = 6; }, [](auto& i) { i.isFolder = false; },
                                               [](auto& i) { i.detail = std::nullopt; },
                                               [](auto& i) { i.reveal = std::nullopt; }});
    // inTrash is left unset, so its change goes from absent to present, the opposite way to the
    // modified time.
    BigFile file{"a.iso", "/h/a.iso", 5, FileKind::diskImage, StorageKind::downloads, 100.0, 200.0};
    expectEveryFieldHashed<BigFile>(
        file, {[](auto& f) { f.name = "b"; }, [](auto& f) { f.path = "/h/b"; }, [](auto& f) { f.bytes = 6; },
               [](auto& f) { f.kind = FileKind::video; }, [](auto& f) { f.category = StorageKind::movies; },
               [](auto& f) { f.modified = std::nullopt; }, [](auto& f) { f.opened = 201.0; },
               [](auto& f) { f.inTrash = "a.iso"; }});
    AppSize app{"Gimp", "/usr/share/applications/gimp.desktop", "org.gimp", 10, 20, 300.0};
    expectEveryFieldHashed<AppSize>(
        app, {[](auto& a) { a.name = "b"; }, [](auto& a) { a.path = "/b"; }, [](auto& a) { a.bundleID = ""; },
              [](auto& a) { a.appBytes = 11; }, [](auto& a) { a.dataBytes = 21; },
              [](auto& a) { a.lastUsed = std::nullopt; }});

    // Absent and empty optionals differ.
    StorageItem absent = item, empty = item;
    absent.detail = std::nullopt;
    empty.detail = "";
    EXPECT_NE(absent.hash(), empty.hash());
    AppSize noId = app, emptyId = app;
    noId.bundleID = std::nullopt;
    emptyId.bundleID = "";
    EXPECT_NE(noId.hash(), emptyId.hash());
}

TEST(StorageStoreFile, RoundTripAndAbsentKeys) {
    test::FakeTree t("store");
    t.folder("support");  // its own folder is made only in one that stands
    // The folder "deep" does not exist yet; save creates it because its parent "support" does.
    StorageStore store(t.path("support/deep"));
    const StorageReport r = sample();
    store.save(r);
    auto back = store.load();
    ASSERT_TRUE(back);
    expectSame(*back, r);

    // Clears the optionals that sample() fills, so that the text shows how absent values are
    // written.
    StorageReport bare = r;
    bare.vm.reset();
    bare.biggest[0].modified.reset();
    bare.biggest[1].opened.reset();
    bare.apps[0].bundleID.reset();
    bare.apps[0].lastUsed.reset();
    const std::string text = bare.toJson();
    // An absent value leaves its key out instead of writing null. One row still has a detail, so
    // for detail and reveal only the null form is searched for, while the other keys must be gone
    // entirely.
    for (const char* key : {"\"vm\"", "\"detail\":null", "\"reveal\":null", "\"modified\"", "\"opened\"",
                            "\"bundleID\"", "\"lastUsed\"", "null"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_NE(text.find("\"detail\":\"Downloads\""), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    auto bareBack = StorageReport::fromJson(text);
    ASSERT_TRUE(bareBack);
    expectSame(*bareBack, bare);
    // Keys nobody knows are skipped.
    std::string extra = text;
    // Position 1 is just after the opening brace, so the unknown key comes first and its array has
    // to be skipped before any known key is read.
    extra.insert(1, "\"future\":[1,2],");
    EXPECT_TRUE(StorageReport::fromJson(extra));
}

TEST(StorageStoreFile, LoadFailures) {
    test::FakeTree t("store");
    StorageStore store(t.path("support"));
    EXPECT_FALSE(store.load());  // no file

    const std::string good = sample().toJson();
    // Cuts from the key through the next comma, which suits only a plain value that another member
    // follows; an array or object would be cut in the middle.
    auto without = [&](const std::string& key) {
        std::string s = good;
        auto at = s.find("\"" + key + "\":");
        auto end = s.find(',', at);
        s.erase(at, end - at + 1);
        return s;
    };
    // If the text to replace does not occur, std::string::replace throws. A change in the JSON's
    // form therefore fails the test and cannot quietly leave a valid report in the list.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Apart from the first four, each text spoils a single value, and one bad value refuses the
    // whole report; no default is filled in. Kinds must match exactly, so "Developer" fails. A
    // missing vm is fine, as the round trip shows, but a null one is not. 9223372036854775808 is
    // one more than a signed 64-bit integer holds, and a share on another disk may not be
    // negative.
    const std::string cases[] = {
        "",
        "not json",
        good.substr(0, good.size() / 2),
        "[]",
        without("files"),
        without("made"),
        replaced("\"kind\":\"developer\"", "\"kind\":\"Developer\""),
        replaced("\"kind\":\"video\"", "\"kind\":\"movie\""),
        replaced("\"files\":123456", "\"files\":\"123456\""),
        replaced("\"complete\":true", "\"complete\":1"),
        replaced("\"diskTotal\":500000000000", "\"diskTotal\":5.5"),
        replaced("\"vm\":4000000000", "\"vm\":null"),
        replaced("\"files\":123456", "\"files\":9223372036854775808"),  // past the signed range
        replaced("\"Data\":3000000000", "\"Data\":-1"),
        replaced("\"Data\":3000000000", "\"Data\":\"3\""),
        replaced("\"elsewhere\":{\"Data\":3000000000}", "\"elsewhere\":[3000000000]"),
    };
    for (const auto& text : cases) {
        // Written straight to the store's path, because save could only produce well-formed text.
        ASSERT_TRUE(AtomicFile::write(store.path(), text));
        EXPECT_FALSE(store.load()) << text;
    }
    // Shows that the refusals came from the texts and not from the place or the way they were
    // written.
    ASSERT_TRUE(AtomicFile::write(store.path(), good));
    EXPECT_TRUE(store.load());
}

// The history and the storage report read counts by the one rule of every
// stored file: whole numbers, also when written with a point.
TEST(StoredFiles, HistoryAndStorageReadCountsAlike) {
    // An absent value means the whole file must be refused. 1.5e3 is accepted because it is the
    // whole number 1500, while 5.5 is not whole and "7" is a string.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"123456", 123456},
        {"123456.0", 123456},
        {"1.5e3", 1500},
        {"5.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\"7\"", std::nullopt},
    };
    const std::string storage = sample().toJson();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = storage;
        const std::string key = "\"files\":123456";
        text.replace(text.find(key), key.size(), std::string("\"files\":") + c.text);
        const auto report = StorageReport::fromJson(text);
        // Both sides must agree on success, so reading the expected value inside the next block is
        // valid whenever a report came back.
        ASSERT_EQ(report.has_value(), c.value.has_value());
        if (report) {
            EXPECT_EQ(report->files, *c.value);
        }

        // The smallest history needed to put the same number text into a sample's free field; the
        // rest stays constant so that only this number decides.
        const auto history = HistoryData::decode(std::string(R"({"samples":[{"date":1,"free":)") + c.text +
                                                 R"(,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})");
        ASSERT_EQ(history.has_value(), c.value.has_value());
        if (history) {
            EXPECT_EQ(history->samples.at(0).free, *c.value);
        }
    }
}

// A name or path that is not UTF-8 is stored with replacement characters,
// as the history stores labels: the measurement itself is kept.
TEST(StorageStoreFile, NamesThatAreNotUtf8AreStoredReplaced) {
    test::FakeTree t("store");
    StorageStore store(t.path("support"));
    // A good report is stored first, so the later load would still succeed if the second save
    // wrote nothing.
    ASSERT_TRUE(store.save(sample()));
    StorageReport odd = sample();
    // Makes the two reports differ in their time, so getting the first one back would fail the
    // comparison.
    odd.made += 3'600;
    odd.biggest[0].path = "/h/Downloads/caf\xE9.iso";  // Latin-1 bytes, as some old archives name files
    odd.apps[0].name = "Tiny\xFF";
    odd.categories[0].items[0].name = "\xC3";  // cut inside a character
    EXPECT_TRUE(store.save(odd));
    auto back = store.load();
    ASSERT_TRUE(back);
    // Each bad byte becomes one replacement character, the three bytes EF BF BD, and its
    // neighbours stay. In "caf\xE9.iso" the dot after the bad byte survives, because it is not
    // part of a multi-byte character.
    StorageReport expected = odd;
    expected.biggest[0].path = "/h/Downloads/caf\xEF\xBF\xBD.iso";
    expected.apps[0].name = "Tiny\xEF\xBF\xBD";
    expected.categories[0].items[0].name = "\xEF\xBF\xBD";
    expectSame(*back, expected);
}

TEST(StorageStoreFile, NothingWrittenWithSavingOff) {
    test::FakeTree t("store");
    StorageStore store(t.path("support"), Saving::off);
    // The support folder is deliberately not created, so the check below can tell whether save
    // touched the disk at all.
    store.save(sample());
    struct stat st {};
    EXPECT_NE(::lstat(t.path("support").c_str(), &st), 0);  // not even the folder
}

// Gives -1 for a category that is not in the report, which keeps it apart from one that is there
// with 0 bytes.
std::int64_t categoryBytes(const StorageReport& r, StorageKind k) {
    for (const auto& c : r.categories)
        if (c.kind == k) return c.bytes;
    return -1;
}

TEST(StorageReportMoving, RowRemovedAndTrashGrown) {
    const StorageReport before = sample();
    // Downloads goes from 7 to 2 GB and the Trash from 1 to 6 GB. The row and the big file with
    // exactly this path disappear, while the stuff folder is left as it was.
    const StorageReport after = before.moving("/h/Downloads/film.mov", 5 * GB);
    const auto* downloads = after.category(StorageKind::downloads);
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->bytes, 2 * GB);
    ASSERT_EQ(downloads->items.size(), 1u);
    EXPECT_EQ(downloads->items[0].path, "/h/Downloads/stuff");
    EXPECT_EQ(downloads->unreadable, 2);
    ASSERT_EQ(after.biggest.size(), 1u);
    EXPECT_EQ(after.biggest[0].path, "/h/Downloads/stuff/inner.mkv");
    EXPECT_EQ(categoryBytes(after, StorageKind::trash), 6 * GB);
    // Size order again: developer 9, trash 6, other 6 (stable), downloads 2.
    ASSERT_EQ(after.categories.size(), 4u);
    // Other and the Trash tie at 6 GB. Other stood before the Trash in the sample, and the sort
    // has to keep that order.
    EXPECT_EQ(after.categories[0].kind, StorageKind::developer);
    EXPECT_EQ(after.categories[1].kind, StorageKind::other);
    EXPECT_EQ(after.categories[2].kind, StorageKind::trash);
    EXPECT_EQ(after.categories[3].kind, StorageKind::downloads);
    // The Trash's own rows are untouched, everything else is carried over.
    EXPECT_EQ(after.category(StorageKind::trash)->items, before.categories[3].items);
    EXPECT_EQ(after.apps, before.apps);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.vm, before.vm);
    // Trashed bytes still take up the disk, so the used space does not move.
    EXPECT_EQ(after.diskUsed, before.diskUsed);
    // The original is unchanged.
    EXPECT_EQ(categoryBytes(before, StorageKind::downloads), 7 * GB);
}

TEST(StorageReportMoving, Cases) {
    // One move on a fresh sample(), described by what is left of Downloads, how many big files
    // remain and how large the Trash is. The sample has no roots, so the rows decide what is
    // matched: a row at the path or below it is dropped, and a row above it shrinks.
    struct Case {
        const char* name;
        std::string path;
        // For inner.mkv with 1 GB, the stuff row goes from 2 to 1 GB, Downloads from 7 to 6 and
        // the Trash from 1 to 2. With 9 GB, the row and the category stop at 0, and the Trash gets
        // the 7 GB Downloads had, making 8.
        std::int64_t bytes;
        std::int64_t downloads;                                  // category bytes after
        std::vector<std::pair<std::string, std::int64_t>> rows;  // downloads rows after
        // Counts the big files left: one goes only if it is the moved path or lies inside it.
        std::size_t biggest;
        // Stays at 1 GB when nothing matches, as otherwise the report would gain bytes that no
        // category gave up.
        std::int64_t trash;
    } cases[] = {
        {"file inside a folder row shrinks it",
         "/h/Downloads/stuff/inner.mkv",
         1 * GB,
         6 * GB,
         {{"/h/Downloads/film.mov", 5 * GB}, {"/h/Downloads/stuff", 1 * GB}},
         1,
         2 * GB},
        {"never below zero, and the Trash gets only what the category had",
         "/h/Downloads/stuff/inner.mkv",
         9 * GB,
         0,
         {{"/h/Downloads/film.mov", 5 * GB}, {"/h/Downloads/stuff", 0}},
         1,
         8 * GB},
        {"folder row dropped with what is inside",
         "/h/Downloads/stuff",
         2 * GB,
         5 * GB,
         {{"/h/Downloads/film.mov", 5 * GB}},
         1,
         3 * GB},
        {"whole folder holding rows", "/h/Downloads", 7 * GB, 0, {}, 0, 8 * GB},
        {"no match changes no category, the Trash neither",
         "/h/Music/x.mp3",
         1 * GB,
         7 * GB,
         {{"/h/Downloads/film.mov", 5 * GB}, {"/h/Downloads/stuff", 2 * GB}},
         2,
         1 * GB},
        {"a Trash row is never matched",
         "/h/Downloads/stuff/x",
         1 * GB,
         6 * GB,
         {{"/h/Downloads/film.mov", 5 * GB}, {"/h/Downloads/stuff", 1 * GB}},
         2,
         2 * GB},
        {"prefix without a slash is no match",
         "/h/Downloads/film",
         1 * GB,
         7 * GB,
         {{"/h/Downloads/film.mov", 5 * GB}, {"/h/Downloads/stuff", 2 * GB}},
         2,
         1 * GB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageReport after = sample().moving(c.path, c.bytes);
        const auto* d = after.category(StorageKind::downloads);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bytes, c.downloads);
        std::vector<std::pair<std::string, std::int64_t>> rows;
        // Flattens the rows to path and size, so one comparison covers which rows remain, their
        // order and their bytes.
        for (const auto& i : d->items) rows.emplace_back(i.path, i.bytes);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(after.biggest.size(), c.biggest);
        EXPECT_EQ(categoryBytes(after, StorageKind::trash), c.trash);
        for (std::size_t i = 1; i < after.categories.size(); ++i)
            EXPECT_GE(after.categories[i - 1].bytes, after.categories[i].bytes);
    }
}

TEST(StorageReportMoving, TrashAppendedWhenMissing) {
    StorageReport r = sample();
    r.categories.pop_back();  // no Trash category
    // Takes all 9 GB of developer, whose only row is this path. The Trash is created with those
    // bytes and sorts ahead of Downloads with 7 GB.
    const StorageReport after = r.moving("/h/.npm", 9 * GB);
    const auto* trash = after.category(StorageKind::trash);
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->bytes, 9 * GB);
    EXPECT_TRUE(trash->items.empty());
    EXPECT_EQ(trash->unreadable, 0);
    EXPECT_EQ(after.categories.front().kind, StorageKind::trash);
    // Compare Downloads in the cases above, which is still found at 0 bytes and without rows: it
    // carries 2 unreadable places, developer none.
    EXPECT_FALSE(after.category(StorageKind::developer)) << "a category left with nothing goes";
}


// A measurement that kept its roots: ~/code is Other's, with two projects
// (one listed) in it; a project deep in a Documents entry; ~/.cache split
// between App data and a tool's cache.
StorageReport rooted() {
    StorageReport r;
    r.complete = true;
    // The rows explain only part of the bytes: projects has 5 GB but lists a single row of 4 GB.
    // Paths in the unlisted rest can be placed only through the roots.
    r.categories = {
        {StorageKind::other, 6 * GB, {row("/h/code", 1 * GB)}, 0},
        {StorageKind::projects, 5 * GB, {row("/h/code/web", 4 * GB)}, 0},
        {StorageKind::documents, 3 * GB, {row("/h/Documents/a", 2 * GB)}, 0},
        {StorageKind::trash, 1 * GB, {row("/h/.local/share/Trash", 1 * GB)}, 0},
        {StorageKind::appData, 500 * MB, {row("/h/.cache/thumbnails", 500 * MB)}, 0},
        {StorageKind::developer, 200 * MB, {row("/h/.cache/pip", 200 * MB)}, 0},
    };
    r.biggest = {big("/h/code/tiny/data.bin", 1 * GB, StorageKind::projects)};
    // Each root says that what lies under it counts for this category, down to the next deeper
    // root. Roots nest: web and tiny are projects inside Other's /h/code, and work/app is one
    // inside Documents. There is no root for /h/.cache itself, only two below it with different
    // categories.
    r.roots = {{"/h/code", StorageKind::other},
               {"/h/code/web", StorageKind::projects},
               {"/h/code/tiny", StorageKind::projects},
               {"/h/Documents", StorageKind::documents},
               {"/h/Documents/work/app", StorageKind::projects},
               {"/h/.cache/thumbnails", StorageKind::appData},
               {"/h/.cache/pip", StorageKind::developer},
               {"/h/.local/share/Trash", StorageKind::trash}};
    return r;
}

// Keyed by category, so that sizes can be compared without regard to order; the callers check the
// order apart.
std::map<StorageKind, std::int64_t> sizes(const StorageReport& r) {
    std::map<StorageKind, std::int64_t> out;
    for (const auto& c : r.categories) out[c.kind] = c.bytes;
    return out;
}

TEST(StorageReportWithout, TheCategoryThatCountedAPathGivesItsBytes) {
    using K = StorageKind;
    const std::map<K, std::int64_t> before = sizes(rooted());
    // Describes an expected result as its difference from the untouched report. A negative size
    // means that the category must be gone, which 0 would not say.
    auto changed = [&](std::map<K, std::int64_t> change) {
        auto out = before;
        for (const auto& [k, v] : change)
            if (v < 0)
                out.erase(k);
            else
                out[k] = v;
        return out;
    };
    // Each case names the category that must pay for the path. For /h/Documents/work that is
    // documents, even though a project lies inside, because the nearest root at or above it is
    // /h/Documents. Within the Trash a move changes nothing, while a deletion takes the bytes
    // away.
    struct Case {
        const char* name;
        std::string path;
        // May be more than the category holds. Taking 6 GB at /h/code/web empties projects, which
        // had 5 GB, and the Trash grows by those 5 from 1 to 6 GB.
        std::int64_t bytes;
        // Decides whether the bytes reappear in the Trash category or simply leave the report.
        bool toTrash;
        std::map<K, std::int64_t> after;
    } cases[] = {
        {"an unlisted project's folder", "/h/code/tiny/node_modules", 12 * MB, false,
         changed({{K::projects, 5 * GB - 12 * MB}})},
        {"an unlisted entry of a user folder, trashed", "/h/Documents/z", 100 * MB, true,
         changed({{K::documents, 3 * GB - 100 * MB}, {K::trash, 1 * GB + 100 * MB}})},
        {"a project inside a user folder's entry", "/h/Documents/work/app/build", 50 * MB, false,
         changed({{K::projects, 5 * GB - 50 * MB}})},
        {"a user folder's entry above a project", "/h/Documents/work", 70 * MB, false,
         changed({{K::documents, 3 * GB - 70 * MB}})},
        {"a category emptied goes", "/h/.cache/pip", 200 * MB, false, changed({{K::developer, -1}})},
        {"a folder split between categories tells none", "/h/.cache", 700 * MB, true, before},
        {"what no root holds was never counted", "/h/.bashrc", 1 * MB, true, before},
        {"a move within the Trash", "/h/.local/share/Trash/files/x", 1 * GB, true, before},
        {"deleted from the Trash", "/h/.local/share/Trash/files/x", 1 * GB, false, changed({{K::trash, -1}})},
        {"the Trash gets no more than the category had", "/h/code/web", 6 * GB, true,
         changed({{K::projects, -1}, {K::trash, 6 * GB}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageReport after = rooted().without(c.path, c.bytes, c.toTrash);
        EXPECT_EQ(sizes(after), c.after);
        for (std::size_t i = 1; i < after.categories.size(); ++i)
            EXPECT_GE(after.categories[i - 1].bytes, after.categories[i].bytes);
        EXPECT_EQ(after.roots, rooted().roots) << "where things count does not change";
    }
}

TEST(StorageReportWithout, RowsAndBigFilesFollowTheCategoryThatCounted) {
    // ~/code's Other row holds the project but never counted its bytes.
    const StorageReport after = rooted().without("/h/code/tiny", 1 * GB, true);
    // Other's row for /h/code lies above the path and would shrink if rows were matched by path
    // alone. The root /h/code/tiny assigns the bytes to projects, so only that category falls,
    // from 5 to 4 GB.
    EXPECT_EQ(after.category(StorageKind::other)->items, rooted().categories[0].items);
    EXPECT_EQ(after.category(StorageKind::projects)->bytes, 4 * GB);
    // The only big file lies inside the removed project, so it goes too.
    EXPECT_TRUE(after.biggest.empty());
    const StorageReport inside = rooted().without("/h/code/web/dist", 1 * GB, false);
    ASSERT_EQ(inside.category(StorageKind::projects)->items.size(), 1u);
    // The listed row /h/code/web belongs to the paying category and lies above the path, so it
    // shrinks from 4 to 3 GB.
    EXPECT_EQ(inside.category(StorageKind::projects)->items[0].bytes, 3 * GB);
}

// ~/code is a disk of its own holding 4.5 GB of the 5 GB of projects: a
// clean takes what it removes off the disk it lay on, and what goes to that
// disk's own Trash stays on it.
TEST(StorageReportWithout, ACleanOnAnotherDiskComesOffThatDisk) {
    using K = StorageKind;
    // One report serves all the cases, since without returns a changed copy and leaves this one
    // alone.
    StorageReport r = rooted();
    // Maps a folder to the name of the disk mounted there. Stick plays no part in the cases; it is
    // for the diskAt checks at the end.
    r.disksAt = {{"/h/code", "Code"}, {"/h/Documents/a/mounted", "Stick"}};
    // Splits the 5 GB of projects into 4.5 GB on Code and 500 MB on the home's disk.
    r.category(K::projects)->elsewhere = {{"Code", 4'500 * MB}};
    struct Case {
        const char* name;
        std::string path;
        std::int64_t bytes;
        // Where the item ended up, which decides whose Trash grows. A path under /h/code adds 2 GB
        // to the Trash's share on Code and leaves the home's 1 GB alone; one under the home's
        // Trash raises that from 1 to 3 GB.
        std::optional<std::string> trashedAs;
        bool toTrash;
        // The path decides which share pays. Removing 2 GB under /h/code takes Code from 4500 to
        // 2500 MB and leaves 500 MB here. Removing 300 MB under /h/Documents leaves 200 MB here
        // and all of Code.
        std::int64_t projectsHere, projectsOnCode;  // -1: no such share
        std::int64_t trashHere, trashOnCode;
    } cases[] = {
        {"deleted on that disk", "/h/code/web/node_modules", 2 * GB, std::nullopt, false, 500 * MB, 2'500 * MB, 1 * GB, -1},
        {"deleted on the home's disk", "/h/Documents/work/app/build", 300 * MB, std::nullopt, false, 200 * MB,
         4'500 * MB, 1 * GB, -1},
        {"into that disk's own Trash", "/h/code/web/node_modules", 2 * GB, "/h/code/.Trash-0/files/node_modules", true,
         500 * MB, 2'500 * MB, 1 * GB, 2 * GB},
        {"into the home's Trash", "/h/code/web/node_modules", 2 * GB, "/h/.local/share/Trash/files/node_modules", true,
         500 * MB, 2'500 * MB, 3 * GB, -1},
        {"all of that disk's share", "/h/code/web", 4'500 * MB, std::nullopt, false, 500 * MB, -1, 1 * GB, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageReport after = r.without(c.path, c.bytes, c.toTrash, c.trashedAs);
        const auto* projects = after.category(K::projects);
        const auto* trash = after.category(K::trash);
        ASSERT_TRUE(projects && trash);
        // The part of the category that is left after the shares on other disks, which is why
        // taking Code's whole share still gives 500 MB here.
        EXPECT_EQ(projects->onHomeDisk(), c.projectsHere);
        // Looked up with find because a share used up must vanish from the map, and the expected
        // -1 tells that from a share of 0.
        const auto code = projects->elsewhere.find("Code");
        EXPECT_EQ(code == projects->elsewhere.end() ? -1 : code->second, c.projectsOnCode);
        EXPECT_EQ(trash->onHomeDisk(), c.trashHere);
        const auto trashCode = trash->elsewhere.find("Code");
        EXPECT_EQ(trashCode == trash->elsewhere.end() ? -1 : trashCode->second, c.trashOnCode);
    }
    // A mount covers whole path components: "mountedx" only begins with the same letters and lies
    // on no listed disk.
    EXPECT_EQ(r.diskAt("/h/Documents/a/mounted/x"), "Stick");
    EXPECT_EQ(r.diskAt("/h/Documents/a/mountedx"), std::nullopt);
    const auto back = StorageReport::fromJson(r.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->disksAt, r.disksAt);
    EXPECT_EQ(rooted().toJson().find("disksAt"), std::string::npos) << "an older reader's file stays as it was";
}

// Which category counted a path: the deepest root at or above it, else the
// one category of the roots below it.
TEST(StorageReportWithout, CountedIn) {
    const StorageReport r = rooted();
    // /h/code/tinyer is not inside /h/code/tiny, so it falls back to Other. /h/.local has no root
    // at or above it, but the one root below is the Trash's, so it counts there. /h/.cache has two
    // roots of different kinds below it and gets no answer, and neither does a path with no root
    // above or below.
    const std::pair<std::string, std::optional<StorageKind>> cases[] = {
        {"/h/code", StorageKind::other},
        {"/h/code/notes.txt", StorageKind::other},
        {"/h/code/tiny", StorageKind::projects},
        {"/h/code/tinyer/x", StorageKind::other},
        {"/h/Documents/work/app/src/a.c", StorageKind::projects},
        {"/h/Documents/work", StorageKind::documents},
        {"/h/.cache", std::nullopt},
        {"/h/.local", StorageKind::trash},
        {"/h/.bashrc", std::nullopt},
        {"/elsewhere", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(r.countedIn(path), kind) << path;
}

TEST(StorageStoreFile, RootsKeptAndAnOldFileWithoutThemReads) {
    test::FakeTree t("store");
    StorageStore store(t.path("support"));
    ASSERT_TRUE(store.save(rooted()));
    const auto back = store.load();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->roots, rooted().roots);
    expectSame(*back, rooted());

    StorageReport old = rooted();
    // Imitates a file stored without roots: an empty map leaves the key out, and reading such a
    // text gives an empty map again.
    old.roots.clear();
    EXPECT_EQ(old.toJson().find("roots"), std::string::npos);
    const auto oldBack = StorageReport::fromJson(old.toJson());
    // The row /h/Documents/a then has to place the path: taking 1 GB of a/x from documents leaves
    // 2 of its 3 GB.
    ASSERT_TRUE(oldBack);
    EXPECT_TRUE(oldBack->roots.empty());
    // Without roots, a row holding the path still tells its category.
    EXPECT_EQ(sizes(oldBack->without("/h/Documents/a/x", 1 * GB, true))[StorageKind::documents], 2 * GB);

    const std::string text = rooted().toJson();
    // Roots are stored as lists keyed by category, so this pattern of 13 characters hits them and
    // not the category itself, written as "kind":"developer". An unknown category among the roots
    // refuses the whole report.
    const std::string badKind = std::string(text).replace(text.find("\"developer\":["), 13, "\"nonsense\":[");
    EXPECT_FALSE(StorageReport::fromJson(badKind));
}
// The mounts a measurement went through, each told by what it is, come back
// bit for bit (an f_fsid uses all 64 bits); an older file without them reads.
TEST(StorageStoreFile, MountsMeasuredThroughKeptAndAnOldFileWithoutThemReads) {
    // The two mounts fill opposite fields: this one has the pair of numbers and the 64-bit ID but
    // empty texts, the next has the texts but no pair. The ID has its top bit set, so it does not
    // fit a signed 64-bit integer and would come back changed if it passed through a double.
    MountsBelow::Shown disk{61, 0x10304, 256, std::pair<std::int64_t, std::uint32_t>{1700000000, 123456789},
                            0xfedcba9876543210ULL, "", ""};
    MountsBelow::Shown fuse{77, 45, 0, std::nullopt, 0, "me@host:/srv", "fuse.sshfs"};
    StorageReport r = rooted();
    r.through = MountsBelow({{".cache", disk}, {"Documents/remote", fuse}});
    const auto back = StorageReport::fromJson(r.toJson());
    ASSERT_TRUE(back);
    // Checked on its own because expectSame does not look at this field.
    EXPECT_EQ(back->through, r.through);
    expectSame(*back, r);

    const auto old = StorageReport::fromJson(rooted().toJson());
    ASSERT_TRUE(old);
    EXPECT_EQ(rooted().toJson().find("through"), std::string::npos) << "an older reader's file stays as it was";
    // Absent rather than an empty set of mounts, so a report that recorded none stays
    // distinguishable.
    EXPECT_EQ(old->through, std::nullopt);
}
}  // namespace
}  // namespace kestrova
