#include "core/Palette.h"
#include "core/Rendering.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Colors.h"
#include "ui/design/Charts.h"
#include "ui/design/Labels.h"
#include "ui/design/Rolling.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

namespace kestrova {
namespace {

class LabelTest : public test::DesignTest {};

TEST(Hairline, AlignmentPicksTopCentreOrBottom) {
    const QRectF box(10, 20, 200, 41);
    struct Case {
        const char* name;
        Qt::Alignment alignment;
        double y;
    } cases[] = {
        {"top", Qt::AlignTop, 20},
        {"bottom", Qt::AlignBottom, 60},
        {"centre", Qt::AlignCenter, 40},
        {"vertical centre", Qt::AlignVCenter, 40},
        {"leading", Qt::AlignLeft, 40},
        {"trailing", Qt::AlignRight, 40},
        {"bottom trailing", Qt::AlignBottom | Qt::AlignRight, 60},
        {"top leading", Qt::AlignTop | Qt::AlignLeft, 20},
    };
    for (const auto& c : cases) {
        QRectF r = Surface::hairlineRect(box, c.alignment);
        EXPECT_DOUBLE_EQ(r.top(), c.y) << c.name;
        EXPECT_DOUBLE_EQ(r.height(), 1) << c.name;
        EXPECT_DOUBLE_EQ(r.left(), 10) << c.name;
        EXPECT_DOUBLE_EQ(r.width(), 200) << c.name;
    }
}

TEST_F(LabelTest, ContentTransitionsAnimateButLandAtOnceWhileRendering) {
    for (auto kind : {ContentTransition::opacity, ContentTransition::numeric}) {
        Label l("7");
        l.show();
        l.setContentTransition(kind, Curve::easeOut(0.3));
        l.setText("8");
        EXPECT_EQ(l.previousText(), "7");
        EXPECT_EQ(l.transitionProgress(), 0);
        advance(0.15);
        EXPECT_GT(l.transitionProgress(), 0);
        EXPECT_LT(l.transitionProgress(), 1);
        advance(0.16);
        EXPECT_EQ(l.transitionProgress(), 1);

        Tools::rendering = true;
        l.setText("9");
        EXPECT_EQ(l.transitionProgress(), 1);
        Tools::rendering = false;
    }
}

// A live figure set on every sample: the same text costs nothing, a new
// one of the same width repaints the label alone, and only a change of
// width asks the layout again.
TEST_F(LabelTest, ALiveFigureRepaintsOnlyWhenItsTextChanges) {
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    auto* figure = new Label("12 %", textStyle(13, Weight::semibold, Qt::white, true));
    figure->setContentTransition(ContentTransition::numeric, Curve::easeOut(0.3));
    row->addWidget(figure);
    host.show();
    test::PaintWatch paints(figure), layouts(&host);
    paints.settle();
    layouts.settle();

    figure->setText("12 %");
    paints.flush();
    EXPECT_EQ(paints.paints, 0);
    EXPECT_FALSE(Timeline::shared().framing());

    figure->setText("13 %");
    EXPECT_TRUE(Timeline::shared().framing());
    advance(0.31);
    paints.flush();
    EXPECT_GT(paints.paints, 0);
    EXPECT_EQ(layouts.layouts, 0);

    figure->setText("100 %");
    advance(0.31);
    layouts.flush();
    EXPECT_GT(layouts.layouts, 0);

    // In a window nobody sees, the new text is there at once, unrolled.
    host.hide();
    figure->setText("99 %");
    EXPECT_EQ(figure->transitionProgress(), 1);
    EXPECT_FALSE(Timeline::shared().framing());
}

// A rolling figure's spring is done once what is left of it moves the text
// less than a device pixel: the frames of the slow end after that would
// draw nothing new, and the timeline stops.
TEST_F(LabelTest, ARollEndsOnceWhatIsLeftCannotBeSeen) {
    const Curve spring = Curve::spring(0.5, 0.825);
    Label figure("40%", textStyle(26, Weight::bold, Qt::white, true));
    figure.setContentTransition(ContentTransition::numeric, spring);
    figure.show();
    figure.setText("47%");
    int ticks = 0;
    while (Timeline::shared().framing() && ticks < 120) {
        advance(1.0 / 60);
        ++ticks;
    }
    EXPECT_EQ(figure.transitionProgress(), 1);
    EXPECT_LT(ticks, 0.85 * 60 * spring.seconds());
    // The frame before the landing one was already within a pixel of it
    // (the roll moves the text by 0.7 of the label's height).
    ASSERT_EQ(figure.devicePixelRatioF(), 1);
    EXPECT_LE((1 - spring.at((ticks - 1) / 60.0)) * figure.height() * 0.7, 1);
}

// A rolling figure's frame is drawn once the roll moved the text by a
// device pixel since the last one drawn: frames that move it less ask no
// repaint, and the landing one is drawn.
TEST_F(LabelTest, ARollRepaintsOnlyForAMoveOfADevicePixel) {
    Label figure("40%", textStyle(26, Weight::bold, Qt::white, true));
    figure.setContentTransition(ContentTransition::numeric, Curve::easeOut(0.3));
    figure.show();
    ASSERT_EQ(figure.devicePixelRatioF(), 1);
    test::PaintWatch paints(&figure);
    paints.settle();
    const double rise = figure.height() * 0.7;  // the roll's whole move, in points
    figure.setText("47%");
    paints.flush();
    paints.reset();
    const auto rollTo = [&](double moved) {
        while (figure.transitionProgress() * rise < moved) {
            advance(0.0005);
            paints.flush();
        }
    };
    rollTo(0.6);
    EXPECT_EQ(paints.paints, 0);
    rollTo(1.2);
    EXPECT_EQ(paints.paints, 1);
    advance(0.5);
    paints.flush();
    EXPECT_EQ(figure.transitionProgress(), 1);
    EXPECT_GT(paints.paints, 1);
}

// A figure that rolls from rest to a text as wide asks no frame before the
// roll has moved, and its frames redraw the characters that change, not the
// ones around them; a text of another width, or a change in the middle of
// a roll, is drawn whole at once. Either way the window shows, frame by
// frame, what the whole label drawn at that moment shows.
TEST_F(LabelTest, ARollRedrawsOnlyTheCharactersThatChange) {
    const TextStyle style = textStyle(26, Weight::bold, Qt::white, true);
    struct Case {
        const char* name;
        QString from, to;
        QString then;  // when not empty, set while the roll to `to` runs
        bool atOnce, partial;
    } cases[] = {
        {"a digit", "40%", "47%", {}, false, true},
        {"a wider text", "9%", "10%", {}, true, false},
        {"a change while rolling", "40%", "47%", "57%", true, true},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.resize(160, 56);
        auto* figure = new Label(c.from, style, &window);
        figure->setContentTransition(ContentTransition::numeric, Curve::easeOut(0.3));
        figure->setBackdrop(QColor(30, 32, 36));
        figure->setGeometry(10, 10, 120, 36);
        window.show();
        ASSERT_EQ(figure->devicePixelRatioF(), 1);
        test::PaintWatch watch(figure);
        watch.settle();
        const QString last = c.then.isEmpty() ? c.to : c.then;
        if (!c.then.isEmpty()) {
            figure->setText(c.to);
            advance(0.05);
            watch.settle();
        }
        figure->setText(last);
        watch.flush();
        EXPECT_EQ(watch.paints > 0, c.atOnce) << c.name;
        // The middle of the percent sign, which no change here moves.
        const QPoint still((int(Typeset::width(style, last.chopped(1))) + int(Typeset::width(style, last))) / 2, 18);
        const auto shows = [&](const char* when) {
            const QImage shown =
                window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            QImage fresh(window.size(), QImage::Format_RGB32);
            window.render(&fresh);
            EXPECT_EQ(test::maxDifference(shown, fresh), 0) << c.name << ", " << when;
        };
        shows("when set");
        int frames = 0;
        while (figure->transitionProgress() < 1) {
            watch.reset();
            advance(1.0 / 60);
            watch.flush();
            if (watch.paints == 0) continue;
            ++frames;
            if (figure->transitionProgress() < 1) {
                EXPECT_EQ(watch.area.contains(still), !c.partial) << c.name;
            }
            shows("rolling");
        }
        EXPECT_GT(frames, 2) << c.name;
        // The landing frame draws the whole line.
        EXPECT_TRUE(watch.area.contains(still)) << c.name;
        shows("landed");
    }
}

// A rolling figure and a springing bar in one window share their frames:
// whenever one of them is drawn, the other is drawn too once it has moved by
// half a device pixel since it was drawn last, so the two never take turns
// on frames of their own.
TEST_F(LabelTest, ARollAndASpringInOneWindowShareTheirFrames) {
    QWidget window;
    window.resize(320, 80);
    auto* figure = new Label("40%", textStyle(26, Weight::bold, Qt::white, true), &window);
    figure->setGeometry(0, 0, 80, 32);
    figure->setContentTransition(ContentTransition::numeric, Curve::spring(0.5, 0.825));
    auto* bar = new StackedBar({{"used", 0.2, Qt::blue}}, 8, 1, Qt::darkGray, &window);
    bar->setGeometry(0, 50, 300, 8);
    window.show();
    ASSERT_EQ(window.devicePixelRatioF(), 1);
    test::PaintWatch figurePaints(figure), barPaints(bar);
    figurePaints.settle();
    barPaints.settle();
    const double rise = figure->height() * 0.7;  // the roll's whole move
    const auto figureAt = [&] { return figure->transitionProgress() * rise; };
    const auto barAt = [&] { return bar->shownFractions().front() * bar->width(); };
    double figureDrawn = figureAt(), barDrawn = barAt();
    figure->setText("47%");
    bar->setSegments({{"used", 0.3, Qt::blue}});
    int frames = 0, both = 0;
    for (int tick = 0; tick < 120 && (figure->transitionProgress() < 1 || bar->moving()); ++tick) {
        figurePaints.reset();
        barPaints.reset();
        advance(1.0 / 60);
        figurePaints.flush();
        if (figurePaints.paints > 0) figureDrawn = figureAt();
        if (barPaints.paints > 0) barDrawn = barAt();
        if (figurePaints.paints == 0 && barPaints.paints == 0) continue;
        ++frames;
        both += figurePaints.paints > 0 && barPaints.paints > 0;
        EXPECT_LE(std::abs(figureAt() - figureDrawn), 0.5) << "frame " << frames;
        EXPECT_LE(std::abs(barAt() - barDrawn), 0.5) << "frame " << frames;
    }
    EXPECT_EQ(figure->transitionProgress(), 1);
    EXPECT_FALSE(bar->moving());
    EXPECT_GT(both, 3);
}

// Records, per text drawn, the painter's opacity and the pen's alpha.
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        double opacity, alpha;
    };
    std::vector<Drawn> drawn;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return 300;
            case PdmHeight: return 60;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 72;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
            default: return 32;
        }
    }

