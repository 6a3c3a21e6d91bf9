#include "core/Palette.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Colors.h"
#include "ui/design/Surface.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace kestrova {
namespace {

// A child filling its panel edge to edge: the border and the top highlight
// still show over it, and the mouse still reaches it there.
TEST(Surface, PanelBorderLiesOverTheContentAndTakesNoHits) {
    test::designApp();
    QWidget card;
    card.resize(200, 100);
    panel(&card, 0);
    auto* content = new QWidget(&card);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::red);
    content->setPalette(pal);
    content->setGeometry(card.rect());
    card.show();

    QImage img(card.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    card.render(&img);
    QColor stroke = Colors::q(Palette::panelStroke);
    QColor edge = img.pixelColor(100, 99);  // bottom edge: the plain border
    EXPECT_NEAR(edge.red(), stroke.red(), 2);
    EXPECT_NEAR(edge.green(), stroke.green(), 2);
    EXPECT_EQ(img.pixelColor(100, 50), QColor(Qt::red));

    EXPECT_EQ(card.childAt(100, 0), content);
    EXPECT_EQ(card.childAt(0, 50), content);
}

// The edge layer is masked to the band its border lies in: the card looks
// the same as with the edge unmasked at any radius, and a repaint inside
// the card, such as a rolling figure's, leaves the edge out.
TEST(Surface, TheEdgeKeepsToTheBorderAndSitsOutRepaintsInside) {
    test::designApp();
    for (double radius : {0.0, 4.0, 14.0, 40.0}) {
        QWidget card;
        card.resize(220, 120);
        panel(&card, radius);
        card.show();
        QWidget* edge = card.findChildren<QWidget*>().value(0);
        ASSERT_NE(edge, nullptr);
        ASSERT_FALSE(edge->mask().isEmpty());
        const auto drawn = [&card] {
            QImage img(card.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            card.render(&img);
            return img;
        };
        drawn();  // the edge's kept picture is made on the first
        const QImage masked = drawn();

        test::PaintWatch watch(edge);
        watch.settle();
        card.update(QRect(90, 50, 40, 20));
        watch.flush();
        EXPECT_EQ(watch.paints, 0) << "radius " << radius;
        card.update(QRect(100, 118, 20, 2));
        watch.flush();
        EXPECT_EQ(watch.paints, 1) << "radius " << radius;

        const auto differ = [](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
            return n;
        };
        edge->clearMask();
        EXPECT_EQ(differ(drawn(), masked), 0) << "radius " << radius;
    }
}

// The edge is copied from a kept picture where the painter only moves by
// whole pixels; the copy must match stroking it afresh pixel for pixel, at
// any size, radius and ratio, the second time (from the kept picture) too.
TEST(Surface, KeptPanelEdgeMatchesAFreshStroke) {
    test::designApp();
    struct Case {
        QSizeF size;
        double radius;
        double ratio;
        QPointF at;
    };
    const Case cases[] = {
        {{200, 100}, 14, 2, {10, 7}},  {{31, 30}, 14, 2, {0, 0}},  {{640.5, 300}, 20, 2, {3.5, 1}},
        {{120, 48}, 6, 1, {2, 2}},     {{24, 24}, 12, 3, {1, 1}},
    };
    for (const Case& c : cases) {
        PanelLook look = PanelLook::standard();
        look.radius = c.radius;
        const QSize px(int((c.size.width() + 20) * c.ratio), int((c.size.height() + 20) * c.ratio));
        const auto draw = [&](bool kept) {
            QImage img(px, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            QPainter p(&img);
            p.scale(c.ratio, c.ratio);
            const QRectF rect(c.at, c.size);
            if (kept)
                Surface::paintPanelEdge(p, rect, look);
            else
                Surface::strokePanelEdge(p, rect, look);
            return img;
        };
        const QImage fresh = draw(false);
        EXPECT_EQ(draw(true), fresh) << c.size.width() << "x" << c.size.height() << " r" << c.radius;
        EXPECT_EQ(draw(true), fresh) << "from the kept picture";
    }
}

TEST(Surface, HairlineLiesOverTheBottomEdgeAndTakesNoHits) {
    test::designApp();
    QWidget strip;
    strip.resize(200, 40);
    auto* content = new QWidget(&strip);
    content->setGeometry(strip.rect());
    hairline(&strip, Qt::AlignBottom);
    strip.show();
    QImage img(strip.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    strip.render(&img);
    EXPECT_EQ(img.pixelColor(50, 39), Colors::q(Palette::line));
    EXPECT_NE(img.pixelColor(50, 38), Colors::q(Palette::line));  // one point high
    EXPECT_EQ(strip.childAt(50, 39), content);
}

TEST(Surface, HairlineWidgetsFollowTheirAlignment) {
    test::designApp();
    QWidget box;
    box.resize(120, 41);
    Hairline* centre = hairline(&box, Qt::AlignLeft);
    Hairline* bottom = hairline(&box, Qt::AlignBottom | Qt::AlignRight);
    Hairline* top = hairline(&box);
    EXPECT_EQ(centre->geometry(), QRect(0, 20, 120, 1));
    EXPECT_EQ(bottom->geometry(), QRect(0, 40, 120, 1));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 120, 1));
    box.show();
    box.resize(200, 61);  // they follow the view
    EXPECT_EQ(centre->geometry(), QRect(0, 30, 200, 1));
    EXPECT_EQ(bottom->geometry(), QRect(0, 60, 200, 1));
}

}  // namespace
}  // namespace kestrova
