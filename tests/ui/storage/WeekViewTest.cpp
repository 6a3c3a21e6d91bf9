/*
 * Checks the weekly storage tab against a model whose clock, executor and disk reading the test
 * controls. A test may seed the history file, then calls `make()` for the model and `open()` for
 * the view, in that order, since each is built on the one before. It then changes the model or
 * clicks widgets, and reads back texts, bars and selection. Widgets are replaced and animated, so
 * some reads need `flushDeletes()` or `advance()` first. Expected dates and figures follow from
 * the fixed start time, the UTC zone and the totals in `fortnight()`.
 */
#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Units.h"
#include "engine/storage/History.h"
#include "core/CalendarDay.h"
#include "engine/monitor/ProbeSource.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/ScopedTz.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Tooltip.h"
#include "ui/storage/DayPanels.h"
#include "ui/storage/GrowthChart.h"
#include "ui/storage/RunwayPanel.h"
#include "ui/storage/WeekView.h"

#include <fstream>

namespace kestrova {
namespace {

struct NoProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

// `findChildren` is recursive and keeps Qt's child order, so comparing the whole list also checks
// that no label is extra and that the order is right.
QStringList labelTexts(const QWidget* w) {
    QStringList out;
    for (const auto* l : w->findChildren<Label*>()) out << l->text();
    return out;
}

QStringList headings(const QWidget* w) {
    QStringList out;
    for (const auto* h : w->findChildren<HeadingRow*>()) out << h->title() + " | " + h->figure();
    return out;
}

// The growth scan hands back `report`; nothing else is asked of it here.
struct GrowthWork final : RefreshWork {
    // `growth()` returns a copy of this whatever date it is given, so a test has to fill it before
    // the executor runs the scan.
    GrowthReport report;
    std::optional<Processes> processes() override { return std::nullopt; }
    std::vector<ProjectCard> projects(const std::vector<CleanItem>&, const Processes&) override { return {}; }
    std::optional<SharedPackages> sharedPackages(const ProjectCard&) override { return std::nullopt; }
    std::optional<GrowthReport> growth(Date) override { return report; }
    StorageReport measureStorage(const ScanToken&, const std::function<void(const StorageReport&)>&) override {
        return {};
    }
};

// A model on a manual clock and executor, 50 GB free, its history in a
// temp folder.
class WeekViewTest : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;  // Tue 14 Nov 2023 22:13 UTC

    void SetUp() override { test::designApp(); }
    // The view goes while the model, monitor and clock it was built on are still alive. The flush
    // then clears widgets queued for deletion, so none is left for the next test.
    void TearDown() override {
        view.reset();
        test::flushDeletes();
    }

    std::string supportDir() { return tree.folder("support"); }
    // Writes a history file before the model (and its history) are made.
    void seedHistory(const HistoryData& data) { std::ofstream(supportDir() + "/history.json") << *data.encode(); }

    // Call it once per test, after any `seedHistory()`. The model gets plain pointers to the
    // history, clock, scheduler, executor and work, which the fixture owns; a second call would
    // destroy the history while the first model still points to it.
    AppModel& make() {
        history = std::make_unique<History>(supportDir(), clock);
        ModelServices s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.executor = &executor;
        s.history = history.get();
        s.work = &work;
        s.readDisk = [] { return DiskInfo{"Home", 500 * GB, 50 * GB}; };
        s.env.home = tree.folder("home");
        s.env.xdgDataHome = tree.folder("home/.local/share");
        s.env.xdgConfigHome = tree.folder("home/.config");
        s.env.xdgCacheHome = tree.folder("home/.cache");
        s.env.logPath = tree.path("log.txt");
        model = std::make_unique<AppModel>(std::move(s));
        return *model;
    }

    test::FakeTree tree{"week"};
    // Members are destroyed in reverse order of declaration: the model goes before the history,
    // and both before the clock, scheduler, executor and work. Keep that order when adding a
    // member.
    ManualClock clock{t0};
    test::VirtualScheduler scheduler{clock};
    test::ManualExecutor executor;
    GrowthWork work;
    std::unique_ptr<History> history;
    std::unique_ptr<AppModel> model;
    // Moves the shared animation timeline, which is not `clock`: fades and highlights progress
    // while today stays Nov 14.
    static void advance(double s) { Timeline::shared().advance(s); }

