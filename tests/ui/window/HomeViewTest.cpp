/*
 * Drives the home view through scripted application states and checks what it shows, down to
 * layout requests, paint counts and pixels. The fixture owns a scene with the model, monitor and
 * clock, and a view built on those three; a test changes the model or restores a monitor sample,
 * then reads the view's cards, panels and tiles. Between change and check most tests call
 * settle(), which ends animations, deletes dropped widgets and delivers posted layout events.
 * Tests about movement turn Tools::rendering off and step time by hand, because settling first
 * would skip the frames they look at.
 */
#include "tests/support/FakeTree.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/FailShake.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Presence.h"
#include "ui/design/SpringBox.h"
#include "ui/design/Timeline.h"
#include "ui/design/Tooltip.h"
#include "ui/design/VisualEffect.h"
#include "ui/window/AllClearCard.h"
#include "ui/window/CheckingCard.h"
#include "ui/window/HealthTiles.h"
#include "ui/window/HeroCard.h"
#include "ui/window/HomeView.h"
#include "ui/window/ImpactRow.h"
#include "ui/window/PressScale.h"
#include "ui/window/RecPanel.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives. Inside kestrova it would not be picked up, and failed comparisons would not
// print as readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kestrova {
namespace {

// The view is built from references into the scene, so the scene has to outlive it. Both TearDown
// and the order of the members keep to that.
class HomeViewTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        // Set before the scene and the view exist, so both start out under it. Tests that look at
        // movement set it to false themselves.
        Tools::rendering = true;
        scene = std::make_unique<RenderScene>(tree.folder("scene"));
    }
    void TearDown() override {
        // The view goes first because it works on the scene's model, monitor and clock; the base
        // class cleans up once both are gone.
        view.reset();
        scene.reset();
        DesignTest::TearDown();
    }
    AppModel& model() { return scene->model(); }
    // Builds the view after the state is applied, so its first layout already shows that state. An
    // empty name leaves the scene as the caller prepared it. The returned reference lasts until
    // the next home() call or view.reset().
    HomeView& home(const std::string& state = {}) {
        if (!state.empty()) {
            // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return without a
            // value and this function has to return a reference.
            EXPECT_TRUE(scene->apply(state)) << state;
        }
        view = std::make_unique<HomeView>(scene->model(), scene->monitor(), scene->clock());
        // With this attribute show() still lays the widget out and marks it visible, but no window
        // comes up on the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(1060, 706);
        view->show();
        settle();
        return *view;
    }
    // Home on the screen, its changes moving frame by frame.
    void liveHome() {
        // Turned off before home() builds the view, so the view animates from the start.
        Tools::rendering = false;
        home();
        // The attribute counts at the moment of showing, so the view is hidden, the attribute
        // cleared and the view shown again.
        view->hide();
        view->setAttribute(Qt::WA_DontShowOnScreen, false);
        view->show();
    }
    // Animations end, removed views go and layouts settle, as the event loop would.
    void settle() {
        // The order matters: the end of an animation can release a widget, deleting that widget
        // can post a layout request, and the last call delivers it. Sizes read before that may be
        // stale.
        advance(2);
        test::flushDeletes();
        QCoreApplication::sendPostedEvents();
    }
    // Keeps the order of the panel's rows, so a comparison with a list checks the order as well as
    // the content.
    static std::vector<std::string> ids(const RecPanel* panel) {
        std::vector<std::string> out;
        for (auto* row : panel->rows()) out.push_back(row->rec().id);
        return out;
    }
    // Gives nullptr when the panel has no row for the id, so callers assert on the result before
    // using it.
    static RecRow* row(const RecPanel* panel, const std::string& id) {
        for (auto* r : panel->rows())
            if (r->rec().id == id) return r;
        return nullptr;
    }

    // Declared first and so destroyed last: the scene works in a folder of this tree.
    test::FakeTree tree{"home"};
    std::unique_ptr<RenderScene> scene;
    std::unique_ptr<HomeView> view;
};

// Layout requests that reach a health tile or anything in it.
class TileLayouts : public QObject {
public:
    // A filter on the application object sees events for the objects of its thread before they do,
    // so tiles need no hooks of their own. Qt drops the filter when this object is destroyed.
    TileLayouts() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    // Returns false on each path, so counting never holds an event back from its receiver.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::LayoutRequest) return false;
        // Climbs from the receiver to its ancestors, so a request to a label deep inside a tile
        // counts too. The break makes one event count once.
        for (QObject* at = o; at; at = at->parent())
            if (qobject_cast<HealthTile*>(at)) {
                ++count;
                break;
            }
        return false;
    }
};

