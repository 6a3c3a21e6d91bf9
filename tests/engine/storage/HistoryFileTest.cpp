/*
 * Checks how the history is loaded from, saved to and protected on disk, and how growth reports
 * pass through JSON. The fixture tests put exact bytes into a temporary support folder, open a
 * History on them with a hand-driven clock, make a change that causes a save, and then read the
 * raw file back or open a second History on it. Going through the disk again shows what was stored
 * and not just what memory holds. Since the clock stands still unless moved, dates and the names
 * of files set aside can be compared exactly. The GrowthRecords tests need no folder and call
 * toJson and fromJson directly.
 */
#include "engine/storage/History.h"
#include "engine/storage/HistoryJson.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldLock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace kestrova {
namespace {

using nlohmann::json;
using test::FakeTree;

// Returns nullopt when the file cannot be opened, so a test can tell an absent file from an empty
// one, which gives an empty string. Callers that dereference the result at once rely on the file
// being there.
std::optional<std::string> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folders first, because an ofstream does not, and replaces what the file held.
// The stream is a temporary, so it is flushed and closed when the statement ends, before a History
// opens the path.
void spit(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A set compares without regard to the order in which keys were written, so tests can state
// exactly which keys exist, including that no others do.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

// Names in `folder` that begin with `prefix`.
std::vector<std::string> namesStarting(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test. A name that contains the prefix further on is not taken.
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

// Bucket 3 is what the reading test expects back as GrowthBucket::files.
constexpr const char* kPlace = R"({"name":"Downloads","location":"~/Downloads","bytes":4096,"bucket":3})";

// A growth report of `days` days whose first day and list of biggest hold
// `places` copies of `place`.
std::string growthWith(const std::string& place, int days = 14, int places = 1) {
    std::string list;
    for (int i = 0; i < places; ++i) list += (i ? "," : "") + place;
    // The first day carries three buckets and the days after it four, which lets the tests show
    // that the number of buckets is not fixed.
    std::string out = R"({"made":1800000000.5,"days":[{"date":1799900000,"buckets":[1,2,3],"top":[)" + list + "]}";
    // Starts at 1 because the first day is already written: 14 days means 13 turns here, the last
    // dated 1799900000 + 13 * 86400 = 1801023200. Even the 3000-day case ends at 2059013600, which
    // still fits an int.
    for (int d = 1; d < days; ++d)
        out += R"(,{"date":)" + std::to_string(1799900000 + d * 86400) + R"(,"buckets":[0,0,0,0],"top":[]})";
    // The text ends with the brace that closes the report. The kept-files test cuts off that one
    // character to add more keys, so nothing may follow it.
    return out + R"(],"biggest":[)" + list + "]}";
}

// A full history with all four required keys and every optional one, mixing whole and fractional
// dates. Several tests count on its single sample and on its reminder being set, so changing it
// changes their expected numbers.
const std::string kValid =
    R"({"samples":[{"date":1799990000.25,"free":500,"swap":7}],)"
    R"("cleans":[{"date":1799990100,"freed":300,"label":"Caches"}],)"
    R"("snoozed":{"rec":1800100000},"alerted":{"memory":1799000000},)"
    R"("growth":)" +
    growthWith(kPlace) + "," +
    R"("restartReminder":1800000500,"cacheClears":{"npm":{"date":1799995000,"size":900}},)"
    R"("fastRefill":{"npm":1799996000}})";

// GoogleTest builds a new fixture for each test, so tests share neither folder nor clock. The
// support folder is not made here: either spit makes it along with a file, or History does.
class HistoryFileTest : public ::testing::Test {
protected:
    std::string folder() const { return tree.path("support"); }
    std::string file() const { return folder() + "/history.json"; }

    FakeTree tree{"history"};
    // Files set aside carry this time in their names, which is why the tests below look for names
    // ending in 1800000000.
    ManualClock clock{1'800'000'000};
};

// Opening a history may create the folder but not the file; the first change does that. A reader
// that finds no file therefore sees the same empty data as one that was never run.
TEST_F(HistoryFileTest, NoFileGivesEmptyHistoryAndWritesNothingUntilTheFirstChange) {
    History h(folder(), clock);
    EXPECT_EQ(h.data(), HistoryData{});
    EXPECT_EQ(h.url(), file());
    struct stat st;
    EXPECT_EQ(::stat(folder().c_str(), &st), 0) << "the support folder is created";
    EXPECT_FALSE(slurp(file())) << "nothing is written at creation";

    h.snooze("rec", 1'800'003'600);
    const json saved = json::parse(*slurp(file()));
    // The four required keys are written even when empty, since a file lacking one of them is
    // refused as a whole. The optional keys stay out until they have a value.
    EXPECT_EQ(keysOf(saved), (std::set<std::string>{"samples", "cleans", "snoozed", "alerted"}));
    EXPECT_TRUE(saved["samples"].is_array() && saved["samples"].empty());
    EXPECT_TRUE(saved["alerted"].is_object() && saved["alerted"].empty());
    EXPECT_EQ(saved["snoozed"]["rec"].get<double>(), 1'800'003'600);
    EXPECT_EQ(slurp(file())->find('\n'), std::string::npos) << "compact";
    // The trailing dot in the prefix leaves out history.json itself, so any match would be a
    // leftover beside it.
    EXPECT_TRUE(namesStarting(folder(), "history.json.").empty()) << "no temp file or aside copy is left";
}

// Compares each field with the literal text first, then sends the whole through a save. The first
// half catches a field read wrongly, the second one that is read but not written back.
TEST_F(HistoryFileTest, EveryFieldReadsBackAndSurvivesASave) {
    spit(file(), kValid);
    History h(folder(), clock);
    const HistoryData& d = h.data();
    ASSERT_EQ(d.samples.size(), 1u);
    EXPECT_EQ(d.samples[0], (FreeSample{1799990000.25, 500, 7}));
    EXPECT_EQ(d.cleans, (std::vector<CleanRecord>{{1799990100, 300, "Caches"}}));
    EXPECT_EQ(d.snoozed.at("rec"), 1800100000);
    EXPECT_EQ(d.alerted.at("memory"), 1799000000);
    ASSERT_TRUE(d.growth);
    EXPECT_EQ(d.growth->days.at(0).buckets, (std::vector<std::int64_t>{1, 2, 3})) << "any number of buckets";
    EXPECT_EQ(d.growth->biggest.at(0), (GrowthPlace{"Downloads", "~/Downloads", 4096, GrowthBucket::files}));
    EXPECT_EQ(d.restartReminder, 1800000500);
    ASSERT_TRUE(d.cacheClears);
    EXPECT_EQ(d.cacheClears->at("npm"), (CacheClear{1799995000, 900}));
    ASSERT_TRUE(d.fastRefill);
    EXPECT_EQ(d.fastRefill->at("npm"), 1799996000);

    // A real copy is needed, because d refers to the data inside h and would change along with the
    // alert made next.
    const HistoryData before = d;
    h.markAlerted("disk");
    History again(folder(), clock);
    HistoryData expected = before;
    // The clock has not moved since the alert, so now() gives the same time that markAlerted
    // stored. The comparison then covers every other field too.
    expected.alerted["disk"] = clock.now();
    EXPECT_EQ(again.data(), expected);
}

// What a snapshot kept of a cleared finding is stored beside what the clear
// freed, only where there is some: a file written before has none, and
// loads.
TEST_F(HistoryFileTest, WhatASnapshotKeptOfAClearIsStoredWhereThereIsSome) {
    spit(file(), R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},)"
                 R"("cacheClears":{"npm":{"date":1799995000,"size":900},"pip":{"date":1799995000,"size":0,"kept":7}}})");
    History h(folder(), clock);
    ASSERT_TRUE(h.data().cacheClears);
    EXPECT_EQ(h.data().cacheClears->at("npm"), (CacheClear{1799995000, 900, 0}));
    EXPECT_EQ(h.data().cacheClears->at("pip"), (CacheClear{1799995000, 0, 7}));
    // The change itself does not matter; it makes the history write its own version of the file,
    // which the lines below inspect.
    h.snooze("x", 1);
    const json saved = json::parse(*slurp(file()));
    EXPECT_FALSE(saved["cacheClears"]["npm"].contains("kept"));
    EXPECT_EQ(saved["cacheClears"]["pip"]["kept"].get<std::int64_t>(), 7);
    EXPECT_EQ(History(folder(), clock).data(), h.data());
}

// An absent map and an empty one are different states and both must survive a save: cacheClears
// was present as {} and is written again, while growth, restartReminder and fastRefill do not
// appear.
TEST_F(HistoryFileTest, AbsentOptionalKeysStayAbsentAndEmptyMapsStayPresent) {
    spit(file(), R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},"cacheClears":{}})");
    History h(folder(), clock);
    EXPECT_FALSE(h.data().growth);
    EXPECT_FALSE(h.data().restartReminder);
    EXPECT_FALSE(h.data().fastRefill);
    ASSERT_TRUE(h.data().cacheClears);
    h.snooze("x", 1);
    EXPECT_EQ(keysOf(json::parse(*slurp(file()))),
              (std::set<std::string>{"samples", "cleans", "snoozed", "alerted", "cacheClears"}));
}

// Places an unknown key at three depths: theme at the top, extra in a sample and shade in a place
// inside the growth report. None of them may make the file unreadable.
TEST_F(HistoryFileTest, UnknownKeysAtAnyLevelAreIgnoredAndDroppedAtTheNextSave) {
    const std::string place =
        R"({"name":"Downloads","location":"~/Downloads","bytes":4096,"bucket":3,"shade":1})";
    spit(file(), R"({"samples":[{"date":1,"free":2,"swap":3,"extra":true}],"cleans":[],"snoozed":{},)"
                 R"("alerted":{},"theme":"dark","growth":)" +
                     growthWith(place) + "}");
    History h(folder(), clock);
    ASSERT_EQ(h.data().samples.size(), 1u);
    ASSERT_TRUE(h.data().growth);
    h.snooze("x", 1);
    const std::string text = *slurp(file());
    EXPECT_EQ(text.find("theme"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_EQ(text.find("shade"), std::string::npos);
    // Shows that shade went because the key was dropped, and not because the whole growth report
    // was lost.
    EXPECT_NE(text.find("\"growth\""), std::string::npos);
}

// Five places is the longest list accepted and fourteen the exact number of days; the cases for
// unreadable files refuse six places as well as 13 and 15 days.
TEST_F(HistoryFileTest, AGrowthReportOfFourteenDaysAndFivePlacesReads) {
    spit(file(), R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},"growth":)" + growthWith(kPlace, 14, 5) + "}");
    History h(folder(), clock);
    ASSERT_TRUE(h.data().growth);
    EXPECT_EQ(h.data().growth->days.size(), 14u);
    EXPECT_EQ(h.data().growth->biggest.size(), 5u);
}

// The JSON library parses 1800000000 as an integer and 1800001800.0 as a floating-point number, so
// the reader has to accept both kinds for a date.
TEST_F(HistoryFileTest, WholeSecondsReadTheSameAsFractions) {
    spit(file(),
         R"({"samples":[{"date":1800000000,"free":1,"swap":0},{"date":1800001800.0,"free":2,"swap":0}],)"
         R"("cleans":[],"snoozed":{},"alerted":{}})");
    History h(folder(), clock);
    ASSERT_EQ(h.data().samples.size(), 2u);
    EXPECT_EQ(h.data().samples[0].date, 1'800'000'000.0);
    EXPECT_EQ(h.data().samples[1].date, 1'800'001'800.0);
}

// A file the history cannot read as a whole loads as the empty history; the
// bad file stays untouched until the first change, which first moves it
// aside, so nothing the user had is destroyed.
TEST_F(HistoryFileTest, AnUnreadableFileLoadsEmptyAndIsKeptAsideAtTheFirstSave) {
    // The four required keys without the outer braces. Cases built on it are complete but for the
    // one key they add, so a refusal can come only from that key.
    const std::string req = R"("samples":[],"cleans":[],"snoozed":{},"alerted":{})";
    // Each text has one defect, and a single defect is enough to refuse the file as a whole. Two
    // numbers need care: 18446744073709551615 is 2^64-1 and does not fit a signed 64-bit integer,
    // while 9223372036854775807 does fit and is refused for its size as free space.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{\"samples\":["},
        {"not an object", "[]"},
        {"no samples", R"({"cleans":[],"snoozed":{},"alerted":{}})"},
        {"no cleans", R"({"samples":[],"snoozed":{},"alerted":{}})"},
        {"no snoozed", R"({"samples":[],"cleans":[],"alerted":{}})"},
        {"no alerted", R"({"samples":[],"cleans":[],"snoozed":{}})"},
        {"sample without swap", R"({"samples":[{"date":1,"free":2}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"free as text",
         R"({"samples":[{"date":1,"free":"2","swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"freed with a fraction",
         R"({"samples":[],"cleans":[{"date":1,"freed":2.5,"label":"x"}],"snoozed":{},"alerted":{}})"},
        {"clean without label",
         R"({"samples":[],"cleans":[{"date":1,"freed":2}],"snoozed":{},"alerted":{}})"},
        {"snooze as text", R"({"samples":[],"cleans":[],"snoozed":{"a":"soon"},"alerted":{}})"},
        {"growth bucket 4",
         "{" + req + ",\"growth\":" + growthWith(R"({"name":"a","location":"","bytes":1,"bucket":4})") + "}"},
        {"growth bucket -1", "{" + req + ",\"growth\":" +
                                 growthWith(R"({"name":"a","location":"","bytes":1,"bucket":-1})") + "}"},
        {"growth day without top",
         "{" + req + R"(,"growth":{"made":1,"days":[{"date":1,"buckets":[]}],"biggest":[]}})"},
        {"cache clear without size", "{" + req + R"(,"cacheClears":{"npm":{"date":1}}})"},
        {"restart reminder as text", "{" + req + R"(,"restartReminder":"later"})"},
        {"fast refill as a list", "{" + req + R"(,"fastRefill":[1]})"},
        {"bytes beyond 64 bits",
         R"({"samples":[{"date":1,"free":18446744073709551615,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        // Shapes and values the program never writes.
        {"growth of 13 days", "{" + req + ",\"growth\":" + growthWith(kPlace, 13) + "}"},
        {"growth of 15 days", "{" + req + ",\"growth\":" + growthWith(kPlace, 15) + "}"},
        {"growth of 3000 days", "{" + req + ",\"growth\":" + growthWith(kPlace, 3000) + "}"},
        {"six places in a list", "{" + req + ",\"growth\":" + growthWith(kPlace, 14, 6) + "}"},
        {"negative free space",
         R"({"samples":[{"date":1,"free":-5,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"free space of 2^63-1",
         R"({"samples":[{"date":1,"free":9223372036854775807,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"negative clean", R"({"samples":[],"cleans":[{"date":1,"freed":-9,"label":"x"}],"snoozed":{},"alerted":{}})"},
        {"reading before 1970",
         R"({"samples":[{"date":-1e18,"free":1,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"reading after the year 9999",
         R"({"samples":[{"date":1e300,"free":1,"swap":0}],"cleans":[],"snoozed":{},"alerted":{}})"},
        {"snooze before 1970", R"({"samples":[],"cleans":[],"snoozed":{"a":-1},"alerted":{}})"},
        {"cache clear of negative size", "{" + req + R"(,"cacheClears":{"npm":{"date":1,"size":-1}}})"},
        {"cache clear keeping negative bytes",
         "{" + req + R"(,"cacheClears":{"npm":{"date":1,"size":0,"kept":-1}}})"},
        {"cache clear keeping text", "{" + req + R"(,"cacheClears":{"npm":{"date":1,"size":0,"kept":"9"}}})"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        // A tree for each case, so that files set aside by earlier cases do not enter the count at
        // the end.
        FakeTree t("history-bad");
        const std::string dir = t.path("support");
        spit(dir + "/history.json", text);
        // The fraction shows two different treatments: the name of the file set aside uses the
        // whole seconds, 1800000123, while the stored alert keeps 1800000123.75.
        ManualClock c(1'800'000'123.75);
        History h(dir, c);
        EXPECT_EQ(h.data(), HistoryData{});
        EXPECT_EQ(slurp(dir + "/history.json"), text) << "untouched until the first change";

        h.markAlerted("memory");
        EXPECT_EQ(slurp(dir + "/history.json.corrupt-1800000123"), text) << "the old bytes are kept aside";
        auto saved = json::parse(*slurp(dir + "/history.json"));
        EXPECT_EQ(saved["alerted"]["memory"].get<double>(), 1'800'000'123.75);

        // By the second change the file on disk is a good one written by this history. Moving it
        // aside again would leave a second matching name and raise the count to 2.
        c.advance(10);
        h.markAlerted("disk");
        EXPECT_EQ(namesStarting(dir, "history.json.corrupt-").size(), 1u) << "only the bad file is set aside";
    }
}

// The earlier copy already has the name this clock leads to, so the new one gets -1 added after
// the time. Both keep their bytes, and the new history still lands under the normal name.
TEST_F(HistoryFileTest, AnAsideCopyNeverReplacesAnEarlierOne) {
    spit(file(), "garbage one");
    spit(file() + ".corrupt-1800000000", "earlier");
    History h(folder(), clock);
    h.snooze("x", 1);
    EXPECT_EQ(slurp(file() + ".corrupt-1800000000"), "earlier");
    EXPECT_EQ(slurp(file() + ".corrupt-1800000000-1"), "garbage one");
    EXPECT_TRUE(json::parse(*slurp(file())).contains("snoozed"));
}

// Here history.json is a folder with a file in it. It is moved as a whole, so its content is found
// under the new name, and the freed name can then take a regular file.
TEST_F(HistoryFileTest, SomethingElseUnderTheFileNameIsAlsoKeptAside) {
    tree.file("support/history.json/inside", 0, "keep me");
    History h(folder(), clock);
    EXPECT_EQ(h.data(), HistoryData{});
    h.snooze("x", 1);
    EXPECT_EQ(slurp(file() + ".corrupt-1800000000/inside"), "keep me");
    EXPECT_TRUE(json::parse(*slurp(file())).contains("snoozed"));
}

// Adds one reading to the one in kValid, clears the reminder and snoozes, all in memory. The file
// is compared byte for byte, so even rewriting it with equal content would fail.
TEST_F(HistoryFileTest, WithSavingOffTheFileKeepsItsBytesAndMemoryStillChanges) {
    spit(file(), kValid);
    History h(folder(), clock, Saving::off);
    h.recordFree(1, 2, clock.now() + 10'000);
    h.setRestartReminder(std::nullopt);
    h.snooze("y", 5);
    EXPECT_EQ(h.data().samples.size(), 2u);
    EXPECT_FALSE(h.data().restartReminder);
    EXPECT_EQ(slurp(file()), kValid);

    // The first history wrote nothing, so this one loads the reminder from the untouched file, and
    // clearing it is a real change to be saved.
    History saving(folder(), clock);
    saving.setRestartReminder(std::nullopt);
    EXPECT_FALSE(json::parse(*slurp(file())).contains("restartReminder"))
        << "clearing the reminder drops the key";
}

// With saving on, the same snooze would move the bad file aside and write a new one. With it off,
// neither step may happen, as moving the file without a replacement would leave no history in its
// place.
TEST_F(HistoryFileTest, WithSavingOffABadFileIsNeitherMovedNorReplaced) {
    spit(file(), "not json");
    History h(folder(), clock, Saving::off);
    h.snooze("x", 1);
    EXPECT_EQ(slurp(file()), "not json");
    EXPECT_TRUE(namesStarting(folder(), "history.json.corrupt-").empty());
}

// Another process holding history.lock (a stopped --growth, a backup tool)
// never holds a save up: by default it gives up at once, told to wait it
// gives up when the wait is over, and either way the change stays for the
// next save, which writes it once the lock is free.
TEST_F(HistoryFileTest, AHeldLockMakesASaveGiveUpAndTheNextOneWritesTheChange) {
    History h(folder(), clock);
    h.recordFree(500, 7, clock.now() - 7'200);
    // Taken after the first reading, so that reading is already in the file, and only the changes
    // from here on are held back.
    test::HeldLock other(h.lockPath());
    ASSERT_TRUE(other.held());

    h.markAlerted("memory");
    // The alert above has already tried to save and given up. Calling save directly shows the
    // reason, and that giving up did not discard the change.
    EXPECT_EQ(h.save(), Saved::busy) << "the UI thread never waits";
    EXPECT_EQ(h.data().alerted.count("memory"), 1u) << "kept in memory";

    double waited = 0;
    int tries = 0;
    // Waits up to 5 seconds in steps of 0.5, with the time and the sleep replaced by the two
    // lambdas. Each sleep only adds to waited, so 10 sleeps reach 5 with no real delay, and the
    // sum is exact because 0.5 has an exact binary form.
    h.setLockWait({5, 0.5, [&] { return waited; }, [&](double s) {
                       waited += s;
                       ++tries;
                   }});
    h.snooze("rec", clock.now() + 100);  // saves, and waits
    EXPECT_EQ(waited, 5);
    EXPECT_EQ(tries, 10);
    EXPECT_FALSE(History(folder(), clock).data().alerted.count("memory")) << "not written while held";

    other.release();
    // This one save carries three changes: the new reading, and the alert and the snooze that were
    // held back. That is why all of them are expected in a history opened afterwards.
    h.recordFree(400, 7);
    History after(folder(), clock);
    EXPECT_EQ(after.data().alerted.count("memory"), 1u);
    EXPECT_EQ(after.data().snoozed.count("rec"), 1u);
    EXPECT_EQ(after.data().samples.size(), 2u);
    EXPECT_EQ(tries, 10) << "a free lock is taken without waiting";
}

// A writer that holds the lock through the whole quit (a backup) does not
// cost the change: it waits beside the history and the next start merges
// it with what was saved meanwhile, once, even when merged again.
TEST_F(HistoryFileTest, AChangeHeldBackThroughTheQuitIsMergedAtTheNextStartOnce) {
    // The pointer to the lock lets the test release it halfway by resetting it. The reading of 500
    // is saved before the lock is taken, the one of 400 after, so just the second is missing from
    // the file.
    History first(folder(), clock);
    first.recordFree(500, 7, clock.now() - 7'200);
    auto other = std::make_unique<test::HeldLock>(first.lockPath());
    ASSERT_TRUE(other->held());
    first.recordFree(400, 7);
    ASSERT_TRUE(first.unsaved());
    // Works while the other holder still has the lock, since the change goes to a file of its own
    // and not into history.json.
    EXPECT_EQ(first.keepAside(), Saved::written);
    const auto kept = namesStarting(folder(), "history.json.pending-");
    ASSERT_EQ(kept.size(), 1u);
    const std::string keptPath = folder() + "/" + kept.front();
    // The merge removes this file, so its bytes are kept here to put it back later and play the
    // interrupted start.
    const auto keptBytes = slurp(keptPath);
    ASSERT_TRUE(keptBytes);
    other.reset();
    History(folder(), clock).markAlerted("memory");  // another writer, meanwhile

    History next(folder(), clock);
    // The result is the number of files merged. At this point history.json holds the reading of
    // 500 and the alert, and the pending file adds the reading of 400.
    EXPECT_EQ(next.mergeKeptAside(), 1);
    EXPECT_TRUE(namesStarting(folder(), "history.json.pending-").empty()) << "merged, so gone";
    const History reread(folder(), clock);
    // Checks the merging history in memory and one loaded afterwards, so a merge that was not
    // saved would be noticed.
    for (const History* seen : std::initializer_list<const History*>{&next, &reread}) {
        ASSERT_EQ(seen->data().samples.size(), 2u);
        EXPECT_EQ(seen->data().samples.back().free, 400);
        EXPECT_EQ(seen->data().alerted.count("memory"), 1u) << "what the other writer saved stays";
    }

    // A start that ended between the merge and the removal merges it again.
    spit(keptPath, *keptBytes);
    History again(folder(), clock);
    // The file counts as merged although its reading is already there, and it is removed again, so
    // the next call finds nothing and returns 0.
    EXPECT_EQ(again.mergeKeptAside(), 1);
    EXPECT_EQ(History(folder(), clock).data().samples.size(), 2u) << "no reading twice";
    EXPECT_EQ(again.mergeKeptAside(), 0);
}

// The move must not replace or merge into anything under the new name. The result tells whether it
// happened, and the two files show that the history is then in exactly one place, or in none if
// there was no old folder.
TEST_F(HistoryFileTest, LegacyFolderMovesOnlyWhenTheNewNameIsFree) {
    struct Case {
        const char* what;
        bool legacy;
        const char* current;  // "", "folder" or "dangling"
        bool moves;
    };
    const Case cases[] = {
        {"only the old folder", true, "", true},
        {"both folders", true, "folder", false},
        {"a dangling link under the new name", true, "dangling", false},
        {"neither", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree t("legacy");
        const std::string oldDir = t.path("share/Brush Wheel"), newDir = t.path("share/Kestrova");
        t.folder("share");
        if (c.legacy) t.file("share/Brush Wheel/history.json", 0, "old");
        if (std::string(c.current) == "folder") t.folder("share/Kestrova");
        // The link's target does not exist, so a check that follows links would take the name for
        // free. The link itself occupies the name and must stop the move.
        if (std::string(c.current) == "dangling") t.symlink("/nonexistent/kestrova", "share/Kestrova");
        EXPECT_EQ(History::moveLegacyFolder(oldDir, newDir), c.moves);
        EXPECT_EQ(slurp(newDir + "/history.json").has_value(), c.moves);
        // The old file remains just when it existed and was not moved.
        EXPECT_EQ(slurp(oldDir + "/history.json").has_value(), c.legacy && !c.moves);
    }
}

// The history in the support folder an environment names, as shared() makes
// it from the process's own.
class SupportHistoryTest : public HistoryFileTest {
protected:
    void SetUp() override {
        // Has to come first, as legacy() builds its path from this value.
        env.xdgDataHome = tree.path("share");
        spit(legacy() + "/history.json", kValid);
    }
    std::string legacy() const { return env.xdgDataHome + "/Brush Wheel"; }
    std::string current() const { return env.xdgDataHome + "/Kestrova"; }

    Environment env;
};

TEST_F(SupportHistoryTest, MovesTheOlderFolderAndLoadsIt) {
    auto h = History::inSupportFolder(env);
    EXPECT_EQ(h->url(), current() + "/history.json");
    EXPECT_EQ(h->data().samples.size(), 1u);
    EXPECT_TRUE(h->data().growth);
    // Equal bytes show that the folder was moved and the file loaded without being written again.
    EXPECT_EQ(slurp(current() + "/history.json"), kValid);
    EXPECT_FALSE(slurp(legacy() + "/history.json"));
}

TEST_F(SupportHistoryTest, WithTheSupportOverrideNeverMovesAFolder) {
    // Made only in a folder that stands, as a share's mount point may not.
    env.supportOverride = tree.folder("override") + "/support";
    auto h = History::inSupportFolder(env);
    EXPECT_TRUE(h->data().samples.empty());
    // Forces a save, so the checks below can tell where the file goes: into the override folder,
    // with the older folder left as it was and no new one made beside it.
    h->snooze("x", 1);
    EXPECT_EQ(slurp(legacy() + "/history.json"), kValid);
    EXPECT_FALSE(slurp(current() + "/history.json"));
    EXPECT_TRUE(slurp(tree.path("override/support/history.json")));
}

// The numbers 4 and -1 lie just outside the accepted range and give no bucket. A day's total is
// the sum of its buckets, 100 + 0 + 50 + 25 = 175, a report's the sum of its days, twice that, and
// a day without buckets gives 0.
TEST(GrowthRecords, BucketsFromNumbersTitlesAndTotals) {
    EXPECT_FALSE(GrowthBucketInfo::fromRaw(4));
    EXPECT_FALSE(GrowthBucketInfo::fromRaw(-1));
    EXPECT_EQ(GrowthBucketInfo::fromRaw(2), GrowthBucket::tools);
    EXPECT_EQ(GrowthBucketInfo::title(GrowthBucket::tools), "Dev and AI tools");
    const GrowthDay day{0, {100, 0, 50, 25}, {}};
    EXPECT_EQ(day.total(), 175);
    EXPECT_EQ((GrowthReport{0, {day, day}, {}}).total(), 350);
    EXPECT_EQ((GrowthDay{}).total(), 0);
}

TEST(GrowthRecords, APlaceReadsBackEqualAndABadBucketFails) {
    // The byte count needs more than 32 bits, so a narrower type anywhere on the way would show.
    const GrowthPlace place{"Chrome cache", "Caches/Google", 123456789012, GrowthBucket::appData};
    GrowthPlace back;
    // Goes through text and not just the JSON value, so the numbers come back with the types the
    // parser gives them, as they do from a file.
    ASSERT_TRUE(fromJson(json::parse(toJson(place).dump()), back));
    EXPECT_EQ(back, place);
    EXPECT_EQ(std::hash<GrowthPlace>{}(back), std::hash<GrowthPlace>{}(place));
    EXPECT_FALSE(fromJson(json::parse(R"({"name":"a","location":"","bytes":1,"bucket":7})"), back));
    // Fixes the order of the keys too. The library's default object sorts them by name, which
    // would put bucket first, so toJson has to keep the order in which they are added.
    EXPECT_EQ(toJson(place).dump(),
              R"({"name":"Chrome cache","location":"Caches/Google","bytes":123456789012,"bucket":1})");
}

// The files a report kept by identity read back with their places, the
// largest inode and generation too, and with how they shared their blocks
// where that is known; a report stored before they were kept,
// also one that kept only the days of some, loads as one that cannot tell;
// a list no scan writes fails the report.
TEST(GrowthRecords, KeptFilesReadBackAndAnOlderReportCannotTell) {
    const std::string base = growthWith(kPlace);
    // Drops the closing brace of the base report and appends the tail, so each tail starts with a
    // comma and brings its own closing brace.
    const auto with = [&](const std::string& tail) { return base.substr(0, base.size() - 1) + tail; };
    for (const std::string& older :
         {base, with(R"(,"dated":[[12,1799000000,1799900000]],"datedAll":true})")}) {
        GrowthReport report;
        ASSERT_TRUE(fromJson(json::parse(older), report)) << older;
        EXPECT_TRUE(report.kept.empty());
        EXPECT_FALSE(report.keptAll) << "stored before any was kept";
    }

    GrowthReport report;
    ASSERT_TRUE(fromJson(json::parse(base), report));
    // Covers the ends of the ranges: the first entry has no generation and leaves its sharing at
    // the default, the second has the largest inode and generation and a date before 1970. Each
    // entry refers to its place by position in keptPlaces, so 1 means the second one there.
    report.kept = {{12, std::nullopt, 1'799'000'000, 1'799'900'000, 4'096, 1},
                   {~std::uint64_t{0}, 0xffff'ffffu, -5, 1'799'986'400, 1, 0, GrowthSharing::counted},
                   {13, 7u, 1'799'000'000, 1'799'900'000, 8'192, 0, GrowthSharing::outside},
                   {14, 8u, 1'799'000'000, 1'799'900'000, 8'192, 0, GrowthSharing::none}};
    report.keptPlaces = {GrowthShare{"Videos", "", 0, GrowthBucket::files, {}},
                         GrowthShare{"", "/home/u/code/web", 2, GrowthBucket::projects, {}}};
    report.keptAll = true;
    GrowthReport back;
    ASSERT_TRUE(fromJson(json::parse(toJson(report).dump()), back));
    EXPECT_EQ(back.kept, report.kept);
    EXPECT_EQ(back.keptPlaces, report.keptPlaces);
    EXPECT_TRUE(back.keptAll);

    const auto many = [](const std::string& item) {
        std::string list;
        // Running up to and including kGrowthKept gives one item more than that, the shortest list
        // that is too long.
        for (std::size_t i = 0; i <= kGrowthKept; ++i) list += (i ? "," : "") + item;
        return list;
    };
    const std::string place = R"({"place":"Videos","project":"","kind":0,"bucket":3})";
    // Each tail breaks one rule: a list without its flag or a flag without its list, a flag that
    // is 1 and not true, an entry too short or too long, or a value out of range. For example,
    // 4294967296 is one above the largest generation, and position 1 is refused because a single
    // place is listed.
    for (const std::string& tail : std::vector<std::string>{
             R"(,"dated":[]})", R"(,"datedAll":true})", R"(,"dated":[[1,2]],"datedAll":true})",
             R"(,"dated":[[1,2,-3]],"datedAll":true})", R"(,"dated":[[1,2,3]],"datedAll":1})",
             R"(,"dated":[)" + many("[1,2,3]") + R"(],"datedAll":false})", R"(,"kept":[],"keptAll":true})",
             R"(,"kept":[],"keptPlaces":[],"keptAll":1})",
             R"(,"kept":[[1,-1,2,3,4,1]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-2,2,3,4,0]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,4294967296,2,3,4,0]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,-4,0]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4,0,3]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4,0,-1]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4,0,true]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4,0,1,0]],"keptPlaces":[)" + place + R"(],"keptAll":true})",
             R"(,"kept":[[1,-1,2,3,4,0]],"keptPlaces":[{"place":"Videos","project":"","kind":3,"bucket":3}],)"
             R"("keptAll":true})",
             R"(,"kept":[)" + many("[1,-1,2,3,4,0]") + R"(],"keptPlaces":[)" + place +
                 R"(],"keptAll":false})"}) {
        // A new report for each tail, so nothing read from an earlier one can affect the result.
        GrowthReport bad;
        EXPECT_FALSE(fromJson(json::parse(with(tail)), bad)) << tail;
    }
}

}  // namespace
}  // namespace kestrova