    // 14 days ending today; day i holds i × 100 MB in its places, the 4th
    // day (index 3) only 3 MB of buckets and no places.
    GrowthReport fortnight() {
        GrowthReport r;
        for (int i = 0; i < 14; ++i) {
            GrowthDay d;
            // Day 13 has offset 0, which is today, and day 0 has offset 13, which is Nov 1. So day
            // 3 is Sat, Nov 4 and day 5 is Mon, Nov 6.
            d.date = localDayStart(clock.now(), 13 - i).value();
            // The totals of day i add up to i × 100 MB, while its two listed places hold i × 61
            // MB. Day 13 thus has 1.3 GB in all, 780 MB of it npm packages.
            d.buckets = {i * 60 * MB, i * 40 * MB, 0, 0};
            if (i != 3) {
                d.top = {{"npm packages", "~/.npm", i * 60 * MB, GrowthBucket::projects},
                         {"pip cache", "~/.cache/pip", i * MB, GrowthBucket::appData}};
            } else {
                // Replaces the 300 MB of totals with 3 MB and leaves `top` empty: a day with a
                // figure for its heading but no place to list.
                d.buckets = {3 * MB};
            }
            r.days.push_back(d);
        }
        r.biggest = {{"npm packages", "~/.npm", 4 * GB, GrowthBucket::projects}};
        return r;
    }

    WeekView& open() {
        view = std::make_unique<WeekView>(*model, mon, clock);
        view->resize(1060, 700);
        return *view;
    }

