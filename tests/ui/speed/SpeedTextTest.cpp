/*
 * Checks the wording, colours and figures of the speed screen, all of them plain functions that
 * take readings and return text, pills, fractions or rows. Time and core counts are passed in, so
 * no fake world is needed, and a time zone is pinned where a date is printed. Most tests walk a
 * table of cases with the expected result beside the input, and SCOPED_TRACE names the failing
 * case. The same edge inputs come back throughout: missing and non-finite readings, zero totals,
 * and values that sit exactly on a limit.
 */
#include "core/Fmt.h"
#include "engine/monitor/Vitals.h"
#include "tests/support/ScopedTz.h"
#include "ui/speed/SpeedText.h"
#include "ui/window/AppColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

using namespace SpeedText;

// A constant moment makes every age below exact. Changing it also changes the dates expected in
// the uptime and "Open since" texts.
constexpr Date now = 1'805'277'600;  // Wed 17 Mar 2027 10:00 UTC
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Uses the id as the name as well and gives two processes, so the default second line reads "2
// processes". The bundle path is filled in only together with a bundle id, because groups without
// one are treated as loose tools.
AppUsage group(const std::string& id, double cores, std::int64_t memory, std::optional<std::string> bundleID = {}) {
    AppUsage a;
    a.id = id;
    a.name = id;
    a.cores = cores;
    a.memory = memory;
    a.pids = {1, 2};
    if (bundleID) {
        a.bundleID = bundleID;
        a.bundlePath = "/opt/" + id + ".app";
    }
    return a;
}

// Fills the labels with recognisable words, so a test can see which one was chosen. Memory and
// processor share stay at their defaults until a test sets them.
Rec rec(const std::string& id, RecAction action, RecReason reason = RecReason::wait) {
    return Rec{.id = id,
               .reason = reason,
               .title = "Title of " + id,
               .shortLabel = "Short",
               .busyLabel = "Busy",
               .doneLabel = "Done",
               .tint = Palette::pink,
               .action = std::move(action)};
}

// Reduces a list to its ids, so one comparison covers membership, order and length. The overload
// below does the same for the rows of the who panel.
std::vector<std::string> ids(const std::vector<Rec>& recs) {
    std::vector<std::string> out;
    for (const auto& r : recs) out.push_back(r.id);
    return out;
}