private:
    struct Engine : QPaintEngine {
        explicit Engine(TextRecorder* owner) : owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& s) override {
            if (s.state() & DirtyOpacity) opacity_ = s.opacity();
            if (s.state() & DirtyPen) alpha_ = s.pen().color().alphaF();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {
            owner_->drawn.push_back({opacity_, alpha_});
        }
        Type type() const override { return User; }
        TextRecorder* owner_;
        double opacity_ = 1, alpha_ = 1;
    };
    mutable Engine engine_{this};
};

// A rolling figure fades its old and new digits in the text's colour: under
// a painter's opacity the raster engine gives up its direct glyph blit and
// hands every glyph to helper threads, on each frame of the roll.
TEST_F(LabelTest, ARollFadesInTheTextsColourNotThePaintersOpacity) {
    const TextStyle style = textStyle(26, Weight::bold, QColor(230, 230, 230, 204), true);
    for (double outer : {1.0, 0.5}) {
        TextRecorder device;
        QPainter p(&device);
        p.setOpacity(outer);
        drawRoll(p, QRectF(0, 0, 300, 40), style, "12 %", "18 %", 0.25, Qt::AlignLeft | Qt::AlignVCenter);
        p.end();
        // The head and tail stand still; the old digit fades out, the new one in.
        const std::vector<double> expected{0.8 * outer, 0.8 * outer, 0.8 * outer * 0.75, 0.8 * outer * 0.25};
        ASSERT_EQ(device.drawn.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(device.drawn[i].opacity, 1) << i;
            EXPECT_NEAR(device.drawn[i].alpha, expected[i], 0.001) << i;
        }
    }
}

