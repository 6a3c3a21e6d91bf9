#include "core/Fmt.h"
#include "core/Rendering.h"
#include "engine/monitor/Probe.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/FailShake.h"
#include "ui/design/Labels.h"
#include "ui/design/Tabs.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"
#include "ui/speed/CausesPanel.h"
#include "ui/speed/RunText.h"
#include "ui/speed/SpeedView.h"
#include "ui/speed/VitalCard.h"
#include "ui/speed/WhoPanel.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>

#include <map>

namespace kestrova {
namespace {

constexpr Date now = RenderScene::fixedNow;

AppUsage chrome() {
    AppUsage a;
    a.id = "/opt/chrome";
    a.name = "Google Chrome";
    a.bundlePath = a.id;
    a.bundleID = "com.google.Chrome";
    a.mainPID = 6100;
    a.pids = {6100};
    a.cores = 0.3;
    a.memory = 4'600'000'000;
    return a;
}

void click(QWidget* w, QPointF at) {
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(w, &e);
    }
}

// The Speed tab over the real model on virtual time: a slow app, a big
// browser while memory is tight, and 12 days with swap nearly full.
class SpeedScreenTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        Tools::rendering = false;
        scene = std::make_unique<RenderScene>(tree.folder("scene"), &scheduler);
        MonitorCore::State mon = SceneFixtures::monitor();
        mon.apps = {SceneFixtures::slowApp(), chrome()};
        mon.measuredAt = now;
        mon.vitals.pressure = 2;
        mon.vitals.boot = now - 12 * 86'400;
        mon.vitals.swapUsed = 3'000'000'000;
        restore(mon);
        view = std::make_unique<SpeedView>(scene->model(), scene->monitor(), scene->clock());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1000, 700);
        view->show();
        settle();
    }
    void TearDown() override {
        view.reset();
        scene.reset();
        DesignTest::TearDown();
    }
    void restore(MonitorCore::State mon) {
        state = mon;
        scene->monitor().core().restore(std::move(mon));
    }
    void settle() {
        QCoreApplication::sendPostedEvents();
        view->widget()->layout()->activate();
        test::flushDeletes();
    }
    void wait(double seconds) {
        // The model's timers and the view's animations move together.
        scheduler.advance(seconds);
        advance(seconds);
        test::flushDeletes();
    }
    // The view on the screen, with `live` shown and every frame of it over.
    void showAtRest(const MonitorCore::State& live) {
        view->hide();
        view->setAttribute(Qt::WA_DontShowOnScreen, false);
        view->show();
        restore(live);
        settle();
        wait(10);  // the live dots' pulses and every spring are over
        QApplication::processEvents();
        ASSERT_FALSE(Timeline::shared().framing());
    }
    // Delivers the frames of what changed until none is asked for.
    static void playFrames() {
        for (int i = 0; i < 90 && Timeline::shared().framing(); ++i) {
            advance(1.0 / 60);
            QApplication::processEvents();
        }
    }
    AppModel& model() { return scene->model(); }
    CauseRow* row(const std::string& id) {
        for (CauseRow* r : view->causes()->rows())
            if (r->rec().id == id) return r;
        return nullptr;
    }

    test::FakeTree tree{"speed"};
    std::unique_ptr<RenderScene> scene;
    ManualClock clock{now};
    test::VirtualScheduler scheduler{clock};
    MonitorCore::State state;
    std::unique_ptr<SpeedView> view;
};

TEST_F(SpeedScreenTest, FirstClickArmsAndTheArmLapsesAfterFourSeconds) {
    CauseRow* relaunch = row("relaunch:/opt/chrome");
    ASSERT_NE(relaunch, nullptr);
    EXPECT_EQ(relaunch->button()->text(), "Relaunch");
    EXPECT_EQ(relaunch->button()->tone(), SecondaryTone::plain);
    relaunch->button()->click();
    EXPECT_EQ(model().armed(), "rec:relaunch:/opt/chrome");
    EXPECT_EQ(relaunch->button()->text(), "Click again");
    EXPECT_EQ(relaunch->button()->tone(), SecondaryTone::warn);
    EXPECT_TRUE(relaunch->button()->armed());
    wait(3.9);
    EXPECT_EQ(relaunch->button()->text(), "Click again");
    wait(0.2);
    EXPECT_FALSE(model().armed());
    EXPECT_EQ(relaunch->button()->text(), "Relaunch");
    EXPECT_FALSE(relaunch->button()->armed());
}

