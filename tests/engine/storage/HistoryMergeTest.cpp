/*
 * Checks that several writers can share one history file without losing each other's records. The
 * first test lets two History objects on one folder save in turn, so one of them works from a
 * stale copy. The second hands mergeHistory a common base with two changed copies and compares the
 * outcome with the base plus the expected changes. The last forks, so that two processes save at
 * once. Results that depend on the file are read back through a new History.
 */
#include "engine/storage/History.h"
#include "engine/storage/HistoryMerge.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace kestrova {
namespace {

constexpr Date T0 = 1'800'000'000;

// The days carry zero buckets but for the last, which holds the given bytes in its first bucket,
// so total() equals that one number. The made date is what decides between two reports in the
// merge cases below.
GrowthReport report(Date made, std::int64_t bytes) {
    GrowthReport r{made, std::vector<GrowthDay>(kGrowthDays, GrowthDay{made - 86'400, {0, 0, 0, 0}, {}}), {}};
    r.days.back().buckets = {bytes, 0, 0, 0};
    return r;
}

// The command-line tools store a growth report while the application runs
// with the copy it read at start: the application's next save keeps it.
TEST(HistoryMerge, ASaveFromAStaleCopyKeepsWhatAnotherWriterStored) {
    test::FakeTree tree("history-writers");
    ManualClock clock(T0);
    History app(tree.path("support"), clock);
    // This save gives the application its own copy before the tool writes, which is what makes
    // that copy stale at its next save.
    app.recordFree(9'000, 1, T0 - 7'200);

    History tool(tree.path("support"), clock);
    ASSERT_EQ(tool.setGrowth(report(T0, 77)), Saved::written);
    clock.set(T0 + 10);
    tool.recordClean(500, "by the tool");

    // Two hours after the first reading, so the half-hour spacing between readings does not drop
    // it. This is the first save from the stale copy: writing that copy as it is would erase the
    // tool's report and clean.
    app.recordFree(8'000, 1, T0);
    app.markAlerted("memory");

    History again(tree.path("support"), clock);
    ASSERT_TRUE(again.data().growth) << "the tool's report survived the application's save";
    EXPECT_EQ(again.data().growth->total(), 77);
    EXPECT_EQ(again.data().cleans, (std::vector<CleanRecord>{{T0 + 10, 500, "by the tool"}}));
    EXPECT_EQ(again.data().samples.size(), 2u);
    EXPECT_EQ(again.data().alerted.count("memory"), 1u);
    EXPECT_EQ(app.data(), again.data()) << "the application now holds the merged history";
}

// One rule per kind of record: what only one side changed comes from that
// side, what both changed follows the kind's rule.
TEST(HistoryMerge, EachKindOfRecordMergesByItsRule) {
    HistoryData base;
    base.samples = {{T0 - 90'000, 1, 0}, {T0 - 3'600, 2, 0}};
    base.cleans = {{T0 - 600, 10, "old"}};
    base.snoozed = {{"a", T0 + 100}, {"b", T0 + 100}};
    base.alerted = {{"memory", T0 - 50}};
    base.growth = report(T0 - 1'000, 1);
    base.restartReminder = T0 + 5;

    const struct Case {
        const char* what;
        std::function<void(HistoryData&)> ours, theirs;
        std::function<void(HistoryData&)> expected;  // applied to base
    } cases[] = {
        {"readings added on both sides join in time order",
         [](HistoryData& d) { d.samples.push_back({T0, 3, 0}); },
         [](HistoryData& d) { d.samples.push_back({T0 - 1'800, 4, 0}); },
         [](HistoryData& d) {
             d.samples.push_back({T0 - 1'800, 4, 0});
             d.samples.push_back({T0, 3, 0});
         }},
        {"a reading one side let age out stays out",
         [](HistoryData&) {},
         [](HistoryData& d) { d.samples.erase(d.samples.begin()); },
         [](HistoryData& d) { d.samples.erase(d.samples.begin()); }},
        {"cleans of both sides are kept",
         [](HistoryData& d) { d.cleans.push_back({T0, 5, "ours"}); },
         [](HistoryData& d) { d.cleans.push_back({T0 - 1, 6, "theirs"}); },
         [](HistoryData& d) {
             d.cleans.push_back({T0 - 1, 6, "theirs"});
             d.cleans.push_back({T0, 5, "ours"});
         }},
        {"a snooze changed on both sides keeps the later end",
         [](HistoryData& d) { d.snoozed["a"] = T0 + 900; },
         [](HistoryData& d) {
             d.snoozed["a"] = T0 + 500;
             d.snoozed["c"] = T0 + 1;
         },
         [](HistoryData& d) {
             d.snoozed["a"] = T0 + 900;
             d.snoozed["c"] = T0 + 1;
         }},
        {"an alert marked only by them is theirs",
         [](HistoryData&) {},
         [](HistoryData& d) { d.alerted["memory"] = T0; },
         [](HistoryData& d) { d.alerted["memory"] = T0; }},
        {"their newer growth report wins over our older one",
         [](HistoryData& d) { d.growth = report(T0 - 10, 2); },
         [](HistoryData& d) { d.growth = report(T0, 3); },
         [](HistoryData& d) { d.growth = report(T0, 3); }},
        {"a growth report only they stored is kept",
         [](HistoryData&) {},
         [](HistoryData& d) { d.growth = report(T0, 3); },
         [](HistoryData& d) { d.growth = report(T0, 3); }},
        {"a reminder we cleared stays cleared",
         [](HistoryData& d) { d.restartReminder.reset(); },
         [](HistoryData&) {},
         [](HistoryData& d) { d.restartReminder.reset(); }},
        {"cache clears only we made appear",
         [](HistoryData& d) { d.cacheClears = std::map<std::string, CacheClear>{{"npm", {T0, 9}}}; },
         [](HistoryData&) {},
         [](HistoryData& d) { d.cacheClears = std::map<std::string, CacheClear>{{"npm", {T0, 9}}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides and the expected value start from the same base, so the comparison covers the
        // whole history: in the snooze case entry b, the cleans and the report must come through
        // untouched along with the merged a and c.
        HistoryData ours = base, theirs = base, expected = base;
        c.ours(ours);
        c.theirs(theirs);
        c.expected(expected);
        EXPECT_EQ(mergeHistory(base, ours, theirs), expected);
    }
}

// Two processes saving at the same time, each from its own copy: under the
// lock every clean of both reaches the file.
TEST(HistoryMerge, TwoProcessesSavingAtOnceLoseNothing) {
    test::FakeTree tree("history-race");
    const std::string folder = tree.path("support");
    constexpr int rounds = 150;
    auto write = [&](const std::string& who) {
        ManualClock clock(T0);
        History h(folder, clock);
        // Each waits for the other's save, as the command-line tools do; a
        // yield instead of a sleep keeps the test quick.
        h.setLockWait({60, 0.001, {}, [](double) { std::this_thread::yield(); }});
        for (int i = 0; i < rounds; ++i) {
            // Both processes step their own clock from T0, so the two cleans of a round share date
            // and size, such as T0 + 1 and 1 byte for the first. The label tells them apart, and
            // the merge must not take them for one record. The size starts at 1 because a clean of
            // 0 bytes is not stored.
            clock.advance(1);
            h.recordClean(1 + i, who + std::to_string(i));
        }
    };
    { History(folder).data(); }  // the folder exists before both start
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit below, which runs no destructors or exit handlers, so the
        // tree and the test runner's state stay the parent's to finish.
        write("child ");
        ::_exit(0);
    }
    write("parent ");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    History after(folder);
    EXPECT_EQ(after.data().cleans.size(), 2u * rounds);
}

}  // namespace
}  // namespace kestrova
