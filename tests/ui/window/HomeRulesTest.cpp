/*
 * Pins down the wording, thresholds and bar fractions of the Home screen by calling static
 * functions with plain values, so no window, model or clock is involved. Most tests are tables:
 * each row names its case in `what`, which `SCOPED_TRACE` prints on failure, and one loop runs the
 * same calls on every row. The tests go down the screen from headline and main card through the
 * health tiles to the recommendations, their impact bars and buttons, and end with the all clear
 * and checking cards. Small helpers build recommendations and apps with just the fields a rule
 * reads.
 */
#include "core/Fmt.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Colors.h"
#include "ui/window/AllClearCard.h"
#include "ui/window/CheckingCard.h"
#include "ui/window/HealthTiles.h"
#include "ui/window/HomeView.h"
#include "ui/window/ImpactRow.h"
#include "ui/window/RecText.h"

#include <cmath>
#include <limits>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kestrova {
namespace {

// Decimal units in 64 bits: 500 * GBs would overflow a 32-bit integer.
constexpr std::int64_t MBs = 1'000'000;
constexpr std::int64_t GBs = 1'000'000'000;
// The real minus sign, U+2212. A hyphen in an expected amount would not match.
const QString minus = QString(QChar(0x2212));

AppUsage slowApp(const std::string& name) {
    AppUsage a;
    a.id = "/opt/" + name;
    a.name = name;
    return a;
}

// `why` is made from the id, so a test can tell when a headline falls back to the recommendation's
// own reason.
Rec rec(const std::string& id, bool now, RecReason reason = RecReason::slow) {
    Rec r;
    r.id = id;
    r.now = now;
    r.reason = reason;
    r.why = "Because of " + id + ".";
    return r;
}

std::vector<std::string> ids(const std::vector<Rec>& recs) {
    std::vector<std::string> out;
    for (const auto& r : recs) out.push_back(r.id);
    return out;
}

// ---- headline

TEST(HomeHeadline, TitleAndSentenceFirstRuleWins) {
    const DiskInfo mac{"Macintosh HD", 500 * GBs, 3'200 * MBs};
    // One, two and three apps reach the three forms of the sentence: a single name, two names
    // joined with "and", and a bare count from three on.
    const std::vector<AppUsage> none, one{slowApp("Slack")}, two{slowApp("Alpha"), slowApp("Beta")},
        three{slowApp("A"), slowApp("B"), slowApp("C")};
    const std::string keeping = " keeping the processor busy in the background.";
    // The rows follow the order of the rules. Slow apps win over whatever the hero says, so three
    // of them under a disk hero still give the slow title. Without slow apps the hero's reason
    // decides: memory and disk have their own texts, other reasons show `why`. With neither,
    // nothing is urgent.
    const struct {
        const char* what;
        std::vector<AppUsage> slow;
        std::optional<Rec> hero;
        QString title, sentence;
    } cases[] = {
        {"no recs", none, std::nullopt, "Nothing urgent right now",
         "Kestrova keeps watching and tells you when something starts to slow your computer or fill your disk."},
        {"one slow app", one, std::nullopt, "Your computer is slow right now", QString::fromStdString("Slack is" + keeping)},
        {"Alpha and Beta", two, std::nullopt, "Your computer is slow right now",
         QString::fromStdString("Alpha and Beta are" + keeping)},
        {"3 slow apps under a disk hero", three, rec("space", true, RecReason::disk), "Your computer is slow right now",
         QString::fromStdString("3 apps you are not using are" + keeping)},
        {"memory hero", none, rec("leftovers", true, RecReason::memory), "Memory is tight",
         "Your computer is moving memory onto the disk, which makes switching apps slow."},
        {"disk hero", none, rec("space", true, RecReason::disk), "Free space is running low",
         "Only 3.2 GB is free on Macintosh HD."},
        {"a slow-reason hero without slow apps", none, rec("quit:x", true), "A few things would help",
         "Because of quit:x."},
        {"a waiting hero", none, rec("restart", true, RecReason::wait), "A few things would help",
         "Because of restart."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HomeView::title(c.slow, c.hero), c.title);
        // The swap places say that swap is on the disk and nothing is compressed, which is why the
        // memory row expects "onto the disk".
        EXPECT_EQ(HomeView::sentence(c.slow, c.hero, mac, {true, false, Compressor::none}), c.sentence);
    }
}

// Tight memory goes to swap where swap is: zram is compressed memory, not
// the disk; without swap nothing moves.
TEST(HomeHeadline, TightMemorySaysWhereSwapIs) {
    using C = Compressor;
    const auto hero = rec("leftovers", true, RecReason::memory);
    const DiskInfo disk{"", 500 * GBs, 300 * GBs};
    // In `SwapPlaces` the first flag is set for swap on the disk and the second for zram. The two
    // flags pick the sentence; zswap sits in front of a disk swap and leaves the wording as it is
    // for a plain swap file.
    const struct {
        const char* what;
        SwapPlaces places;
        QString sentence;
    } cases[] = {
        {"no swap", {}, "Your computer is running out of memory, which makes switching apps slow."},
        {"swap file", {true, false, C::none}, "Your computer is moving memory onto the disk, which makes switching apps slow."},
        {"swap partition, zswap on", {true, false, C::zswap},
         "Your computer is moving memory onto the disk, which makes switching apps slow."},
        {"zram only", {false, true, C::zram}, "Your computer is compressing memory into zram, which makes switching apps slow."},
        {"zram and a swap file", {true, true, C::zram},
         "Your computer is moving memory to zram and onto the disk, which makes switching apps slow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HomeView::sentence({}, hero, disk, c.places), c.sentence);
    }
}

// A disk without a label is "your disk", never its mount point.
TEST(HomeHeadline, TheDiskSentenceNamesTheLabelElseYourDisk) {
    const auto hero = rec("space", true, RecReason::disk);
    EXPECT_EQ(HomeView::sentence({}, hero, DiskInfo{"", 500 * GBs, 3'200 * MBs}, {}),
              "Only 3.2 GB is free on your disk.");
    EXPECT_EQ(HomeView::sentence({}, hero, DiskInfo{"Work", 500 * GBs, 3'200 * MBs}, {}),
              "Only 3.2 GB is free on Work.");
}

// The first recommendation marked `now` becomes the hero and later ones marked `now` go to next
// up, while the rest can wait. Order is kept within each group: from w (waiting), a, b, c the hero
// is a, next up is b and c, and w waits although it came first.
TEST(HomeHeadline, TheListSplitsIntoHeroNextUpAndCanWait) {
    const struct {
        const char* what;
        std::vector<Rec> recs;
        std::optional<std::string> hero;
        std::vector<std::string> nextUp, canWait;
    } cases[] = {
        {"no recs", {}, std::nullopt, {}, {}},
        {"only waiting recs", {rec("a", false), rec("b", false)}, std::nullopt, {}, {"a", "b"}},
        {"one for now", {rec("a", true), rec("b", false)}, "a", {}, {"b"}},
        {"in list order, waiting ones between", {rec("w", false), rec("a", true), rec("b", true), rec("c", true)},
         "a", {"b", "c"}, {"w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = HomeView::split(c.recs);
        EXPECT_EQ(s.hero ? std::optional<std::string>(s.hero->id) : std::nullopt, c.hero);
        EXPECT_EQ(ids(s.nextUp), c.nextUp);
        EXPECT_EQ(ids(s.canWait), c.canWait);
    }
}

TEST(HomeHeadline, FreedChipFromOneHundredMegabytes) {
    // The limit is inclusive: 100,000,000 bytes give a chip, one byte less gives none at all
    // rather than a chip with a small figure.
    EXPECT_EQ(HomeView::freedChip(100'000'000), QString("You freed 100 MB today"));
    EXPECT_EQ(HomeView::freedChip(99'999'999), std::nullopt);
    EXPECT_EQ(HomeView::freedChip(2'400 * MBs), QString("You freed 2.4 GB today"));
}

// ---- main card

TEST(HomeMainCard, HeroThenCheckingOnlyBeforeTheFirstScanEnds) {
    using C = HomeView::MainCard;
    // A hero wins even during a scan. Checking needs all three: no hero, a scan running and no
    // earlier scan on record. `Date(5)` just stands for an earlier scan, so a later scan keeps the
    // all clear card in place.
    const struct {
        const char* what;
        bool hero;
        std::optional<Date> lastScan;
        bool scanning;
        C card;
    } cases[] = {
        {"hero", true, std::nullopt, true, C::hero},
        {"first scan running", false, std::nullopt, true, C::checking},
        {"a later scan", false, Date(5), true, C::allClear},
        {"no scan ran yet and none runs", false, std::nullopt, false, C::allClear},
        {"after a scan", false, Date(5), false, C::allClear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HomeView::mainCard(c.hero, c.lastScan, c.scanning), c.card);
    }
    EXPECT_EQ(HomeView::eyebrow(C::hero).text, "Best next step");
    EXPECT_EQ(HomeView::eyebrow(C::hero).color, Palette::amber);
    EXPECT_EQ(HomeView::eyebrow(C::checking).text, "Checking");
    EXPECT_EQ(HomeView::eyebrow(C::checking).color, Palette::amber);
    EXPECT_EQ(HomeView::eyebrow(C::allClear).text, "All clear");
    EXPECT_EQ(HomeView::eyebrow(C::allClear).color, Palette::green);
}

// ---- tiles

TEST(HealthTiles, Speed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The status goes by the raw reading and the value by the rounded one, so 79.6 shows "80%" and
    // is still fine, while 80 is busy. Slow background apps win over a busy processor and are what
    // makes the tile pulse. A missing reading shows an ellipsis, but a reading that is not a
    // number shows 0%.
    const struct {
        const char* what;
        std::optional<double> cpu;
        std::size_t slow;
        QString status, value, sub;
        bool pulse;
    } cases[] = {
        {"no reading", std::nullopt, 0, "Fine", QString(QChar(0x2026)), "Nothing busy in the background", false},
        {"79.6 rounds up but stays fine", 79.6, 0, "Fine", "80%", "Nothing busy in the background", false},
        {"80 is busy", 80, 0, "Busy", "80%", "Busy with apps you are using", false},
        {"one slow app", 12, 1, "Slow", "12%", "1 app busy in the background", true},
        {"slow wins over busy", 95, 2, "Slow", "95%", "2 apps busy in the background", true},
        {"no reading with a slow app", std::nullopt, 1, "Slow", QString(QChar(0x2026)),
         "1 app busy in the background", true},
        {"not a number counts as 0", nan, 0, "Fine", "0%", "Nothing busy in the background", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TileLook t = SpeedTile::lookOf(c.cpu, c.slow);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.value, c.value);
        EXPECT_EQ(t.sub, c.sub);
        EXPECT_EQ(t.pulse, c.pulse);
        EXPECT_EQ(t.unit, "of the processor busy");
    }
}

TEST(HealthTiles, Memory) {
    using C = Compressor;
    const SwapPlaces none{}, file{true, false, C::none}, zswap{true, false, C::zswap}, zram{false, true, C::zram},
        both{true, true, C::zram};
    // Pressure alone sets the status: 3 GB of swap at pressure 1 is still fine. With zswap or
    // zram, swap is named from exactly 1 GB on and the compressor's own size below that. Without a
    // compressor any of the swap amounts above 0 is named, and 0 reads as nothing swapped out.
    const struct {
        const char* what;
        std::int64_t pressure, swap;
        SwapPlaces places;
        QString status, sub;
    } cases[] = {
        {"pressure 1", 1, 0, zswap, "Fine", "zswap takes 2.1 GB"},
        {"pressure 2", 2, 0, zswap, "Tight", "zswap takes 2.1 GB"},
        {"pressure 4", 4, 0, zswap, "Critical", "zswap takes 2.1 GB"},
        {"swap of exactly 1 GB", 1, 1'000'000'000, zswap, "Fine", "1.0 GB swapped to your disk"},
        {"swap just under", 1, 999'999'999, zswap, "Fine", "zswap takes 2.1 GB"},
        // Without zram or zswap nothing is said of compression; zram is not the disk.
        {"no swap", 1, 0, none, "Fine", "Nothing swapped out"},
        {"swap file, nothing in it", 1, 0, file, "Fine", "Nothing swapped out"},
        {"swap file, a little in it", 1, 300'000'000, file, "Fine", "300 MB swapped to your disk"},
        {"swap file, much in it", 1, 3'000'000'000, file, "Fine", "3.0 GB swapped to your disk"},
        {"zram, a little in it", 1, 300'000'000, zram, "Fine", "zram takes 2.1 GB"},
        {"zram, much in it", 1, 3'000'000'000, zram, "Fine", "3.0 GB swapped to zram"},
        {"zram and a file", 1, 3'000'000'000, both, "Fine", "3.0 GB swapped to zram and your disk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows without a compressor also get 2.1 GB, in the zswap field. Their texts leave it out,
        // which shows that the compressor named in `swapPlaces` decides, not the stored size.
        Vitals v(0);
        v.pressure = c.pressure;
        v.swapUsed = c.swap;
        v.swapPlaces = c.places;
        (c.places.compressor == C::zram ? v.compressed.zram : v.compressed.zswap) = 2'100 * MBs;
        v.freePercent = 37;
        const TileLook t = MemoryTile::lookOf(v);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.sub, c.sub);
        EXPECT_EQ(t.value, "37%");
        EXPECT_FALSE(t.pulse);
    }
    const auto s = MemoryTile::segments(37);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].id, "used");
    EXPECT_DOUBLE_EQ(s[0].fraction, 0.63);
    EXPECT_DOUBLE_EQ(s[1].fraction, 0.37);
}

TEST(HealthTiles, Disk) {
    // The tests choose a pace by the days it should last: free space divided by 4.5 gives 4.5
    // days.
    const auto pace = [](double perDay) { return std::optional<Pace>(Pace{perDay, 7, 0}); };
    const DiskInfo d{"Home", 500 * GBs, 10 * GBs};
    // Free space sets the status, with limits that belong to the better side: 5 GB is low and a
    // byte less is very low, while 10 GB is OK even when it would fill within a day. Days are cut,
    // not rounded, so 1.9 gives 1 and 4.5 gives 4; below 1 the text says "within a day". At 50 MB
    // a day 10 GB would last 200 days, and no pace is mentioned. An infinite pace divides to 0
    // days.
    const struct {
        const char* what;
        DiskInfo disk;
        bool scanned;
        std::optional<Pace> pace;
        QString status, sub;
    } cases[] = {
        {"just under 5 GB", {"Home", 500 * GBs, 5 * GBs - 1}, true, std::nullopt, "Very low", "12.0 GB can go"},
        {"5 GB is low", {"Home", 500 * GBs, 5 * GBs}, true, std::nullopt, "Low", "12.0 GB can go"},
        {"10 GB is OK", d, true, std::nullopt, "OK", "12.0 GB can go"},
        {"before the first scan", d, false, std::nullopt, "OK", "Measuring what can go"},
        {"0.6 days before the first scan", d, false, pace(10 * GBs / 0.6), "OK",
         "Could fill within a day, measuring what can go"},
        {"1.9 days", d, true, pace(10 * GBs / 1.9), "OK", "About 1 day at your pace, 12.0 GB can go"},
        {"4.5 days", d, true, pace(10 * GBs / 4.5), "OK", "About 4 days at your pace, 12.0 GB can go"},
        {"not filling", d, true, pace(50'000'000), "OK", "12.0 GB can go"},
        {"an endless pace counts as 0 days", d, true, pace(std::numeric_limits<double>::infinity()), "OK",
         "Could fill within a day, 12.0 GB can go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 12 GB that can go is passed in every row, so the row before the first scan also
        // shows that the figure is held back until a scan has ended.
        const TileLook t = DiskTile::lookOf(c.disk, c.scanned, 12 * GBs, c.pace);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.sub, c.sub);
    }
    const TileLook t = DiskTile::lookOf(d, true, 0, std::nullopt);
    EXPECT_EQ(t.value, "10.0 GB");
    EXPECT_EQ(t.unit, "free of 500 GB");
}

// While the home is away the tile keeps the last reading of its disk and
// says so, whatever that reading was.
TEST(HealthTiles, DiskKeepsTheLastReadingWhileTheHomeIsAway) {
    const auto pace = [](double perDay) { return std::optional<Pace>(Pace{perDay, 7, 0}); };
    // The 3 GB disk would read "Very low" and the pace about 4 days, yet both disks must read
    // "Away" with neither pace nor cleanable size. The free space stays on show because it is the
    // last thing known.
    for (const DiskInfo& d : {DiskInfo{"Home", 500 * GBs, 100 * GBs}, DiskInfo{"Home", 500 * GBs, 3 * GBs}}) {
        const TileLook t = DiskTile::lookOf(d, true, 12 * GBs, pace(d.available / 4.5), false, true);
        EXPECT_EQ(t.status, "Away");
        EXPECT_EQ(t.value.toStdString(), Fmt::bytes(d.available));
        EXPECT_EQ(t.unit, "free of 500 GB");
        EXPECT_EQ(t.sub, "As last read: your home folder is away");
    }
}

// A scan that could not read the home folder gives no figure of what can
// go, only what is known: the free space and the pace.
TEST(HealthTiles, DiskSaysNothingOfAnUnreadableHome) {
    const DiskInfo d{"Home", 500 * GBs, 100 * GBs};
    const auto pace = [](double perDay) { return std::optional<Pace>(Pace{perDay, 7, 0}); };
    const struct {
        const char* what;
        std::optional<Pace> pace;
        QString sub;
    } cases[] = {
        {"no pace", std::nullopt, "Could not measure what can go"},
        {"filling", pace(100 * GBs / 4.5), "About 4 days at your pace, could not measure what can go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fifth argument marks the home folder as unreadable. The cleanable size is 0 here,
        // and the text must say that it could not be measured instead of giving it as a result.
        const TileLook t = DiskTile::lookOf(d, true, 0, c.pace, true);
        EXPECT_EQ(t.sub, c.sub);
    }
}

// Segments come as other, can go, free. Of 100 with 40 free, 60 is used; with 10 cleanable that
// splits into 50 and 10. With 80 cleanable, other stops at 0 and does not turn negative, while the
// 80 itself is not cut down, so the fractions add up to 1.2.
TEST(HealthTiles, DiskBar) {
    const auto fractions = [](const std::vector<BarSegment>& s) {
        std::vector<double> out;
        for (const auto& x : s) out.push_back(x.fraction);
        return out;
    };
    // Other is what is used less what can go; can counts only after a scan.
    EXPECT_EQ(fractions(DiskTile::segments({"Home", 100, 40}, true, 10)), (std::vector<double>{0.5, 0.1, 0.4}));
    EXPECT_EQ(fractions(DiskTile::segments({"Home", 100, 40}, false, 10)), (std::vector<double>{0.6, 0, 0.4}));
    // Cleanable above used: other is 0.
    EXPECT_EQ(fractions(DiskTile::segments({"Home", 100, 40}, true, 80)), (std::vector<double>{0, 0.8, 0.4}));
    // A total of 0 divides by 1.
    EXPECT_EQ(fractions(DiskTile::segments({"Home", 0, 0}, true, 0)), (std::vector<double>{0, 0, 0}));
}

// ---- hero

TEST(HeroLabel, FollowsTheFixThenTheArmedKey) {
    Rec r = rec("relaunch:chrome", true, RecReason::memory);
    r.actionLabel = "Relaunch Google Chrome";
    r.shortLabel = "Relaunch Now";
    r.busyLabel = "Relaunching";
    r.doneLabel = "Relaunched";
    // An armed key is "rec:" followed by the whole id. This id has a colon of its own, so the key
    // must not be split at the last one.
    const std::optional<std::string> mine = "rec:relaunch:chrome", other = "rec:leftovers";
    // A running state wins over arming: the queued row has its own key armed and still says that
    // it waits. Without a state, the recommendation's own key asks for the second click, and
    // someone else's key changes nothing.
    const struct {
        const char* what;
        std::optional<RecState> state;
        std::optional<std::string> armed;
        QString label;
    } cases[] = {
        {"idle", std::nullopt, std::nullopt, "Relaunch Google Chrome"},
        {"armed: the whole short label lower-cased", std::nullopt, mine, "Click again to relaunch now"},
        {"another key armed", std::nullopt, other, "Relaunch Google Chrome"},
        {"queued", RecState::queued, mine, "Waiting its turn"},
        {"busy", RecState::busy, std::nullopt, "Relaunching"},
        {"done", RecState::done, std::nullopt, "Relaunched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecText::heroLabel(r, c.state, c.armed), c.label);
    }
}

TEST(HeroLabel, DoneLineCapitalisesOnlyTheFirstCharacter) {
    // The effect is put between "Done. " and a full stop with its first character raised. The rest
    // must stay as it is, or "GB" would lose its capitals; a leading digit has no capital and
    // passes unchanged.
    const struct {
        std::string effect;
        QString line;
    } cases[] = {
        {"a fresh start for 4.6 GB, with your tabs", "Done. A fresh start for 4.6 GB, with your tabs."},
        {"33% of the processor back", "Done. 33% of the processor back."},
        {"Up to 3.4 GB of disk back", "Done. Up to 3.4 GB of disk back."},
        {"", "Done. ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        Rec r;
        r.effect = c.effect;
        EXPECT_EQ(RecText::doneLine(r), c.line);
    }
}

// ---- impact

TEST(Impact, Amounts) {
    Rec cpu = rec("quit:x", true);
    cpu.impact = RecImpact::cpu("x");
    // The share is cut to whole percent, so 37.9 gives 37, unlike the speed tile, which rounds.
    // Values that are not finite count as 0, as they have no whole number to convert to.
    cpu.cpuShare = 37.9;
    EXPECT_EQ(ImpactRow::amount(cpu, 0), minus + "37%");
    cpu.cpuShare = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ImpactRow::amount(cpu, 0), minus + "0%") << "not a number counts as 0";
    cpu.cpuShare = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ImpactRow::amount(cpu, 0), minus + "0%");

    Rec mem = rec("leftovers", true, RecReason::memory);
    mem.impact = RecImpact::memory("leftovers");
    // 1,050 MB is 1.05 GB and shows as 1.1. Stopping leftovers carries a minus, since that memory
    // is given back; relaunching and quitting show the same size without a sign.
    mem.memory = 1'050 * MBs;
    mem.action = RecAction::stopLeftovers();
    EXPECT_EQ(ImpactRow::amount(mem, 0), minus + "1.1 GB");
    mem.action = RecAction::relaunch("x");
    EXPECT_EQ(ImpactRow::amount(mem, 0), "1.1 GB");
    mem.action = RecAction::quit("x");
    EXPECT_EQ(ImpactRow::amount(mem, 0), "1.1 GB");

    Rec disk = rec("caches", true, RecReason::disk);
    disk.impact = RecImpact::disk(6 * GBs);
    EXPECT_EQ(ImpactRow::amount(disk, 0), "+6.0 GB");

    Rec swap = rec("restart", false, RecReason::wait);
    swap.impact = RecImpact::swap();
    // The second argument is the swap in use, and this is the kind that shows it. The calls above
    // pass 0 because their amounts come from the recommendation.
    EXPECT_EQ(ImpactRow::amount(swap, 3'400 * MBs), "3.4 GB");

    EXPECT_EQ(ImpactRow::kindLabel(RecImpact::Kind::cpu), "Processor now");
    EXPECT_EQ(ImpactRow::kindLabel(RecImpact::Kind::memory), "Memory in use");
    EXPECT_EQ(ImpactRow::kindLabel(RecImpact::Kind::disk), "Free space");
    EXPECT_EQ(ImpactRow::kindLabel(RecImpact::Kind::swap), "Swap in use");
}

AppUsage withMemory(const std::string& id, std::int64_t memory) {
    AppUsage a;
    a.id = id;
    a.memory = memory;
    return a;
}

// What the segment tests compare: the id, the share and whether the segment wears the tint,
// without the other fields of a `BarSegment`.
struct Seg {
    QString id;
    double fraction;
    bool tinted;
    bool operator==(const Seg&) const = default;
};

std::vector<Seg> look(const std::vector<BarSegment>& s, const QColor& tint) {
    std::vector<Seg> out;
    for (const auto& x : s) out.push_back({x.id, std::round(x.fraction * 1000) / 1000, x.color == tint});
    return out;
}

TEST(Impact, MemorySegments) {
    const QColor tint = Colors::q(Palette::browser);
    const std::vector<Leftover> noTrees;
    // No applications and no leftovers: the rest fills the bar.
    EXPECT_EQ(look(ImpactRow::memorySegments("x", tint, {}, noTrees, 0), tint),
              (std::vector<Seg>{{"rest", 1, false}}));

    // Six applications summing to the whole: no rest.
    std::vector<AppUsage> six;
    // Four applications of 100 and two of 200 make up the 800 in use. The two big ones take 0.25
    // each and move to the front, the others take 0.125 in their given order, and no rest segment
    // is added.
    for (int i = 0; i < 6; ++i) six.push_back(withMemory("a" + std::to_string(i), i < 4 ? 100 : 200));
    const auto full = ImpactRow::memorySegments("a2", tint, six, noTrees, 800);
    EXPECT_EQ(look(full, tint), (std::vector<Seg>{{"a4", 0.25, false},
                                                  {"a5", 0.25, false},
                                                  {"a0", 0.125, false},
                                                  {"a1", 0.125, false},
                                                  {"a2", 0.125, true},
                                                  {"a3", 0.125, false}}));

    // Biggest first, ties in the monitor's order; the seventh is part of the rest.
    std::vector<AppUsage> seven{withMemory("small", 10), withMemory("b", 100), withMemory("c", 100),
                                withMemory("d", 50),     withMemory("e", 60),  withMemory("f", 70),
                                withMemory("g", 80)};
    // The six biggest hold 460 of 1,000, so the rest is 540 and includes the 10 of "small". The
    // tint was asked for "small", which has no segment of its own, so nothing in the bar is
    // tinted.
    EXPECT_EQ(look(ImpactRow::memorySegments("small", tint, seven, noTrees, 1000), tint),
              (std::vector<Seg>{{"b", 0.1, false},
                                {"c", 0.1, false},
                                {"g", 0.08, false},
                                {"f", 0.07, false},
                                {"e", 0.06, false},
                                {"d", 0.05, false},
                                {"rest", 0.54, false}}));

    // Leftovers tinted for their own recommendation; missing when they hold nothing.
    const std::vector<Leftover> trees{Leftover(1, {1}, "vite", "/w", "w", 0, 200),
                                      Leftover(2, {2}, "jest", "/w", "w", 0, 100)};
    // The two trees are added into one segment, 200 + 100 of 1,000, placed after the applications
    // and before the rest.
    EXPECT_EQ(look(ImpactRow::memorySegments("leftovers", tint, {withMemory("b", 500)}, trees, 1000), tint),
              (std::vector<Seg>{{"b", 0.5, false}, {"leftovers", 0.3, true}, {"rest", 0.2, false}}));
    const std::vector<Leftover> empty{Leftover(1, {1}, "vite", "/w", "w", 0, 0)};
    EXPECT_EQ(look(ImpactRow::memorySegments("leftovers", tint, {withMemory("b", 500)}, empty, 1000), tint),
              (std::vector<Seg>{{"b", 0.5, false}, {"rest", 0.5, false}}));
}

TEST(Impact, DiskAndSwapBars) {
    // The first argument is what would be freed and the second what is free now. The bar stands
    // for the free space afterwards: 6 of 8 GB is there already and 2 of 8 is gained.
    const auto disk = ImpactRow::diskSegments(2 * GBs, 6 * GBs);
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0].id, "free");
    EXPECT_DOUBLE_EQ(disk[0].fraction, 0.75);
    EXPECT_EQ(disk[1].id, "gain");
    EXPECT_DOUBLE_EQ(disk[1].fraction, 0.25);
    // 0 freed on a volume with 0 free: two empty segments, no division by 0.
    const auto zero = ImpactRow::diskSegments(0, 0);
    EXPECT_EQ(zero[0].fraction, 0);
    EXPECT_EQ(zero[1].fraction, 0);

    const auto swap = ImpactRow::swapSegments(3 * GBs, 4 * GBs);
    ASSERT_EQ(swap.size(), 1u);
    EXPECT_TRUE(swap[0].striped);
    EXPECT_DOUBLE_EQ(swap[0].fraction, 0.75);
    // With a total of 0 the share is 0 instead of a division by zero, and the segment stays in the
    // list with its stripes.
    const auto noTotal = ImpactRow::swapSegments(3 * GBs, 0);
    EXPECT_EQ(noTotal[0].fraction, 0);
    EXPECT_TRUE(noTotal[0].striped);
}

// ---- panels

Rec titled(const std::string& title, RecAction action = RecAction::quit("x")) {
    Rec r;
    r.title = title;
    r.action = std::move(action);
    return r;
}

TEST(RecPanels, SafeTip) {
    // Quitting and stopping titles are turned from an order into a statement, "Quit" into "Quits".
    // The first keeps its capital and later ones start in lower case, while app names keep theirs.
    // No safe recommendation gives no tip at all, not even the closing sentence.
    const struct {
        const char* what;
        std::vector<Rec> safe;
        QString tip;
    } cases[] = {
        {"Quit Slack and Quit Zoom", {titled("Quit Slack"), titled("Quit Zoom")},
         "Quits Slack and quits Zoom. None of them has anything to save."},
        {"Stop 2 leftovers", {titled("Stop 2 leftovers", RecAction::stopLeftovers())},
         "Stops 2 leftovers. None of them has anything to save."},
        {"Relaunch Chrome", {titled("Relaunch Chrome", RecAction::relaunch("c"))},
         "Relaunch chrome. None of them has anything to save."},
        {"three joined with a comma and an and",
         {titled("Quit Weather"), titled("Quit Clipboard Sync"),
          titled("Stop 2 leftover processes", RecAction::stopLeftovers())},
         "Quits Weather, quits Clipboard Sync and stops 2 leftover processes. None of them has anything to save."},
        {"no safe rec", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecText::safeTip(c.safe), c.tip);
    }
}

TEST(RecPanels, BatchButton) {
    // Without a running batch the button needs at least two safe recommendations. While one runs
    // it stays even if no safe ones are left to count, so that its progress does not vanish
    // halfway.
    EXPECT_FALSE(RecText::showsBatch(std::nullopt, 0));
    EXPECT_FALSE(RecText::showsBatch(std::nullopt, 1)) << "one safe gives none";
    EXPECT_TRUE(RecText::showsBatch(std::nullopt, 2));
    EXPECT_TRUE(RecText::showsBatch(BatchProgress{2, 3}, 0)) << "shown for the whole batch";
    EXPECT_EQ(RecText::batchLabel(std::nullopt, 2), "Do the 2 safe ones");
    // The label names the item being worked on, one more than those done: 0 of 3 done reads "1 of
    // 3". At 3 done it is held at the total and does not read "4 of 3".
    EXPECT_EQ(RecText::batchLabel(BatchProgress{0, 3}, 0), "Working, 1 of 3");
    EXPECT_EQ(RecText::batchLabel(BatchProgress{1, 3}, 0), "Working, 2 of 3");
    EXPECT_EQ(RecText::batchLabel(BatchProgress{2, 3}, 0), "Working, 3 of 3");
    EXPECT_EQ(RecText::batchLabel(BatchProgress{3, 3}, 0), "Working, 3 of 3") << "held at the end";
}

TEST(RecPanels, RowButtonByState) {
    Rec r = rec("idle-projects", false, RecReason::wait);
    r.shortLabel = "Free";
    r.busyLabel = "Freeing";
    r.doneLabel = "Freed";
    using M = RecText::RowMark;
    const std::optional<std::string> mine = "rec:idle-projects", other = "rec:leftovers";
    // A button is its mark, its label and whether it is armed. Arming changes the text and the
    // flag but brings no mark; queued, busy and done each have their own mark and are not armed.
    const struct {
        const char* what;
        std::optional<RecState> state;
        std::optional<std::string> armed;
        RecText::RowButton button;
    } cases[] = {
        {"idle", std::nullopt, std::nullopt, {M::none, "Free", false}},
        {"armed", std::nullopt, mine, {M::none, "Click again", true}},
        {"another key armed", std::nullopt, other, {M::none, "Free", false}},
        {"queued", RecState::queued, std::nullopt, {M::clock, "Queued", false}},
        {"busy", RecState::busy, std::nullopt, {M::spinner, "Freeing", false}},
        {"done", RecState::done, std::nullopt, {M::check, "Freed", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecText::rowButton(r, c.state, c.armed), c.button);
    }
}

// ---- all clear and checking

TEST(AllClear, DistinctTextsInPlainOrder) {
    EXPECT_EQ(AllClearCard::labels({"Caches cleared", "Caches cleared"}), QStringList{"Caches cleared"});
    // Plain order compares character codes, where Z comes before a. An order that ignores case
    // would put "a quit" first.
    EXPECT_EQ(AllClearCard::labels({"b quit", "Zoom quit", "a quit", "Alpha quit"}),
              (QStringList{"Alpha quit", "Zoom quit", "a quit", "b quit"}))
        << "capitals first";
    EXPECT_EQ(AllClearCard::sentence(false),
              "Kestrova keeps watching and tells you when something starts to slow your computer.");
    EXPECT_EQ(AllClearCard::sentence(true),
              "Here is what you fixed today. Kestrova keeps watching and tells you when something starts to slow "
              "your computer.");
}

TEST(Checking, ProgressLine) {
    // The locale is passed in, so the comma in "12,480" does not depend on the settings of the
    // machine.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const auto at = [](ScanProgress::Stage stage, int checked, int done, int total) {
        ScanProgress p;
        p.stage = stage;
        p.checked = checked;
        p.done = done;
        p.total = total;
        return p;
    };
    using S = ScanProgress::Stage;
    EXPECT_EQ(CheckingCard::progressLine(at(S::finding, 0, 0, 0), us), "Starting");
    EXPECT_EQ(CheckingCard::progressLine(at(S::finding, 1, 0, 0), us), "1 folders looked at");
    EXPECT_EQ(CheckingCard::progressLine(at(S::finding, 12'480, 0, 0), us), "12,480 folders looked at");
    // While measuring, the line counts `done` of `total` and leaves out the 12,480 folders found
    // before. These figures are not grouped, so 1200 has no comma although the same locale is
    // passed.
    EXPECT_EQ(CheckingCard::progressLine(at(S::measuring, 12'480, 37, 120), us), "Measuring 37 of 120");
    EXPECT_EQ(CheckingCard::progressLine(at(S::measuring, 0, 1200, 1500), us), "Measuring 1200 of 1500")
        << "plain whole numbers";
}

}  // namespace
}  // namespace kestrova