// Live figures keep their width (digits sit in equal cells): a sample with
// a new figure of the same width lays no tile out again, only one whose
// width changes does.
TEST_F(HomeViewTest, ANewFigureOfTheSameWidthLaysNoTileOut) {
    home();
    MonitorCore::State st = SceneFixtures::monitor();
    Date at = scene->clock().now();
    const auto sample = [&](double cpu) {
        st.vitals.cpu = cpu;
        // Time moves on by 3 with each sample, so every restored state is a newer measurement than
        // the one before, even when the figure is the same.
        st.measuredAt = at += 3;
        scene->monitor().core().restore(st);
        settle();
    };
    // Brings the tile to 23% before the counter exists, so layouts caused by the change from the
    // fixture's own figure are not counted.
    sample(23);
    ASSERT_EQ(view->findChild<SpeedTile*>()->value()->text(), "23%");

    TileLayouts layouts;
    // First the same figure again, then 41%: two digits each time, so the width holds and the
    // count must stay at 0.
    sample(23);
    sample(41);
    EXPECT_EQ(view->findChild<SpeedTile*>()->value()->text(), "41%");
    EXPECT_EQ(layouts.count, 0);
    // From two digits to one the text gets narrower. This also proves the counter works, as
    // otherwise the 0 above would mean little.
    sample(9);
    EXPECT_GT(layouts.count, 0);
}

// A new memory figure rolls in and its bar springs, frame after frame; both
// paint the tile's fill under themselves, so no frame repaints the tile or
// anything behind it. A hovered tile's lighter fill goes under them too.
TEST_F(HomeViewTest, ARollingFigureRepaintsItselfNotItsTile) {
    liveHome();
    MonitorCore::State st = SceneFixtures::monitor();
    const Date at = scene->clock().now();
    st.vitals.freePercent = 40;
    st.measuredAt = at + 3;
    scene->monitor().core().restore(st);
    settle();
    advance(10);
    QApplication::processEvents();
    // The watchers must start with nothing moving, or frames left over from the first sample would
    // be counted as part of the second.
    ASSERT_FALSE(Timeline::shared().framing());

    MemoryTile* tile = view->memoryTile();
    test::PaintWatch tilePaints(tile), figurePaints(tile->value()), barPaints(tile->barWidget());
    st.vitals.freePercent = 47;
    st.measuredAt = at + 6;
    scene->monitor().core().restore(st);
    // At most 90 frames of 1/60 second, or 1.5 seconds, and fewer if the movement ends first.
    // Events are processed after each step so that each frame gets its own paint.
    for (int i = 0; i < 90 && Timeline::shared().framing(); ++i) {
        advance(1.0 / 60);
        QApplication::processEvents();
    }
    EXPECT_EQ(tile->value()->text(), "47%");
    // More than five paints show that the figure and the bar really moved through frames. A jump
    // to the end would also leave the tile unpainted and prove nothing.
    EXPECT_GT(figurePaints.paints, 5);
    EXPECT_GT(barPaints.paints, 5);
    EXPECT_EQ(tilePaints.paints, 0);

    tile->setHovered(true);
    // Long enough for the change to the hover fill to end, so the backdrop can be compared with
    // the final colour.
    advance(2);
    EXPECT_EQ(tile->value()->backdrop(), Colors::q(Palette::panelHover));
}