TEST_F(SpeedScreenTest, AClickWhileBusyChangesNothing) {
    model().setActing({{"relaunch:/opt/chrome", RecState::busy}});
    CauseRow* relaunch = row("relaunch:/opt/chrome");
    ASSERT_NE(relaunch, nullptr);
    EXPECT_EQ(relaunch->look().label, "Relaunching");
    EXPECT_TRUE(relaunch->look().spinner);
    relaunch->button()->click();
    EXPECT_FALSE(model().armed());
    EXPECT_EQ(model().acting(), (std::map<std::string, RecState>{{"relaunch:/opt/chrome", RecState::busy}}));
    EXPECT_FALSE(model().failedRec());
    EXPECT_EQ(relaunch->look().label, "Relaunching");
}

TEST_F(SpeedScreenTest, AFixWithoutArmingRunsAtOnceAndShakesWhenItFails) {
    CauseRow* quit = row("quit:/usr/lib/slack");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->button()->tone(), SecondaryTone::warn) << "a slow app warns before arming";
    quit->button()->click();
    EXPECT_FALSE(model().armed());
    EXPECT_NE(quit->look().label, "Click again");
    // The scene has no process fixes, so the quit fails and the button shakes.
    EXPECT_EQ(model().failedRec(), "quit:/usr/lib/slack");
    EXPECT_EQ(quit->shake()->shakes(), 1);
}

TEST_F(SpeedScreenTest, DoneRowDimsAndShowsItsDoneLabel) {
    model().setActing({{"quit:/usr/lib/slack", RecState::done}});
    CauseRow* quit = row("quit:/usr/lib/slack");
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(quit->doneMark(), nullptr);
    EXPECT_TRUE(quit->button()->isHidden());
    EXPECT_EQ(quit->look().opacity, 0.6);
    EXPECT_EQ(quit->value()->style().color, Colors::q(Palette::text4));
}

TEST_F(SpeedScreenTest, TheSwitchWritesTheModelsMode) {
    WhoPanel* who = view->who();
    EXPECT_EQ(who->lines().front()->row().id, "/usr/lib/slack");
    click(who->tabs(), who->tabs()->segmentRect(1).center());
    EXPECT_EQ(model().whoMode(), WhoMode::memory);
    EXPECT_EQ(who->lines().front()->row().id, "/opt/chrome") << "ranked by memory now";
    EXPECT_NE(who->totals()->text().indexOf("counted of"), -1);
    model().setWhoMode(WhoMode::cpu);
    EXPECT_EQ(who->tabs()->selection(), "cpu");
}

// Five apps each at 6 to 7 % of a core trade places on raw shares almost
// every sample: the who lines keep their places, so no line is set to
// another app and nothing of them is painted again.
TEST_F(SpeedScreenTest, NearEqualBusyAppsLeaveTheWhoLinesAlone) {
    const auto sample = [&](std::vector<double> shares) {
        MonitorCore::State mon = state;
        mon.apps.clear();
        for (std::size_t i = 0; i < shares.size(); ++i) {
            AppUsage a = chrome();
            a.name = "Busy " + std::to_string(i);
            a.id = a.bundlePath.emplace("/opt/busy-" + std::to_string(i));
            a.bundleID = "busy." + std::to_string(i);
            a.mainPID = 7000 + std::int32_t(i);
            a.pids = {*a.mainPID};
            a.cores = shares[i];
            a.memory = 90'000'000;
            mon.apps.push_back(a);
        }
        restore(mon);
        settle();
    };
    sample({0.062, 0.060, 0.070, 0.065, 0.0675});
    std::vector<std::string> order;
    for (WhoLine* line : view->who()->lines()) order.push_back(line->row().id);
    std::vector<std::unique_ptr<test::PaintWatch>> names;
    for (WhoLine* line : view->who()->lines()) {
        names.push_back(std::make_unique<test::PaintWatch>(line->name()));
        names.back()->settle();
    }
    for (const auto& shares : std::vector<std::vector<double>>{
             {0.070, 0.061, 0.060, 0.066, 0.064}, {0.060, 0.0675, 0.062, 0.070, 0.065}}) {
        sample(shares);
        std::vector<std::string> now;
        for (WhoLine* line : view->who()->lines()) now.push_back(line->row().id);
        EXPECT_EQ(now, order);
        for (auto& watch : names) {
            watch->flush();
            EXPECT_EQ(watch->paints, 0);
        }
    }
}

