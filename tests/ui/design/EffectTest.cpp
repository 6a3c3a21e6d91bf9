/*
 * Drives the moving parts of the interface (sweeps, bursts, entrances, shakes, hover lifts,
 * insertions and removals) and checks what they leave on a widget. Time stands still until a test
 * calls advance(), so a state can be read at an exact moment, often just before or just after an
 * animation's end. Many of these parts write a named Look into the one VisualEffect of a widget,
 * which combines the looks and switches itself off when they change nothing. The tests therefore
 * read the look by name, the combined result, or the painted pixels. Flags for rendering and
 * reduced motion are process-wide; the base fixture clears them after each test.
 */
#include "core/Rendering.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Entrance.h"
#include "ui/design/FailShake.h"
#include "ui/design/Hover.h"
#include "ui/design/Presence.h"
#include "ui/design/Shine.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/VisualEffect.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace kestrova {
namespace {

using test::DesignTest;
// Widgets are mostly locals of the test body, so they are gone before the base fixture's TearDown
// runs the deferred deletes still waiting.
class EffectTest : public DesignTest {};

// A sweep lasts 0.75 s. The second one starts 0.3 s into the first and runs its full time from
// there, so 0.76 s later it has just ended.
TEST_F(EffectTest, ShineSweepsOnlyWhenActiveTurnsOn) {
    Shine s;
    s.resize(200, 36);
    s.setActive(true);
    EXPECT_EQ(s.sweeps(), 1);
    s.setActive(true);  // staying on does not sweep again
    EXPECT_EQ(s.sweeps(), 1);
    advance(0.3);
    s.setActive(false);
    s.setActive(true);
    EXPECT_EQ(s.sweeps(), 2);
    EXPECT_TRUE(s.sweeping());
    advance(0.76);
    EXPECT_FALSE(s.sweeping());
}

// The turn-on at zero width starts no sweep but still counts as being on. After the resize,
// setActive(true) is therefore no change, and it takes an off and an on to sweep.
TEST_F(EffectTest, ShineWithoutWidthSkipsAndNeedsAFreshTurnOn) {
    Shine s;
    s.resize(0, 36);
    s.setActive(true);
    EXPECT_EQ(s.sweeps(), 0);
    s.resize(200, 36);
    s.setActive(true);
    EXPECT_EQ(s.sweeps(), 0);
    s.setActive(false);
    s.setActive(true);
    EXPECT_EQ(s.sweeps(), 1);
}

// One flag is set per round, so each is shown to stop the sweep by itself. Turning off and on
// again makes sure that not even a real change starts one.
TEST_F(EffectTest, ShineStandsStillUnderReducedMotionOrRendering) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "rendering" : "reduce motion");
        Env::setReduceMotion(variant == 0);
        Tools::rendering = variant == 1;
        Shine s;
        s.resize(200, 36);
        s.setActive(true);
        s.setActive(false);
        s.setActive(true);
        EXPECT_EQ(s.sweeps(), 0);
        EXPECT_FALSE(s.sweeping());
        // Cleared inside the loop as well as in TearDown, or the first round's flag could hide a
        // failure in the second.
        Env::setReduceMotion(false);
        Tools::rendering = false;
    }
}

TEST_F(EffectTest, ShineBandFollowsItsKeyframes) {
    // At 300 wide the band takes 35 %, which is 105. The same share of 100 would be 35, yet the
    // band stays at 40 there.
    EXPECT_DOUBLE_EQ(Shine::bandWidth(100), 40);
    EXPECT_DOUBLE_EQ(Shine::bandWidth(300), 105);
    // The band starts one band width left of the edge and ends one band width past the right one,
    // 300 + 105 = 405. Half a band is 52.5, so at both ends it is wholly out of sight.
    EXPECT_DOUBLE_EQ(Shine::bandCentre(300, 0, 0.75), -105);
    EXPECT_DOUBLE_EQ(Shine::bandCentre(300, 0.75, 0.75), 405);
    EXPECT_DOUBLE_EQ(Shine::bandOpacity(0, 0.75), 0);
    EXPECT_DOUBLE_EQ(Shine::bandOpacity(0.15, 0.75), 1);
    EXPECT_DOUBLE_EQ(Shine::bandOpacity(0.5, 0.75), 1);
    // 0.65625 s is 87.5 % of the sweep, the middle of its last quarter, where the band has faded
    // to half.
    EXPECT_NEAR(Shine::bandOpacity(0.65625, 0.75), 0.5, 1e-9);
}