// A hovered tile is drawn lifted and a pressed one scaled: the frames of its
// rolling figure and moving bar repaint where they are drawn, so what the
// window shows after them is what painting it afresh shows, with no trail
// of the old digits or of the bar's old end.
TEST_F(HomeViewTest, ALiftedOrPressedTileLeavesNoTrails) {
    liveHome();
    MonitorCore::State st = SceneFixtures::monitor();
    Date at = scene->clock().now();
    // Runs until the timeline rests, for at most 240 frames or 4 seconds. The last round of events
    // paints what the final step left to repaint.
    const auto frames = [] {
        for (int i = 0; i < 240 && Timeline::shared().framing(); ++i) {
            advance(1.0 / 60);
            QApplication::processEvents();
        }
        QApplication::processEvents();
    };
    const auto sample = [&](std::int64_t freePercent) {
        st.vitals.freePercent = freePercent;
        st.measuredAt = at += 3;
        scene->monitor().core().restore(st);
        frames();
    };
    sample(40);
    MemoryTile* tile = view->memoryTile();
    auto* press = tile->findChild<PressScale*>();
    ASSERT_NE(press, nullptr);
    struct Case {
        const char* name;
        bool hovered, pressed;
    } cases[] = {{"lifted", true, false}, {"pressed", false, true}, {"lifted and pressed", true, true}};
    std::int64_t free = 40;
    for (const auto& c : cases) {
        // The pose is set and comes to rest before the new sample, so the frames that follow
        // belong to the figure and the bar.
        tile->setHovered(c.hovered);
        press->setPressed(c.pressed);
        frames();
        // Switches between 40 and 71, so the three cases sample 71, 40 and 71 and each one has a
        // change to animate.
        free = free == 40 ? 71 : 40;
        sample(free);
        ASSERT_EQ(tile->value()->text(), QString::number(free) + "%") << c.name;
        // The backing store holds what the partial repaints have left in the window. The cast
        // works only where the platform paints into a QImage, hence the assertion.
        const auto* live = dynamic_cast<const QImage*>(view->backingStore()->paintDevice());
        ASSERT_NE(live, nullptr);
        // grab() paints the whole view anew into a separate picture, so a leftover pixel in the
        // window shows up as a difference.
        const QImage fresh = view->grab().toImage();
        ASSERT_EQ(live->devicePixelRatio(), fresh.devicePixelRatio());
        const double dpr = fresh.devicePixelRatio();
        // Four points wider on each side than the tile's layout rectangle, to take in what a
        // lifted tile draws outside it.
        const QRect around = QRect(tile->mapTo(view.get(), QPoint()), tile->size()).adjusted(-4, -4, 4, 4);
        // Images are cut in device pixels: at a ratio of 2, a corner at (10, 20) becomes (20, 40)
        // and the size doubles.
        const QRect pixels(around.topLeft() * dpr, around.size() * dpr);
        EXPECT_EQ(test::maxDifference(live->copy(pixels), fresh.copy(pixels)), 0) << c.name;
    }
    tile->setHovered(false);
    press->setPressed(false);
}

TEST_F(HomeViewTest, EveryRecommendationShowsOnceInItsPlace) {
    HomeView& v = home("home-panels");
    ASSERT_NE(v.heroCard(), nullptr);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(v.heroCard()->rec().id.rfind("quit:", 0), 0u);
    EXPECT_EQ(v.titleLabel()->text(), "Your computer is slow right now");
    EXPECT_EQ(v.eyebrowLabel()->text(), "Best next step");
    // Comparing whole lists catches a missing, extra, doubled or misplaced row in one check.
    EXPECT_EQ(ids(v.nextUp()),
              (std::vector<std::string>{"quit:/opt/apps/Weather.app", "quit:/opt/apps/Clipboard Sync.app", "leftovers"}));
    EXPECT_EQ(ids(v.canWait()), (std::vector<std::string>{"restart", "caches", "idle-projects"}));
    EXPECT_EQ(v.nextUp()->count()->count(), 3);
    EXPECT_EQ(v.nextUp()->emptyLine(), nullptr);
    ASSERT_NE(v.nextUp()->batchButton(), nullptr);
    EXPECT_EQ(v.nextUp()->batchButton()->text(), "Do the 3 safe ones");
    EXPECT_EQ(v.canWait()->batchButton(), nullptr) << "only Next up offers the batch";
    // Rows stack at their full height.
    const auto rows = v.nextUp()->rows();
    EXPECT_EQ(rows[1]->y() - rows[0]->y(), RecRow::rowHeight);
    EXPECT_EQ(rows[2]->y() - rows[1]->y(), RecRow::rowHeight);
    // The armed row.
    RecRow* idle = row(v.canWait(), "idle-projects");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->shownButton().text, "Click again");
    EXPECT_TRUE(idle->button()->armed());
    EXPECT_EQ(idle->button()->tone(), SecondaryTone::warn);
}