// A job starting above them moves the apps down a line: each bar goes on
// from the width its app showed, and only the newcomer's grows from nothing.
TEST_F(SpeedScreenTest, AnAppMovedToAnotherLineKeepsItsBarsWidth) {
    const auto busy = [&](const std::string& name, double cores) {
        AppUsage a = chrome();
        a.name = name;
        a.id = a.bundlePath.emplace("/opt/" + name);
        a.bundleID = "busy." + name;
        a.cores = cores;
        a.memory = 90'000'000;
        return a;
    };
    MonitorCore::State live = state;
    live.vitals.cpu = 1;  // under the apps' sum: the rest row stays empty and "a" keeps the scale
    live.apps = {busy("a", 0.5), busy("b", 0.3), busy("c", 0.2)};
    live.measuredAt = now + 3;
    showAtRest(live);
    std::map<std::string, double> before;
    for (WhoLine* line : view->who()->lines()) before[line->row().id] = line->bar()->shownFractions().front();

    MonitorCore::State next = live;
    next.apps.insert(next.apps.begin() + 1, busy("cc1plus", 0.4));
    next.measuredAt = now + 6;
    restore(next);
    settle();
    std::vector<std::string> ids;
    for (WhoLine* line : view->who()->lines()) {
        ids.push_back(line->row().id);
        const StackedBar* bar = line->bar();
        if (line->row().id == "/opt/cc1plus") {
            EXPECT_TRUE(bar->moving());
            EXPECT_EQ(bar->shownFractions().front(), 0);
        } else if (line->row().id != "rest") {
            ASSERT_TRUE(before.contains(line->row().id)) << line->row().id;
            EXPECT_DOUBLE_EQ(bar->shownFractions().front(), before[line->row().id]) << line->row().id;
            EXPECT_FALSE(bar->moving()) << line->row().id;
        }
    }
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 4)),
              (std::vector<std::string>{"/opt/a", "/opt/cc1plus", "/opt/b", "/opt/c"}));
}

TEST_F(SpeedScreenTest, AtTheMinimumWidthTheWhoPanelKeeps410) {
    view->resize(1000, 700);
    settle();
    EXPECT_EQ(view->who()->width(), 410);
    const int lower = view->lowerRow()->width();
    EXPECT_EQ(view->causes()->width(), lower - 410 - 12);
    const int card = view->processor()->width();
    for (QWidget* w : std::initializer_list<QWidget*>{view->memory(), view->swap(), view->uptime()})
        EXPECT_NEAR(w->width(), card, 1);
    EXPECT_GE(view->note()->height(), view->note()->heightForWidth(view->note()->width()));
}

TEST_F(SpeedScreenTest, FiguresFollowTheMonitor) {
    EXPECT_EQ(view->statusText(), "Slow: 1 app busy in the background");
    CauseRow* restart = row("restart");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->value()->text(), "3.0 GB");
    EXPECT_EQ(restart->title()->text(), "Your computer");
    // The card keeps the machine's swap, whatever lives on the home volume.
    EXPECT_EQ(view->swap()->reading()->value()->text(), "3.0 GB");

    MonitorCore::State next = state;
    next.vitals.swapUsed = 2'600'000'000;
    next.vitals.pressure = 1;
    next.apps = {chrome()};
    next.measuredAt = now + 3;
    restore(next);
    settle();
    EXPECT_EQ(view->statusText(), "Running well");
    ASSERT_NE(row("restart"), nullptr);
    EXPECT_EQ(row("restart")->value()->text(), "2.6 GB");
    EXPECT_EQ(view->swap()->reading()->value()->text(), "2.6 GB");
    EXPECT_EQ(view->uptime()->uptimeBar()->cells(), 12);
}

