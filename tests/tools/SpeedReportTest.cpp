/*
 * Checks the --speed report at several depths. Many tests fill a SpeedFacts by hand, turn it into
 * text with Tools::speedReportLines and compare whole lines, so a change of wording, rounding or
 * column width shows up here. Two tests read the vitals through Probe from a fake proc and sys
 * tree instead, and hold the report against the Speed card's and the memory tile's texts. One
 * drives Tools::speedFacts from a monitor whose state is restored by hand. The SpeedReportProgram
 * tests run the real program on the live machine, where figures vary, so they match shapes rather
 * than values.
 */
#include "tools/SpeedReport.h"

#include "core/Clock.h"
#include "engine/monitor/Probe.h"
#include "platform/ProcTable.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"
#include "tests/tools/ProgramRun.h"
#include "ui/speed/SpeedText.h"
#include "ui/window/HealthTiles.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::int64_t MB = 1'000'000;
// Noon leaves room on both sides of the day: an hour earlier is still today in UTC, and 24 hours
// earlier is yesterday.
constexpr Date kNow = 1'765'800'000;  // Dec 15, 2025, 12:00 UTC
// The separator between the parts of a line: a middle dot, spelled as its two UTF-8 bytes, with a
// blank on each side.
const std::string dot = " \xC2\xB7 ";