// A title longer than the card is wide wraps onto a second line at the
// window's minimum width instead of losing its end.
TEST_F(HomeViewTest, ALongHeroTitleWrapsWhole) {
    HomeView& v = home("home-panels");
    ASSERT_NE(v.heroCard(), nullptr);
    // A copy, so only the title differs from the scene's recommendation when it is handed back to
    // the card.
    Rec rec = v.heroCard()->rec();
    rec.title = "Quit Visual Studio Code Helper (Renderer), which keeps two cores busy";
    v.heroCard()->setRec(rec);
    for (int width : {1060, 1000}) {
        SCOPED_TRACE(width);
        v.resize(width, 646);
        settle();
        const Label& title = *v.heroCard()->title();
        EXPECT_EQ(title.text(), QString::fromStdString(rec.title));
        EXPECT_TRUE(test::whole(title)) << title.width() << "x" << title.height();
        // One line comes to about 1 line height and two to about 2, so 1.5 separates them without
        // depending on exact metrics.
        EXPECT_GT(title.height(), Typeset::lineHeight(title.style()) * 1.5) << "on two lines";
    }
}

TEST_F(HomeViewTest, NothingToDoShowsAllClearAndBothEmptyLines) {
    HomeView& v = home("home-all-clear");
    EXPECT_EQ(v.shownCard(), HomeView::MainCard::allClear);
    // heroCard() is null while another card is up, which is why other tests assert on it before
    // use.
    EXPECT_EQ(v.heroCard(), nullptr);
    EXPECT_EQ(v.eyebrowLabel()->text(), "All clear");
    EXPECT_EQ(v.titleLabel()->text(), "Nothing urgent right now");
    EXPECT_NE(v.nextUp()->emptyLine(), nullptr);
    EXPECT_NE(v.canWait()->emptyLine(), nullptr);
    EXPECT_EQ(v.nextUp()->count()->count(), 0);
    EXPECT_EQ(v.chip(), nullptr) << "nothing freed today";
}

// Nothing found in a home folder the scan could not read is no all-clear:
// the card says why until a scan reads it again.
TEST_F(HomeViewTest, AHomeFolderTheScanCouldNotReadIsNoAllClear) {
    HomeView& v = home("home-all-clear");
    // Asks for the current card on each call, so it still works after a change of state has
    // replaced the card.
    const auto says = [&](const QString& text) {
        for (auto* l : v.card()->findChildren<Label*>())
            if (l->text() == text) return true;
        return false;
    };
    model().setHomeUnreadable(true);
    settle();
    EXPECT_EQ(v.eyebrowLabel()->text(), "Home folder unreadable");
    EXPECT_TRUE(says("Kestrova cannot read your home folder."));
    EXPECT_FALSE(says("Nothing needs you right now"));
    model().setHomeUnreadable(false);
    settle();
    EXPECT_EQ(v.eyebrowLabel()->text(), "All clear");
    EXPECT_TRUE(says("Nothing needs you right now"));
}

TEST_F(HomeViewTest, AStoppedFirstScanShowsCheckingAgainOnTheNext) {
    HomeView& v = home("home-all-clear");
    // Without a finished scan on record, progress brings up the checking card. The line at the end
    // of this test shows that a recorded scan keeps it away.
    model().setLastScan(std::nullopt);
    // Progress with its default values reads "Starting"; numbers appear once the stage is
    // measuring, as with 37 of 120 below.
    model().setScanProgress(ScanProgress{});
    settle();
    EXPECT_EQ(v.shownCard(), HomeView::MainCard::checking);
    EXPECT_EQ(v.eyebrowLabel()->text(), "Checking");
    EXPECT_EQ(static_cast<CheckingCard*>(v.card())->line()->text(), "Starting");
    model().setScanProgress(std::nullopt);  // stopped before it finished
    settle();
    EXPECT_EQ(v.shownCard(), HomeView::MainCard::allClear);
    ScanProgress p;
    p.stage = ScanProgress::Stage::measuring;
    p.done = 37;
    p.total = 120;
    model().setScanProgress(p);
    settle();
    // Fatal on purpose: the static_cast on the next line is valid only if the checking card is the
    // one shown.
    ASSERT_EQ(v.shownCard(), HomeView::MainCard::checking);
    EXPECT_EQ(static_cast<CheckingCard*>(v.card())->line()->text(), "Measuring 37 of 120");
    // The same progress is set again, so the recorded scan is the one thing that differs from the
    // step before.
    model().setLastScan(RenderScene::fixedNow);
    model().setScanProgress(p);
    settle();
    EXPECT_EQ(v.shownCard(), HomeView::MainCard::allClear) << "a finished scan ends the checking card for good";
}