// Paint events and layout requests that reach a widget or anything in it.
class ViewEvents : public QObject {
public:
    explicit ViewEvents(QWidget* view) : view_(view) { qApp->installEventFilter(this); }
    int paints = 0, layouts = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (w != view_ && !view_->isAncestorOf(w)) return false;
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::LayoutRequest) ++layouts;
        return false;
    }

private:
    QWidget* view_;
};

// The monitor announces every field of every sample; one that leaves what
// the screen shows as it was repaints nothing and starts no frames. A
// changed figure still rolls in.
TEST_F(SpeedScreenTest, ASampleThatChangesNothingVisibleRepaintsNothing) {
    MonitorCore::State live = state;
    live.vitals.cpu = 23;
    live.measuredAt = now + 3;
    showAtRest(live);

    ViewEvents events(view.get());
    for (int i = 2; i <= 4; ++i) {
        MonitorCore::State same = live;
        same.measuredAt = now + 3 * i;
        restore(same);
        QApplication::processEvents();
        EXPECT_FALSE(Timeline::shared().framing()) << "sample " << i;
        wait(1);
        QApplication::processEvents();
    }
    EXPECT_EQ(events.paints, 0);

    MonitorCore::State busier = live;
    busier.vitals.cpu = 41;
    busier.measuredAt = now + 15;
    restore(busier);
    EXPECT_TRUE(Timeline::shared().framing());
    wait(1);
    QApplication::processEvents();
    EXPECT_GT(events.paints, 0);
    EXPECT_EQ(view->processor()->reading()->value()->text(), "41%");
}

// A new memory figure rolls in and its bar springs, frame after frame; both
// paint the card's fill under themselves, so no frame repaints the card or
// anything behind it.
TEST_F(SpeedScreenTest, ARollingReadingRepaintsItselfNotItsCard) {
    MonitorCore::State live = state;
    live.vitals.freePercent = 40;
    live.measuredAt = now + 3;
    showAtRest(live);

    MemoryVital* card = view->memory();
    test::PaintWatch cardPaints(card), figurePaints(card->reading()->value()), barPaints(card->bar());
    MonitorCore::State next = live;
    next.vitals.freePercent = 47;
    next.measuredAt = now + 6;
    restore(next);
    playFrames();
    EXPECT_EQ(card->reading()->value()->text(), "47%");
    EXPECT_GT(figurePaints.paints, 5);
    EXPECT_GT(barPaints.paints, 5);
    EXPECT_EQ(cardPaints.paints, 0);
}

// An application's new share changes its line's figure and bar and the
// panel's total; they paint the panel's fill under themselves, so neither
// the line nor the panel is repainted.
TEST_F(SpeedScreenTest, ANewShareRepaintsTheFiguresNotTheirLineOrPanel) {
    MonitorCore::State live = state;
    live.vitals.cpu = 30;
    live.measuredAt = now + 3;
    showAtRest(live);

    WhoLine* line = nullptr;
    for (WhoLine* l : view->who()->lines())
        if (l->row().id == chrome().id) line = l;
    ASSERT_NE(line, nullptr);
    const QString figure = line->label()->text(), total = view->who()->totals()->text();
    test::PaintWatch panelPaints(view->who()), linePaints(line), figurePaints(line->label()),
        totalPaints(view->who()->totals());
    MonitorCore::State next = live;
    next.vitals.cpu = 45;
    for (AppUsage& a : next.apps)
        if (a.id == chrome().id) a.cores = 0.9;
    next.measuredAt = now + 6;
    restore(next);
    playFrames();
    ASSERT_EQ(line->row().id, chrome().id);
    EXPECT_NE(line->label()->text(), figure);
    EXPECT_NE(view->who()->totals()->text(), total);
    EXPECT_GT(figurePaints.paints, 0);
    EXPECT_GT(totalPaints.paints, 0);
    EXPECT_EQ(linePaints.paints, 0);
    EXPECT_EQ(panelPaints.paints, 0);
}