    // Set before a test body runs, so `localDayStart` and the day names come out alike whatever
    // the zone of the machine.
    test::ScopedTz utc{"UTC0"};
    NoProbes probes;
    Monitor mon{clock, nullptr, nullptr, probes};
    std::unique_ptr<WeekView> view;
};

// growth absent or present, growthRunning false or true: what shows below
// the runway, which is always there.
TEST_F(WeekViewTest, TheFourStatesBelowTheRunway) {
    auto& m = make();
    auto& v = open();
    // Sums up in one string what stands below the runway, after settling pending deletions. It
    // asks the spinner for `isHidden()` because the view is not shown here, and `isVisible()`
    // would be false for a child of an unshown window whatever its own setting.
    const auto state = [&] {
        test::flushDeletes();
        QString s;
        if (v.card()) s += v.measureButton() ? "card+measure" : v.cardSpinner() ? "card+spinner" : "card";
        if (v.chart()) s += QString("chart") + (v.chart()->spinner()->isHidden() ? "" : "+spinner");
        if (v.dayPanel() && v.biggest()) s += "+details";
        return s;
    };
    EXPECT_EQ(state(), "card+measure");
    EXPECT_TRUE(labelTexts(v.card()).contains("Kestrova has not measured the last 14 days yet."));
    m.setGrowthRunning(true);
    EXPECT_EQ(state(), "card+spinner");
    EXPECT_TRUE(labelTexts(v.card()).contains(
        "Measuring the files made in the last 14 days. This takes a minute or two, in the background."));
    m.setGrowth(fortnight());
    EXPECT_EQ(state(), "chart+spinner+details") << "the old report stays while a new scan runs";
    m.setGrowthRunning(false);
    EXPECT_EQ(state(), "chart+details");
    m.setGrowth(std::nullopt);
    EXPECT_EQ(state(), "card+measure");
    EXPECT_NE(v.runway(), nullptr);
    EXPECT_EQ(executor.pending(), 0u) << "showing the tab starts nothing";
}

TEST_F(WeekViewTest, MeasureNowStartsOneGrowthScanAndTheChartFollowsWithTodaySelected) {
    auto& m = make();
    work.report = fortnight();
    auto& v = open();
    v.measureButton()->click();
    // The click queues the scan without running it: the job waits in the manual executor until
    // `finishAll()`, which leaves time to check the spinner.
    EXPECT_TRUE(m.growthRunning());
    EXPECT_EQ(executor.pending(), 1u) << "refreshGrowth once";
    test::flushDeletes();
    EXPECT_NE(v.cardSpinner(), nullptr) << "the spinner at once";
    EXPECT_EQ(v.measureButton(), nullptr);
    executor.finishAll();
    test::flushDeletes();
    ASSERT_NE(v.chart(), nullptr);
    EXPECT_EQ(v.card(), nullptr);
    EXPECT_EQ(v.chart()->bars().size(), 14u);
    EXPECT_TRUE(v.chart()->bars()[13]->selected());
    EXPECT_EQ(v.chart()->boldLabel(), 13);
    EXPECT_EQ(v.dayPanel()->shownIndex(), 13);
}

TEST_F(WeekViewTest, ClicksSelectADayAndHoverKeepsTheSelectedHighlight) {
    auto& m = make();
    m.setGrowth(fortnight());
    auto& v = open();
    GrowthChart* chart = v.chart();
    EXPECT_EQ(chart->dayLabels().back(), "Today");
    EXPECT_EQ(chart->dayLabels().front(), "Nov 1");
    EXPECT_EQ(chart->dayLabels()[1], "2");
    chart->bars()[4]->click();
    EXPECT_EQ(m.weekDay(), 4);
    // Lets the highlight come to rest, since the exact values hold at the end of its move: 0.09
    // selected, 0.05 hovered, 0 for neither.
    advance(2);
    EXPECT_EQ(chart->boldLabel(), 4);
    EXPECT_DOUBLE_EQ(chart->bars()[4]->highlight(), 0.09);
    EXPECT_DOUBLE_EQ(chart->bars()[13]->highlight(), 0);
    chart->bars()[4]->setHovered(true);
    chart->bars()[5]->setHovered(true);
    advance(1);
    EXPECT_DOUBLE_EQ(chart->bars()[4]->highlight(), 0.09) << "a selected bar under the pointer";
    EXPECT_DOUBLE_EQ(chart->bars()[5]->highlight(), 0.05);
    chart->bars()[4]->click();
    EXPECT_EQ(m.weekDay(), 4) << "the selected day stays selected";
    EXPECT_EQ(chart->bars()[3]->hint()->text(), "Sat, Nov 4: nothing new");
    EXPECT_EQ(chart->bars()[13]->hint()->text(),
              "Today, Nov 14: 1.3 GB. Most of it: npm packages, 780 MB.");
}

TEST_F(WeekViewTest, TheDayPanelFollowsTheSelectionWithAFade) {
    auto& m = make();
    m.setGrowth(fortnight());
    auto& v = open();
    DayPanel* day = v.dayPanel();
    EXPECT_EQ(headings(day->card()), QStringList{"Today, Nov 14 | 1.3 GB new so far"});
    // The old card lives on while it fades, so the new card cannot have been given the same
    // address and the comparison below means something.
    QWidget* todayCard = day->card();
    m.setWeekDay(5);
    EXPECT_NE(day->card(), todayCard) << "a new card for a new day";
    EXPECT_EQ(headings(day->card()), QStringList{"Mon, Nov 6 | 500 MB new"});
    const auto rows = day->card()->findChildren<PlaceRow*>();
    ASSERT_EQ(rows.size(), 2);
    // Bars are measured against the day's biggest place. Here 300 of 300 MB fills the bar, while 5
    // of 300 would be about 0.017 and is lifted to 0.04.
    EXPECT_DOUBLE_EQ(rows[0]->bar()->segments().front().fraction, 1.0);
    EXPECT_DOUBLE_EQ(rows[1]->bar()->segments().front().fraction, 0.04) << "5 MB of 300 MB still shows 4 %";
    advance(2);
    test::flushDeletes();
    EXPECT_EQ(day->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1) << "the old card has faded out";
    m.setWeekDay(3);
    EXPECT_EQ(headings(day->card()), QStringList{"Sat, Nov 4 | 3 MB new"});
    EXPECT_TRUE(labelTexts(day->card()).contains("Nothing new that day."));
    m.setWeekDay(20);
    EXPECT_EQ(day->shownIndex(), 13) << "never past the last day";
    const auto biggest = v.biggest()->findChildren<PlaceRow*>();
    ASSERT_EQ(biggest.size(), 1);
    EXPECT_TRUE(biggest[0]->showsLocation());
    EXPECT_EQ(biggest[0]->bar(), nullptr);
    // The figure sums the days, not the listed places: the day numbers 0 to 13 without 3 add up to
    // 88, times 100 MB, plus the 3 MB of day 3.
    EXPECT_EQ(headings(v.biggest()), QStringList{"Biggest additions in 14 days | 8.8 GB in all"});
}

// Two projects of one name are two places: where a day lists both, each
// row shows its folder and draws its own bar; a name listed once shows none.
TEST_F(WeekViewTest, TheDayPanelTellsApartTwoPlacesOfOneName) {
    auto& m = make();
    GrowthReport r = fortnight();
    r.days[13].top = {{"api packages", "~/work/api", 40 * MB, GrowthBucket::projects},
                      {"api packages", "~/old/api", 12 * MB, GrowthBucket::projects},
                      {"pip cache", "~/.cache/pip", 5 * MB, GrowthBucket::appData}};
    m.setGrowth(r);
    auto& v = open();
    const auto rows = v.dayPanel()->card()->findChildren<PlaceRow*>();
    ASSERT_EQ(rows.size(), 3);
    QStringList texts;
    for (const auto* row : rows) texts << labelTexts(row).join(" ");
    EXPECT_EQ(texts, (QStringList{"api packages ~/work/api 40 MB", "api packages ~/old/api 12 MB",
                                  "pip cache 5 MB"}));
    EXPECT_EQ((std::vector<bool>{rows[0]->showsLocation(), rows[1]->showsLocation(), rows[2]->showsLocation()}),
              (std::vector<bool>{true, true, false}));
    ASSERT_TRUE(rows[0]->bar() && rows[1]->bar());
    // The two places share a name and a bucket, so an id made from those alone would fail here.
    EXPECT_NE(rows[0]->bar()->segments().front().id, rows[1]->bar()->segments().front().id);
}

// A stored report can be odd: no days at all, or days with fewer totals.
TEST_F(WeekViewTest, AReportWithoutDaysOrWithShortDaysDrawsSafely) {
    auto& m = make();
    m.setGrowth(GrowthReport{});
    auto& v = open();
    EXPECT_TRUE(v.chart()->bars().empty());
    EXPECT_TRUE(v.chart()->dayLabels().isEmpty());
    EXPECT_EQ(v.chart()->scale(), 0.5e9);
    EXPECT_EQ(v.dayPanel()->shownIndex(), std::nullopt);
    EXPECT_TRUE(headings(v.dayPanel()->card()).isEmpty()) << "no date to name";
    EXPECT_EQ(labelTexts(v.dayPanel()->card()), QStringList{"Nothing new that day."});
    GrowthReport shortDays;
    shortDays.days = {GrowthDay{localDayStart(clock.now()).value(), {300 * MB, 100 * MB}, {}}};
    m.setGrowth(shortDays);
    ASSERT_EQ(v.chart()->bars().size(), 1u);
    // Four heights come out of two totals, the absent ones as 0. The others keep the ratio of 300
    // MB to 100 MB.
    EXPECT_EQ(v.chart()->bars()[0]->heights(), (std::array<double, 4>{90, 30, 0, 0}));
    QImage img(1060, 700, QImage::Format_ARGB32_Premultiplied);
    v.render(&img);  // paints without reading a total that is not there
}

TEST_F(WeekViewTest, TheRunwayLearnsUntilThereIsADayOfReadings) {
    make();
    auto& v = open();
    EXPECT_EQ(v.runway()->state(), RunwayLogic::State::learning);
    EXPECT_EQ(v.runway()->texts().back(),
              "Kestrova needs a day of free space readings to forecast. It has 0 hours so far.");
    EXPECT_EQ(v.runway()->cells().size(), 30u);
    EXPECT_EQ(v.runway()->cells()[0]->hint()->text(), "Today, Nov 14: about 50.0 GB free, if nothing changes");
}

TEST_F(WeekViewTest, TheRunwayForecastsFromThePaceAndTheCleansInTheModelsHistory) {
    // 50 GB free now; 2 GB a day over five days, 4 GB of it cleaned an hour ago.
    HistoryData seeded;
    // Free space fell by 6 GB although 4 GB was cleaned, so 10 GB was used up in five days, or 2
    // GB a day. At that pace 50 GB lasts 25 days, from Nov 14 to Dec 9, and the 4 GB cleaned is
    // worth 2 days.
    seeded.samples = {{t0 - 5 * 86'400, 56 * GB, 0}};
    seeded.cleans = {{t0 - 3'600, 4 * GB, "window"}};
    seedHistory(seeded);
    make();
    auto& v = open();
    EXPECT_EQ(v.runway()->state(), RunwayLogic::State::forecast);
    EXPECT_EQ(v.runway()->texts(), (QStringList{"Disk full around Dec 9", "25 days", "at about 2.0 GB a day",
                                                "Cleaning this week moved it out by 2 days"}));
    ASSERT_NE(v.runway()->chip(), nullptr);
    EXPECT_EQ(v.runway()->cells()[0]->hint()->text(), "Today, Nov 14: about 50.0 GB free");
    // Cell 24 still has 50 − 24 × 2 = 2 GB left, and cell 25 has 0.
    EXPECT_FALSE(v.runway()->cells()[24]->cell().full);
    EXPECT_TRUE(v.runway()->cells()[25]->cell().full) << "nothing left from day 25 on";
}

}  // namespace
}  // namespace kestrova