TEST_F(EffectTest, BurstFiresOnceOnFirstShow) {
    QWidget window;
    window.resize(300, 300);
    auto* burst = new SparkleBurst(SparkleBurst::defaultColors(), &window);
    burst->setFrame(QRect(90, 90, 120, 120));
    EXPECT_FALSE(burst->fired());
    window.show();
    EXPECT_TRUE(burst->fired());
    // Read with no time advanced since the show, so the number of stars is settled at the moment
    // of firing.
    EXPECT_EQ(burst->particleCount(), 33);  // 11 stars per colour before the emitter stops
    window.hide();
    window.show();
    QWidget second;
    // Changing the parent hides a widget in Qt, so the burst needs its own show() below. That
    // makes it a further show in another window, which must not fire again.
    burst->setParent(&second);
    second.show();
    burst->show();
    EXPECT_EQ(burst->particleCount(), 33);
    advance(1.5);
}

TEST_F(EffectTest, BurstNeverFiresUnderReducedMotionOrRendering) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "rendering" : "reduce motion");
        Env::setReduceMotion(variant == 0);
        Tools::rendering = variant == 1;
        SparkleBurst burst;
        burst.setFrame(QRect(0, 0, 120, 120));
        burst.show();
        // An explicit call is refused too, not just the one made by the first show.
        burst.fire();
        EXPECT_FALSE(burst.fired());
        EXPECT_EQ(burst.particleCount(), 0);
        Env::setReduceMotion(false);
        Tools::rendering = false;
    }
}

// An effect whose parts change nothing steps aside, so the widget paints
// directly instead of through an offscreen copy of itself.
TEST_F(EffectTest, AnEffectThatChangesNothingIsOff) {
    QWidget w;
    auto* fx = VisualEffect::of(&w);
    // A default Look is the identity: full opacity, no offset, scale 1. Setting it is how a part
    // says it has nothing to change.
    fx->setLook("a", Look{});
    EXPECT_FALSE(fx->isEnabled());
    fx->setLook("a", Look{0.5, QPointF(), 1, {0.5, 0.5}});
    EXPECT_TRUE(fx->isEnabled());
    fx->setLook("a", Look{});
    ShadowStyle none;
    none.color = QColor(0, 0, 0, 0);
    none.blur = 14;
    fx->setShadow("lift", none);
    EXPECT_FALSE(fx->isEnabled()) << "a transparent shadow shows nothing";
    ShadowStyle lift = none;
    lift.color = QColor(0, 0, 0, 80);
    fx->setShadow("lift", lift);
    EXPECT_TRUE(fx->isEnabled());
    fx->setShadow("lift", none);
    // The look is opaque and unscaled, and the shadow is transparent again, so the offset of 1.5
    // points alone has to switch the effect on.
    fx->setLook("b", Look{1, QPointF(0, -1.5), 1, {0.5, 0.5}});
    EXPECT_TRUE(fx->isEnabled());
}