// The reading keeps its width from figure to figure (digits in equal
// cells): the card is laid out again only for a figure of a new width.
TEST_F(SpeedScreenTest, ANewReadingOfTheSameWidthLaysNothingOut) {
    MonitorCore::State st = state;
    Date at = now;
    const auto sample = [&](double cpu) {
        st.vitals.cpu = cpu;
        st.measuredAt = at += 3;
        restore(st);
        settle();
    };
    sample(23);
    ViewEvents events(view->processor());
    sample(41);
    EXPECT_EQ(view->processor()->reading()->value()->text(), "41%");
    EXPECT_EQ(events.layouts, 0);
    sample(9);
    EXPECT_GT(events.layouts, 0);
}

TEST_F(SpeedScreenTest, NothingToFixShowsTheEmptyRowThenClaude) {
    MonitorCore::State calm = SceneFixtures::monitor();
    AppUsage claude = chrome();
    claude.id = "/opt/claude";
    claude.name = "Claude";
    claude.bundleID = "com.anthropic.claudefordesktop";
    claude.cores = 2.4;
    claude.memory = 1'300'000'000;
    calm.apps = {claude};
    calm.measuredAt = now + 3;  // a new sample
    restore(calm);
    wait(1);
    EXPECT_TRUE(view->causes()->rows().empty());
    EXPECT_FALSE(view->causes()->emptyRow()->isHidden());
    ASSERT_NE(view->causes()->claudeRow(), nullptr);
    auto* layout = view->causes()->layout();
    EXPECT_GT(layout->indexOf(view->causes()->claudeRow()), layout->indexOf(view->causes()->emptyRow()));
}

TEST_F(SpeedScreenTest, ReadingsBeforeTheFirstSample) {
    MonitorCore::State fresh;
    fresh.vitals = Vitals(now);
    restore(fresh);
    settle();
    EXPECT_EQ(view->statusText(), "Running well");
    EXPECT_EQ(view->processor()->reading()->value()->text(), "\u2026");
    EXPECT_EQ(view->processor()->reading()->unit()->text(), "busy");
    EXPECT_EQ(view->uptime()->reading()->unit()->text(), "hours");
}

TEST_F(SpeedScreenTest, FreedPillComesAndGoesWithRecentQuits) {
    model().setRecentlyFreed({{"/opt/zoom", FreedShare{12.7, now - 30}}});
    auto* pill = qobject_cast<StatusPill*>(view->processor()->accessory());
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->label()->text(), "12% freed");
    model().setRecentlyFreed({{"/opt/zoom", FreedShare{0.99, now - 30}}});
    EXPECT_EQ(view->processor()->accessory(), nullptr);
}

// The fixes note and the uptime cells have continuous corners, as every
// other card: where a circular arc and the design system's corner part,
// the drawn corner follows the continuous one.
TEST_F(SpeedScreenTest, TheNoteAndTheUptimeCellsHaveContinuousCorners) {
    QWidget* cells = view->uptime()->bar();
    const double cellWidth = (cells->width() - 2.0 * 11) / 12;  // 12 days: twelve cells, 2 points apart
    const struct {
        const char* what;
        QWidget* surface;
        QRectF shape;
        double radius;
        QColor fill;
        std::optional<QColor> edge;
    } surfaces[] = {
        {"fixes note", view->note(), QRectF(QPointF(), QSizeF(view->note()->size())), 14,
         Colors::q(Palette::green, 0.05), Colors::q(Palette::green, 0.18)},
        {"first uptime cell", cells, QRectF(0, 0, cellWidth, cells->height()), 2,
         Colors::q(Palette::blueText, SpeedText::cellOpacity(0, 12)), std::nullopt},
    };
    for (const auto& s : surfaces) {
        SCOPED_TRACE(s.what);
        const auto corner = test::cornerOutline(*s.surface, s.shape, s.radius, s.fill, s.edge);
        ASSERT_GT(corner.apart, 0);
        EXPECT_EQ(corner.circular, 0) << "of " << corner.apart;
    }
}

