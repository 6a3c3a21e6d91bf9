#include "core/Palette.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Colors.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <memory>

namespace kestrova {
namespace {

// Screen 0,0 .. 1000,800 (y down); bubbles 100 by 30.
const QRectF screen(0, 0, 1000, 800);
const QSizeF bubble(100, 30);

struct PlaceCase {
    const char* name;
    QRectF anchor;
    TipEdge edge;
    QSizeF size;
    std::optional<QRectF> screen;
    QPointF expected;
};

TEST(TipPlacement, EdgesFlipsAndClamps) {
    const PlaceCase cases[] = {
        {"top plain", {400, 400, 40, 20}, TipEdge::top, bubble, screen, {370, 364}},
        {"bottom plain", {400, 400, 40, 20}, TipEdge::bottom, bubble, screen, {370, 426}},
        {"leading plain", {400, 400, 40, 20}, TipEdge::leading, bubble, screen, {292, 395}},
        {"trailing plain", {400, 400, 40, 20}, TipEdge::trailing, bubble, screen, {448, 395}},
        // A top bubble over a view at the top of the screen goes below it.
        {"top flips below", {400, 10, 40, 20}, TipEdge::top, bubble, screen, {370, 36}},
        // A bottom bubble under a view at the bottom goes above it.
        {"bottom flips above", {400, 770, 40, 20}, TipEdge::bottom, bubble, screen, {370, 734}},
        // Sideways bubbles never flip; the top and bottom margins hold them.
        {"leading at the top", {400, 0, 40, 10}, TipEdge::leading, bubble, screen, {292, 6}},
        {"trailing at the bottom", {400, 790, 40, 10}, TipEdge::trailing, bubble, screen, {448, 764}},
        // Near a side, pushed inwards to 6 points from the edge (may cover the view).
        {"top clamped left", {0, 400, 20, 20}, TipEdge::top, bubble, screen, {6, 364}},
        {"bottom clamped right", {980, 400, 20, 20}, TipEdge::bottom, bubble, screen, {894, 426}},
        {"leading clamped left", {20, 400, 40, 20}, TipEdge::leading, bubble, screen, {6, 395}},
        {"trailing clamped right", {950, 400, 40, 20}, TipEdge::trailing, bubble, screen, {894, 395}},
        // Larger than the screen: sticks to the right and top margins.
        {"oversize", {400, 400, 40, 20}, TipEdge::bottom, {1200, 900}, screen, {-206, 6}},
        // A screen that does not start at the origin.
        {"offset screen top flip", {1500, 105, 40, 20}, TipEdge::top, bubble, QRectF(1000, 100, 800, 600),
         {1470, 131}},
        // Without a screen the edge rule alone applies.
        {"no screen", {0, 0, 20, 20}, TipEdge::top, bubble, std::nullopt, {-40, -36}},
        {"no screen leading", {0, 0, 20, 20}, TipEdge::leading, bubble, std::nullopt, {-108, -5}},
    };
    for (const auto& c : cases) {
        QPointF at = Tip::place(c.anchor, c.size, c.edge, c.screen);
        EXPECT_NEAR(at.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(at.y(), c.expected.y(), 1e-9) << c.name;
    }
}

TEST(TipPlacement, BubbleWidthIsTheColumnPlusPadding) {
    test::designApp();
    TextStyle one;
    one.size = 11.5;
    one.elide = Elide::none;
    QString shortText = QStringLiteral("Scan again.");
    double w = Typeset::width(one, shortText);
    EXPECT_DOUBLE_EQ(Tip::bubbleSize(shortText).width(), std::min(std::ceil(w) + 2, 230.0) + 20);
    QString longText = QStringLiteral(
        "Space Kestrova gave back today, counted from free space before and after each clean, across every "
        "volume it watched.");
    ASSERT_GT(Typeset::width(one, longText), 228);
    QSizeF wrapped = Tip::bubbleSize(longText);
    EXPECT_DOUBLE_EQ(wrapped.width(), 250);
    EXPECT_GT(wrapped.height(), Tip::bubbleSize(shortText).height());  // it wraps
}

class TipControllerTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        a = new QWidget(window.get());
        a->setGeometry(20, 100, 60, 24);
        b = new QWidget(window.get());
        b->setGeometry(200, 100, 60, 24);
        window->show();
    }
    void TearDown() override {
        window.reset();
        advance(1);  // lets any pending step fall due and finds nothing
        DesignTest::TearDown();
    }
    TipController& c = TipController::shared();
    std::unique_ptr<QWidget> window;
    QWidget* a = nullptr;
    QWidget* b = nullptr;
};

TEST_F(TipControllerTest, SecondHoverWithinTheDelayShowsOnlyTheSecond) {
    quint64 first = TipController::newOwner(), second = TipController::newOwner();
    c.show("First", first, a, TipEdge::top);
    advance(0.1);
    c.show("Second", second, b, TipEdge::top);
    c.hide(first);  // the first view's hover-out arriving late: not the owner
    advance(0.2);
    EXPECT_FALSE(c.showing());  // 0.3 s after the first ask, 0.2 after the second
    advance(0.03);
    ASSERT_TRUE(c.showing());
    EXPECT_EQ(c.bubble()->text(), "Second");
    EXPECT_EQ(c.owner(), second);
    // Placed above b, centred on it.
    QPoint bTop = b->mapToGlobal(QPoint(0, 0));
    QRect g = c.bubble()->geometry();
    EXPECT_NEAR(g.center().x(), bTop.x() + 30, 1.5);
    EXPECT_LT(g.top(), bTop.y());
    c.hide(second);
}

TEST_F(TipControllerTest, OnlyTheOwnerHidesAndItHidesAtOnce) {
    quint64 owner = TipController::newOwner(), other = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::bottom);
    advance(0.25);
    ASSERT_TRUE(c.showing());
    c.hide(other);
    EXPECT_TRUE(c.showing());
    EXPECT_EQ(c.owner(), owner);
    c.hide(owner);
    EXPECT_FALSE(c.showing());
    EXPECT_EQ(c.owner(), 0u);
}