TEST_F(LabelTest, StatusPillPaddingFollowsItsHeight) {
    for (double h : {28.0, 24.0, 20.0}) {
        StatusPill pill("Busy", Colors::q(Palette::orangeText), Colors::q(Palette::orange, 0.14), false, {}, h);
        double expected = h > 24 ? 12 : 8;
        EXPECT_EQ(StatusPill::padding(h), expected);
        double text = Typeset::width(pill.label()->style(), "Busy");
        EXPECT_EQ(pill.sizeHint().width(), int(std::ceil(2 * expected + text))) << h;
        EXPECT_EQ(pill.sizeHint().height(), int(h));
        EXPECT_EQ(pill.label()->x(), int(expected));
    }
}

TEST_F(LabelTest, StatusPillTextCrossFadesOverAFixedThreeTenths) {
    StatusPill pill("Queued", Qt::white, Qt::black);
    pill.show();
    pill.setText("Working");
    EXPECT_EQ(pill.label()->contentTransition(), ContentTransition::opacity);
    advance(0.29);
    EXPECT_LT(pill.label()->transitionProgress(), 1);
    advance(0.02);
    EXPECT_EQ(pill.label()->transitionProgress(), 1);
}

// A health tile's pill turns to its new word and colours in place.
TEST_F(LabelTest, StatusPillRestylesInPlaceOverItsCurve) {
    StatusPill pill("Calm", Qt::white, QColor(0, 0, 0));
    Label* label = pill.label();
    pill.restyle("Busy", Qt::black, QColor(200, 100, 0), true, Curve::linear(1));
    EXPECT_EQ(pill.label(), label);
    EXPECT_EQ(pill.background(), QColor(0, 0, 0));  // it starts where it was
    Timeline::shared().advance(0.5);
    EXPECT_NEAR(pill.background().red(), 100, 3);
    EXPECT_NEAR(label->style().color.red(), 128, 3);
    Timeline::shared().advance(0.6);
    EXPECT_EQ(pill.background(), QColor(200, 100, 0));
    EXPECT_EQ(label->style().color, QColor(Qt::black));
    EXPECT_EQ(label->text(), "Busy");
    EXPECT_NE(pill.dot(), nullptr);
    pill.restyle("Calm", Qt::white, QColor(0, 0, 0), false, Curve::linear(1));
    EXPECT_EQ(pill.dot(), nullptr);
}