// ---- the note's wrapping text

TEST(SpeedRunText, WrapsAcrossRunsAndNeverCuts) {
    test::designApp();
    TextStyle a, b;
    a.size = b.size = 12;
    a.weight = Weight::semibold;
    const std::vector<RunText::Run> runs{{"Real fixes only. ", a}, {"Kestrova never cleans memory at all.", b}};
    const auto wide = RunText::place(runs, 2000, 2);
    EXPECT_EQ(wide.lines, 1);
    EXPECT_EQ(wide.words.size(), 9u);
    const auto narrow = RunText::place(runs, 90, 2);
    EXPECT_GT(narrow.lines, 2);
    EXPECT_EQ(narrow.words.size(), 9u) << "every word is drawn";
    EXPECT_DOUBLE_EQ(narrow.height, narrow.lines * Typeset::lineHeight(a) + (narrow.lines - 1) * 2);
    EXPECT_EQ(narrow.words[3].run, 1);
    for (const auto& w : narrow.words) EXPECT_LE(w.at.x() + Typeset::width(w.run ? b : a, w.text), 90 + 1e-9);
    const auto tiny = RunText::place(runs, 10, 2);
    EXPECT_EQ(tiny.lines, 9) << "a word wider than the line gets a line of its own";
}


// ---- the window at its default size

QStringList& drawnLines() {
    static QStringList lines;
    return lines;
}

// The run of drawn lines that makes up `sentence`; none when it is not drawn whole.
QStringList linesOf(const QString& sentence) {
    const QStringList& all = drawnLines();
    for (qsizetype i = 0; i < all.size(); ++i) {
        QStringList run{all[i]};
        for (qsizetype j = i + 1; run.join(' ').size() < sentence.size() && j < all.size(); ++j)
            run << all[j];
        if (run.join(' ') == sentence) return run;
    }
    return {};
}

// At the window's default size a cause row shows its fixed sentence whole,
// in the window and in the pictures: the tail truncation is for longer texts.
TEST(SpeedCauseRow, TheFixedSentenceShowsWholeAtTheDefaultSize) {
    test::designApp();
    test::FakeTree tree{"speed-default"};
    RenderScene scene(tree.folder("scene"));
    ASSERT_TRUE(scene.apply("speed-busy"));
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    scene.draw();
    Typeset::setLineWatcher(previous);
    const QString sentence = "It is keeping the processor busy in the background.";
    int rows = 0;
    for (const CauseRow* row : scene.view().findChildren<CauseRow*>()) {
        if (row->why()->text() != sentence) continue;
        ++rows;
        SCOPED_TRACE(row->rec().id);
        EXPECT_TRUE(test::whole(*row->why()));
        EXPECT_EQ(Typeset::elided(row->why()->style(), sentence, row->why()->width()), sentence);
    }
    EXPECT_EQ(rows, 2) << "both slow applications of the scene";
    EXPECT_EQ(drawnLines().count(sentence), 2) << drawnLines().join(" | ").toStdString();
}

// However long an app has been busy, its reason shows whole at the window's
// default size, in the window and in the pictures: a long one takes a
// second line and its row grows to hold it.
TEST(SpeedCauseRow, TheReasonWithMinutesShowsWholeAtTheDefaultSize) {
    test::designApp();
    test::FakeTree tree{"speed-minutes"};
    RenderScene scene(tree.folder("scene"));
    ASSERT_TRUE(scene.apply("speed-busy-minutes"));
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    test::keepPicture(scene.draw(), "speed-busy-minutes");
    Typeset::setLineWatcher(previous);
    for (const QString sentence : {"It has kept the processor busy in the background for 7 minutes.",
                                   "It has kept the processor busy in the background for 2 h 14 min."}) {
        SCOPED_TRACE(sentence.toStdString());
        const CauseRow* shown = nullptr;
        for (const CauseRow* row : scene.view().findChildren<CauseRow*>())
            if (row->why()->text() == sentence) shown = row;
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(test::whole(*shown->why()));
        EXPECT_TRUE(shown->rect().contains(shown->why()->geometry().translated(
            shown->why()->parentWidget()->mapTo(shown, QPoint(0, 0)))));
        EXPECT_EQ(linesOf(sentence).join(' '), sentence) << drawnLines().join(" | ").toStdString();
    }
}