std::vector<std::string> ids(const std::vector<WhoRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// ---- status pill

TEST(SpeedStatus, SlowAppsWinOverTightMemory) {
    // The third case has both problems at once, one slow app and the highest pressure, and must
    // still name the app. The two that follow show that pressure 2 and 4 read the same here.
    const struct {
        std::size_t slow;
        std::int64_t pressure;
        const char* text;
        Color fg;
        bool pulse;
    } cases[] = {
        {1, 1, "Slow: 1 app busy in the background", Palette::orangeText, true},
        {2, 1, "Slow: 2 apps busy in the background", Palette::orangeText, true},
        {1, 4, "Slow: 1 app busy in the background", Palette::orangeText, true},
        {0, 2, "Memory tight", Palette::amberText, false},
        {0, 4, "Memory tight", Palette::amberText, false},
        {0, 1, "Running well", Palette::greenText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The pressure goes through Vitals and not straight into status(), so the step from
        // pressure to "tight" is tested along with the pill.
        Vitals v(now);
        v.pressure = c.pressure;
        const Pill p = status(c.slow, v.memoryTight());
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.fg, c.fg);
        EXPECT_EQ(p.pulse, c.pulse);
        // The symbol belongs to the healthy pill alone, so its presence is checked against the
        // text and needs no column of its own.
        EXPECT_EQ(p.symbol.has_value(), std::string(c.text) == "Running well");
    }
    EXPECT_EQ(status(2, false).bg, Palette::orange.opacity(0.14));
    EXPECT_EQ(status(0, false).bg, Palette::green.opacity(0.12));
}

// ---- processor card

TEST(SpeedProcessor, ValueRoundsHalvesUpAndNonFiniteIsZero) {
    // A missing reading is shown as an ellipsis, while an unreadable one such as NaN or infinity
    // is shown as 0%. The two must not be mixed up.
    EXPECT_EQ(processorValue(std::nullopt), "\u2026");
    EXPECT_EQ(processorValue(49.5), "50%");
    EXPECT_EQ(processorValue(12.4), "12%");
    EXPECT_EQ(processorValue(nan), "0%");
    EXPECT_EQ(processorValue(inf), "0%");
    EXPECT_EQ(processorInfo(8),
              "Measured across all 8 cores. 100% would mean every core is busy. Quitting an app takes its share off "
              "at once.");
    EXPECT_EQ(processorSub(8), "Coloured by app, 8 cores");
}

TEST(SpeedProcessor, FreedPillFromWholePercentsOfTheLastThreeMinutes) {
    // Unlike the processor value, the freed share is cut down and not rounded: 12.7 gives 12%.
    // Below one whole percent there is no pill, so 0.99 gives none.
    const struct {
        double share;
        std::optional<std::string> text;
    } cases[] = {{0.99, std::nullopt}, {1.0, "1% freed"}, {12.7, "12% freed"}, {nan, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        const auto p = freedPill(c.share);
        // Stops the case when the pill is present but not expected, or the reverse, before either
        // optional is read.
        ASSERT_EQ(p.has_value(), c.text.has_value());
        if (p) {
            EXPECT_EQ(p->text, *c.text);
            EXPECT_EQ(p->fg, Palette::greenText);
        }
    }
    // Shares are summed over entries less than 180 s old: 5 from a, nothing from b at exactly 180
    // s, 0.5 from c, and nothing from d, whose share is NaN. That makes 5.5.
    const std::map<std::string, FreedShare> freed{{"a", {5, now - 179}}, {"b", {7, now - 180}},
                                                  {"c", {0.5, now - 10}}, {"d", {nan, now - 1}}};
    EXPECT_DOUBLE_EQ(freedShare(freed, now), 5.5) << "179 s counts, 180 s does not, NaN counts 0";
}

// ---- memory and swap cards

TEST(SpeedMemory, PressureChoosesPillAndTooltip) {
    const std::string room =
        "The system has room to spare. It fits more in by keeping some memory compressed in zswap, which takes "
        "2.7 GB now. That is normal.";
    const std::string lag =
        "Your apps want more than your 16 GB, so the system compresses memory in zswap, which takes 2.7 GB now, "
        "and moves the rest to disk. Switching apps then waits on the disk. That is the lag you feel.";
    // The first flag says swap is on a disk, the second that there is zram, and the third names
    // the compressor whose room is mentioned in the texts.
    const SwapPlaces zswap{true, false, Compressor::zswap};
    // Installed memory is counted in powers of two and shown as 16 GB, while the compressed room
    // is counted in decimal units, 2'700'000'000 bytes being 2.7 GB.
    const std::int64_t sixteen = 16LL << 30;
    const struct {
        std::int64_t pressure;
        const char* pill;
        Color fg;
        std::string info;
    } cases[] = {{1, "Fine", Palette::greenText, room},
                 {2, "Tight", Palette::amberText, lag},
                 {4, "Critical", Palette::red, lag}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pill);
        EXPECT_EQ(memoryPill(c.pressure).text, c.pill);
        EXPECT_EQ(memoryPill(c.pressure).fg, c.fg);
        // The pair holds the room taken by zram first and by zswap second. With zswap as the
        // compressor, the second number is the one quoted.
        EXPECT_EQ(memoryInfo(c.pressure, {0, 2'700'000'000}, sixteen, zswap), c.info);
    }
    EXPECT_EQ(memoryPill(4).bg, Palette::red.opacity(0.14));
    // The two parts add up to the whole: the remainder comes first and the pressed part second, so
    // 25 gives 0.75 and 0.25.
    EXPECT_EQ(memoryFractions(100), std::make_pair(0.0, 1.0));
    EXPECT_EQ(memoryFractions(25), std::make_pair(0.75, 0.25));
    EXPECT_EQ(memoryValue(100), "100%");
}

// Compression is named (zram or zswap; the other too only while it holds
// memory) only where it is in use, with the room it takes; swap is on the
// disk only as a partition or a file.
TEST(SpeedMemory, TextsNameTheCompressedMemoryInUseAndNothingWithoutOne) {
    using C = Compressor;
    const std::int64_t sixteen = 16LL << 30;
    const std::string want = "Your apps want more than your 16 GB";
    const std::string lag = " That is the lag you feel.";
    // Each case gives the four texts that depend on where swap lives: the tooltip when fine, the
    // tooltip when tight, the line under the value, and the note about app totals. They are kept
    // side by side because they have to agree.
    const struct {
        const char* what;
        SwapPlaces places;
        std::string fine, tight, sub, who;
    } cases[] = {
        {"no swap", {},
         "The system has room to spare.",
         want + ", and with no swap the system makes room by reading files from the disk again. Switching apps then "
                "waits on the disk." + lag,
         "of 16 GB",
         "Memory each app holds, with helpers added to their app."},
        {"swap file, zswap off", {true, false, C::none},
         "The system has room to spare.",
         want + ", so the system moves memory to disk. Switching apps then waits on the disk." + lag,
         "of 16 GB",
         "Memory each app holds, with helpers added to their app. It can add up to more than your 16 GB because some "
         "of it is in swap on your disk."},
        {"swap partition, zswap on", {true, false, C::zswap},
         "The system has room to spare. It fits more in by keeping some memory compressed in zswap, which takes "
         "1.2 GB now. That is normal.",
         want + ", so the system compresses memory in zswap, which takes 1.2 GB now, and moves the rest to disk. "
                "Switching apps then waits on the disk." + lag,
         "of 16 GB, zswap takes 1.2 GB",
         "Memory each app holds, with helpers added to their app. It can add up to more than your 16 GB because some "
         "of it is compressed in zswap or in swap on your disk."},
        {"zram only", {false, true, C::zram},
         "The system has room to spare. It fits more in by keeping some memory compressed in zram, which takes "
         "1.2 GB now. That is normal.",
         want + ", so the system compresses memory in zram, which takes 1.2 GB now. Switching apps then waits while "
                "it is unpacked." + lag,
         "of 16 GB, zram takes 1.2 GB",
         "Memory each app holds, with helpers added to their app. It can add up to more than your 16 GB because some "
         "of it is compressed in zram."},
        {"zram and a swap file", {true, true, C::zram},
         "The system has room to spare. It fits more in by keeping some memory compressed in zram, which takes "
         "1.2 GB now. That is normal.",
         want + ", so the system compresses memory in zram, which takes 1.2 GB now, and moves the rest to disk. "
                "Switching apps then waits on the disk." + lag,
         "of 16 GB, zram takes 1.2 GB",
         "Memory each app holds, with helpers added to their app. It can add up to more than your 16 GB because some "
         "of it is compressed in zram or in swap on your disk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the compressor named in the case takes room. With none, both numbers are 0, and the
        // texts then leave out the compressed memory altogether.
        const CompressedRoom room{c.places.compressor == C::zram ? 1'200'000'000 : 0,
                                  c.places.compressor == C::zswap ? 1'200'000'000 : 0};
        EXPECT_EQ(memoryInfo(1, room, sixteen, c.places), c.fine);
        EXPECT_EQ(memoryInfo(2, room, sixteen, c.places), c.tight);
        EXPECT_EQ(memorySub(room, sixteen, c.places), c.sub);
        EXPECT_EQ(whoTip(WhoMode::memory, 8, sixteen, c.places), c.who);
        // A sweep over the expected texts themselves, which the checks above have tied to the
        // code. It keeps one word for compression, and keeps it out entirely where no compressor
        // is in use.
        for (const std::string& text : {c.fine, c.tight, c.sub, c.who}) {
            EXPECT_EQ(text.find("squeez"), std::string::npos) << text;
            if (c.places.compressor == C::none) {
                EXPECT_EQ(text.find("compress"), std::string::npos) << text;
            }
        }
    }
}

// Only partitions and files are on the disk; zram is compressed memory.
TEST(SpeedSwap, TheCardSaysWhereSwapIs) {
    using C = Compressor;
    // A swap file and a swap partition with zswap must read the same here, since this card speaks
    // of the place of swap and not of zswap. With both zram and disk, both places are named.
    const struct {
        const char* what;
        SwapPlaces places;
        std::string sub, info;
    } cases[] = {
        {"no swap", {}, "of 4.0 GB",
         "Your computer has no swap, so memory that does not fit in RAM has nowhere to go."},
        {"swap file", {true, false, C::none}, "of 4.0 GB, on your disk",
         "Memory that did not fit in RAM, parked on your disk. The system has written 1.0 GB of it since you last "
         "restarted, 3 days ago. A restart empties it."},
        {"swap partition, zswap on", {true, false, C::zswap}, "of 4.0 GB, on your disk",
         "Memory that did not fit in RAM, parked on your disk. The system has written 1.0 GB of it since you last "
         "restarted, 3 days ago. A restart empties it."},
        {"zram only", {false, true, C::zram}, "of 4.0 GB, in zram",
         "Memory that did not fit in RAM, kept compressed in zram. The system has written 1.0 GB of it since you "
         "last restarted, 3 days ago. A restart empties it."},
        {"zram and a swap file", {true, true, C::zram}, "of 4.0 GB, in zram and on your disk",
         "Memory that did not fit in RAM, kept compressed in zram or parked on your disk. The system has written "
         "1.0 GB of it since you last restarted, 3 days ago. A restart empties it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(swapSub(4'000'000'000, c.places), c.sub);
        // The written amount and the days since the restart are passed in as numbers. Without swap
        // they do not appear in the text at all.
        EXPECT_EQ(swapInfo(1'000'000'000, 3, c.places), c.info);
    }
}

TEST(SpeedSwap, ValueColourSubAndTooltip) {
    const SwapPlaces disk{true, false, Compressor::none};
    EXPECT_EQ(swapSub(0, disk), "None in use");
    // A total of zero would mean dividing by zero, so the fraction is 0 whatever the used amount
    // says.
    EXPECT_EQ(swapFraction(500, 0), 0);
    EXPECT_EQ(swapSub(4'000'000'000, disk), "of 4.0 GB, on your disk");
    EXPECT_DOUBLE_EQ(swapFraction(3'000'000'000, 4'000'000'000), 0.75);
    // 5 GB used of 4 GB would be 1.25, and it is held at 1 so the bar cannot run past its track.
    // The pressure fractions below are held in the same way, 120 counting as 100.
    EXPECT_EQ(swapFraction(5'000'000'000, 4'000'000'000), 1) << "never past the track";
    EXPECT_EQ(memoryFractions(120), std::make_pair(0.0, 1.0));
    // The colour turns at exactly 1'000'000'000 bytes: one byte less is still plain text colour.
    EXPECT_EQ(swapValueColor(999'999'999), Palette::text);
    EXPECT_EQ(swapValueColor(1'000'000'000), Palette::orange);
    EXPECT_EQ(swapInfo(18'600'000'000, 1, disk),
              "Memory that did not fit in RAM, parked on your disk. The system has written 18.6 GB of it since you last "
              "restarted, 1 day ago. A restart empties it.");
    // Zero takes the plural, "0 days ago", while one day above takes the singular.
    EXPECT_NE(swapInfo(0, 0, disk).find("restarted, 0 days ago."), std::string::npos);
}

// ---- uptime card

TEST(SpeedUptime, HoursThenDaysThenCells) {
    // Partial units are dropped: 3'659 s is 1 hour and 3'599 s is 0 hours. From the first whole
    // day on the days are shown instead, and cells stop at 30, so 45 days still draw 30.
    const struct {
        const char* what;
        Date boot;
        std::string value, unit;
        double hourBar;
        std::int64_t cells;
    } cases[] = {
        {"0 d 1 h", now - 3600 - 59, "1", "hour", 1.0 / 24, 0},
        {"0 h", now - 3599, "0", "hours", 0, 0},
        {"1 day", now - 86'400 - 7200, "1", "day", 1, 1},
        {"45 days", now - 45 * 86'400, "45", "days", 1, 30},
        {"boot in the future", now + 7200, "0", "hours", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Days come from Vitals and hours from the text function, both worked out from the same
        // boot time, so the case covers the change from one to the other.
        Vitals v(c.boot);
        const std::int64_t days = v.uptimeDays(now);
        const std::int64_t hours = uptimeHours(c.boot, now);
        EXPECT_EQ(uptime(days, hours), (Reading{c.value, c.unit}));
        // The hour bar is compared only during the first day, when no cells are shown. One hour
        // fills 1/24 of it.
        if (days < 1) {
            EXPECT_DOUBLE_EQ(hourFraction(hours), c.hourBar);
        }
        EXPECT_EQ(days < 1 ? 0 : cellCount(days), c.cells);
    }
    EXPECT_EQ(uptimeHours(nan, now), 0);
    // Cells grow from faint to full: a quarter, plus three quarters times the cell's position over
    // the count. The first of 30 gets 0.25 + 0.75 / 30 = 0.275, and the last gets 1, as does a
    // single cell.
    EXPECT_DOUBLE_EQ(cellOpacity(0, 30), 0.25 + 0.75 / 30);
    EXPECT_DOUBLE_EQ(cellOpacity(29, 30), 1.0);
    EXPECT_DOUBLE_EQ(cellOpacity(0, 1), 1.0);
}

TEST(SpeedUptime, SinceLineUsesDayAndTime) {
    // The printed day and time depend on the local zone, so it is set to UTC for the test. Twelve
    // days and five hours before 17 March 10:00 is 5 March 5:00.
    test::ScopedTz utc("UTC0");
    EXPECT_EQ(uptimeSub(now - 12 * 86'400 - 5 * 3600), "Since Mar 5, 5:00");
}

TEST(SpeedUptime, ThermalStates) {
    // States 0 and 1 share the normal pill. The advice to cool down starts at 2, together with the
    // warning colours.
    const struct {
        std::int64_t thermal;
        const char* text;
        Color fg;
        bool cooling;
    } cases[] = {{0, "Heat normal", Palette::greenText, false},
                 {1, "Heat normal", Palette::greenText, false},
                 {2, "Hot", Palette::orangeText, true},
                 {3, "Too hot", Palette::red, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thermal);
        EXPECT_EQ(heatPill(c.thermal).text, c.text);
        EXPECT_EQ(heatPill(c.thermal).fg, c.fg);
        EXPECT_EQ(heatPill(c.thermal).symbol, "thermometer.medium");
        EXPECT_EQ(heatTip(c.thermal).find("cool down") != std::string::npos, c.cooling);
    }
}

// ---- causes

TEST(SpeedCauses, KeepsFixesThatGiveSomethingBackInAdvisorOrder) {
    // Clearing items, opening a tab and clearing caches are not causes of slowness, so a list made
    // of these alone gives no rows.
    const std::vector<Rec> onlyOthers{rec("free", RecAction::freeItems({"a"})), rec("open", RecAction::open(Tab::clean)),
                                      rec("caches", RecAction::clearCaches())};
    EXPECT_TRUE(causes(onlyOthers).empty());

    // The caches entry is dropped from the middle and the rest keep the order they came in.
    // Leftovers with 9 GB do not move ahead of a quit worth 3 percent, and a snoozed entry stays
    // in.
    std::vector<Rec> mixed{rec("restart", RecAction::restart()), rec("caches", RecAction::clearCaches()),
                           rec("quit:small", RecAction::quit("small"), RecReason::snoozed),
                           rec("leftovers", RecAction::stopLeftovers()), rec("relaunch:b", RecAction::relaunch("b"))};
    mixed[2].cpuShare = 3;
    mixed[3].memory = 9 * GB;
    EXPECT_EQ(ids(causes(mixed)), (std::vector<std::string>{"restart", "quit:small", "leftovers", "relaunch:b"}));
}

TEST(SpeedCauses, ClaudeIsTheFirstExactIdentifier) {
    const std::string id = Grouping::claudeIdentifier;
    // An identifier that merely looks similar does not match, and neither does a group without
    // one.
    EXPECT_FALSE(claude({group("a", 1, 1, "com.anthropic.ClaudeForDesktop"), group("b", 1, 1)}));
    // Two groups carry the right identifier. The first in the list wins, and the busier group
    // before it is skipped because it has none.
    const auto found = claude({group("plain", 2, 1), group("first", 1, 1, id), group("second", 0.5, 1, id)});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "first");
    // Cores are divided by the core count: 0.032 of 8 is 0.4 percent, which reads "under 1%" so
    // that it is not taken for nothing. A true zero reads 0%, and 2.4 of 8 reads 30%.
    EXPECT_EQ(claudeShare(0.032, 8), "under 1% processor");
    EXPECT_EQ(claudeShare(0, 8), "0% processor");
    EXPECT_EQ(claudeShare(2.4, 8), "30% processor");
    EXPECT_EQ(claudeShare(nan, 8), "0% processor");
}

// ---- one cause row

TEST(SpeedCauseRow, TitleAndValueByAction) {
    Rec quit = rec("quit:x", RecAction::quit("x"));
    quit.title = "Quit Slack";
    quit.cpuShare = 12.9;
    // With the app's group at hand the row shows the group's name. Once the group is gone, the
    // advice's own title is the fallback, verb included.
    EXPECT_EQ(causeTitle(quit, std::nullopt), "Quit Slack") << "the group is gone";
    EXPECT_EQ(causeTitle(quit, group("Slack", 1, 1)), "Slack");
    // The share is cut down to a whole percent, so 12.9 shows as 12%, and NaN below shows as 0%.
    EXPECT_EQ(causeValue(quit, 0), (Reading{"12%", "processor"}));
    quit.cpuShare = nan;
    EXPECT_EQ(causeValue(quit, 0), (Reading{"0%", "processor"}));

    Rec restart = rec("restart", RecAction::restart());
    EXPECT_EQ(causeTitle(restart, std::nullopt), "Your computer");
    EXPECT_EQ(causeValue(restart, 3 * GB), (Reading{"3.0 GB", "swap"}));
    // The restart row takes its figure from the second argument, the current swap, and not from
    // the advice. The other actions pass 0 there and use their own memory or share.
    EXPECT_EQ(causeValue(restart, 2'400'000'000), (Reading{"2.4 GB", "swap"})) << "the swap in use now";

    Rec stop = rec("leftovers", RecAction::stopLeftovers());
    stop.memory = 730 * MB;
    stop.title = "Stop 2 leftover processes";
    EXPECT_EQ(causeTitle(stop, std::nullopt), "2 leftover processes");
    // The title is made by taking out "Stop " where it stands and raising the first letter, which
    // is how this one ends in "it". A title without that word just gets its capital.
    stop.title = "leftover vite. Stop it";
    EXPECT_EQ(causeTitle(stop, std::nullopt), "Leftover vite. it");
    stop.title = "leftover node";
    EXPECT_EQ(causeTitle(stop, std::nullopt), "Leftover node");
    EXPECT_EQ(causeValue(stop, 0), (Reading{"730 MB", "memory"}));

    Rec relaunch = rec("relaunch:c", RecAction::relaunch("c"));
    relaunch.memory = 4'600'000'000;
    EXPECT_EQ(causeValue(relaunch, 0), (Reading{"4.6 GB", "memory"}));
    // An action with no figure to show gives an empty reading and not a zero.
    EXPECT_EQ(causeValue(rec("caches", RecAction::clearCaches()), 0), (Reading{}));
}

TEST(SpeedCauseRow, StateAndArmingChooseTheFixLook) {
    const Rec plain = rec("leftovers", RecAction::stopLeftovers(), RecReason::memory);
    const Rec slow = rec("quit:x", RecAction::quit("x"), RecReason::slow);
    // The expected look lists done, label, busy, queued, warning colour, armed, tint and opacity.
    // An advice about a slow app warns even before it is armed, and arming turns the warning on
    // for the others. Busy keeps its own label while armed, and done overrides everything, arming
    // included, with a grey tint at 0.6.
    const struct {
        const char* what;
        const Rec& r;
        std::optional<RecState> state;
        bool armed;
        FixLook want;
    } cases[] = {
        {"none, plain", plain, std::nullopt, false, {false, "Short", false, false, false, false, Palette::pink, 1}},
        {"none, slow warns before arming", slow, std::nullopt, false,
         {false, "Short", false, false, true, false, Palette::pink, 1}},
        {"armed", plain, std::nullopt, true, {false, "Click again", false, false, true, true, Palette::pink, 1}},
        {"queued", plain, RecState::queued, false, {false, "Queued", false, true, false, false, Palette::pink, 1}},
        {"queued, slow", slow, RecState::queued, false, {false, "Queued", false, true, true, false, Palette::pink, 1}},
        {"busy", plain, RecState::busy, false, {false, "Busy", true, false, false, false, Palette::pink, 1}},
        {"busy, armed", plain, RecState::busy, true, {false, "Busy", true, false, true, true, Palette::pink, 1}},
        {"done", plain, RecState::done, false, {true, "Done", false, false, false, false, Palette::text4, 0.6}},
        {"done, armed", slow, RecState::done, true, {true, "Done", false, false, false, false, Palette::text4, 0.6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fixLook(c.r, c.state, c.armed), c.want);
    }
}

// ---- who panel

std::vector<AppUsage> groups(int n) {
    std::vector<AppUsage> out;
    for (int i = 0; i < n; ++i) out.push_back(group("g" + std::to_string(i), 1.0 - 0.1 * i, 100 * (i + 1), "id" + std::to_string(i)));
    return out;
}

TEST(SpeedWho, TopSevenThenLeftoversThenTheRest) {
    // The arguments after the leftovers are the memory in use, the busy percentage and the core
    // count. Seven of the ten groups get a row, and the other three are folded into the last one.
    const auto ten = whoRows(WhoMode::cpu, groups(10), {}, 0, 90, 10, now);
    EXPECT_EQ(ids(ten), (std::vector<std::string>{"g0", "g1", "g2", "g3", "g4", "g5", "g6", "rest"}));
    EXPECT_EQ(ten.back().sub, "System and 3 more");
    EXPECT_EQ(ten.back().name, "Everything else");
    EXPECT_EQ(ten.back().symbol, "square.grid.2x2");
    EXPECT_EQ(ten.back().tint, Palette::rest);
    EXPECT_EQ(ten[0].label, "10%");
    // The seven shown groups use 1.0 down to 0.4 cores, 4.9 in all, which is 49 percent of 10
    // cores. The rest row gets what remains of the 90 busy percent, 41.
    EXPECT_NEAR(ten.back().value, 90 - 49, 1e-9);

    const auto seven = whoRows(WhoMode::memory, groups(7), {}, 10'000, std::nullopt, 10, now);
    EXPECT_EQ(seven.size(), 8u);
    EXPECT_EQ(seven.back().sub, "0 more apps and tools");
    EXPECT_EQ(ids(seven).front(), "g6") << "memory ranks the largest first";
    // Memory works alike: the seven groups hold 100 to 700 bytes, 2'800 together, and the rest row
    // takes the remainder of the total in use.
    EXPECT_EQ(seven.back().label, Fmt::bytes(10'000 - 2'800));
    EXPECT_EQ(whoRows(WhoMode::cpu, groups(7), {}, 0, 90, 10, now).back().sub, "System and 0 more");
}

TEST(SpeedWho, TiesKeepTheMonitorsOrderInBothModes) {
    // b and a are equal in both figures, and b comes first in the input, so b must stay ahead in
    // both modes. A sort that does not keep equal entries in order would break this.
    const std::vector<AppUsage> apps{group("b", 1, 500), group("a", 1, 500), group("c", 2, 500), group("d", 1, 900)};
    EXPECT_EQ(ids(whoRows(WhoMode::cpu, apps, {}, 0, 50, 4, now)),
              (std::vector<std::string>{"c", "b", "a", "d", "rest"}));
    EXPECT_EQ(ids(whoRows(WhoMode::memory, apps, {}, 0, 50, 4, now)),
              (std::vector<std::string>{"d", "b", "a", "c", "rest"}));
}

// Five apps at 6 to 7 % of a core change places on raw shares almost
// every sample; the lines keep the monitor's order unless one is clearly
// ahead (a quarter more and a twentieth of a core besides).
TEST(SpeedWho, ProcessorLinesPassOnlyWhenClearlyAhead) {
    // To pass, a line needs more than 1.25 times the other's cores plus 0.05. Against 0.2 that
    // limit is 0.30, so 0.30 stays behind and 0.31 goes ahead. Among the near-equals, 0.06 sets a
    // limit of 0.125, which 0.07 does not reach. NaN counts as 0, so b would need more than 0.05
    // and has 0.04.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, double>> monitor;  // in the monitor's order
        std::vector<std::string> want;
    } cases[] = {
        {"near-equals keep their places", {{"a", 0.060}, {"b", 0.070}, {"c", 0.065}, {"d", 0.068}, {"e", 0.062}},
         {"a", "b", "c", "d", "e"}},
        {"just short of clearly ahead", {{"a", 0.2}, {"b", 0.30}}, {"a", "b"}},
        {"clearly ahead passes", {{"a", 0.2}, {"b", 0.31}}, {"b", "a"}},
        {"one clearly ahead of two", {{"a", 0.06}, {"b", 0.07}, {"c", 0.9}}, {"c", "a", "b"}},
        {"an unreadable share counts as none", {{"a", nan}, {"b", 0.04}, {"c", 0.6}}, {"c", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AppUsage> apps;
        for (const auto& [id, cores] : c.monitor) apps.push_back(group(id, cores, 100));
        auto want = c.want;
        // The rest row always closes the list, so it is added here and not repeated in the table.
        want.push_back("rest");
        EXPECT_EQ(ids(whoRows(WhoMode::cpu, apps, {}, 0, 50, 8, now)), want);
    }
}

TEST(SpeedWho, LeftoversRow) {
    const std::vector<Leftover> one{Leftover(9, {9}, "vite", "/w", "w", now, 300 * MB)};
    // Two groups, one leftovers row and the rest row make four. The size is asserted first because
    // the checks below read by position.
    const auto cpu = whoRows(WhoMode::cpu, groups(2), one, 0, 30, 10, now);
    ASSERT_EQ(cpu.size(), 4u);
    EXPECT_EQ(cpu[2].id, "leftovers");
    EXPECT_EQ(cpu[2].sub, "1 process with no session");
    // The leftovers row has no processor figure to show, so it stands at 0 in this mode and shows
    // its summed memory in the other.
    EXPECT_EQ(cpu[2].label, "0%");
    EXPECT_EQ(cpu[2].value, 0);
    EXPECT_EQ(cpu[2].symbol, "custom.ghost");
    const std::vector<Leftover> two{one[0], Leftover(12, {12}, "jest", "/w", "w", now, 200 * MB)};
    const auto mem = whoRows(WhoMode::memory, groups(2), two, GB, std::nullopt, 10, now);
    EXPECT_EQ(mem[2].sub, "2 processes with no session");
    EXPECT_EQ(mem[2].label, "500 MB");
    // The leftovers are taken off the rest row too: the total in use, less their 500 MB, less the
    // 100 and 200 bytes of the two groups.
    EXPECT_EQ(mem[3].value, static_cast<double>(GB - 500 * MB - 300));
}

TEST(SpeedWho, RestIsNeverBelowZero) {
    // Readings taken at different moments can disagree. Three groups using 27 percent against a
    // busy figure of 5 would leave minus 22, which is raised to 0, as is the memory case with 600
    // of 100 bytes.
    const auto cpu = whoRows(WhoMode::cpu, groups(3), {}, 0, 5, 10, now);
    EXPECT_EQ(cpu.back().value, 0);
    EXPECT_EQ(cpu.back().label, "0%");
    const auto mem = whoRows(WhoMode::memory, groups(3), {}, 100, std::nullopt, 10, now);
    EXPECT_EQ(mem.back().value, 0);
    EXPECT_EQ(mem.back().label, "0 bytes");
    // With no groups and no busy reading there is still a rest row, at 0%.
    const auto none = whoRows(WhoMode::cpu, {}, {}, 0, std::nullopt, 10, now);
    EXPECT_EQ(none.back().label, "0%");
}

TEST(SpeedWho, BarsScaleToTheLargestWithAFloor) {
    std::vector<WhoRow> rows(3);
    rows[0].value = 100;
    rows[1].value = 0.2;
    rows[2].value = 0;
    // The largest value fills the bar. 0.2 of 100 would be 0.002, too thin to see, so it is raised
    // to 0.015, while a true zero gets no bar.
    EXPECT_EQ(whoFractions(rows), (std::vector<double>{1, 0.015, 0}));
    rows[1].value = 50;
    EXPECT_EQ(whoFractions(rows), (std::vector<double>{1, 0.5, 0}));
    for (auto& r : rows) r.value = 0;
    // With a largest value of 0 there is nothing to divide by, and the bars all stay empty.
    EXPECT_EQ(whoFractions(rows), (std::vector<double>{0, 0, 0}));
}

TEST(SpeedWho, SecondLineAndLook) {
    test::ScopedTz utc("UTC0");
    AppUsage day = group("day", 1, 1, "x.day");
    // Exactly one day old still shows the process count. One second more, as in the next group,
    // switches the line to "Open since".
    day.started = now - 86'400;
    AppUsage older = group("older", 0.9, 1, "x.older");
    older.started = now - 86'401;
    // Without a bundle and with the "proc:" prefix in its id, this group stands for a loose tool,
    // which gets the terminal symbol and its own colour.
    AppUsage loose = group("proc:node", 0.8, 1);
    loose.pids = {5};
    AppUsage services = group(Grouping::servicesKey, 0.7, 1);
    AppUsage claudeApp = group("claude", 0.6, 1, Grouping::claudeIdentifier);
    // The second line, the symbols and the names must not depend on the mode, so the same groups
    // are run through both. Five groups fit within the seven rows, so none is folded away.
    for (WhoMode mode : {WhoMode::cpu, WhoMode::memory}) {
        const auto rows = whoRows(mode, {day, older, loose, services, claudeApp}, {}, 0, 50, 8, now);
        auto row = [&](const std::string& id) {
            for (const auto& r : rows)
                if (r.id == id) return r;
            // A missing id gives an empty row, so the comparisons below fail with readable values
            // and do not stop the test.
            return WhoRow{};
        };
        EXPECT_EQ(row("day").sub, "2 processes");
        EXPECT_EQ(row("older").sub, "Open since Mar 16");
        EXPECT_EQ(row("older").symbol, "app");
        EXPECT_EQ(row("proc:node").sub, "1 process");
        EXPECT_EQ(row("proc:node").symbol, "terminal");
        EXPECT_EQ(row("proc:node").tint, AppColor::color(loose));
        EXPECT_EQ(row(Grouping::servicesKey).symbol, "gearshape.2");
        EXPECT_EQ(row(Grouping::servicesKey).tint, Palette::slate);
        EXPECT_EQ(row("claude").name, "Claude and what it runs");
        EXPECT_EQ(row("claude").sub, "Includes this session");
    }
}

TEST(SpeedWho, TotalsAndTipPerMode) {
    const std::int64_t sixteen = 16LL << 30;
    EXPECT_EQ(whoTotals(WhoMode::cpu, 49.5, 0, sixteen), "50% of the processor busy");
    // A missing reading and NaN both read as 0%, since this sentence has no form without a number.
    EXPECT_EQ(whoTotals(WhoMode::cpu, std::nullopt, 0, sixteen), "0% of the processor busy");
    EXPECT_EQ(whoTotals(WhoMode::cpu, nan, 0, sixteen), "0% of the processor busy");
    // In memory mode the processor figure of 20 is ignored, and the counted bytes are set against
    // the installed memory.
    EXPECT_EQ(whoTotals(WhoMode::memory, 20, 12'300'000'000, sixteen), "12.3 GB counted of 16 GB memory");
    EXPECT_EQ(whoTip(WhoMode::cpu, 8, sixteen, {}),
              "Each app with every helper it runs, measured over the last few seconds. 100% is all 8 cores.");
    EXPECT_EQ(whoTip(WhoMode::memory, 8, sixteen, {true, false, Compressor::none}),
              "Memory each app holds, with helpers added to their app. It can add up to more than your 16 GB because "
              "some of it is in swap on your disk.");
}

TEST(SpeedWho, NonFiniteCoresCountZero) {
    std::vector<AppUsage> apps{group("a", nan, 1), group("b", 0.5, 1)};
    // Here a group's cores and the busy total are both NaN. The group counts as 0 and falls behind
    // b, and the rest row ends at 0, so NaN reaches neither the order nor the labels.
    const auto rows = whoRows(WhoMode::cpu, apps, {}, 0, nan, 10, now);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"b", "a", "rest"}));
    EXPECT_EQ(rows[1].label, "0%");
    EXPECT_EQ(rows.back().value, 0);
}

}  // namespace
}  // namespace kestrova