TEST_F(HomeViewTest, FreedChipAndSlowHeadline) {
    HomeView& v = home("home-hero-cpu");
    ASSERT_NE(v.chip(), nullptr);
    EXPECT_EQ(v.sentenceLabel()->text(), "Sketchpad is keeping the processor busy in the background.");
    ASSERT_NE(v.heroCard(), nullptr);
    EXPECT_EQ(v.heroCard()->icon()->shows(), HeroIcon::Shows::appIcon) << "the fixture bundle exists";
    // U+2212 is the true minus sign, not the hyphen on the keyboard; a hyphen here would fail.
    EXPECT_EQ(v.heroCard()->impact()->amountText().front(), QChar(0x2212));
}

TEST_F(HomeViewTest, HeroIconFallsBackToTheGlyphForAMissingApp) {
    HomeView& v = home("home-hero-cpu");
    Rec gone = v.heroCard()->rec();
    // The test creates nothing at this path, so there is no bundle to take a picture from.
    gone.appPath = tree.path("Gone.app");
    v.heroCard()->setRec(gone);
    EXPECT_EQ(v.heroCard()->icon()->shows(), HeroIcon::Shows::glyph);
}

// A recommendation row's application picture overflows its 32-point slot
// by 5 % on each side: the row's holder of its mark does not cut it.
TEST_F(HomeViewTest, ARowsAppIconReachesPastItsSlot) {
    home("home-hero-cpu");
    Rec rec = view->heroCard()->rec();
    // Declared before the row so that the folder with the bundle is removed only after the row is
    // gone.
    QTemporaryDir tmp;
    rec.appPath = test::solidAppBundle(tmp.path() + "/Solid.app").toStdString();
    RecRow row(rec, model());
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.resize(640, RecRow::rowHeight);
    row.show();
    // Delivers the pending layout, so the icon has its final place before pixels around it are
    // examined.
    QCoreApplication::sendPostedEvents();
    auto* icon = row.findChild<ItemIcon*>();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(icon->showsAppIcon());
    // 5 % of 32 is 1.6 points, so a row that clipped the icon to its slot would show no red beyond
    // the edges.
    test::expectColorPastEachEdge(row, *icon, Qt::red);
}

TEST_F(HomeViewTest, ClicksOnTheHeroReachTheModel) {
    HomeView& v = home("home-hero-cpu");
    HeroCard* hero = v.heroCard();
    ASSERT_NE(hero, nullptr);
    // Copied now because the card is gone from the view after "Not now", while the id is still
    // needed to find the row it became.
    const std::string id = hero->rec().id;
    EXPECT_EQ(hero->mainButton()->text(), "Quit Sketchpad");
    EXPECT_FALSE(hero->showsSpinner());
    // The scene has no way to quit an application, so the fix fails at once.
    hero->mainButton()->click();
    EXPECT_EQ(model().failedRec(), id);
    EXPECT_EQ(hero->shake()->shakes(), 1);
    ASSERT_TRUE(model().toast());
    EXPECT_EQ(model().toast()->kind, Toast::Kind::problem);

    // "Not now" moves it to Can wait; the next recommendation takes its place.
    hero->notNowButton()->click();
    // Dropped widgets are deleted in here, so the hero pointer is not used again below.
    settle();
    ASSERT_TRUE(model().toast());
    EXPECT_EQ(model().toast()->text, "Quit Sketchpad moved to Can wait. Kestrova asks again tomorrow if it still matters.");
    RecRow* moved = row(v.canWait(), id);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->rec().reason, RecReason::snoozed);
    EXPECT_EQ(v.heroCard(), nullptr) << "nothing else is for now";
    EXPECT_EQ(v.shownCard(), HomeView::MainCard::allClear);
}

TEST_F(HomeViewTest, ArmedHeroAsksForTheSecondClick) {
    HomeView& v = home("home-hero-armed");
    HeroCard* hero = v.heroCard();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(v.titleLabel()->text(), "Memory is tight");
    EXPECT_EQ(hero->mainButton()->text(), "Click again to relaunch");
    // Arming another key takes the armed state away from the hero, so its label returns to the
    // plain wording.
    model().setArmed("rec:leftovers");
    settle();
    EXPECT_EQ(hero->mainButton()->text(), "Relaunch Google Chrome") << "another key armed";
}

