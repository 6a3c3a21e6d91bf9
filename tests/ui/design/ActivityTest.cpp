/*
 * Tests the activity pill and the scan checklist, the two views of running work. Each has a pure
 * rule, ActivityPill::content and ScanSteps::lines, that turns progress values into texts and
 * flags, and this is checked with tables first. The widgets are then driven with real progress
 * changes: the pill listens to an AppModel built over stub services, while the checklist is given
 * its progress directly. Time is virtual, so an animation stands at its start until advance()
 * moves it on, and checks before and after that call see different states.
 */
#include "app/AppModel.h"
#include "core/Clock.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/ActivityPill.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/ScanSteps.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <limits>
#include <memory>

namespace kestrova {
namespace {

// The separator between the status word and its number, a middle dot with a blank on both sides.
const QString dot = QString::fromUtf8(" \u00B7 ");

// Here done counts the finished items, while the pill names the one being worked on: cleaning(0,
// 12) reads "Cleaning 1 of 12".
CleanProgress cleaning(int done, int total) {
    CleanProgress c;
    c.done = done;
    c.total = total;
    return c;
}

ScanProgress measuring(int checked, int done, int total) {
    ScanProgress p;
    p.stage = ScanProgress::Stage::measuring;
    p.checked = checked;
    p.done = done;
    p.total = total;
    return p;
}

// Leaves the stage at its default, the one before measuring, where only the number of folders
// looked at so far matters.
ScanProgress finding(int checked) {
    ScanProgress p;
    p.checked = checked;
    return p;
}

// ---- the pill's content rule

TEST(ActivityPillRule, CleanFirstThenScanElseNothing) {
    // A clean outranks a scan, and a fraction without either shows nothing. The item shown is done
    // + 1 but no more than total, and it also gives the fraction: 2 of 4 done reads "Cleaning 3 of
    // 4" at 0.75, and 12 of 12 stays at 1.0 instead of 13/12. A total of zero gives 0.0 instead of
    // a division by zero. A scan uses the fraction handed in, and without one it has no
    // percentage. Only a scan can be stopped.
    struct Case {
        const char* name;
        std::optional<CleanProgress> clean;
        std::optional<ScanProgress> scan;
        std::optional<double> fraction;
        std::optional<ActivityContent> want;
    };
    const Case cases[] = {
        {"nothing runs", {}, {}, {}, std::nullopt},
        {"a fraction without a scan", {}, {}, 0.5, std::nullopt},
        {"first of twelve", cleaning(0, 12), {}, {}, ActivityContent{1.0 / 12, "Cleaning 1 of 12", false}},
        {"all twelve done", cleaning(12, 12), {}, {}, ActivityContent{1.0, "Cleaning 12 of 12", false}},
        {"nothing to clean", cleaning(0, 0), {}, {}, ActivityContent{0.0, "Cleaning 0 of 0", false}},
        {"digits never grouped", cleaning(1233, 12480), {}, {},
         ActivityContent{1234.0 / 12480, "Cleaning 1234 of 12480", false}},
        {"a clean during a scan", cleaning(2, 4), finding(0), 0.3, ActivityContent{0.75, "Cleaning 3 of 4", false}},
        {"first scan, no stored count", {}, finding(40), {}, ActivityContent{std::nullopt, "Scanning", true}},
        {"a half rounds up", {}, finding(3), 0.125, ActivityContent{0.125, "Scanning" + dot + "13%", true}},
        {"measuring starts", {}, measuring(9, 0, 80), 0.15, ActivityContent{0.15, "Scanning" + dot + "15%", true}},
        {"almost done", {}, measuring(9, 79, 80), 0.99, ActivityContent{0.99, "Scanning" + dot + "99%", true}},
        {"no folder yet", {}, finding(0), 0.0, ActivityContent{0.0, "Scanning" + dot + "0%", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ActivityPill::content(c.clean, c.scan, c.fraction);
        // ASSERT and not EXPECT, because the lines below dereference both values. The continue
        // then skips rows where both are empty.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->text, c.want->text);
        EXPECT_EQ(got->stoppable, c.want->stoppable);
        ASSERT_EQ(got->fraction.has_value(), c.want->fraction.has_value());
        if (got->fraction) {
            EXPECT_DOUBLE_EQ(*got->fraction, *c.want->fraction);
        }
    }
    // A clean of nothing still shows the ring's smallest arc.
    EXPECT_DOUBLE_EQ(ProgressRing::shownFraction(*ActivityPill::content(cleaning(0, 0), {}, {})->fraction), 0.02);
}

// Both signs round a half outward: 0.125 is 12.5 percent and gives 13, and -0.125 gives -13.
// Infinity and NaN count as 0, and a huge finite value is capped, since converting a double that
// does not fit an integer type is undefined in C++.
TEST(ActivityPillRule, PercentRoundsHalvesAwayFromZeroAndCountsNonFiniteAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double fraction;
        // The cap of 10^15 does not fit a 32-bit int.
        long long want;
    } cases[] = {{0.125, 13}, {0.99, 99}, {0.15, 15}, {0.0, 0}, {1.0, 100}, {-0.125, -13},
                 {0.124, 12}, {nan, 0},   {inf, 0},   {-inf, 0}, {1e300, 1'000'000'000'000'000}};
    for (const auto& c : cases) EXPECT_EQ(ActivityPill::percent(c.fraction), c.want) << c.fraction;
    // A non-finite fraction is still a given one, so the text shows "0%". Only a missing fraction
    // leaves the bare "Scanning".
    EXPECT_EQ(ActivityPill::content({}, finding(0), nan)->text, "Scanning" + dot + "0%");
    EXPECT_EQ(ActivityPill::content({}, finding(0), inf)->text, "Scanning" + dot + "0%");
}

// ---- the pill over a real model

// The scan job waits in the manual executor, so a started scan stays running.
struct NoScanner final : FindingsScanner {
    std::vector<RunningApp> runningApps() override { return {}; }
    // Needed to build the model; the tests set scan progress themselves and do not run the waiting
    // job.
    Result run(std::vector<RunningApp>, const ScanToken&, const std::function<void(const ScanProgress&)>&) override {
        return {};
    }
};

// Stands in for the remover so that no file is touched. The tests report a clean through
// setCleanProgress and do not start one.
struct NoRemover final : FindingsRemover {
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return items; }
    RemovalResult run(const std::vector<CleanItem>&, const Remover::Progress&) override { return {}; }
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>&) override { return {}; }
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
};

// A real AppModel over a fake home folder, with the clock, scheduler and executor under the test's
// control.
class ActivityPillTest : public test::DesignTest {
protected:
    test::FakeTree tree{"pill"};
    ManualClock clock{1'700'000'000};
    // Built from the clock, so the clock must stay declared above it: members are constructed in
    // the order of declaration.
    test::VirtualScheduler scheduler{clock};
    test::ManualExecutor executor;
    NoScanner scanner;
    NoRemover remover;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        test::DesignTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(tree.path("defaults.json"));
        // The services hold plain pointers to members of this fixture, which therefore have to
        // outlive the model.
        ModelServices s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.executor = &executor;
        s.scanner = &scanner;
        s.remover = &remover;
        s.defaults = defaults.get();
        // Fixed numbers keep the result independent of the disk of the machine that runs the
        // tests.
        s.readDisk = [] { return DiskInfo{"Home", 500'000'000'000, 100'000'000'000}; };
        // Home, config and log paths all point into the fake tree, away from the files of the user
        // running the tests.
        s.env.home = tree.folder("home");
        s.env.xdgConfigHome = tree.folder("home/.config");
        s.env.logPath = tree.path("log.txt");
        model = std::make_unique<AppModel>(std::move(s));
    }
    void TearDown() override {
        // The model goes first, while the stubs and the store it points to still exist.
        model.reset();
        test::DesignTest::TearDown();
    }

    // Sends the press and the release straight to the widget, bypassing the window system. The
    // release carries NoButton as its held buttons, as a real one does once the last button is up.
    static void click(QWidget* w, QPointF at) {
        QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    static void click(QWidget* w) { click(w, QRectF(w->rect()).center()); }
    // Opacity the hover effect gives the ring: 1 at rest and 0 once the stop control has taken its
    // place.
    static double ringOpacity(PillCapsule* c) { return VisualEffect::of(c->ring())->look("hover").opacity; }
    static QAccessibleInterface* access(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
};

// Measuring storage is busy work too, but it is neither a scan nor a clean, so the pill stays away
// and takes no width.
TEST_F(ActivityPillTest, IdleModelAndStorageMeasurementShowNothing) {
    ActivityPill pill(*model);
    pill.show();
    EXPECT_EQ(pill.capsule(), nullptr);
    EXPECT_EQ(pill.sizeHint().width(), 0);
    model->setStorageBusy(true);
    EXPECT_EQ(pill.capsule(), nullptr);
}

// Follows one capsule through its whole life: spinner, percentage, hover, click and removal. The
// order matters, as each step starts from the state the last one left.
TEST_F(ActivityPillTest, ScanPillSpinsThenCountsAndIsAButtonThatStopsTheScan) {
    ActivityPill pill(*model);
    pill.show();
    model->scan();
    ASSERT_TRUE(model->isScanning());
    PillCapsule* c = pill.capsule();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->content(), (ActivityContent{std::nullopt, "Scanning", true}));
    EXPECT_NE(c->ring()->spinner(), nullptr);  // no stored folder count yet
    EXPECT_EQ(c->height(), 26);
    // The fixed parts add up to 40 points. The text width is fractional, and rounding up keeps the
    // last letter from being cut.
    EXPECT_EQ(c->width(), int(std::ceil(8 + 14 + 7 + Typeset::width(c->label()->style(), "Scanning") + 11)));

    model->setScanProgress(measuring(12480, 27, 85));  // 0.15 + 0.85 × 27/85 = 0.42
    ASSERT_EQ(pill.capsule(), c);                        // the same pill, its text rolls
    EXPECT_EQ(c->label()->text(), "Scanning" + dot + "42%");
    EXPECT_EQ(c->label()->contentTransition(), ContentTransition::numeric);
    // Once a fraction is known, the ring shows an arc and the spinner is gone.
    EXPECT_EQ(c->ring()->spinner(), nullptr);

    QAccessibleInterface* a = access(c);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->childCount(), 0);
    EXPECT_EQ(a->text(QAccessible::Description), "Stops the scan and keeps the last results");

    // Pointing turns it into the stop control; its name stays the status.
    c->setHovered(true);
    // Hover is animated, so the amounts checked below reach their end values only after time has
    // passed.
    advance(1);
    EXPECT_EQ(c->label()->text(), "Stop scan");
    EXPECT_DOUBLE_EQ(c->hoverAmount(), 1);
    EXPECT_DOUBLE_EQ(ringOpacity(c), 0);
    // Screen readers keep hearing the progress while the painted label offers the action.
    EXPECT_EQ(a->text(QAccessible::Name), "Scanning" + dot + "42%");
    EXPECT_EQ(c->accessibleName(), "Scanning" + dot + "42%");
    model->setScanProgress(measuring(12480, 40, 85));  // progress under the pointer keeps "Stop scan"
    EXPECT_EQ(c->label()->text(), "Stop scan");
    // 0.15 + 0.85 × 40/85 = 0.55. The name follows the new progress although the label does not.
    EXPECT_EQ(a->text(QAccessible::Name), "Scanning" + dot + "55%");
    c->setHovered(false);
    advance(1);
    EXPECT_EQ(c->label()->text(), "Scanning" + dot + "55%");
    EXPECT_DOUBLE_EQ(ringOpacity(c), 1);

    // A click outside the capsule's round ends does nothing; one inside stops the scan.
    click(c, QPointF(0.5, 0.5));
    EXPECT_TRUE(model->isScanning());
    click(c);
    EXPECT_FALSE(model->isScanning());
    // The pill lets go of its capsule at once, yet the widget lives on to play its exit, which is
    // why c may still be asked on the next line.
    EXPECT_EQ(pill.capsule(), nullptr);
    EXPECT_TRUE(Presence::leaving(c));
    advance(2);
    // The finished capsule is removed by a deferred delete, which has to be flushed before the
    // child list is empty.
    test::flushDeletes();
    EXPECT_TRUE(pill.findChildren<PillCapsule*>().isEmpty());
    EXPECT_EQ(pill.sizeHint().width(), 0);
}

// The scan is still running when the clean begins, so the pill must switch to the clean without
// ending the scan.
TEST_F(ActivityPillTest, CleanReplacesTheScanPillAndIgnoresPointerAndClicks) {
    ActivityPill pill(*model);
    pill.show();
    model->scan();
    PillCapsule* scanPill = pill.capsule();
    ASSERT_NE(scanPill, nullptr);

    model->setCleanProgress(cleaning(0, 12));
    PillCapsule* c = pill.capsule();
    ASSERT_NE(c, nullptr);
    // A change of kind makes a new capsule while the old one leaves; a change of progress within
    // one kind keeps it, as checked further down.
    EXPECT_NE(c, scanPill);
    EXPECT_TRUE(Presence::leaving(scanPill));
    EXPECT_EQ(c->content(), (ActivityContent{1.0 / 12, "Cleaning 1 of 12", false}));
    advance(1);
    // The arc glides to its value, so it is compared after the animation, with a small tolerance.
    EXPECT_NEAR(c->ring()->arc(), 1.0 / 12, 1e-9);

    QAccessibleInterface* a = access(c);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Description), "");
    EXPECT_EQ(a->text(QAccessible::Name), "Cleaning 1 of 12");