TEST_F(LabelTest, CountBadgeIsAtLeastTwentyByEighteenAndUngrouped) {
    CountBadge zero(0);
    EXPECT_EQ(zero.label()->text(), "0");
    EXPECT_EQ(zero.sizeHint(), QSize(20, 18));
    CountBadge big(1234);
    big.show();
    EXPECT_EQ(big.label()->text(), "1234");
    EXPECT_GT(big.sizeHint().width(), 20);
    EXPECT_EQ(big.sizeHint().height(), 18);
    big.setCount(1235);
    EXPECT_EQ(big.label()->contentTransition(), ContentTransition::numeric);
    EXPECT_EQ(big.label()->previousText(), "1234");
    advance(Curves::countBadge().seconds() + 0.5);  // past the end: at rest
    EXPECT_EQ(big.label()->transitionProgress(), 1);
}

TEST_F(LabelTest, ChipTakesItsFullWidthInANarrowRow) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chip = new Chip("A rather long chip text that does not fit", QStringLiteral("checkmark"),
                          ChipStyle::ok, true, QStringLiteral("4.2 GB"));
    layout->addWidget(chip);
    row.resize(60, 24);
    row.show();
    QApplication::processEvents();
    int ideal = chip->sizeHint().width();
    EXPECT_GT(ideal, 200);
    EXPECT_EQ(chip->width(), ideal);
    EXPECT_EQ(chip->minimumSizeHint(), chip->sizeHint());
    // Dot, glyph, text and extra in that order: the width is their sum.
    double expected = 9 + 6 + 6 + (11.5 + 1.5) + 6 + Typeset::width(chip->textStyle(), "A rather long chip text that does not fit") +
                      6 + Typeset::width(chip->monoStyle(), "4.2 GB") + 9;
    EXPECT_EQ(ideal, int(std::ceil(expected)));
    EXPECT_EQ(chip->height(), 24);
}