TEST_F(HomeViewTest, QueuedHeroDimsNotNowOnce) {
    HomeView& v = home("home-hero-queued");
    HeroCard* hero = v.heroCard();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->mainButton()->text(), "Waiting its turn");
    EXPECT_EQ(hero->mainLabel()->text(), "Waiting its turn");
    EXPECT_TRUE(hero->showsSpinner());
    SecondaryButton* notNow = hero->notNowButton();
    EXPECT_FALSE(notNow->isEnabled());
    EXPECT_EQ(notNow->opacity(), 0.5);
    // The style's own dimming is the only one: drawn at 0.5, not 0.25.
    auto* fx = qobject_cast<VisualEffect*>(notNow->graphicsEffect());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->combined().opacity, 0.5);
    EXPECT_EQ(notNow->windowOpacity(), 1);
    hero->sync();
    EXPECT_EQ(fx->combined().opacity, 0.5) << "a later pass dims nothing more";
}

TEST_F(HomeViewTest, DoneHeroTurnsGreenWithTheDoneLine) {
    HomeView& v = home("home-hero-done");
    HeroCard* hero = v.heroCard();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->icon()->shows(), HeroIcon::Shows::done);
    EXPECT_TRUE(hero->mainButton()->done());
    // The line is built from the recommendation's own effect text, framed by "Done. " and a full
    // stop.
    EXPECT_EQ(hero->line()->text(), "Done. " + QString::fromStdString(hero->rec().effect) + ".");
    EXPECT_EQ(hero->tint(), Colors::q(Palette::green));
    EXPECT_TRUE(hero->notNowButton()->isHidden() || !hero->notNowButton()->isEnabled());
}