TEST_F(TipControllerTest, LeavingBeforeTheDelayCancelsTheBubble) {
    quint64 owner = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::top);
    advance(0.1);
    c.hide(owner);
    EXPECT_FALSE(c.waiting());
    advance(0.5);
    EXPECT_FALSE(c.showing());
}

TEST_F(TipControllerTest, AnchorDestroyedWhileWaitingShowsNothing) {
    quint64 owner = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::top);
    delete a;
    a = nullptr;
    advance(0.3);
    EXPECT_FALSE(c.showing());
}

TEST_F(TipControllerTest, HintsFollowThePointerAndEmptyTextNeverShows) {
    TipHint* full = tip(a, "Scan again.");
    TipHint* empty = tip(b, "");
    full->hover(true);
    advance(0.25);
    ASSERT_TRUE(c.showing());
    EXPECT_EQ(c.owner(), full->owner());
    // Hovering the empty hint asks for nothing and leaves another's bubble.
    empty->hover(true);
    EXPECT_TRUE(c.showing());
    advance(0.3);
    EXPECT_EQ(c.bubble()->text(), "Scan again.");
    // Hiding the view takes its bubble away at once.
    QEvent hide(QEvent::Hide);
    QCoreApplication::sendEvent(a, &hide);
    EXPECT_FALSE(c.showing());
    // A view destroyed while its bubble shows takes it away.
    full->hover(true);
    advance(0.25);
    ASSERT_TRUE(c.showing());
    delete a;
    a = nullptr;
    EXPECT_FALSE(c.showing());
}

TEST_F(TipControllerTest, BubbleTakesNoInputAndFadesInOverFixedTime) {
    quint64 owner = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::top);
    advance(Tip::delay + 0.001);
    TipBubble* bubble = c.bubble();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->windowFlags() & Qt::ToolTip);
    EXPECT_TRUE(bubble->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(bubble->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_LT(bubble->opacity(), 1);
    advance(Tip::fade);
    EXPECT_EQ(bubble->opacity(), 1);
    c.hide(owner);
}

// Without a compositor (openbox alone) transparent pixels come out black, so
// the bubble is an opaque rectangle of its own colour with no shadow room;
// one that comes later gets the rounded bubble back.
TEST_F(TipControllerTest, BubbleIsOpaqueWhereWindowsCannotBlend) {
    const auto kept = Tip::translucentWindows();
    bool blending = false;
    Tip::translucentWindows() = [&] { return blending; };
    quint64 owner = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::top);
    advance(Tip::delay + Tip::fade + 0.01);
    TipBubble* bubble = c.bubble();
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->testAttribute(Qt::WA_TranslucentBackground));
    const QSizeF content = Tip::bubbleSize("Hint");
    EXPECT_EQ(bubble->size(), QSize(int(std::ceil(content.width())), int(std::ceil(content.height()))));
    const QImage picture = bubble->grab().toImage();
    for (QPoint corner : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1)})
        EXPECT_EQ(picture.pixelColor(corner).alpha(), 255);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 3), Colors::q(Palette::tipBg));
    c.hide(owner);

    blending = true;
    owner = TipController::newOwner();
    c.show("Hint", owner, a, TipEdge::top);
    advance(Tip::delay + 0.001);
    ASSERT_TRUE(c.bubble());
    EXPECT_TRUE(c.bubble()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_GT(c.bubble()->width(), int(std::ceil(content.width())));
    c.hide(owner);
    Tip::translucentWindows() = kept;
}

}  // namespace
}  // namespace kestrova
