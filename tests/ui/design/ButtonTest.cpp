/*
 * Drives the design buttons through their states and reads back what they show: fill, opacity,
 * scale, size hint, countdown and shine. A case sets a state, steps the animation clock by hand
 * with advance(), then compares values, so no real time has to pass. Most cases read the button's
 * own accessors; the first also renders it to check the blended pixels. The last case runs only
 * when an environment variable is set.
 */
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Shine.h"
#include "ui/design/VisualEffect.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <cstdlib>

namespace kestrova {
namespace {

using test::DesignTest;

// sendEvent() delivers before it returns and takes no ownership, so the event can live on the
// stack and hovered() can be read right after.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &e);
}

// Renders the widget inside a black parent, where its effect applies.
QRgb pixelOf(QWidget* w, QPoint at) {
    // The widget must have a parent, which is used unchecked.
    QWidget* host = w->parentWidget();
    QImage img(host->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    // DrawChildren alone leaves out the host's own background, so the black fill stays behind the
    // button and a half-opaque fill comes out at half its value.
    host->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.pixel(w->mapToParent(at));
}

// Compares channel by channel and ignores alpha: with the default tolerance, a wanted 0x11 (17)
// accepts 15 to 19.
void expectNear(QRgb got, QRgb want, int tolerance = 2) {
    EXPECT_LE(std::abs(qRed(got) - qRed(want)), tolerance) << std::hex << got << " vs " << want;
    EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), tolerance) << std::hex << got << " vs " << want;
    EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), tolerance) << std::hex << got << " vs " << want;
}

class ButtonTest : public DesignTest {};

TEST_F(ButtonTest, DisabledSecondaryKeepsPlainFillAndHalfOpacity) {
    QWidget host;
    host.resize(200, 60);
    // The host owns the button and deletes it; the reference only saves writing arrows.
    auto& b = *new SecondaryButton("Snooze", &host);
    b.setGeometry(QRect(QPoint(20, 15), b.sizeHint()));
    host.show();
    b.setEnabled(false);
    enter(&b);
    advance(1);
    EXPECT_FALSE(b.hovered());
    EXPECT_EQ(b.currentFill(), Colors::hex(0x22242A));
    EXPECT_DOUBLE_EQ(b.opacity(), 0.5);
    EXPECT_DOUBLE_EQ(VisualEffect::of(&b)->combined().opacity, 0.5);
    // On black, half of #22242A, well inside the border and left of the text.
    expectNear(pixelOf(&b, {5, b.height() / 2}), qRgb(0x11, 0x12, 0x15));

    // The same button enabled does take the hover fill, fully opaque.
    b.setEnabled(true);
    // The first enter event was spent while the button was disabled and left it unhovered, so a
    // second one is needed.
    enter(&b);
    advance(1);
    EXPECT_TRUE(b.hovered());
    EXPECT_EQ(b.currentFill(), Colors::hex(0x2A2C33));
    expectNear(pixelOf(&b, {5, b.height() / 2}), qRgb(0x2A, 0x2C, 0x33));
}

TEST_F(ButtonTest, DisablingWhileHoveredDropsTheHover) {
    SecondaryButton b("Snooze");
    b.setHovered(true);
    b.setEnabled(false);
    advance(1);
    EXPECT_FALSE(b.hovered());
    EXPECT_EQ(b.currentFill(), Colors::hex(0x22242A));
}

TEST_F(ButtonTest, SizesHugTheLabelOrFillTheWidth) {
    PrimaryButton p("Free");
    SecondaryButton s("Free");
    EXPECT_EQ(p.sizeHint().height(), 36);
    EXPECT_EQ(s.sizeHint().height(), 30);
    double label = Typeset::width(p.labelStyle(), "Free");
    // The hint is in whole pixels while the text width is fractional, hence the tolerance of 1.
    EXPECT_NEAR(p.sizeHint().width(), label + 32, 1);
    EXPECT_NEAR(s.sizeHint().width(), Typeset::width(s.labelStyle(), "Free") + 24, 1);
    p.setFullWidth(true);
    EXPECT_EQ(p.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    IconButton i("slider.horizontal.3");
    EXPECT_EQ(i.sizeHint(), QSize(30, 28));
}

TEST_F(ButtonTest, CountdownEmptiesInFourSeconds) {
    SecondaryButton b("Click again");
    b.resize(120, 30);
    b.setArmed(true);
    QPointer<ArmCountdown> bar = b.countdown();
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->left(), 1);
    advance(1);
    EXPECT_NEAR(bar->left(), 0.75, 0.01);
    advance(1);
    EXPECT_NEAR(bar->left(), 0.5, 0.01);
    // 4.01 seconds in total, just past the end, so the bar must be at exactly 0.
    advance(2.01);
    EXPECT_EQ(bar->left(), 0);
}