TEST_F(LabelTest, LiveDotPulsesOncePerInstanceAndKeepsItsSize) {
    QWidget parent;
    parent.resize(100, 100);
    auto* dot = new LiveDot(Colors::q(Palette::green), 7, &parent);
    dot->move(40, 40);
    parent.show();
    EXPECT_EQ(dot->pulsesStarted(), 1);
    ASSERT_TRUE(dot->ring());
    EXPECT_EQ(dot->ring()->size(), QSize(26, 26));  // 2 × (7 + 6)
    EXPECT_EQ(dot->ring()->geometry().center(), dot->geometry().center());
    EXPECT_EQ(dot->size(), QSize(7, 7));
    dot->hide();
    dot->show();
    EXPECT_EQ(dot->pulsesStarted(), 1);
    advance(3 * LiveDot::pulseSeconds(Env::slow()) + 0.05);
    EXPECT_FALSE(dot->ring()->playing());
    // A new dot plays again.
    auto* again = new LiveDot(Colors::q(Palette::green), 7, &parent);
    again->show();
    EXPECT_EQ(again->pulsesStarted(), 1);
}

// The pulse starts when the dot lands in a window, also inside a block that is
// still entering: its three rounds count from the showing, not from the
// block's landing. While the block moves the ring is not repainted (each
// repaint would make the block's whole moving picture again), and a dot in a
// widget that rests faded plays once an entrance would be over.
TEST_F(LabelTest, LiveDotRoundsCountFromTheShowing) {
    const double rounds = 3 * LiveDot::pulseSeconds(Env::slow());
    const double entrance = PulseRing::longestEntrance * Env::slow();
    struct Case {
        const char* look;
        bool lands;  // an entrance ends; a dimmed widget stays faded
    } cases[] = {{"entrance", true}, {"enabled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        QWidget window;
        window.resize(120, 120);
        auto* block = new QWidget(&window);
        block->setGeometry(0, 0, 100, 100);
        auto* dot = new LiveDot(Colors::q(Palette::green), 7, block);
        dot->move(40, 40);
        VisualEffect::of(block)->setLook(c.look, Look{0.5, QPointF(0, 6)});
        window.show();
        ASSERT_TRUE(dot->ring());
        test::PaintWatch ring(dot->ring());
        ring.settle();
        for (int i = 0; i < 6; ++i) {
            advance(1.0 / 30);
            ring.flush();
        }
        EXPECT_EQ(ring.paints, 0) << "no repaint while the block moves";
        if (c.lands) VisualEffect::of(block)->setLook(c.look, Look{});
        advance(c.lands ? 0.1 : entrance);
        ring.flush();
        EXPECT_GT(ring.paints, 0);
        advance(rounds - 0.2 - (c.lands ? 0.1 + 6.0 / 30 : entrance + 6.0 / 30));
        EXPECT_TRUE(dot->ring()->playing());
        advance(0.3);
        EXPECT_FALSE(dot->ring()->playing()) << "counted from the showing";
    }
}

TEST_F(LabelTest, LiveDotNeverPulsesUnderReduceMotionOrWhileRendering) {
    for (int mode = 0; mode < 2; ++mode) {
        if (mode == 0) Env::setReduceMotion(true);
        if (mode == 1) Tools::rendering = true;
        QWidget parent;
        auto* dot = new LiveDot(Colors::q(Palette::green), 7, &parent);
        parent.show();
        EXPECT_EQ(dot->pulsesStarted(), 0) << mode;
        EXPECT_FALSE(dot->ring()) << mode;
        EXPECT_EQ(dot->sizeHint(), QSize(7, 7)) << mode;
        Env::setReduceMotion(false);
        Tools::rendering = false;
    }
}

TEST(LiveDotRing, GrowsAndFadesThreeTimes) {
    EXPECT_DOUBLE_EQ(LiveDot::ringScale(0, 1), 0.55);
    EXPECT_DOUBLE_EQ(LiveDot::ringOpacity(0, 1), 0.75);
    EXPECT_NEAR(LiveDot::ringScale(1.9 - 1e-9, 1), 1.9, 1e-6);
    EXPECT_DOUBLE_EQ(LiveDot::ringScale(1.9, 1), 0.55);  // the second round starts over
    EXPECT_GT(LiveDot::ringOpacity(5.0, 1), 0);
    EXPECT_EQ(LiveDot::ringOpacity(5.7, 1), 0);  // after three rounds
    EXPECT_GT(LiveDot::ringOpacity(11.0, 2), 0);  // at slow 2 each round is 3.8 s
}

TEST_F(LabelTest, ReasonTagShowsItsIconOnlyWhenAsked) {
    ReasonLook slow{"Slow now", "bolt.fill", Colors::q(Palette::orangeText), Colors::q(Palette::orange, 0.14)};
    ReasonTag with(slow);
    ReasonTag without(slow, false);
    EXPECT_EQ(with.height(), 19);
    EXPECT_NEAR(with.sizeHint().width() - without.sizeHint().width(), 8.5 / 0.82 + 4, 1);
}

// A sample's figures and bars in a window the user is not working in land
// in one frame; in the active window, or when not sampled, they still move.
TEST_F(LabelTest, SampledFiguresAndBarsLandAtOnceInAWindowThatIsNotActive) {
    QWidget here, elsewhere;
    here.resize(320, 80);
    elsewhere.resize(100, 40);
    auto* figure = new Label("75%", textStyle(26, Weight::bold, Colors::q(Palette::text), true), &here);
    figure->setGeometry(0, 0, 80, 32);
    figure->setContentTransition(ContentTransition::numeric, Curve::spring(0.5, 0.825));
    auto* bar = new StackedBar({{"used", 0.2, Qt::blue}}, 8, 1, Qt::darkGray, &here);
    bar->setGeometry(0, 50, 300, 8);
    here.show();
    elsewhere.show();
    struct Case {
        const char* name;
        bool sampled, active, moves;
    } cases[] = {
        {"sampled, window not active", true, false, false},
        {"sampled, window active", true, true, true},
        {"not sampled, window not active", false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        figure->setSampled(c.sampled);
        bar->setSampled(c.sampled);
        QApplication::setActiveWindow(c.active ? &here : &elsewhere);
        QApplication::processEvents();
        ASSERT_EQ(here.isActiveWindow(), c.active) << c.name;
        test::PaintWatch watch(figure);
        watch.settle();
        ++n;
        figure->setText(QString::number(75 + n) + "%");
        bar->setSegments({{"used", 0.2 + 0.2 * n, Qt::blue}});
        EXPECT_EQ(figure->transitionProgress() < 1, c.moves) << c.name;
        EXPECT_EQ(bar->moving(), c.moves) << c.name;
        EXPECT_EQ(Timeline::shared().framing(), c.moves) << c.name;
        advance(2);
        EXPECT_EQ(figure->transitionProgress(), 1) << c.name;
        EXPECT_FALSE(bar->moving()) << c.name;
        // Drawn anew either way.
        watch.flush();
        EXPECT_GE(watch.paints, 1) << c.name;
    }
}

}  // namespace
}  // namespace kestrova