    c->setHovered(true);
    advance(1);
    EXPECT_EQ(c->label()->text(), "Cleaning 1 of 12");
    // The content is not stoppable, so pointing at it does not start the hover change, and the
    // click below stops nothing.
    EXPECT_DOUBLE_EQ(c->hoverAmount(), 0);
    click(c);
    EXPECT_TRUE(model->isScanning());  // the scan underneath goes on
    EXPECT_TRUE(model->isCleaning());

    model->setCleanProgress(cleaning(12, 12));
    EXPECT_EQ(pill.capsule(), c);
    EXPECT_EQ(c->label()->text(), "Cleaning 12 of 12");
    advance(2);
    EXPECT_NEAR(c->ring()->arc(), 1.0, 1e-9);
}

// Opening a window in the middle of a clean should not play an entrance, but a pill that appears
// later does.
TEST_F(ActivityPillTest, APillPresentAtCreationStandsStillLaterOnesGrowIn) {
    model->setCleanProgress(cleaning(3, 12));
    ActivityPill pill(*model);
    pill.show();
    ASSERT_NE(pill.capsule(), nullptr);
    EXPECT_TRUE(VisualEffect::of(pill.capsule())->look("presence").identity());
    EXPECT_EQ(pill.sizeHint(), pill.capsule()->size());

    // The clean has to end first, as it would otherwise outrank the scan and keep its own pill.
    model->setCleanProgress(std::nullopt);
    model->scan();
    PillCapsule* c = pill.capsule();
    ASSERT_NE(c, nullptr);
    // Read before time moves, to catch the first frame of the entrance: 0.85 of the size, fully
    // transparent, growing from the centre.
    Look entering = VisualEffect::of(c)->look("presence");
    EXPECT_DOUBLE_EQ(entering.scale, 0.85);
    EXPECT_DOUBLE_EQ(entering.opacity, 0);
    EXPECT_EQ(entering.anchor, QPointF(0.5, 0.5));
    advance(2);
    EXPECT_TRUE(VisualEffect::of(c)->look("presence").identity());
}

// ---- the scan checklist

TEST(ScanStepsRule, LinesFollowTheStageAndCounts) {
    // The locale is passed in, so the expected "12,480" does not depend on the system's settings.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    struct Line {
        bool done, active;
        std::optional<QString> detail;
    };
    const struct {
        const char* name;
        ScanProgress progress;
        // One entry for each line of the checklist, from top to bottom.
        Line lines[3];
    } cases[] = {
        {"nothing looked at",
         finding(0),
         {{false, true, std::nullopt}, {false, false, std::nullopt}, {false, false, std::nullopt}}},
        {"one folder", finding(1), {{true, false, std::nullopt}, {false, true, "1 folders"}, {false, false, std::nullopt}}},
        {"many folders",
         finding(12480),
         {{true, false, std::nullopt}, {false, true, "12,480 folders"}, {false, false, std::nullopt}}},
        {"measuring",
         measuring(12480, 37, 120),
         {{true, false, std::nullopt}, {true, false, "12,480 folders"}, {false, true, "37 of 120"}}},
        {"measuring without folders",
         measuring(0, 1234, 5000),
         {{true, false, std::nullopt}, {true, false, std::nullopt}, {false, true, "1234 of 5000"}}},
    };
    // The first folder looked at finishes line one and starts line two; the measuring stage
    // finishes both, even with no folder counted. A count of 0 gives no detail at all instead of
    // "0 folders". Folder counts are grouped by the locale, but the measuring counts are not:
    // "1234 of 5000".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ScanSteps::lines(c.progress, en);
        EXPECT_EQ(got[0].title, "Caches and app data");
        EXPECT_EQ(got[1].title, "Projects and build folders");
        EXPECT_EQ(got[2].title, "Measuring sizes");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(got[i].done, c.lines[i].done);
            EXPECT_EQ(got[i].active, c.lines[i].active);
            EXPECT_EQ(got[i].detail, c.lines[i].detail);
        }
    }
    // The grouping is the locale's.
    EXPECT_EQ(*ScanSteps::lines(finding(12480), QLocale(QLocale::German, QLocale::Germany))[1].detail,
              "12.480 folders");
}