TEST_F(ButtonTest, RearmingStartsAFullBar) {
    SecondaryButton b("Click again");
    b.resize(120, 30);
    b.setArmed(true);
    // The button lets go of this bar on disarming while the bar lives on to fade; QPointer turns
    // null when it is destroyed, where a raw pointer would dangle.
    QPointer<ArmCountdown> first = b.countdown();
    advance(2);
    b.setArmed(false);
    EXPECT_EQ(b.countdown(), nullptr);
    EXPECT_TRUE(first && first->dismissed());  // still fading out
    advance(0.5);
    test::flushDeletes();
    EXPECT_FALSE(first);  // gone after its fade
    b.setArmed(true);
    ASSERT_TRUE(b.countdown());
    // A resumed bar would stand at 0.5 here, after the two seconds already run.
    EXPECT_DOUBLE_EQ(b.countdown()->left(), 1);
    advance(1);
    EXPECT_NEAR(b.countdown()->left(), 0.75, 0.01);
}

TEST_F(ButtonTest, DoneTurnsThePrimaryGreenAndStopsItsShine) {
    PrimaryButton p("Free");
    p.resize(120, 36);
    p.setDone(true);
    advance(2);
    EXPECT_EQ(p.labelStyle().color, Colors::hex(0x06210F));
    p.setHovered(true);
    EXPECT_FALSE(p.shine()->active());
    EXPECT_EQ(p.shine()->sweeps(), 0);
    p.setDone(false);  // still hovered: the shine turns on and sweeps
    EXPECT_EQ(p.shine()->sweeps(), 1);
    p.setHovered(false);
    p.setHovered(true);
    EXPECT_EQ(p.shine()->sweeps(), 2);
}

TEST_F(ButtonTest, PressScalesToNinetySixPercent) {
    SecondaryButton b("Snooze");
    b.resize(100, 30);
    b.setDown(true);
    // Qt's setDown() emits no pressed() or released(), so the new state is passed on by hand
    // before time moves.
    b.syncPressed();
    advance(1);
    EXPECT_NEAR(VisualEffect::of(&b)->combined().scale, 0.96, 1e-6);
    b.setDown(false);
    b.syncPressed();
    advance(1);
    EXPECT_NEAR(VisualEffect::of(&b)->combined().scale, 1, 1e-6);
}

TEST_F(ButtonTest, IconHoverTakesAFixedPointEighteenSeconds) {
    IconButton i("slider.horizontal.3");
    i.setHovered(true);
    // Half of the 0.18 seconds: the loose bounds only ask that the change is under way. The next
    // step reaches 0.19, past the end, where the value must be exactly 1.
    advance(0.09);
    EXPECT_GT(i.hoverAmount(), 0.3);
    EXPECT_LT(i.hoverAmount(), 1);
    advance(0.1);
    EXPECT_EQ(i.hoverAmount(), 1);
}

TEST(SlowMotionChild, CountdownAtFactorTwo) {
    if (!std::getenv("KESTROVA_DESIGN_CHILD"))
        GTEST_SKIP() << "runs inside SlowMotionScalesTokensButNotFixedAnimations";
    test::designApp();
    // At factor 1 the checks below would hold even if the countdown were scaled, so they prove
    // something only at 2.
    ASSERT_DOUBLE_EQ(Env::slow(), 2);
    SecondaryButton b("Click again");
    b.resize(120, 30);
    b.setArmed(true);
    ArmCountdown* bar = b.countdown();
    Timeline::shared().advance(2);
    // Two of four seconds leave half; a countdown stretched to eight would still show 0.75.
    EXPECT_NEAR(bar->left(), 0.5, 0.01);
    Timeline::shared().advance(2.01);
    EXPECT_EQ(bar->left(), 0);
}

}  // namespace
}  // namespace kestrova
