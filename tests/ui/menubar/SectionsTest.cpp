/*
 * Checks the sections of the menu panel: the status pills, the memory and swap tiles, the
 * next-step card, the quick-clean row, the storage rows and the panel that holds them. Plain rule
 * functions turn values into a look, and tables try them at their exact limits. The widget tests
 * then build a section over the fixture's model or monitor, change that source and read back what
 * the section shows. Time moves only when a test says so: scheduler.advance runs the model's
 * timers, advance runs the animations, and posted Qt events are sent by hand where sizes depend on
 * them.
 */
#include "app/Monitor.h"
#include "engine/monitor/ProbeSource.h"
#include "tests/support/ScopedTz.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/menubar/MenuFixture.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/SpringBox.h"
#include "ui/design/VisualEffect.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuSections.h"
#include "ui/menubar/NextStepCard.h"
#include "ui/menubar/Prefs.h"
#include "ui/menubar/QuickCleanRow.h"
#include "ui/menubar/SpaceSection.h"
#include "ui/menubar/StatusPills.h"
#include "ui/menubar/VitalsTiles.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

using S = MenuSection;
// Powers of ten, as in the texts under test: 3 * GB reads "3.0 GB".
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;

class SectionsTest : public test::MenuPanelTest {
protected:
    // Each call starts from a default State, so fn has to set again whatever an earlier call set
    // and the test still needs. The tile and card tests read their widgets right after it, without
    // sending events.
    void withMonitor(const std::function<void(MonitorCore::State&)>& fn) {
        MonitorCore::State st;
        st.measuredAt = clock.now();
        fn(st);
        mon.core().restore(std::move(st));
    }
};

// A press and a release at `at`, as a pointer gives them.
void click(QWidget* w, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // For the release, buttons() is empty because Qt reports the buttons still held after the
        // event. The point is in the widget's own coordinates.
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        // Delivered at once and straight to this widget, so the result can be checked on return
        // and no hit test picks another one.
        QApplication::sendEvent(w, &e);
    }
}

// The id doubles as the name. A kind of nullopt stands for a finding that is not a cache.
CleanItem finding(const std::string& id, Tier tier, std::int64_t size, std::optional<CacheKind> kind) {
    CleanItem c;
    c.id = id;
    c.tier = tier;
    c.name = id;
    c.size = size;
    c.cacheKind = kind;
    return c;
}

// The effect starts with a small letter and has capitals further on, so the done line shows that
// only its first letter is raised. The action label puts "Quit " before the title, hence "Quit
// Quit Sketchpad" in the expected texts.
Rec rec(const std::string& id, const std::string& title, Color tint = Palette::orange) {
    Rec r;
    r.id = id;
    r.now = true;
    r.title = title;
    r.effect = "frees about 2 GB of memory. Saves NOTHING";
    r.actionLabel = "Quit " + title;
    r.shortLabel = "Quit It";
    r.busyLabel = "Quitting";
    r.doneLabel = "Quit";
    r.symbol = "bolt.fill";
    r.tint = tint;
    return r;
}

// ---- forecast and speed