class ScanStepsTest : public test::DesignTest {};

// An active line has a spinner and a semibold title. When it turns done the spinner goes at once,
// while the check grows in over time.
TEST_F(ScanStepsTest, MarksFollowTheLinesAndALineTurningDonePopsItsCheck) {
    // A default-constructed QLocale copies the current default, which is put back at the end
    // because the setting is shared by the whole process.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScanSteps steps(finding(0));
    // The extra 100 points separate the trailing edge from the end of the title, so the alignment
    // check below means something.
    steps.resize(steps.sizeHint().width() + 100, steps.sizeHint().height());
    steps.show();
    // Three rows of 22 points and two gaps of 10 make 86, and the second row starts at 22 + 10 =
    // 32.
    EXPECT_EQ(steps.sizeHint().height(), 3 * 22 + 2 * 10);
    EXPECT_EQ(steps.row(1)->y(), 32);
    EXPECT_NE(steps.row(0)->spinner(), nullptr);
    EXPECT_EQ(steps.row(1)->spinner(), nullptr);
    EXPECT_FALSE(steps.row(1)->detail()->isVisible());
    EXPECT_EQ(steps.row(0)->title()->style().weight, Weight::semibold);
    EXPECT_EQ(steps.row(1)->title()->style().weight, Weight::regular);

    steps.setProgress(finding(12480));
    EXPECT_EQ(steps.row(0)->spinner(), nullptr);
    EXPECT_NE(steps.row(1)->spinner(), nullptr);
    // No time has passed yet, so the check must still be on its way; a value of 1 here would mean
    // it did not animate.
    EXPECT_LT(steps.row(0)->doneAmount(), 1);
    advance(2);
    EXPECT_DOUBLE_EQ(steps.row(0)->doneAmount(), 1);
    EXPECT_EQ(steps.row(1)->detail()->text(), "12,480 folders");
    EXPECT_TRUE(steps.row(1)->detail()->isVisible());
    // The detail sits at the trailing edge.
    EXPECT_EQ(steps.row(1)->detail()->geometry().right(), steps.row(1)->width() - 1);

    steps.setProgress(measuring(12480, 37, 120));
    advance(2);
    EXPECT_DOUBLE_EQ(steps.row(1)->doneAmount(), 1);
    // A finished line keeps its last count, so the number of folders stays readable during
    // measuring.
    EXPECT_EQ(steps.row(1)->detail()->text(), "12,480 folders");
    EXPECT_NE(steps.row(2)->spinner(), nullptr);
    EXPECT_EQ(steps.row(2)->detail()->text(), "37 of 120");
    EXPECT_EQ(steps.row(2)->detail()->contentTransition(), ContentTransition::numeric);
    QLocale::setDefault(before);
}

}  // namespace
}  // namespace kestrova