TEST_F(HomeViewTest, TheHeroIconSpringsWhenItsFixIsDoneAndTheAreaToTheNextCard) {
    HomeView& v = home("home-hero-armed");
    // Switched off only once the view has settled in its first state, so the changes below are the
    // ones that animate.
    Tools::rendering = false;
    HeroCard* hero = v.heroCard();
    ASSERT_NE(hero, nullptr);
    const Rec rec = hero->rec();
    HeroIcon* icon = hero->icon();
    const QColor before = icon->fill();

    // No settle() follows: the icon has to switch to its done look at once, and the spring must
    // still be at its start.
    model().modifyActing([&](auto& t) { t[rec.id] = RecState::done; });
    EXPECT_EQ(icon->shows(), HeroIcon::Shows::done);
    // Early enough to catch the spring between its ends, where the fill matches neither the old
    // colour nor the final green.
    advance(0.08);
    EXPECT_GT(icon->progress(), 0);
    EXPECT_LT(icon->progress(), 1);
    EXPECT_NE(icon->fill(), before);
    EXPECT_NE(icon->fill(), Colors::q(Palette::green, 0.16));
    advance(2);
    EXPECT_EQ(icon->fill(), Colors::q(Palette::green, 0.16));
    hero->sync();
    EXPECT_DOUBLE_EQ(icon->progress(), 1) << "the same state starts nothing";

    // Another card: the area springs from the hero's height to the new one's.
    model().modifyActing([&](auto& t) { t.erase(rec.id); });
    // Each pass snoozes the first recommendation. With exactly one left, the snooze further down
    // empties the list and brings the all-clear card.
    while (model().nowRecs().size() > 1) {
        model().snooze(model().nowRecs().front());
        settle();
    }
    ASSERT_EQ(model().nowRecs().size(), 1u);
    ASSERT_NE(v.heroCard(), nullptr);
    // A card that grows takes the area with it on the same curve.
    const int heroHeight = 220;
    const int was = v.cardArea()->height();
    // The growth checks below need a start under 220; a taller card would not grow at all.
    ASSERT_LT(was, heroHeight);
    v.heroCard()->setMinimumHeight(heroHeight);
    // The new minimum height reaches the area through a posted layout request, so it must be
    // delivered before time moves on, or no spring would be running.
    QCoreApplication::sendPostedEvents();
    advance(0.1);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(v.cardArea()->shownHeight(), was);
    EXPECT_LT(v.cardArea()->shownHeight(), heroHeight);
    settle();
    EXPECT_EQ(v.cardArea()->sizeHint().height(), heroHeight);
    model().snooze(model().nowRecs().front());
    ASSERT_EQ(v.shownCard(), HomeView::MainCard::allClear);
    QCoreApplication::sendPostedEvents();
    // The height the area is heading for, read while the shown height is still on its way there.
    const int next = v.cardArea()->naturalHeight();
    ASSERT_NE(next, heroHeight);
    advance(0.1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(v.cardArea()->springing());
    // min and max keep the check valid whether the next card is taller or shorter than 220.
    EXPECT_GT(v.cardArea()->shownHeight(), std::min(next, heroHeight));
    EXPECT_LT(v.cardArea()->shownHeight(), std::max(next, heroHeight));
    settle();
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();  // the nested layouts, level by level
    EXPECT_FALSE(v.cardArea()->springing());
    EXPECT_EQ(v.cardArea()->height(), next);
    EXPECT_EQ(v.card()->height(), next) << "the card keeps its own height";

    // A pass that changes nothing moves nothing.
    v.sync();
    EXPECT_FALSE(v.cardArea()->springing());
}

TEST_F(HomeViewTest, EveryRowButtonStateWhileABatchRuns) {
    HomeView& v = home("home-panels-running");
    ASSERT_NE(v.nextUp()->batchButton(), nullptr);
    // One fix is done, the second is running and the third waits, so the button counts the running
    // one: 2 of 3.
    EXPECT_EQ(v.nextUp()->batchButton()->text(), "Working, 2 of 3");
    RecRow* done = row(v.nextUp(), "quit:/opt/apps/Weather.app");
    RecRow* busy = row(v.nextUp(), "quit:/opt/apps/Clipboard Sync.app");
    RecRow* queued = row(v.nextUp(), "leftovers");
    ASSERT_TRUE(done && busy && queued);
    EXPECT_EQ(done->shownButton().mark, RecText::RowMark::check);
    EXPECT_EQ(done->shownButton().text, "Quit");
    EXPECT_TRUE(done->showsDone());
    EXPECT_EQ(done->effect()->text(), "Done. " + QString::fromStdString(done->rec().effect) + ".");
    EXPECT_EQ(busy->shownButton().mark, RecText::RowMark::spinner);
    EXPECT_EQ(busy->shownButton().text, "Quitting");
    EXPECT_EQ(queued->shownButton().mark, RecText::RowMark::clock);
    EXPECT_EQ(queued->shownButton().text, "Queued");
}

TEST_F(HomeViewTest, TheBatchButtonFollowsTheSafeFixes) {
    HomeView& v = home("home-panels");
    // A fix already acting is not safe to batch any more: two remain.
    model().modifyActing([](auto& t) { t["leftovers"] = RecState::busy; });
    settle();
    ASSERT_NE(v.nextUp()->batchButton(), nullptr);
    EXPECT_EQ(v.nextUp()->batchButton()->text(), "Do the 2 safe ones");
    model().modifyActing([](auto& t) { t["quit:/opt/apps/Weather.app"] = RecState::busy; });
    settle();
    EXPECT_EQ(v.nextUp()->batchButton(), nullptr) << "one safe gives none";
}

// The batch offered with the first list comes in with its panel, drawn in
// place; one that turns up later in a showing panel fades in.
TEST_F(HomeViewTest, TheBatchButtonFadesInOnlyWhenItTurnsUpLater) {
    Tools::rendering = false;
    ASSERT_TRUE(scene->apply("home-panels"));
    // Built by hand instead of through home(), which settles and would end a fade before it could
    // be seen. The local view is destroyed before TearDown removes the scene.
    HomeView v(scene->model(), scene->monitor(), scene->clock());
    ASSERT_NE(v.nextUp()->batchButton(), nullptr);
    EXPECT_TRUE(VisualEffect::of(v.nextUp()->batchButton())->look("presence").identity());

    v.setAttribute(Qt::WA_DontShowOnScreen);
    // Shown before the button goes and comes back, so its return happens in a panel already on
    // display.
    v.show();
    model().modifyActing([](auto& t) { t["quit:/opt/apps/Weather.app"] = RecState::busy; });
    model().modifyActing([](auto& t) { t["leftovers"] = RecState::busy; });
    // Lets the button's removal run to its end, so the one that appears later is a new arrival.
    advance(2);
    test::flushDeletes();
    ASSERT_EQ(v.nextUp()->batchButton(), nullptr);
    model().modifyActing([](auto& t) { t.clear(); });
    ASSERT_NE(v.nextUp()->batchButton(), nullptr);
    // Time has not moved since the button came back, so a fade that has begun still stands below
    // full opacity.
    EXPECT_LT(VisualEffect::of(v.nextUp()->batchButton())->look("presence").opacity, 1);
}

TEST_F(HomeViewTest, ClearingCachesIsNeverBatched) {
    HomeView& v = home("home-hero-disk");
    ASSERT_NE(v.heroCard(), nullptr);
    EXPECT_EQ(v.heroCard()->rec().action.kind, RecAction::Kind::clearCaches);
    // The tag test at the end treats this same recommendation as safe, with nothing to save. Being
    // fit for a batch is a separate, stricter matter.
    EXPECT_TRUE(model().safeRecs().empty());
    EXPECT_EQ(v.nextUp()->batchButton(), nullptr);
    EXPECT_EQ(v.sentenceLabel()->text(), "Only 3.2 GB is free on your disk.");
    EXPECT_EQ(v.diskTile()->look().status, "Very low");
}

TEST_F(HomeViewTest, ARowClickRunsItsRecommendation) {
    HomeView& v = home("home-panels");
    RecRow* idle = row(v.canWait(), "idle-projects");
    ASSERT_NE(idle, nullptr);
    idle->button()->click();  // armed already: this is the second click
    settle();
    ASSERT_TRUE(model().acting().count("idle-projects"));
    EXPECT_EQ(model().acting().at("idle-projects"), RecState::busy);
    // The second click uses up the armed state, so a further click cannot count as another
    // confirmation.
    EXPECT_FALSE(model().armed());
    EXPECT_EQ(idle->shownButton().text, "Freeing");
    EXPECT_EQ(idle->shownButton().mark, RecText::RowMark::spinner);
}

TEST_F(HomeViewTest, EachTileOpensItsScreen) {
    HomeView& v = home("home-all-clear");
    // Starts on memory so that the switch to cpu by the speed tile is a real change.
    model().setWhoMode(WhoMode::memory);
    v.speedTile()->click();
    EXPECT_EQ(model().whoMode(), WhoMode::cpu);
    EXPECT_EQ(model().tab(), Tab::speed);
    v.memoryTile()->click();
    EXPECT_EQ(model().whoMode(), WhoMode::memory);
    EXPECT_EQ(model().tab(), Tab::speed);
    v.diskTile()->click();
    EXPECT_EQ(model().tab(), Tab::storage);
    EXPECT_EQ(model().whoMode(), WhoMode::memory) << "the disk tile leaves the ranking alone";
}

TEST_F(HomeViewTest, AllClearShowsAtMostFiveChips) {
    HomeView& v = home("home-all-clear-done");
    auto* card = static_cast<AllClearCard*>(v.card());
    ASSERT_EQ(v.shownCard(), HomeView::MainCard::allClear);
    // The exact list fixes the order and the wording of the chips along with their number.
    EXPECT_EQ(card->chipTexts(), (QStringList{"Caches cleared", "Google Chrome relaunched", "Idle projects freed",
                                               "Leftovers stopped", "Old caches cleared"}));
    EXPECT_TRUE(card->sentenceLabel()->text().startsWith("Here is what you fixed today."));
}

TEST_F(HomeViewTest, AChipRowWiderThanTheCardIsCutNotWrapped) {
    HomeView& v = home("home-all-clear");
    std::vector<std::string> done;
    // Each text runs to about 48 characters, so five of them far exceed one line of the card.
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        done.push_back(std::string(name) + " Sketchpad Deluxe Professional Edition quit");
    model().setDoneToday(done);
    settle();
    auto* card = static_cast<AllClearCard*>(v.card());
    QWidget* row = card->chipRow();
    // Checks the premise: if the chips fitted, the height and width checks below would pass
    // without testing the cut.
    EXPECT_GT(row->sizeHint().width(), card->width()) << "the chips want more than the card has";
    EXPECT_EQ(row->height(), 24) << "one line of chips";
    EXPECT_LE(card->geometry().right(), v.column()->width()) << "the card keeps the column's width";
}

TEST_F(HomeViewTest, HeroTagsFollowSafeAndCaveat) {
    const struct {
        const char* state;
        int tags;
    } cases[] = {
        {"home-hero-cpu", 1},    // neither safe nor with a caveat: the reason alone
        {"home-hero-disk", 2},   // safe: "Nothing to save"
        {"home-hero-armed", 2},  // a caveat: "Pages reload"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The old view has to go before its scene is replaced, since it still works on that
        // scene's model.
        view.reset();
        // A new scene in its own folder for each state, so nothing from the case before affects
        // the tags.
        scene = std::make_unique<RenderScene>(tree.folder(std::string("scene-") + c.state));
        HomeView& v = home(c.state);
        ASSERT_NE(v.heroCard(), nullptr);
        EXPECT_EQ(v.heroCard()->tags()->findChildren<Tag*>().size(), c.tags);
    }
}

}  // namespace
}  // namespace kestrova