// Swap in zram and in a file gives the longest texts of where swap is; at
// the window's default size the cards, the restart's reason and Home's
// memory tile show them whole.
TEST(SpeedCards, WhereSwapIsShowsWholeAtTheDefaultSize) {
    test::designApp();
    test::FakeTree tree{"speed-zram"};
    RenderScene scene(tree.folder("scene"));
    ASSERT_TRUE(scene.apply("speed-zram"));
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    drawnLines().clear();
    test::keepPicture(scene.draw(), "speed-zram");
    const QStringList speed = drawnLines();
    RenderScene onHome(tree.folder("home"));
    ASSERT_TRUE(onHome.apply("speed-zram"));
    onHome.model().setTab(Tab::home);
    drawnLines().clear();
    test::keepPicture(onHome.draw(), "home-zram");
    const QStringList home = drawnLines();
    Typeset::setLineWatcher(previous);

    const QString memory = QString::fromStdString("of " + Fmt::ram(Probe::physicalMemory()) + ", zram takes 734 MB");
    EXPECT_TRUE(speed.contains(memory)) << speed.join(" | ").toStdString();
    EXPECT_TRUE(speed.contains("of 4.0 GB, in zram and on your disk")) << speed.join(" | ").toStdString();
    const QString why = "On for 12 days, with 3.0 GB of swap in zram and on your disk. A restart empties it.";
    // Its lines, apart from short labels that happen to begin it ("On for").
    QStringList lines;
    for (const QString& line : speed)
        if (line.size() > 12 && (why.startsWith(line) || why.endsWith(line))) lines << line;
    EXPECT_EQ(lines.join(' '), why) << speed.join(" | ").toStdString();
    EXPECT_TRUE(home.contains("3.0 GB swapped to zram and your disk")) << home.join(" | ").toStdString();
    for (const QString& line : speed + home) {
        EXPECT_FALSE(line.contains("squeezed")) << line.toStdString();
        EXPECT_FALSE(line.contains("disk back")) << line.toStdString();
    }
}

// A reason that takes two lines shares its words out between them, as the
// clean result's sentence does, and never parts a number from its unit: no
// "7" at a line's end with "minutes." alone on the next.
TEST(SpeedCauseRow, AReasonOnTwoLinesWrapsEvenlyWithEachNumberByItsUnit) {
    test::designApp();
    test::FakeTree tree{"speed-even"};
    RenderScene scene(tree.folder("scene"));
    ASSERT_TRUE(scene.apply("speed-busy-minutes"));
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    scene.draw();
    Typeset::setLineWatcher(previous);
    int wrapped = 0;
    for (const CauseRow* row : scene.view().findChildren<CauseRow*>()) {
        const Label& why = *row->why();
        const QStringList lines = linesOf(why.text());
        SCOPED_TRACE(why.text().toStdString());
        ASSERT_FALSE(lines.isEmpty()) << drawnLines().join(" | ").toStdString();
        if (lines.size() < 2) continue;
        ++wrapped;
        const double even = Typeset::balancedWidth(why.style(), why.text(), why.width());
        EXPECT_EQ(lines, Typeset::lines(why.style(), why.text(), even));
        EXPECT_GE(lines.back().count(' '), 1) << "the last line holds more than one word";
        for (const QString& line : lines) EXPECT_FALSE(line.back().isDigit()) << line.toStdString();
    }
    EXPECT_GE(wrapped, 2) << "the apps busy for minutes";
}

}  // namespace
}  // namespace kestrova