// ASCII-only column padding, enough for the texts below.
std::string col(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// An application with one process unless pids are given. The start time stays unset, which the
// report prints as "started ?", and the bundle path is set, because an application without one is
// marked "kept".
AppUsage app(std::string name, double cores, std::int64_t memory, std::vector<std::int32_t> pids = {1}) {
    AppUsage a;
    a.id = "/Applications/" + name + ".app";
    // The id above has to be built first, since the move leaves name unspecified; from here on
    // a.name is the one to read.
    a.name = std::move(name);
    a.bundlePath = a.id;
    a.bundleID = "org.example." + a.name;
    a.cores = cores;
    a.memory = memory;
    a.pids = std::move(pids);
    return a;
}

// The base the tests change field by field. With 4 cores, an application's share is its cores
// divided by 4, so 1.0 prints as 25%.
Tools::SpeedFacts facts() {
    Tools::SpeedFacts f;
    f.vitals = Vitals(kNow);
    f.cores = 4;
    f.now = kNow;
    return f;
}

// Each header carries its blank line as a leading newline inside the same string. In the vector
// that speedReportLines returns, a header is therefore one element, and the tests below count on
// that.
const std::vector<std::string> emptySections{"\n== By processor ==", "\n== By memory ==", "\n== Leftovers ==",
                                             "\n== Slow in the background ==",
                                             "\n== Suggestions (no disk scan) =="};

// Pins the values that stand for "no reading": -1 for the processor, 100% free memory, pressure 1.
// The headers are printed even when their sections are empty, so the output keeps the same order
// of sections.
TEST(SpeedReport, NothingSampledPrintsTheSummaryAndEveryHeaderAlone) {
    std::vector<std::string> expected{"Processor -1% busy" + dot + "memory 100% free, pressure 1" + dot +
                                      "swap 0 bytes of 0 bytes" + dot + "written 0 bytes" + dot + "up 0 days" +
                                      dot + "thermal 0"};
    expected.insert(expected.end(), emptySections.begin(), emptySections.end());
    EXPECT_THAT(Tools::speedReportLines(facts()), ElementsAreArray(expected));
}

TEST(SpeedReport, SummaryOfAReading) {
    struct Case {
        std::optional<double> cpu;
        std::string busy;
    };
    // A reading that is not a number prints as 0, never as a converted garbage value.
    for (const Case& c : {Case{42.4, "42"}, Case{99.6, "100"}, Case{0.0, "0"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "0"},
                          Case{std::numeric_limits<double>::infinity(), "0"}}) {
        // Each value is chosen to show one formatting rule: 42.4 rounds down and 99.6 up, 1'500 MB
        // turns into 1.5 GB while 512 MB stays in MB, and sizes count in powers of ten.
        auto f = facts();
        f.vitals.cpu = c.cpu;
        f.vitals.freePercent = 23;
        f.vitals.pressure = 2;
        f.vitals.compressed.zswap = 1'500 * MB;
        f.vitals.swapUsed = 512 * MB;
        f.vitals.swapTotal = 2'000 * MB;
        f.vitals.swappedOut = 40 * MB;
        // Three days and 100 seconds: the uptime counts whole days, so the text says 3.
        f.vitals.boot = kNow - 3 * 86'400 - 100;
        f.vitals.thermal = 1;
        // In order: swap on disk, swap in zram, the compressor in use. The first gives "on your
        // disk", the last "zswap takes".
        f.vitals.swapPlaces = {true, false, Compressor::zswap};
        EXPECT_EQ(Tools::speedReportLines(f).front(),
                  "Processor " + c.busy + "% busy" + dot + "memory 23% free, pressure 2" + dot +
                      "zswap takes 1.5 GB" + dot + "swap 512 MB of 2.0 GB on your disk" + dot + "written 40 MB" +
                      dot + "up 3 days" + dot + "thermal 1");
    }
}

// Compression is named only where zram or zswap is in use, and swap says
// where it is: zram is compressed memory, not the disk.
TEST(SpeedReport, SummarySaysWhereSwapIsAndNamesTheCompressor) {
    using C = Compressor;
    const struct {
        const char* what;
        SwapPlaces places;
        std::string middle;
    } cases[] = {
        {"no swap", {}, "swap 512 MB of 2.0 GB"},
        {"swap file", {true, false, C::none}, "swap 512 MB of 2.0 GB on your disk"},
        {"swap partition, zswap on", {true, false, C::zswap}, "zswap takes 300 MB" + dot + "swap 512 MB of 2.0 GB on your disk"},
        {"zram only", {false, true, C::zram}, "zram takes 300 MB" + dot + "swap 512 MB of 2.0 GB in zram"},
        {"zram and a file", {true, true, C::zram},
         "zram takes 300 MB" + dot + "swap 512 MB of 2.0 GB in zram and on your disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 300 MB go to zram only when the case names zram, otherwise to zswap. In the "swap
        // file" case the zswap field is therefore filled although the compressor is none, and the
        // expected text still leaves it out: a figure alone does not get a compressor named.
        auto f = facts();
        (c.places.compressor == C::zram ? f.vitals.compressed.zram : f.vitals.compressed.zswap) = 300 * MB;
        f.vitals.swapUsed = 512 * MB;
        f.vitals.swapTotal = 2'000 * MB;
        f.vitals.swapPlaces = c.places;
        EXPECT_EQ(Tools::speedReportLines(f).front(), "Processor -1% busy" + dot + "memory 100% free, pressure 1" +
                                                          dot + c.middle + dot + "written 0 bytes" + dot +
                                                          "up 0 days" + dot + "thermal 0");
    }
}

// zram and zswap both holding memory, as the kernel shows them: each is
// named with its own figure wherever compressed memory is shown (the
// report, the Speed card, Home's memory tile), never with their sum. The
// Speed card's line under its bar has room for the one holding more alone.
TEST(SpeedReport, ZramAndZswapEachShowTheirOwnFigure) {
    FakeProc fake;
    // The kernel's kB are 1024 bytes and the report's MB are 1'000'000. SwapTotal of 6000000 kB is
    // 6'144'000'000 bytes, shown as 6.1 GB; 500000 kB used are 512 MB; the Zswap pool of 283204 kB
    // is 290 MB.
    fake.write("meminfo",
               "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\nSwapTotal: 6000000 kB\nSwapFree: 5500000 kB\n"
               "Zswap: 283204 kB\nZswapped: 900000 kB\n");
    // The used column adds up to 400000 + 100000 = 500000 kB, the same as SwapTotal less SwapFree
    // above. One device is zram and one a file, hence "in zram and on your disk".
    fake.write("swaps",
               "Filename Type Size Used Priority\n/dev/zram0 partition 4000000 400000 100\n"
               "/swap/swapfile file 2000000 100000 -2\n");
    // The third number, 734000000, is the memory the device takes in all. Its neighbours differ,
    // so reading the wrong column would show 2.0 GB, 650 MB or 740 MB instead.
    fake.writeSys("block/zram0/mm_stat", "2000000000 650000000 734000000 0 740000000 0 0 0 0\n");
    fake.writeSys("module/zswap/parameters/enabled", "Y\n");
    ManualClock clock(kNow);
    auto f = facts();
    // Replaces the hand-made vitals with ones read from the fake trees, so the parsing in Probe
    // and the wording are tested together.
    f.vitals = Vitals::of(std::nullopt, Probe::system(ProcTable(fake.procRoot(), fake.sysRoot(), me, self), clock));
    const std::string both = "zram takes 734 MB, zswap 290 MB";
    EXPECT_EQ(Tools::speedReportLines(f).front(), "Processor -1% busy" + dot + "memory 50% free, pressure 1" + dot +
                                                      both + dot + "swap 512 MB of 6.1 GB in zram and on your disk" +
                                                      dot + "written 0 bytes" + dot + "up 0 days" + dot +
                                                      "thermal 0");
    // Installed memory is counted in powers of two, unlike swap: 16 << 30 bytes read as "16 GB".
    // It is passed on its own and has nothing to do with MemTotal in the fake meminfo.
    const std::int64_t sixteen = 16LL << 30;
    // There is room for one compressor only, and zram's 734 MB beat zswap's 290 MB.
    EXPECT_EQ(SpeedText::memorySub(f.vitals.compressed, sixteen, f.vitals.swapPlaces), "of 16 GB, zram takes 734 MB");
    EXPECT_EQ(SpeedText::memoryInfo(1, f.vitals.compressed, sixteen, f.vitals.swapPlaces),
              "The system has room to spare. It fits more in by keeping some memory compressed in zram and zswap, "
              "which take 734 MB and 290 MB now. That is normal.");
    EXPECT_EQ(MemoryTile::lookOf(f.vitals).sub.toStdString(), both);
}

// Compressed memory is memory a compressor holds: zswap switched on with
// an empty pool, a zram swap device that holds nothing yet and a zram device
// holding a file system (a compressed /tmp) are none, so no text names a
// compressor or a figure of it; swap is still said where it lives.
TEST(SpeedReport, ACompressorHoldingNothingIsNotNamed) {
    const std::string heading = "Filename Type Size Used Priority\n";
    // A device in real use, with 734 MB taken. No case lists it among the swaps, so that figure
    // must not turn up in any text.
    const std::string tmpOnZram = "900000000 400000000 734000000 0 740000000 0 0 0 0\n";
    const struct {
        const char* what;
        // The fake files' contents, in kB where they are sizes. SwapTotal is 2000000 kB in each
        // case, so swapFree 1500000 leaves 500000 kB, or 512 MB, swapped out, and 2000000 leaves
        // none.
        std::string swaps, swapFree, zswapPool, zswapSwitch;
        std::vector<std::pair<std::string, std::string>> zram;  // device, mm_stat
        std::string middle, tile, tipEnd;
    } cases[] = {
        {"zswap on with an empty pool, in front of a swap file", heading + "/swap/swapfile file 2000000 500000 -2\n",
         "1500000", "0", "Y\n", {}, "swap 512 MB of 2.0 GB on your disk", "512 MB swapped to your disk",
         "some of it is in swap on your disk."},
        {"a compressed /tmp on zram, swap on a file", heading + "/swap/swapfile file 2000000 500000 -2\n",
         "1500000", "0", "N\n", {{"zram0", tmpOnZram}}, "swap 512 MB of 2.0 GB on your disk",
         "512 MB swapped to your disk", "some of it is in swap on your disk."},
        {"a zram swap device holding nothing yet, /tmp on another", heading + "/dev/zram0 partition 2000000 0 100\n",
         "2000000", "0", "N\n", {{"zram0", "0 0 0 0 0 0 0 0 0\n"}, {"zram1", tmpOnZram}},
         "swap 0 bytes of 2.0 GB in zram", "Nothing swapped out", "some of it is in swap in zram."},
    };
    const std::int64_t sixteen = 16LL << 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc fake;
        fake.write("meminfo", "MemTotal: 16000000 kB\nMemAvailable: 8000000 kB\nSwapTotal: 2000000 kB\nSwapFree: " +
                                  c.swapFree + " kB\nZswap: " + c.zswapPool + " kB\nZswapped: 0 kB\n");
        fake.write("swaps", c.swaps);
        fake.writeSys("module/zswap/parameters/enabled", c.zswapSwitch);
        // Only the devices a case lists get a mm_stat; the first case has no zram device at all.
        for (const auto& [device, stat] : c.zram) fake.writeSys("block/" + device + "/mm_stat", stat);
        ManualClock clock(kNow);
        auto f = facts();
        f.vitals =
            Vitals::of(std::nullopt, Probe::system(ProcTable(fake.procRoot(), fake.sysRoot(), me, self), clock));
        EXPECT_EQ(Tools::speedReportLines(f).front(), "Processor -1% busy" + dot + "memory 50% free, pressure 1" +
                                                          dot + c.middle + dot + "written 0 bytes" + dot +
                                                          "up 0 days" + dot + "thermal 0");
        EXPECT_EQ(MemoryTile::lookOf(f.vitals).sub.toStdString(), c.tile);
        EXPECT_EQ(SpeedText::memorySub(f.vitals.compressed, sixteen, f.vitals.swapPlaces), "of 16 GB");
        EXPECT_EQ(SpeedText::memoryInfo(1, f.vitals.compressed, sixteen, f.vitals.swapPlaces),
                  "The system has room to spare.");
        // The tip names the place of swap even when nothing is swapped out, as the last case
        // shows.
        const std::string tip = SpeedText::whoTip(WhoMode::memory, 4, sixteen, f.vitals.swapPlaces);
        EXPECT_TRUE(tip.ends_with(c.tipEnd)) << tip;
    }
}

TEST(SpeedReport, ApplicationsByProcessorAndByMemory) {
    // "today" and "yesterday" follow the local calendar day, so the zone is fixed. Twelve hours
    // ahead of UTC, kNow would be midnight and a start one hour earlier would already be
    // yesterday.
    ScopedTz utc("UTC0");
    // 34 characters fill the name column exactly and stay whole; one more and the name is cut.
    const std::string name34(34, 'n');
    const std::string name35 = "m" + std::string(34, 'n');
    auto f = facts();
    // Listed by falling processor use, the order of the first section. 2.0 of 4 cores is 50%, and
    // 0.001 is 0.025%, which prints as "under 1%" to set it apart from a true 0%.
    f.apps = {app("Busy", 2.0, 300 * MB, {10, 11, 12}), app(name34, 1.0, 900 * MB),
              app(name35, 0.5, 300 * MB), app("Quiet", 0.001, 50 * MB), app("Idle", 0, 0)};
    f.apps[0].isFront = true;
    f.apps[0].started = kNow - 3'600;
    f.apps[1].started = kNow - 86'400;
    f.apps[3].bundlePath.reset();  // no bundle: kept
    const auto lines = Tools::speedReportLines(f);
    // 33 characters and the ellipsis make 34 on screen but 36 bytes in UTF-8. Never pass this to
    // col: it counts bytes, and 34 - 36 wraps round to a huge unsigned width.
    const std::string cut = "m" + std::string(32, 'n') + "\u2026";
    EXPECT_THAT(
        lines,
        ElementsAre(
            ::testing::_, "\n== By processor ==",
            col("50%", 9) + " " + col("300 MB", 8) + " " + col("3", 4) + " " + col("Busy", 34) + "  front",
            col("25%", 9) + " " + col("900 MB", 8) + " " + col("1", 4) + " " + name34 + "  ",
            // 0.5 of 4 cores is 12.5%: halves round away from zero.
            col("13%", 9) + " " + col("300 MB", 8) + " " + col("1", 4) + " " + cut + "  ",
            col("under 1%", 9) + " " + col("50 MB", 8) + " " + col("1", 4) + " " + col("Quiet", 34) + " kept ",
            col("0%", 9) + " " + col("0 bytes", 8) + " " + col("1", 4) + " " + col("Idle", 34) + "  ",
            "\n== By memory ==", col("900 MB", 9) + " " + name34 + " started yesterday",
            // Equal memory keeps the processor order.
            col("300 MB", 9) + " " + col("Busy", 34) + " started today",
            col("300 MB", 9) + " " + cut + " started ?", col("50 MB", 9) + " " + col("Quiet", 34) + " started ?",
            col("0 bytes", 9) + " " + col("Idle", 34) + " started ?", "\n== Leftovers ==",
            "\n== Slow in the background ==", "\n== Suggestions (no disk scan) =="));
}

TEST(SpeedReport, TwelveByProcessorAndTenByMemory) {
    auto f = facts();
    // Processor use falls and memory rises with i, so the two sections need opposite orders. App13
    // comes last by processor and first by memory.
    for (int i = 0; i < 14; ++i) f.apps.push_back(app("App" + std::to_string(i), 1.0 / (i + 1), (i + 1) * MB));
    const auto lines = Tools::speedReportLines(f);
    // The index of a header in the lines. A missing header gives lines.size(), which makes the
    // distances below wrong and the test fail.
    const auto at = [&](const std::string& header) {
        return std::find(lines.begin(), lines.end(), header) - lines.begin();
    };
    // The distance counts the header itself: 1 + 12 rows here, 1 + 10 in the next line.
    EXPECT_EQ(at("\n== By memory ==") - at("\n== By processor =="), 13);
    EXPECT_EQ(at("\n== Leftovers ==") - at("\n== By memory =="), 11);
    // App13 did not make the twelve by processor, yet leads here: the memory list is picked from
    // all 14 applications. The 15 characters are 9 of column, a blank and the 5 of the name.
    EXPECT_EQ(lines[static_cast<std::size_t>(at("\n== By memory ==")) + 1].substr(0, 15),
              col("14 MB", 9) + " App13");
}

TEST(SpeedReport, ProcessLinesWithDebugOnly) {
    auto f = facts();
    std::vector<std::int32_t> pids;
    for (int pid = 100; pid < 115; ++pid) pids.push_back(pid);  // 15 processes
    f.apps = {app("Many", 1, 10 * MB, pids)};
    Snapshot snap;
    for (int pid = 100; pid < 115; ++pid) {
        if (pid == 103) continue;  // gone since the grouping
        ProcRecord p;
        p.pid = pid;
        p.ppid = 1;
        p.responsible = pid;
        p.name = "worker";
        // 7 + 70 + 7 = 84 characters, longer than the 60 a process line shows, so its start is cut
        // off.
        p.exe = "/opt/x/" + std::string(70, 'd') + "/worker";
        p.footprint = 2 * MB;
        snap.procs[pid] = p;
    }
    const std::string exeTail = std::string(53, 'd') + "/worker";  // its last 60 characters

    f.snapshot = snap;
    const auto without = Tools::speedReportLines(f);
    // The summary, the five headers and the one application's row in each of the two lists. The
    // snapshot is set already, so it takes the debug flag to add process lines.
    EXPECT_EQ(without.size(), 1u + emptySections.size() + 2);

    f.debug = true;
    std::vector<std::string> details;
    for (const auto& l : Tools::speedReportLines(f))
        if (l.rfind("      ", 0) == 0) details.push_back(l);
    // The first 12 ids, less the one the probe lacks.
    ASSERT_EQ(details.size(), 11u);
    EXPECT_EQ(details[0], "      100 ppid 1 resp 100 2 MB worker | " + exeTail);
    // 103 is missing from the snapshot and its line is skipped, so the fourth line is 104. The gap
    // is not filled from further on: the last line is 111, the twelfth id, and not 112.
    EXPECT_EQ(details[3], "      104 ppid 1 resp 104 2 MB worker | " + exeTail);
    EXPECT_EQ(details[10], "      111 ppid 1 resp 111 2 MB worker | " + exeTail);

    // Debug without a snapshot has nothing to look the ids up in, and the report falls back to its
    // plain length.
    f.snapshot.reset();
    EXPECT_EQ(Tools::speedReportLines(f).size(), without.size());
}

TEST(SpeedReport, LeftoversSlowApplicationsUpdatesAndSuggestions) {
    ScopedTz utc("UTC0");
    auto f = facts();
    // The age is a span up to now, 7'200 seconds giving "2 hours". The project name of 30 letters
    // is cut to 23 and an ellipsis for its column of 24.
    f.leftovers = {Leftover{7, {7}, "vite", "/h/code/shop", "shop", kNow - 7'200, 80 * MB},
                   Leftover{9, {9, 12, 13}, "next dev", "/h/code/blog", std::string(30, 'b'), kNow - 3 * 86'400,
                            1'200 * MB}};
    // 1.5 of 4 cores is 37.5%, rounded to 38%.
    f.slow = {app("Spinner", 1.5, 0)};
    // An update whose date is unknown prints "since ?"; the other date is two days before Dec 15.
    f.updates = {{"Chrome", {"131.0.1", std::nullopt}}, {"Brave", {"1.73", kNow - 2 * 86'400}}};
    // The leading flag chooses between "[now]" and "[later]".
    f.suggestions = {{true, "Slow now", "Quit Spinner", "It used 38% for 5 minutes", "About 38% back"},
                     {false, "Can wait", "Restart", "Up 9 days", "Frees swap"}};
    const auto lines = Tools::speedReportLines(f);
    // Skips the summary and the two application headers, which have no rows because f.apps is
    // empty; slow applications are not added to those lists.
    const std::vector<std::string> tailLines(lines.begin() + 3, lines.end());
    EXPECT_THAT(tailLines,
                ElementsAre("\n== Leftovers ==", "7 " + col("vite", 24) + " " + col("shop", 24) + " 2 hours 80 MB pids [7]",
                            "9 " + col("next dev", 24) + " " + std::string(23, 'b') + "\u2026 3 days 1.2 GB pids [9, 12, 13]",
                            "\n== Slow in the background ==", "Spinner 38%",
                            "\nChrome: update 131.0.1 waiting since ?", "\nBrave: update 1.73 waiting since Dec 13",
                            "\n== Suggestions (no disk scan) ==",
                            "[now] [Slow now] Quit Spinner" + dot + "It used 38% for 5 minutes" + dot + "About 38% back",
                            "[later] [Can wait] Restart" + dot + "Up 9 days" + dot + "Frees swap"));
}

// With 0 cores the share would be 2.0 / 0, which is infinite. Both places that print a share must
// show 0% instead.
TEST(SpeedReport, NoProcessorCountGivesNoShare) {
    auto f = facts();
    f.cores = 0;
    f.apps = {app("Busy", 2.0, 0)};
    f.slow = f.apps;
    const auto lines = Tools::speedReportLines(f);
    EXPECT_EQ(lines[2].substr(0, 9), col("0%", 9));
    EXPECT_THAT(lines, ::testing::Contains("Busy 0%"));
}

// A monitor whose probes find nothing; the state is set by hand.
struct NoProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

TEST(SpeedReport, OnlyBrowsersAreAskedForUpdatesInTheMonitorsOrder) {
    NoProbes probes;
    ManualClock clock(kNow);
    MonitorCore monitor(clock, nullptr, nullptr, probes);
    MonitorCore::State state;
    // Editor keeps its org.example id, which is no browser's, and stands between the two browsers
    // to show that it is passed over without upsetting the order.
    state.apps = {app("Brave", 0.2, 0), app("Editor", 0.1, 0), app("Chrome", 0.05, 0)};
    state.apps[0].bundleID = "com.brave.Browser";
    state.apps[2].bundleID = "com.google.Chrome";
    monitor.restore(state);
    std::vector<std::string> asked;
    // The lookup is handed in as a function, so no real browser is needed. It records each
    // question and has an answer for Chrome only; Brave is asked too but adds no entry to updates.
    const auto f = Tools::speedFacts(monitor, 8, kNow, false, [&](const Browsers::App& a, const Snapshot*) {
        asked.push_back(*a.bundleID);
        return a.bundleID == "com.google.Chrome" ? std::optional<Browsers::PendingUpdate>({"131", std::nullopt})
                                                 : std::nullopt;
    });
    EXPECT_THAT(asked, ElementsAre("com.brave.Browser", "com.google.Chrome"));
    ASSERT_EQ(f.updates.size(), 1u);
    EXPECT_EQ(f.updates[0].name, "Chrome");
    // The browser filter limits who is asked about updates, not which applications are reported.
    EXPECT_EQ(f.apps.size(), 3u);
    EXPECT_EQ(f.cores, 8);
}

// Splits printed output at each newline. A header's leading newline thus becomes an empty line of
// its own followed by "== ...", unlike in the vector from speedReportLines, where both are one
// string.
std::vector<std::string> linesOf(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Points home, the XDG folders and the support folder into the test's own tree, so the program
// neither reads nor changes those of whoever runs the tests.
std::map<std::string, std::string> envFor(FakeTree& t) {
    return {{"HOME", t.folder("home")},
            {"TZ", "UTC"},
            {"XDG_DATA_HOME", t.folder("data")},
            {"XDG_CONFIG_HOME", t.folder("config")},
            {"XDG_CACHE_HOME", t.folder("cache")},
            {"XDG_RUNTIME_DIR", t.folder("runtime")},
            {"KESTROVA_SUPPORT", t.folder("support")}};
}

// Six leading blanks mark a process line. Application rows start with a figure padded on its
// right, so they cannot be taken for one.
bool isProcessLine(const std::string& l) { return l.rfind("      ", 0) == 0; }

TEST(SpeedReportProgram, SamplesThisMachine) {
    FakeTree t("speed-report");
    // BW_DEBUG is removed because one inherited from the developer's shell would add process
    // lines, and the count below expects none.
    const Outcome run = runKestrova({.args = {"--speed"}, .env = envFor(t), .unset = {"BW_DEBUG"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = linesOf(run.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isProcessLine), 0);
    ASSERT_FALSE(lines.empty());
    // The compressor part is optional, as not every machine uses one. With both in use, "zram
    // takes 734 MB, zswap 290 MB" still matches, since [^·]+ runs on to the next dot. A processor
    // reading of -1 is accepted too.
    const std::regex summary("Processor (-1|[0-9]+)% busy · memory [0-9]+% free, pressure [124] · "
                             "((zram|zswap) takes [^·]+ · )?swap [^·]+ of [^·]+ · written [^·]+ · up [0-9]+ days · "
                             "thermal [0-3]");
    EXPECT_TRUE(std::regex_match(lines[0], summary)) << lines[0];
    std::vector<std::string> headers;
    // Starts after the summary, which also keeps lines[i - 1] in range.
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].rfind("== ", 0) == 0) {
            headers.push_back(lines[i]);
            EXPECT_EQ(lines[i - 1], "") << lines[i];
        }
    EXPECT_THAT(headers, ElementsAre("== By processor ==", "== By memory ==", "== Leftovers ==",
                                     "== Slow in the background ==", "== Suggestions (no disk scan) =="));
    // The report stores nothing.
    EXPECT_TRUE(std::filesystem::is_empty(t.path("support")));
}

// Present with an empty value still asks for the process lines; the test's
// own processes make at least one application.
TEST(SpeedReportProgram, AnEmptyDebugVariableAddsProcessLines) {
    FakeTree t("speed-debug");
    auto env = envFor(t);
    env["BW_DEBUG"] = "";
    const Outcome run = runKestrova({.args = {"--speed"}, .env = env});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> details;
    for (const auto& l : linesOf(run.out))
        if (isProcessLine(l)) details.push_back(l);
    ASSERT_FALSE(details.empty()) << run.out;
    // The process name and path may hold nearly anything, so only the numbers, the size with its
    // unit and the bar between name and path are fixed.
    const std::regex shape("      [0-9]+ ppid [0-9]+ resp [0-9]+ [0-9.]+ [A-Za-z]+ .* \\| .*");
    for (const auto& d : details) EXPECT_TRUE(std::regex_match(d, shape)) << d;
}

}  // namespace
}  // namespace kestrova::test