TEST(StatusRule, TheForecastPill) {
    // The pill prints a date in local time. At 22:13 UTC a zone two hours to the east is already
    // on the next day, so the expected dates hold only with the zone fixed.
    test::ScopedTz utc("UTC0");
    constexpr Date now = 1'700'000'000;  // Tue 14 Nov 2023, 22:13 UTC
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QColor red = Colors::q(Palette::red), amber = Colors::q(Palette::amber), green = Colors::q(Palette::green);
    const QColor greenText = Colors::q(Palette::greenText);
    // Days left are the free bytes divided by the bytes lost a day. With 57 GB at 10 GB a day that
    // is 5.7 days: the date adds the fraction and falls on Nov 20, while the count is cut to 5. Up
    // to 7 days is red, up to 14 amber, above that green, and less than one day reads "Could fill
    // today". A rate must be finite and above 50,000,000 to count as filling.
    const struct {
        const char* what;
        std::optional<Pace> pace;
        std::int64_t free;
        QString text;
        QColor fg;
    } cases[] = {
        {"no pace yet", std::nullopt, 3 * GB, "Learning your pace", Colors::q(Palette::text2)},
        {"exactly 50,000,000 a day is not filling", Pace{50'000'000}, 3 * GB, "Not filling up", greenText},
        {"space growing", Pace{-2e9}, 3 * GB, "Not filling up", greenText},
        {"a NaN rate", Pace{nan}, 3 * GB, "Not filling up", greenText},
        {"an infinite rate", Pace{inf}, 3 * GB, "Not filling up", greenText},
        {"0.4 days", Pace{10e9}, 4 * GB, "Could fill today", red},
        {"exactly one day", Pace{10e9}, 10 * GB, "Full Nov 15, 1 day", red},
        {"5.7 days: the date from the fraction, the count whole", Pace{10e9}, 57 * GB, "Full Nov 20, 5 days", red},
        {"7 days is red", Pace{10e9}, 70 * GB, "Full Nov 21, 7 days", red},
        {"8 days is amber", Pace{10e9}, 80 * GB, "Full Nov 22, 8 days", amber},
        {"14 days is amber", Pace{10e9}, 140 * GB, "Full Nov 28, 14 days", amber},
        {"15 days is green", Pace{10e9}, 150 * GB, "Full Nov 29, 15 days", green},
        {"a rate past any byte count", Pace{1e30}, 150 * GB, "Could fill today", red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PillLook got = StatusRules::forecast(c.pace, c.free, now);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.fg, c.fg);
        EXPECT_FALSE(got.liveDot);
        // These three colors are expected only for a disk that is filling, as "Not filling up"
        // uses greenText. The case without a pace enters neither branch; its tooltip is checked
        // after the loop.
        if (c.fg == red || c.fg == amber || c.fg == green) {
            EXPECT_EQ(got.symbol, "calendar");
            EXPECT_EQ(got.bg, Colors::withAlpha(c.fg, 0.12));
            EXPECT_TRUE(got.tip.startsWith("Free space falls about ")) << got.tip.toStdString();
        } else if (c.pace) {
            EXPECT_EQ(got.tip, "") << "no tooltip while not filling";
        }
    }
    EXPECT_EQ(StatusRules::forecast(std::nullopt, 0, now).tip,
              "Kestrova forecasts when your disk fills after a day of readings.");
    // The rate's fraction of a byte is cut, not rounded up.
    EXPECT_EQ(StatusRules::forecast(Pace{1'049'999'999.9}, 100 * GB, now).tip,
              "Free space falls about 1.0 GB a day. Cleaning moves the date out.");
}

TEST(StatusRule, TheSpeedPill) {
    // Slow wins over tight when both hold, and only slow gets the live dot.
    const struct {
        bool slow, tight;
        QString text;
        bool dot;
        QColor fg;
    } cases[] = {
        {true, true, "Slow now", true, Colors::q(Palette::orangeText)},
        {true, false, "Slow now", true, Colors::q(Palette::orangeText)},
        {false, true, "Memory tight", false, Colors::q(Palette::amberText)},
        {false, false, "Running well", false, Colors::q(Palette::greenText)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const PillLook got = StatusRules::speed(c.slow, c.tight);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.liveDot, c.dot);
        EXPECT_EQ(got.fg, c.fg);
        EXPECT_TRUE(got.tip.isEmpty());
    }
}

// Down to three quarters, so a whole date fits the panel's half-width pill.
TEST(StatusRule, TextShrinksTo75PercentThenIsCut) {
    // The scale is room divided by text width, kept between 0.75 and 1. A text of 100 in a room of
    // 90 gives 0.9; in a room of 40 it would be 0.4, so it stays at 0.75 and the text has to be
    // cut.
    const struct {
        double text, room, scale;
    } cases[] = {{100, 120, 1}, {100, 100, 1}, {100, 90, 0.9}, {100, 85, 0.85}, {100, 75, 0.75}, {100, 40, 0.75}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(StatusRules::textScale(c.text, c.room), c.scale) << c.room;

    // The table above is plain arithmetic, but a widget cannot be built before the application
    // exists.
    test::designApp();
    MenuPill pill;
    pill.setLook(StatusRules::speed(false, true));
    pill.resize(pill.sizeHint());
    EXPECT_EQ(pill.shownScale(), 1);
    EXPECT_EQ(pill.shownText(), "Memory tight");
    // Six pixels short of the wanted width needs a little shrinking, well above the 0.75 floor, so
    // the whole text stays.
    pill.resize(pill.sizeHint().width() - 6, 30);
    EXPECT_LT(pill.shownScale(), 1);
    EXPECT_EQ(pill.shownText(), "Memory tight") << "shrunk, not cut";
    // Too narrow even at the smallest scale, so the text ends in an ellipsis.
    pill.resize(60, 30);
    EXPECT_EQ(pill.shownScale(), 0.75);
    EXPECT_TRUE(pill.shownText().endsWith(QChar(0x2026))) << pill.shownText().toStdString();
}

TEST_F(SectionsTest, ThePillsFollowTheHistoryAndTheMonitor) {
    model->setDisk(test::diskWith(57 * GB));
    StatusPills pills(*model, mon, clock);
    EXPECT_EQ(pills.forecast()->look().text, "Learning your pace");
    EXPECT_EQ(pills.forecast()->hint()->text(), "Kestrova forecasts when your disk fills after a day of readings.");
    EXPECT_EQ(pills.speed()->look().text, "Running well");
    // Two days of readings losing 10 GB a day.
    history->recordFree(77 * GB, 0, t0 - 2 * 86'400.0);
    // One byte less than the disk set at the start, so the model gets a value that really differs.
    model->setDisk(test::diskWith(57 * GB - 1));
    // Only the day count is compared: the date before it depends on the local time zone, which
    // this test does not fix.
    EXPECT_TRUE(pills.forecast()->look().text.endsWith(", 5 days")) << pills.forecast()->look().text.toStdString();
    withMonitor([](MonitorCore::State& st) { st.vitals.pressure = 2; });
    EXPECT_EQ(pills.speed()->look().text, "Memory tight");
    // The pressure is set again because the state starts afresh. With memory still tight, the slow
    // app has to win.
    withMonitor([](MonitorCore::State& st) {
        st.vitals.pressure = 2;
        st.apps = {SceneFixtures::slowApp()};
    });
    EXPECT_EQ(pills.speed()->look().text, "Slow now");
}

// ---- memory and swap

TEST(VitalsRule, MemoryTile) {
    // The bar shows the part in use, not the free part: 37% free gives 1 - 0.37 = 0.63. Pressure 2
    // and 4 both read "Tight".
    const struct {
        std::int64_t pressure, free;
        QString status;
        QColor statusColor;
        QString value;
        double bar;
    } cases[] = {
        {1, 100, "Fine", Colors::q(Palette::greenText), "100% free", 0},
        {2, 0, "Tight", Colors::q(Palette::amberText), "0% free", 1},
        {4, 37, "Tight", Colors::q(Palette::amberText), "37% free", 0.63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressure);
        Vitals v(0);
        v.pressure = c.pressure;
        v.freePercent = c.free;
        const VitalsLook got = VitalsRules::memory(v);
        EXPECT_EQ(got.label, "Memory");
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.statusColor, c.statusColor);
        EXPECT_EQ(got.value, c.value);
        EXPECT_NEAR(got.bar.fraction, c.bar, 1e-9);
        EXPECT_FALSE(got.bar.striped);
    }
}

TEST(VitalsRule, SwapTile) {
    // The value turns orange at exactly 1,000,000,000 bytes used; one byte less keeps the plain
    // color. A total of 0 gives an empty bar, even with swap in use, instead of a division by
    // zero.
    const struct {
        std::int64_t used, total;
        QColor valueColor;
        double bar;
    } cases[] = {
        {999'999'999, 4 * GB, Colors::q(Palette::text), 0.25},
        {1'000'000'000, 4 * GB, Colors::q(Palette::orange), 0.25},
        {3 * GB, 0, Colors::q(Palette::orange), 0},
        {0, 0, Colors::q(Palette::text), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        Vitals v(0);
        v.swapUsed = c.used;
        v.swapTotal = c.total;
        // The label depends on where the swap lies; without a place it would be plain "Swap", as
        // the next test shows.
        v.swapPlaces.disk = true;
        const VitalsLook got = VitalsRules::swap(v);
        EXPECT_EQ(got.label, "Swap on disk");
        EXPECT_EQ(got.status, std::nullopt) << "the swap tile never has a status";
        EXPECT_EQ(got.valueColor, c.valueColor);
        EXPECT_NEAR(got.bar.fraction, c.bar, 1e-3);
        EXPECT_TRUE(got.bar.striped);
    }
    // One byte under 1 GB keeps the smaller unit and rounds within it, hence "1000 MB" and not
    // "1.0 GB".
    Vitals v(0);
    v.swapUsed = 999'999'999;
    EXPECT_EQ(VitalsRules::swap(v).value, "1000 MB");
}

// Only partitions and files are on the disk; swap in zram is compressed memory.
TEST(VitalsRule, SwapTileSaysWhereSwapIs) {
    using C = Compressor;
    // Swap in both places gets the plain label, since neither longer one would be true of all of
    // it. With zswap on, a partition still counts as disk. The memory symbol is for zram alone.
    const struct {
        const char* what;
        SwapPlaces places;
        QString label, symbol;
    } cases[] = {
        {"no swap", {}, "Swap", "internaldrive"},
        {"swap file", {true, false, C::none}, "Swap on disk", "internaldrive"},
        {"swap partition, zswap on", {true, false, C::zswap}, "Swap on disk", "internaldrive"},
        {"zram only", {false, true, C::zram}, "Swap in zram", "memorychip"},
        {"zram and a swap file", {true, true, C::zram}, "Swap", "internaldrive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vitals v(0);
        v.swapUsed = 2 * GB;
        v.swapTotal = 4 * GB;
        v.swapPlaces = c.places;
        const VitalsLook got = VitalsRules::swap(v);
        EXPECT_EQ(got.label, c.label);
        EXPECT_EQ(got.symbol, c.symbol);
    }
}

TEST_F(SectionsTest, TheTilesFollowEachSample) {
    // Built before the first sample, so the same tiles are seen with the default reading and then
    // with a measured one.
    VitalsTiles tiles(mon);
    EXPECT_EQ(tiles.memory()->look().value, "100% free") << "the default reading before a sample";
    EXPECT_EQ(tiles.swap()->look().value, "0 bytes");
    EXPECT_FALSE(tiles.swap()->showsStatus());
    withMonitor([](MonitorCore::State& st) {
        st.vitals.freePercent = 37;
        st.vitals.pressure = 4;
        st.vitals.swapUsed = 2 * GB;
        st.vitals.swapTotal = 4 * GB;
    });
    EXPECT_EQ(tiles.memory()->look().status, "Tight");
    EXPECT_EQ(tiles.memory()->value()->text(), "37% free");
    // 2 GB of 4 GB in use fills half the bar.
    EXPECT_EQ(tiles.swap()->bar()->segments().front().fraction, 0.5);
}

// ---- best next step

TEST(NextStepRule, LayoutLabelsAndTheThenLine) {
    const Rec a = rec("quit:a", "Quit Sketchpad", Palette::purple), b = rec("quit:b", "Quit Weather");
    // The armed key is "rec:" and the step's id, the same form the model holds after a click on
    // the card.
    const std::string key = "rec:quit:a";
    // Which label wins: busy and done come before an armed key, and an armed key comes before
    // queued. A key that belongs to another step changes nothing. The spinner turns for queued and
    // busy, whatever the label says.
    const struct {
        const char* what;
        std::vector<Rec> now;
        std::optional<RecState> state;
        std::optional<std::string> armed;
        QString button;
        bool spinner;
        QString then;
    } cases[] = {
        {"one: no Then line", {a}, std::nullopt, std::nullopt, "Quit Quit Sketchpad", false, ""},
        {"two: the second's title", {a, b}, std::nullopt, std::nullopt, "Quit Quit Sketchpad", false,
         "Then: Quit Weather"},
        {"armed", {a, b}, std::nullopt, key, "Click again to quit it", false, "Then: Quit Weather"},
        {"another key armed", {a}, std::nullopt, std::string("rec:quit:b"), "Quit Quit Sketchpad", false, ""},
        {"queued keeps the label, with a spinner", {a}, RecState::queued, std::nullopt, "Quit Quit Sketchpad", true,
         ""},
        {"queued and armed", {a}, RecState::queued, key, "Click again to quit it", true, ""},
        {"busy", {a}, RecState::busy, key, "Quitting", true, ""},
        {"done", {a}, RecState::done, key, "Quit", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, RecState> acting;
        // States are kept by step id, and the card looks at that of the first step.
        if (c.state) acting[c.now.front().id] = *c.state;
        const NextStepLook got = NextStepRules::look(c.now, acting, c.armed);
        EXPECT_FALSE(got.calm);
        EXPECT_EQ(got.button, c.button);
        EXPECT_EQ(got.spinner, c.spinner);
        EXPECT_EQ(got.then, c.then);
        // Done takes the tint from the step's own purple to green, and puts "Done. " before the
        // effect with its first letter raised.
        const bool done = c.state == RecState::done;
        EXPECT_EQ(got.done, done);
        EXPECT_EQ(got.tint, done ? Colors::q(Palette::green) : Colors::q(Palette::purple));
        EXPECT_EQ(got.line, done ? "Done. Frees about 2 GB of memory. Saves NOTHING"
                                 : "frees about 2 GB of memory. Saves NOTHING");
    }
    // No steps means calm, even while a key from an earlier step is still armed.
    const NextStepLook calm = NextStepRules::look({}, {}, key);
    EXPECT_TRUE(calm.calm);
    EXPECT_EQ(calm.tint, Colors::q(Palette::green));
    EXPECT_EQ(NextStepRules::spring().response, 0.4);
    EXPECT_EQ(NextStepRules::spring().damping, 0.86);
}

TEST_F(SectionsTest, CalmWhenNothingIsToBeDoneNowEvenWithOnesThatCanWait) {
    NextStepCard card(*model, &mon);
    EXPECT_TRUE(model->nowRecs().empty());
    EXPECT_TRUE(card.calm());
    EXPECT_EQ(card.shownTint(), Colors::q(Palette::green));
}

// A scan that could not read the home folder found nothing because of it:
// the calm line says so instead of an all-clear, and one that could read
// it gives the all-clear back.
TEST_F(SectionsTest, TheCalmLineSaysWhenTheHomeFolderCannotBeRead) {
    NextStepCard card(*model, &mon);
    model->setLastScan(Date(5));
    // Gathers the labels that would show if the card did. The card itself is not shown in this
    // test, so isVisible would be false for every label; isVisibleTo asks relative to the card.
    const auto texts = [&] {
        QStringList out;
        for (auto* l : card.content()->findChildren<Label*>())
            if (l->isVisibleTo(&card)) out << l->text();
        return out;
    };
    // Unreadable comes first and readable second on the same card, so the second pass also proves
    // that the all-clear comes back.
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable);
        model->setHomeUnreadable(unreadable);
        ASSERT_TRUE(card.calm());
        EXPECT_EQ(texts().contains("Cannot read your home folder"), unreadable) << texts().join("|").toStdString();
        EXPECT_EQ(texts().contains("Nothing needs you right now"), !unreadable) << texts().join("|").toStdString();
        EXPECT_EQ(card.shownTint(), Colors::q(unreadable ? Palette::amber : Palette::green));
    }
}

// Counts the pictures of old content still lying over a widget, at any depth. Zero means that a
// change has ended or that none took place.
int afterimages(const QWidget& w) {
    int n = 0;
    for (QWidget* c : w.findChildren<QWidget*>())
        if (Afterimage::is(c)) ++n;
    return n;
}

TEST_F(SectionsTest, AnotherShownStepSpringsTheWholeCardAndTheSameOneStaysStill) {
    NextStepCard card(*model, &mon);
    // Lets show() make the card visible to Qt, with layout and events, while no window appears on
    // the screen.
    card.setAttribute(Qt::WA_DontShowOnScreen);
    card.resize(288, card.sizeHint().height());
    card.show();
    // Delivers the waiting layout requests, so that the calm height read below is a settled one.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(card.calm());
    const int calmHeight = card.height();

    withMonitor([](MonitorCore::State& st) { st.apps = {SceneFixtures::slowApp()}; });
    ASSERT_FALSE(card.calm());
    // The height the new content asks for. The shown height springs from the calm height towards
    // it, so the two must differ for the checks midway to mean anything.
    const int readyHeight = card.naturalHeight();
    ASSERT_GT(readyHeight, calmHeight);
    EXPECT_EQ(afterimages(card), 1) << "the calm line fades out over the new content";
    // A tenth of a second is well inside the spring, so height and opacity must lie strictly
    // between their ends.
    advance(0.1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(card.springing());
    EXPECT_GT(card.shownHeight(), calmHeight);
    EXPECT_LT(card.shownHeight(), readyHeight);
    const double fading = VisualEffect::of(card.content())->combined().opacity;
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    // Gives the widget the height it is passing through, so the kept picture shows the card as it
    // is midway.
    card.resize(card.width(), int(card.shownHeight()));
    test::keepPicture(card.grab().toImage(), "next-step-mid-change");
    // Two seconds are ample for a spring with a response of 0.4 to come to rest.
    advance(2);
    // A widget waiting for its deferred delete is still found among the children, so these deletes
    // run before the afterimages are counted.
    test::flushDeletes();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(card.sizeHint().height(), readyHeight);
    EXPECT_EQ(afterimages(card), 0);
    EXPECT_EQ(VisualEffect::of(card.content())->combined().opacity, 1);
    EXPECT_EQ(card.shownTint(), card.look().tint);

    // A later sample that keeps the same first step moves nothing.
    const std::string id = card.look().id;
    // Higher load gives the app another reading but leaves the step's id alone. The id decides
    // whether the card springs, so a card that compared whole steps would move on every sample.
    withMonitor([](MonitorCore::State& st) {
        AppUsage app = SceneFixtures::slowApp();
        app.cores *= 1.1;
        st.apps = {app};
    });
    EXPECT_EQ(card.look().id, id);
    EXPECT_FALSE(card.springing());
    EXPECT_EQ(afterimages(card), 0);
    EXPECT_EQ(card.shownTint(), card.look().tint);
    EXPECT_EQ(VisualEffect::of(card.content())->combined().opacity, 1);
    for (const Anim* a : card.findChildren<Anim*>()) EXPECT_FALSE(a->running()) << "nothing animates";
}

// The shown step's application picture overflows its 32-point slot by 5 %
// on each side: the card's holder of the icon does not cut it.
TEST_F(SectionsTest, TheStepsAppIconReachesPastItsSlot) {
    QTemporaryDir tmp;
    // A bundle whose icon is one flat color, so that its pixels can be told from those of the
    // card.
    const QString bundle = test::solidAppBundle(tmp.path() + "/Solid.app");
    NextStepCard card(*model, &mon);
    card.setAttribute(Qt::WA_DontShowOnScreen);
    withMonitor([&](MonitorCore::State& st) {
        AppUsage app = SceneFixtures::slowApp();
        app.bundlePath = bundle.toStdString();
        st.apps = {app};
    });
    card.resize(288, card.sizeHint().height());
    card.show();
    // Lets the change from the calm line finish first, so the icon is in its final place at full
    // opacity.
    advance(2);
    QCoreApplication::sendPostedEvents();
    auto* icon = card.findChild<ItemIcon*>();
    ASSERT_NE(icon, nullptr);
    // Without this check a missing application picture would look like one that was cut off.
    ASSERT_TRUE(icon->showsAppIcon());
    test::expectColorPastEachEdge(card, *icon, Qt::red);
}

TEST_F(SectionsTest, TheCardRunsTheShownFixAndSpringsToTheNext) {
    NextStepCard card(*model, &mon);
    card.resize(288, card.sizeHint().height());
    // The slow app turns the calm card into one with a step, which starts the change of tint
    // checked below.
    withMonitor([](MonitorCore::State& st) { st.apps = {SceneFixtures::slowApp()}; });
    const std::vector<Rec> now = model->nowRecs();
    ASSERT_FALSE(now.empty());
    ASSERT_FALSE(card.calm());
    const Rec shown = now.front();
    EXPECT_EQ(card.titleLabel()->text(), QString::fromStdString(shown.title));
    // No animation time has passed since the sample, so the tint is still on its way from the calm
    // green; two seconds later it has arrived.
    EXPECT_NE(card.shownTint(), Colors::q(shown.tint)) << "the change springs in";
    advance(2);
    EXPECT_EQ(card.shownTint(), Colors::q(shown.tint));

    ASSERT_NE(card.shake(), nullptr);
    model->setFailedRec(shown.id);
    EXPECT_EQ(card.shake()->shakes(), 1) << "the fix of the shown one failed";
    // Cleared again, so that a failed step seen after the click can only come from that click.
    model->setFailedRec(std::nullopt);

    card.button()->click();
    // A step that asks for confirmation is only armed by the first click; one that does not runs
    // at once. Both ways are accepted, since the step comes from the model.
    if (shown.arm) {
        EXPECT_EQ(model->armed(), "rec:" + shown.id);
        EXPECT_TRUE(card.buttonLabel()->text().startsWith("Click again to "));
        EXPECT_TRUE(model->acting().empty()) << "the first click runs nothing";
    } else {
        // It ran: in progress, or already failed on this machine-less fixture.
        EXPECT_TRUE(model->acting().count(shown.id) == 1 || model->failedRec() == shown.id)
            << model->failedRec().value_or("none") << " " << model->acting().size();
    }
}

// ---- quick clean

TEST(QuickCleanRule, ProgressOfAnyClean) {
    // The text counts the item being worked on: 3 done of 10 reads 4 and fills 0.4. At 10 of 10
    // the number stops at the total, and 0 of 0 gives a fraction of 0 instead of a division by
    // zero.
    const struct {
        int done, total;
        QString text;
        double fraction;
    } cases[] = {{3, 10, "Clearing 4 of 10", 0.4}, {10, 10, "Clearing 10 of 10", 1}, {0, 0, "Clearing 0 of 0", 0}};
    for (const auto& c : cases) {
        CleanProgress p;
        p.done = c.done;
        p.total = c.total;
        // A clean started in the window shows here as well, and its progress goes before the 5 GB
        // that could be cleared.
        p.source = "window";
        const QuickCleanLook got = QuickCleanRules::look(p, 5 * GB, false, std::nullopt, 1.0, std::nullopt, 100);
        EXPECT_EQ(got.mode, QuickCleanLook::Mode::progress);
        EXPECT_EQ(got.progress, c.text);
        EXPECT_DOUBLE_EQ(got.fraction, c.fraction);
    }
}

TEST(QuickCleanRule, TextsInOrder) {
    constexpr Date now = 10'000;
    const auto report = [](const char* source, Date at) {
        CleanReport r;
        r.freed = 1'200'000'000;
        r.source = source;
        r.date = at;
        return r;
    };
    // One finding of which part went, and one of which nothing went.
    auto part = report("menu", now - 10);
    part.failures = {"npm: it would not go"};
    // Copied before removedCount is set on part below, so this report counts nothing as removed.
    // Setting the count first would carry it over into the copy.
    auto nothing = part;
    nothing.freed = 0;
    nothing.notRemoved = 1;
    part.removedCount = 1;
    // A report shows only if it came from the menu and is less than 600 seconds old: 599 still
    // counts, 600 does not. Otherwise the row speaks of the caches, "ready" when the disk is low
    // and "old" when it is not. The button needs something left to clear, so "freed, nothing left"
    // has none.
    const struct {
        const char* what;
        std::int64_t total;
        bool low;
        std::optional<CleanReport> report;
        QString text;
        bool button;
        bool tip;
        std::optional<QColor> color{};  // green only where everything went
    } cases[] = {
        {"all went", 3 * GB, false, report("menu", now - 10), "Freed 1.2 GB just now", true, false,
         Colors::q(Palette::green)},
        {"part went", 3 * GB, false, part, "Freed 1.2 GB, 1 item stayed", true, true, Colors::q(Palette::amber)},
        {"nothing went", 3 * GB, false, nothing, "Nothing was cleared", true, true, Colors::q(Palette::amber)},
        {"a menu report 599 s old", 3 * GB, false, report("menu", now - 599), "Freed 1.2 GB just now", true, false},
        {"600 s old", 3 * GB, false, report("menu", now - 600), "3.0 GB of old caches", true, false},
        {"from elsewhere", 3 * GB, true, report("window", now - 10), "3.0 GB of caches ready", true, false},
        {"freed, nothing left", 0, false, report("menu", now - 10), "Freed 1.2 GB just now", false, false},
        {"nothing", 0, false, std::nullopt, "Caches are doing their job", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QuickCleanLook got = QuickCleanRules::look(std::nullopt, c.total, c.low, c.report, 1.0, std::nullopt, now);
        EXPECT_EQ(got.mode, QuickCleanLook::Mode::text);
        EXPECT_EQ(got.text, c.text);
        EXPECT_EQ(got.button, c.button);
        // The table says only whether a tooltip is there, not what it reads.
        EXPECT_EQ(!got.textTip.isEmpty(), c.tip);
        EXPECT_EQ(got.buttonLabel, "Clear");
        // Cases that leave the color out do not have it checked.
        if (c.color) {
            EXPECT_EQ(got.color, *c.color);
        }
    }
    // "menu" is the key the row arms on its first click. It changes the button's label, and the
    // tooltip then names what will be deleted.
    const QuickCleanLook armed = QuickCleanRules::look(std::nullopt, 3 * GB, true, std::nullopt, 1.0, "menu", now);
    EXPECT_TRUE(armed.armed);
    EXPECT_EQ(armed.buttonLabel, "Click again");
    EXPECT_EQ(armed.buttonTip, "Deletes 3.0 GB of caches. Apps refill them as you use them, a little slower at first.");
    // With the fifth argument empty, which is the state before any scan, a placeholder stands in
    // for the text.
    const QuickCleanLook before = QuickCleanRules::look(std::nullopt, 3 * GB, false, std::nullopt, std::nullopt,
                                                        std::nullopt, now);
    EXPECT_EQ(before.mode, QuickCleanLook::Mode::placeholder);
    EXPECT_TRUE(before.button) << "the button does not wait for the text";
}

// Caches whose blocks a copy or a snapshot holds free nothing now: the row
// says so and why, and offers no Clear; with some bytes of their own it
// offers those as ever.
TEST(QuickCleanRule, CachesACopyOrASnapshotHoldsSayWhyNothingCanGo) {
    // Nothing can be freed and 30 MB is held, so the held amount takes the place of the usual
    // text.
    const QuickCleanLook held =
        QuickCleanRules::look(std::nullopt, 0, true, std::nullopt, 1.0, std::nullopt, 100, false, 30 * MB);
    EXPECT_EQ(held.text, "30 MB held by a copy or snapshot");
    EXPECT_EQ(held.textTip,
              "A copy of these caches or a snapshot of your home still holds all 30 MB of them, so "
              "clearing them gives no space back until that copy or snapshot goes.");
    EXPECT_FALSE(held.button);
    // Still 30 MB held, but 5 MB can go: the text names just those 5 MB and the button is back.
    const QuickCleanLook part = QuickCleanRules::look(std::nullopt, 5 * MB, true, std::nullopt, 1.0,
                                                      std::nullopt, 100, false, 30 * MB);
    EXPECT_EQ(part.text, "5 MB of caches ready");
    EXPECT_TRUE(part.button);
    // The held amount is the sum of what each item keeps: 30 MB + 2 MB = 32 MB.
    CleanItem a, b;
    a.kept = 30 * MB;
    b.kept = 2 * MB;
    EXPECT_EQ(QuickCleanRules::held({a, b}), 32 * MB);
}

// A scan that could not read the home folder found no caches there: the row
// says it could not measure them, and judges nothing.
TEST(QuickCleanRule, AnUnreadableHomeGetsNoJudgement) {
    // The true near the end marks the home folder as unreadable. With false the same values would
    // read "Caches are doing their job", a judgement that nothing was measured for.
    const QuickCleanLook got = QuickCleanRules::look(std::nullopt, 0, false, std::nullopt, 1.0, std::nullopt, 100, true);
    EXPECT_EQ(got.mode, QuickCleanLook::Mode::text);
    EXPECT_EQ(got.text, "Could not measure the caches");
    EXPECT_TRUE(got.textTip.isEmpty());
    EXPECT_FALSE(got.button);
}

TEST_F(SectionsTest, OnlyOldCachesCountAtOrAbove10GB) {
    // With 10 GB free or more, only the orphan cache counts: 3 GB. One byte below that the active
    // one is added: 3 + 2 = 5 GB. The 7 GB project is rebuildable, not safe, and is left out both
    // times.
    const struct {
        std::int64_t free;
        QString text;
    } cases[] = {{10 * GB, "3.0 GB of old caches"}, {10 * GB - 1, "5.0 GB of caches ready"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        model->setLastScan(t0);
        model->setItems({finding("old", Tier::safe, 3 * GB, CacheKind::orphan),
                         finding("used", Tier::safe, 2 * GB, CacheKind::active),
                         finding("project", Tier::rebuildable, 7 * GB, std::nullopt)});
        model->setDisk(test::diskWith(c.free));
        // Built after the model is set up, once per case, so it shows the texts a row starts with.
        QuickCleanRow row(*model, clock);
        EXPECT_EQ(row.text()->text(), c.text);
        EXPECT_FALSE(row.clearButton()->isHidden());
    }
}

TEST_F(SectionsTest, ZeroSizedCachesOfferNoButton) {
    model->setLastScan(t0);
    model->setItems({finding("empty", Tier::safe, 0, CacheKind::orphan)});
    QuickCleanRow row(*model, clock);
    // The empty cache is still on the list to clear, so the row must go by the bytes and not by
    // the number of items.
    EXPECT_EQ(model->cachesToClear().size(), 1u);
    EXPECT_EQ(row.text()->text(), "Caches are doing their job");
    EXPECT_TRUE(row.clearButton()->isHidden());
    // Taking the scan time away sends the same row back to the placeholder, as before the first
    // scan.
    model->setLastScan(std::nullopt);
    EXPECT_FALSE(row.placeholder()->isHidden());
    EXPECT_TRUE(row.text()->isHidden());
}

TEST_F(SectionsTest, FreedJustNowEndsAtTheNextOpeningAfter600Seconds) {
    model->setLastScan(t0);
    CleanReport report;
    report.freed = 1'200'000'000;
    report.source = "menu";
    // One second short of the 600 that end the message.
    report.date = t0 - 599;
    model->setReport(report);
    QuickCleanRow row(*model, clock);
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    EXPECT_EQ(row.text()->text(), "Freed 1.2 GB just now");
    // The report is now exactly 600 seconds old. Moving the clock tells the row nothing, so its
    // text stays.
    clock.set(t0 + 1);
    EXPECT_EQ(row.text()->text(), "Freed 1.2 GB just now") << "nothing redraws it at the moment";
    // Hiding and showing stands for closing and opening the panel, when the row reads the clock
    // again.
    row.hide();
    row.show();
    EXPECT_EQ(row.text()->text(), "Caches are doing their job");
}

TEST_F(SectionsTest, TheFirstClickNeverCleansTheSecondDoes) {
    model->setLastScan(t0);
    model->setItems({finding("old", Tier::safe, 3 * GB, CacheKind::orphan)});
    QuickCleanRow row(*model, clock);
    // The first click only arms the key; the clean needs a second click while it is still armed.
    row.clearButton()->click();
    EXPECT_EQ(model->armed(), "menu");
    EXPECT_FALSE(model->cleanProgress().has_value());
    EXPECT_EQ(row.clearButton()->text(), "Click again");
    EXPECT_TRUE(row.clearButton()->armed());
    // Four seconds later the key is gone and nothing ran.
    scheduler.advance(4.1);
    EXPECT_EQ(model->armed(), std::nullopt);
    EXPECT_EQ(row.clearButton()->text(), "Clear");
    EXPECT_FALSE(model->cleanProgress().has_value());

    // The key has run out, so it takes two clicks again, this time with no time between them.
    row.clearButton()->click();
    row.clearButton()->click();
    // The clean is still in progress here because the test does not run the jobs waiting in the
    // manual executor.
    ASSERT_TRUE(model->cleanProgress().has_value());
    EXPECT_EQ(model->cleanProgress()->source, "menu");
    EXPECT_FALSE(row.progressText()->isHidden());
    EXPECT_TRUE(row.clearButton()->isHidden());
    // Nothing is done yet and the text counts the item in work: 0 + 1 of 1.
    EXPECT_EQ(row.progressText()->text(), "Clearing 1 of 1");
}

// ---- what takes space

StorageReport reportOf(std::vector<std::pair<StorageKind, std::int64_t>> categories) {
    StorageReport r;
    r.complete = true;
    for (auto [kind, bytes] : categories) {
        StorageCategory c;
        c.kind = kind;
        c.bytes = bytes;
        r.categories.push_back(c);
    }
    return r;
}

TEST(SpaceRule, ThreeRowsMeasuredAgainstTheFirst) {
    // The first row's bar is 64 long and the others are scaled to it: 20 GB of 40 GB gives 32, and
    // nothing gives 0. An empty category still gets a row, but at most three rows are made, so the
    // fourth drops out.
    const auto rows = SpaceRules::rows(reportOf({{StorageKind::apps, 40 * GB},
                                                 {StorageKind::documents, 20 * GB},
                                                 {StorageKind::trash, 0},
                                                 {StorageKind::music, 0}}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bar, 64);
    EXPECT_EQ(rows[1].bar, 32);
    EXPECT_EQ(rows[2].bar, 0);
    EXPECT_EQ(rows[0].title, "Apps");
    EXPECT_EQ(rows[1].size, "20.0 GB");
    EXPECT_EQ(SpaceRules::rows(reportOf({{StorageKind::apps, 5}})).size(), 1u);
    EXPECT_TRUE(SpaceRules::rows(reportOf({})).empty());
}

// The rows stand under the home disk's free figure: applications mostly on
// another disk rank, and read, by what lies on the home's.
TEST(SpaceRule, RankedByWhatLiesOnTheHomeDisk) {
    StorageReport r = reportOf({{StorageKind::apps, 40 * GB},
                                {StorageKind::documents, 20 * GB},
                                {StorageKind::downloads, 10 * GB},
                                {StorageKind::music, 2 * GB}});
    // Of the 40 GB of applications 36 lie elsewhere, leaving 4 GB for the ranking. That puts them
    // third, behind 20 and 10 GB but before the 2 GB of music, which gets no row.
    r.category(StorageKind::apps)->elsewhere = {{"the disk at /", 36 * GB}};
    const auto rows = SpaceRules::rows(r);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Documents");
    EXPECT_EQ(rows[0].bar, 64);
    EXPECT_EQ(rows[1].title, "Downloads");
    EXPECT_EQ(rows[2].title, "Apps");
    EXPECT_EQ(rows[2].size, "4.0 GB");
    // 4 GB against the leading 20 GB is 0.2 of the full bar.
    EXPECT_EQ(rows[2].bar, 64 * 0.2);
}

TEST_F(SectionsTest, MeasurePromptWithoutAReportEvenWhileMeasuring) {
    model->setStorage(std::nullopt);
    // Measuring is under way but there is no report yet, and the prompt must stay until there is
    // one.
    model->setStorageBusy(true);
    SpaceSection section(*model);
    EXPECT_FALSE(section.showsList());
    // Counted before the click, so that a job started by the section would show as a difference.
    const std::size_t jobs = executor.pending();
    section.measureButton()->click();
    EXPECT_EQ(model->tab(), Tab::storage);
    // Counts the calls of the menuBarReady callback that the fixture hands over in SetUp.
    EXPECT_EQ(windowOpened, 1);
    EXPECT_EQ(executor.pending(), jobs) << "the section never measures";
    model->setStorage(reportOf({{StorageKind::apps, 40 * GB}}));
    EXPECT_TRUE(section.showsList());
}

TEST_F(SectionsTest, AnEmptyReportIsAnEmptyBoxThatOpensStorage) {
    // Starts on another tab, so that only the click can have led to storage.
    model->setTab(Tab::home);
    model->setStorage(reportOf({}));
    SpaceSection section(*model);
    ASSERT_TRUE(section.showsList());
    // With no rows the box keeps a height of 20, so there is still something to click.
    EXPECT_EQ(section.list()->sizeHint().height(), 20);
    section.resize(288, 20);
    // Close to the right edge of the 288 wide section, away from where a row's text would start:
    // the box takes clicks there too.
    click(section.list(), QPoint(280, 10));
    EXPECT_EQ(model->tab(), Tab::storage);
    EXPECT_EQ(windowOpened, 1);
}

// ---- the panel with every section

TEST_F(SectionsTest, EverySectionHasItsViewAndThePreviewTakesNoPointer) {
    // Nothing hidden, so all seven sections must appear.
    prefs.setMenuHidden({});
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview);
        // The preview flag is given on construction, so each pass builds its own view over the
        // same model.
        MenuBarView view(*model, mon, prefs, clock, preview);
        EXPECT_EQ(view.shownSections().size(), 7u);
        // The casts check that each section is mapped to its own kind of view, not merely that
        // some view is there.
        EXPECT_NE(qobject_cast<StatusPills*>(view.sectionView(S::status)), nullptr);
        EXPECT_NE(qobject_cast<VitalsTiles*>(view.sectionView(S::vitals)), nullptr);
        EXPECT_NE(qobject_cast<NextStepCard*>(view.sectionView(S::nextStep)), nullptr);
        EXPECT_NE(qobject_cast<QuickCleanRow*>(view.sectionView(S::quickClean)), nullptr);
        EXPECT_NE(qobject_cast<SpaceSection*>(view.sectionView(S::storage)), nullptr);
        // In the preview these five let the pointer pass through; in the real panel they must not,
        // or their buttons would be dead.
        for (S s : {S::status, S::vitals, S::nextStep, S::quickClean, S::storage})
            EXPECT_EQ(view.sectionView(s)->testAttribute(Qt::WA_TransparentForMouseEvents), preview);
    }
}

}  // namespace
}  // namespace kestrova