TEST_F(EffectTest, StaggerDelays) {
    struct Case {
        int index;
        double delay;
    };
    // Each step adds 0.035 s up to index 8, where 8 * 0.035 = 0.28; later blocks share that delay,
    // so a long list does not keep its end waiting.
    const Case cases[] = {{0, 0}, {1, 0.035}, {3, 0.105}, {8, 0.28}, {9, 0.28}, {20, 0.28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(Curves::staggerDelay(c.index, 1), c.delay, 1e-12);
        QWidget w;
        // The delay of a real block includes the process's slow-motion factor, while the plain
        // curve above is asked with factor 1.
        EXPECT_NEAR(stagger(&w, c.index)->delay(), c.delay * Env::slow(), 1e-12);
    }
    EXPECT_NEAR(Curves::staggerDelay(8, 2), 0.56, 1e-12);
}

TEST_F(EffectTest, StaggeredBlocksWaitForTheirTurn) {
    QWidget w;
    auto* e = stagger(&w, 3);
    w.show();
    EXPECT_TRUE(e->shown());
    advance(0.1);  // delay is 0.105 s
    // The block counts as shown from the start, but its progress holds at 0 until 3 * 0.035 =
    // 0.105 s have passed.
    EXPECT_EQ(e->progress(), 0);
    advance(1);
    EXPECT_TRUE(e->finished());
}

TEST_F(EffectTest, EntranceIsFinishedAtOnceWhileRendering) {
    // Set before the entrance is made, because the finished state is checked before the widget is
    // shown.
    Tools::rendering = true;
    QWidget w;
    auto* e = screenEntrance(&w);
    EXPECT_TRUE(e->finished());
    Look l = VisualEffect::of(&w)->look("screen");
    EXPECT_EQ(l.opacity, 1);
    EXPECT_TRUE(l.offset.isNull());
    w.show();
    EXPECT_TRUE(e->finished());
}

TEST_F(EffectTest, EntranceFadesAndRisesOnceOnFirstShow) {
    QWidget w;
    auto* e = screenEntrance(&w);
    // The starting look is in place before the first show, so the widget does not flash at full
    // opacity before it fades in.
    EXPECT_EQ(VisualEffect::of(&w)->look("screen").opacity, 0);
    EXPECT_EQ(VisualEffect::of(&w)->look("screen").offset, QPointF(0, 10));
    w.show();
    advance(0.1);
    Look mid = VisualEffect::of(&w)->look("screen");
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_GT(mid.offset.y(), 0);
    // That makes 0.3 s since the show, by which time the entrance is over.
    advance(0.2);
    EXPECT_TRUE(e->finished());
    EXPECT_TRUE(VisualEffect::of(&w)->look("screen").offset.isNull());
}

// A screen's look lands on its blocks, beside each block's own stagger, so a
// stagger never makes the whole screen render again; at the end nothing is
// left drawn through an effect.
TEST_F(EffectTest, ScreenEntranceIsDrawnOnItsBlocks) {
    QWidget screen;
    auto* column = new QWidget(&screen);
    auto* first = new QWidget(column);
    auto* second = new QWidget(column);
    auto* plain = new QWidget(column);  // enters with the screen only
    stagger(first, 0);
    stagger(second, 1);
    auto* e = screenEntrance(&screen);
    screen.show();
    advance(0.1);
    // Made after the entrance has spread over the blocks; the short advance that follows gives it
    // one more step in which to reach this one.
    auto* late = new QWidget(column);  // added while the screen enters
    late->show();
    advance(1.0 / 60);
    // The block without a stagger carries the screen's look alone, so it serves as the measure for
    // the others.
    const Look s = VisualEffect::of(plain)->look("screen");
    // Halfway values are required here: at 0 or 1 the products and sums below could match by
    // accident.
    ASSERT_GT(s.opacity, 0);
    ASSERT_LT(s.opacity, 1);
    EXPECT_GT(s.offset.y(), 0);
    // The containers may have no effect at all or one that is switched off; either way they are
    // not drawn through a copy of themselves.
    EXPECT_FALSE(screen.graphicsEffect() && screen.graphicsEffect()->isEnabled());
    EXPECT_FALSE(column->graphicsEffect() && column->graphicsEffect()->isEnabled());
    for (QWidget* b : {first, second, late}) EXPECT_EQ(VisualEffect::of(b)->look("screen"), s);
    const Look own = VisualEffect::of(second)->look("entrance");
    const Look both = VisualEffect::of(second)->combined();
    // Opacities multiply and offsets add, so a block that is late in its stagger stays fainter
    // than the screen around it.
    EXPECT_DOUBLE_EQ(both.opacity, s.opacity * own.opacity);
    EXPECT_EQ(both.offset, s.offset + own.offset);
    advance(1.5);
    EXPECT_TRUE(e->finished());
    for (QWidget* b : {first, second, plain, late}) {
        auto* fx = VisualEffect::of(b);
        EXPECT_TRUE(fx->combined().identity());
        EXPECT_FALSE(fx->isEnabled());  // painted straight, as at rest
    }
}

class Swatch : public QWidget {
public:
    using QWidget::QWidget;
    // Assigning a colour does not repaint by itself; a test that changes it on a shown widget has
    // to call update() too.
    QColor color = Qt::red;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

// A moving widget reuses its picture, yet a change inside it shows in the
// next frame.
TEST_F(EffectTest, EffectPictureFollowsAChangeInside) {
    QWidget window;
    window.resize(60, 60);
    auto* w = new QWidget(&window);
    w->setGeometry(10, 10, 40, 40);
    auto* child = new Swatch(w);
    child->setGeometry(0, 0, 40, 40);
    VisualEffect::of(w)->setLook("move", Look{1, {2, 0}});
    window.show();
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    // The image is cleared before each frame, so the pixel read at (30, 30) was painted by that
    // frame. The swatch covers this point at both offsets used here.
    const auto frame = [&] {
        image.fill(Qt::transparent);
        window.render(&image);
        return image.pixelColor(30, 30);
    };
    EXPECT_EQ(frame(), QColor(Qt::red));
    // A second frame with nothing changed gives the effect a chance to reuse its picture before
    // the colour changes.
    EXPECT_EQ(frame(), QColor(Qt::red));
    child->color = Qt::blue;
    child->update();
    EXPECT_EQ(frame(), QColor(Qt::blue));
    // Moving again after the change must not bring back the older red picture.
    VisualEffect::of(w)->setLook("move", Look{1, {3, 0}});
    EXPECT_EQ(frame(), QColor(Qt::blue));
}

// A block rising on a screen repaints where it was and where it is, not the
// whole screen; a block elsewhere on the screen is left alone.
TEST_F(EffectTest, AMovingBlockRepaintsOnlyWhereItWasAndIs) {
    QWidget screen;
    screen.resize(400, 300);
    auto* block = new Swatch(&screen);
    block->setGeometry(20, 20, 100, 40);
    auto* far = new Swatch(&screen);
    far->setGeometry(20, 200, 100, 40);
    screen.show();
    test::PaintWatch watch(&screen);
    test::PaintWatch farWatch(far);
    VisualEffect::of(block)->setLook("enter", Look{0.5, {0, 12}});
    watch.settle();
    farWatch.settle();
    // The step from 12 to 6 points comes after both watches have settled, so the repaints checked
    // below belong to this move and not to the first look.
    VisualEffect::of(block)->setLook("enter", Look{0.7, {0, 6}});
    watch.flush();
    EXPECT_GT(watch.paints, 0);
    // The block's own box runs from row 20 to 60 and, lowered by 12, down to 72. One pixel of room
    // on each side gives 19 to 73, or 54 rows, and 102 columns.
    EXPECT_TRUE(QRegion(QRect(19, 19, 102, 54)).contains(watch.area.boundingRect()))
        << watch.area.boundingRect().y();
    EXPECT_EQ(farWatch.paints, 0);
}

// What the window shows after a block moved, faded and scaled frame by frame
// is what painting the window afresh shows: no trace of where it was.
TEST_F(EffectTest, AMovingBlockLeavesNoTrace) {
    QWidget screen;
    screen.resize(200, 160);
    screen.setAutoFillBackground(true);
    auto* block = new Swatch(&screen);
    block->setGeometry(40, 40, 100, 40);
    screen.show();
    test::PaintWatch watch(&screen);
    watch.settle();
    // The scale goes below 1 and then above it: at 1.04 the 100-point block is 104 wide, so it has
    // painted outside its own box before the last step takes it back.
    const Look steps[] = {{0.3, {0, 14}, 0.9}, {0.6, {4, 9}, 0.95}, {0.8, {-3, 4}, 1.04}, {1, {0, 2}, 1}};
    for (const Look& l : steps) {
        VisualEffect::of(block)->setLook("enter", l);
        watch.flush();
    }
    // Reads what repeated partial repaints left in the window, while render() below paints
    // everything anew. Both are brought to one format so that their pixels compare directly.
    const QImage shown =
        screen.screen()->grabWindow(screen.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage fresh(screen.size(), QImage::Format_RGB32);
    screen.render(&fresh);
    ASSERT_EQ(shown.size(), fresh.size());
    EXPECT_EQ(test::maxDifference(shown, fresh), 0);
}

// The opacity still moves, so the block is not simply put in place at once; what goes is the rise.
TEST_F(EffectTest, ReducedMotionEntranceOnlyFades) {
    Env::setReduceMotion(true);
    QWidget w;
    stagger(&w, 0);
    w.show();
    advance(0.1);
    Look mid = VisualEffect::of(&w)->look("entrance");
    EXPECT_GT(mid.opacity, 0);
    EXPECT_TRUE(mid.offset.isNull());
}

TEST_F(EffectTest, ShakeOnlyForItsOwnIdAndEndsInPlace) {
    QWidget w;
    auto* s = failShake(&w, "a");
    // Neither another id nor an empty value concerns this widget, so both leave the count at 0.
    s->failedRecChanged(QString("b"));
    s->failedRecChanged(std::nullopt);
    EXPECT_EQ(s->shakes(), 0);
    s->failedRecChanged(QString("a"));
    EXPECT_EQ(s->shakes(), 1);
    // The shake lasts 0.45 s, so 0.05 s is 11 % of the way, close to the first peak of 5 points at
    // 12.5 %.
    advance(0.05);
    EXPECT_GT(std::abs(s->offset()), 3);
    s->failedRecChanged(QString("a"));  // unchanged value: no second shake
    EXPECT_EQ(s->shakes(), 1);
    // Together with the 0.05 s above this makes 0.46 s, just past the end.
    advance(0.41);
    EXPECT_EQ(s->offset(), 0);
    EXPECT_EQ(VisualEffect::of(&w)->look("shake").offset, QPointF(0, 0));
    // A failure repeated for the same id shakes again once the value has been cleared in between.
    // Two rounds on top of the first shake give the 3 expected below.
    for (int i = 0; i < 2; ++i) {
        s->failedRecChanged(std::nullopt);
        s->failedRecChanged(QString("a"));
        advance(0.46);
    }
    EXPECT_EQ(s->shakes(), 3);
    EXPECT_EQ(s->offset(), 0);
}

TEST_F(EffectTest, ShakeIgnoresTheInitialValue) {
    QWidget w;
    // The third argument is the value the widget starts with, so reporting it again is no change.
    // A widget built after a failure therefore does not shake for it.
    auto* s = failShake(&w, "a", QString("a"));
    s->failedRecChanged(QString("a"));
    EXPECT_EQ(s->shakes(), 0);
    EXPECT_EQ(FailShake::offsetAt(1), 0);
    // The argument is the share of the shake that has passed, not seconds: 5 points one way at an
    // eighth, 5 the other way at three eighths.
    EXPECT_NEAR(FailShake::offsetAt(0.125), 5, 1e-9);
    EXPECT_NEAR(FailShake::offsetAt(0.375), -5, 1e-9);
}

TEST_F(EffectTest, HoverLiftRisesUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        Env::setReduceMotion(reduce);
        QWidget w;
        auto* lift = hoverLift(&w);
        lift->setHovered(true);
        advance(1);
        auto* fx = VisualEffect::of(&w);
        // Reduced motion keeps the hover itself but holds the tile in place.
        EXPECT_NEAR(fx->look("lift").offset.y(), reduce ? 0 : -1.5, 1e-6);
        EXPECT_GT(Shadow::bounds(QRectF(0, 0, 100, 100), {QColor(0, 0, 0, 80), 14, {0, 8}, 14}).height(),
                  100);
        lift->setHovered(false);
        advance(1);
        EXPECT_NEAR(fx->look("lift").offset.y(), 0, 1e-6);
    }
}

// A window that opened over a lifted tile and closed again took the tile's
// leave with it: when the pointer comes back into the window elsewhere, or the
// window's activation changes, the lift follows where the pointer really is.
TEST_F(EffectTest, HoverLiftFollowsThePointerWhenItsWindowIsEnteredAgain) {
    QWidget window;
    window.resize(300, 200);
    auto* tile = new QWidget(&window);
    tile->setGeometry(10, 10, 100, 80);
    auto* lift = hoverLift(tile);
    window.show();
    QApplication::processEvents();
    const auto send = [](QWidget* to, QEvent::Type type) {
        QEvent e(type);
        QApplication::sendEvent(to, &e);
    };
    // The tile is sent no Leave in any round, which stands for the one that got lost. The event
    // sent to the window is what has to make the lift look at the pointer again.
    for (QEvent::Type type : {QEvent::Enter, QEvent::WindowActivate, QEvent::Leave}) {
        SCOPED_TRACE(int(type));
        QCursor::setPos(tile->mapToGlobal(QPoint(50, 40)));
        send(tile, QEvent::Enter);
        ASSERT_TRUE(lift->hovered());
        // The pointer still over the tile: entering the window keeps it.
        if (type != QEvent::Leave) {
            send(&window, type);
            EXPECT_TRUE(lift->hovered());
        }
        QCursor::setPos(window.mapToGlobal(QPoint(250, 150)));
        send(&window, type);
        EXPECT_FALSE(lift->hovered());
    }
}

TEST_F(EffectTest, PartsOfTheEffectCombine) {
    QWidget w;
    auto* fx = VisualEffect::of(&w);
    // A widget has one effect, and asking again returns it; that is how separate parts come to
    // share it under their own names.
    EXPECT_EQ(VisualEffect::of(&w), fx);
    fx->setLook("a", {0.5, {0, 10}, 0.9, {0.5, 0.5}});
    fx->setLook("b", {0.5, {3, -4}, 1, {0, 0}});
    // The opacity is 0.5 * 0.5 = 0.25, the offset (0 + 3, 10 - 4) = (3, 6) and the scale 0.9 * 1.
    Look c = fx->combined();
    EXPECT_DOUBLE_EQ(c.opacity, 0.25);
    EXPECT_EQ(c.offset, QPointF(3, 6));
    EXPECT_DOUBLE_EQ(c.scale, 0.9);
    // Scaled about the centre: the centre stays, corners move in.
    QTransform t = fx->transformFor(QRectF(0, 0, 100, 100));
    EXPECT_EQ(t.map(QPointF(50, 50)), QPointF(53, 56));
    // Shrinking by 0.9 about (50, 50) takes the corner from (0, 0) to (5, 5), and the combined
    // offset then takes it to (8, 11).
    EXPECT_EQ(t.map(QPointF(0, 0)), QPointF(5 + 3, 5 + 6));
}

// A widget at rest paints straight to its window: the effect steps aside
// until a look or a shadow needs it again.
TEST_F(EffectTest, AnEffectAtRestStepsAside) {
    QWidget w;
    auto* fx = VisualEffect::of(&w);
    fx->setLook("a", {0.5, {}, 1, {0.5, 0.5}});
    EXPECT_TRUE(fx->isEnabled());
    fx->setLook("a", {});
    EXPECT_FALSE(fx->isEnabled());
    fx->setShadow("lift", {QColor(0, 0, 0, 80), 14, {0, 8}, 14});
    EXPECT_TRUE(fx->isEnabled());
    // A default shadow counts as none, just as a default look does.
    fx->setShadow("lift", {});
    EXPECT_FALSE(fx->isEnabled());
    fx->setLook("b", {1, {0, 3}, 1, {0.5, 0.5}});
    EXPECT_TRUE(fx->isEnabled());
}

// A move lands the picture on the device's pixels (copied, not filtered)
// and stays within half a pixel of where it was asked; anything more than a
// move is left as asked.
TEST_F(EffectTest, AMovedPictureLandsOnTheDevicesPixels) {
    struct Case {
        const char* name;
        double ratio;
        QPointF painterAt, move, landed;  // landed: the picture's corner, in device pixels
    } cases[] = {
        {"a fraction at 2x", 2, {0, 0}, {0, 7.3}, {0, 15}},
        {"half a point at 2x", 2, {0, 0}, {0, 4.5}, {0, 9}},
        {"a fraction at 1x", 1, {0, 0}, {0.4, 2.6}, {0, 3}},
        {"upwards", 2, {0, 0}, {0, -3.3}, {0, -7}},
        {"under a moved painter", 2, {10.25, 3}, {0, 1.2}, {21, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        QPainter p(&image);
        p.translate(c.painterAt);
        const QTransform placed = VisualEffect::placed(p, QTransform::fromTranslate(c.move.x(), c.move.y()));
        EXPECT_EQ(placed.type(), QTransform::TxTranslate);
        // In Qt's order the left factor applies first: the placed move, then the painter's way to
        // the device.
        const QPointF corner = (placed * p.deviceTransform()).map(QPointF(0, 0));
        EXPECT_EQ(corner, c.landed);
        const QPointF asked =
            (QTransform::fromTranslate(c.move.x(), c.move.y()) * p.deviceTransform()).map(QPointF(0, 0));
        EXPECT_LE(std::abs(corner.x() - asked.x()), 0.5);
        EXPECT_LE(std::abs(corner.y() - asked.y()), 0.5);
    }
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // A scaled picture is filtered in any case, so its transform has to come back unchanged.
    const QTransform scaled = QTransform::fromScale(0.96, 0.96).translate(0.3, 0.3);
    EXPECT_EQ(VisualEffect::placed(p, scaled), scaled);
    // Under a turned painter even a plain move is returned as asked, since the picture's edges no
    // longer run along the pixel rows.
    p.rotate(10);
    const QTransform move = QTransform::fromTranslate(0.3, 0.3);
    EXPECT_EQ(VisualEffect::placed(p, move), move);
}

TEST_F(EffectTest, RiseInsertsFromBelowAndRemovalFadesThenDeletes) {
    QWidget parent;
    QPointer<QWidget> child = new QWidget(&parent);
    child->hide();
    Presence::insert(child, Transition::rise(), Curve::easeOut(0.2));
    // Read before time moves: the child starts 14 points low, slightly small and fully
    // transparent, so being inserted causes no jump.
    Look start = VisualEffect::of(child)->look("presence");
    EXPECT_EQ(start.opacity, 0);
    EXPECT_EQ(start.offset, QPointF(0, 14));
    EXPECT_DOUBLE_EQ(start.scale, 0.985);
    advance(0.21);
    EXPECT_TRUE(VisualEffect::of(child)->look("presence").identity());
    // The child stays alive while it fades, so it is marked as leaving and lets the mouse through;
    // clicks must not reach a widget on its way out.
    Presence::remove(child, Transition::rise(), Curve::easeOut(0.2));
    EXPECT_TRUE(Presence::leaving(child));
    EXPECT_TRUE(child->testAttribute(Qt::WA_TransparentForMouseEvents));
    advance(0.1);
    Look mid = VisualEffect::of(child)->look("presence");
    EXPECT_TRUE(mid.offset.isNull());  // removal only fades
    EXPECT_GT(mid.opacity, 0);
    advance(0.11);
    // The fade of 0.2 s is over after 0.21 s, but the deletion is deferred to the event loop,
    // which does not run here. Once it is flushed, the QPointer turns null.
    test::flushDeletes();
    EXPECT_FALSE(child);
}

}  // namespace
}  // namespace kestrova
