/*
 * Checks that a cache of drawn results, a fill and a picture copy leave the same pixels as plain
 * QPainter drawing. Each test paints a scene through DevicePixels and again directly, then
 * compares the two images for exact equality. Where the cache is involved, a counter inside the
 * drawing callback tells a copied result from a drawn one, since both must look alike. That
 * counter goes back to zero after the rounds that fill the cache, so it covers just the calls
 * being judged.
 */
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/DevicePixels.h"

#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <optional>

namespace kestrova {
namespace {

// Drawing text needs a running QApplication, which the base fixture's SetUp provides.
class DevicePixelsTest : public test::DesignTest {};

// A line kept three times on one background, then drawn once more in each
// case's conditions: the picture must be the one drawing it afresh makes,
// and only the same pixels under the same painter may take a copy.
TEST_F(DevicePixelsTest, AKeptResultIsCopiedOnlyWhereDrawingWouldMakeTheSame) {
    const QColor under(24, 25, 30);
    const QRectF area(0, -26, 240, 36);  // from the baseline
    struct Case {
        const char* name;
        QColor background;
        std::optional<QRect> painterClip;
        std::optional<QRect> systemClip;
        std::optional<QRect> keptClip;  // the system clip while it is kept
        double opacity;
        QPointF at;
        // True when the last draw must come from the cache, that is, without running the text
        // callback.
        bool copied;
        // A line across the text's place: 1 kept and drawn on it, 2 only drawn.
        int stripes = 0;
    };
    // The line covers device columns 6 to 246, so a clip 300 wide leaves it whole while one 90
    // wide cuts it. A clip that cuts is fine for a copy if the same clip was set while the line
    // was kept.
    const Case cases[] = {
        {"the same again", under, {}, {}, {}, 1, {6.25, 30}, true},
        {"inside a system clip", under, {}, QRect(0, 0, 300, 60), {}, 1, {6.25, 30}, true},
        {"kept and drawn in one clip that cuts it", under, {}, QRect(0, 0, 90, 60), QRect(0, 0, 90, 60), 1,
         {6.25, 30}, true},
        {"another background", QColor(60, 30, 30), {}, {}, {}, 1, {6.25, 30}, false},
        {"a painter clip", under, QRect(0, 0, 90, 60), {}, {}, 1, {6.25, 30}, false},
        {"a system clip that cuts it", under, {}, QRect(0, 0, 90, 60), {}, 1, {6.25, 30}, false},
        {"kept cut, drawn whole", under, {}, {}, QRect(0, 0, 90, 60), 1, {6.25, 30}, false},
        {"another opacity", under, {}, {}, {}, 0.5, {6.25, 30}, false},
        {"a quarter pixel over", under, {}, {}, {}, 1, {6.5, 30}, false},
        {"on stripes again", under, {}, {}, {}, 1, {6.25, 30}, true, 1},
        {"on stripes where it was plain", under, {}, {}, {}, 1, {6.25, 30}, false, 2},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so that no case is answered by a line another one kept.
        DevicePixels::ResultCache cache(1 << 20);
        int drawn = 0;
        // A null `in` stands for the keeping rounds: opacity 1, no painter clip and the line at
        // (6.25, 30). With a case given, its own conditions apply instead.
        const auto paint = [&](QImage& img, const QColor& background, const Case* in, bool kept,
                               std::optional<QRect> systemClip) {
            img.fill(background);
            // The stripe covers rows 20 and 21, behind the text, and its painter ends with this
            // block because an image takes one active painter at a time. With 2 it is missing
            // while the line is kept, so the pixels below differ at the last draw.
            if (c.stripes == 1 || (c.stripes == 2 && in)) {
                QPainter lines(&img);
                lines.fillRect(QRect(0, 20, 300, 2), QColor(90, 90, 200));
            }
            // Set on the image's paint engine before the painter begins, as a clip the painter
            // does not know as its own; a painter clip goes through setClipRect below.
            if (systemClip) img.paintEngine()->setSystemClip(QRegion(*systemClip));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            if (in && in->painterClip) p.setClipRect(*in->painterClip);
            p.setOpacity(in ? in->opacity : 1);
            p.translate(in ? in->at : QPointF(6.25, 30));
            p.setFont(QFont("Inter", 22));
            p.setPen(QColor(236, 237, 240));
            const auto text = [&] {
                ++drawn;
                p.drawText(QPointF(0, 0), "Kept 12.5 GB");
            };
            // The cache takes its area in device pixels. At (6.25, 30) the line spans 6.25 to
            // 246.25 across and 4 to 40 down, which rounds outwards to 241 by 36 pixels from (6,
            // 4).
            if (kept) cache.draw(p, p.deviceTransform().mapRect(area).toAlignedRect(),
                                 "line", text);
            else text();
            p.end();
            // The engine belongs to the image and outlives the painter, so a clip left here would
            // also cut the next round on the same image.
            img.paintEngine()->setSystemClip(QRegion());
        };
        QImage img(300, 60, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 3; ++i) paint(img, under, nullptr, true, c.keptClip);
        QImage fresh(300, 60, QImage::Format_ARGB32_Premultiplied);
        paint(fresh, c.background, &c, false, c.systemClip);
        // Drops the counts of the keeping rounds and of the fresh drawing, so the check below sees
        // the last call alone.
        drawn = 0;
        paint(img, c.background, &c, true, c.systemClip);
        // The pixels must match whether the line was copied or drawn; the next check then tells
        // which of the two happened.
        EXPECT_EQ(img, fresh) << c.name;
        EXPECT_EQ(drawn == 0, c.copied) << c.name;
    }
}

// A drawing of a picture (an effect's copy of its widget) is copied back
// only while the picture holds the same pixels, whichever image holds them.
TEST_F(DevicePixelsTest, AKeptDrawingOfAPictureFollowsThePicturesPixels) {
    DevicePixels::ResultCache cache(1 << 20);
    QImage source(40, 30, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(200, 120, 40, 180));
    int drawn = 0;
    // Makes a new target image on each call, so a copy has to carry over from one image to another
    // with equal pixels below.
    const auto paint = [&](const QImage& picture, bool kept) {
        QImage img(100, 80, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(24, 25, 30));
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto draw = [&] {
            ++drawn;
            p.drawImage(QRectF(10.5, 8, 37, 27.5), picture);
        };
        // The area holds the whole drawing, which reaches from 10.5 to 47.5 across and from 8 to
        // 35.5 down.
        if (kept) cache.draw(p, QRect(0, 0, 60, 50), "picture", picture, draw);
        else draw();
        p.end();
        return img;
    };
    for (int i = 0; i < 3; ++i) (void)paint(source, true);
    drawn = 0;
    // The direct drawing counts once and the kept one must add nothing, hence 1 below. Both
    // operands add to one counter, so their order of evaluation does not matter.
    EXPECT_EQ(paint(source.copy(), true), paint(source, false));
    EXPECT_EQ(drawn, 1) << "the same pixels in another image are copied";
    QImage changed = source.copy();
    // One pixel of 1200 differs, which must be enough to refuse the copy.
    changed.setPixel(20, 15, qRgba(10, 200, 90, 255));
    drawn = 0;
    EXPECT_EQ(paint(changed, true), paint(changed, false));
    EXPECT_EQ(drawn, 2) << "a changed picture is drawn again";
}

// Filled or copied in bands of rows, a tall area is the same picture as one
// fill or one draw makes, at any ratio and wherever it lands.
TEST_F(DevicePixelsTest, BandedFillsAndCopiesMatchWholeOnes) {
    QImage picture(150, 230, QImage::Format_ARGB32_Premultiplied);
    // Colour and alpha vary from pixel to pixel, so a row that is shifted, skipped or blended
    // twice shows up in the comparison.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor(x % 256, (x * y) % 256, y % 256, (x + 3 * y) % 256).toRgb());
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The 33 points at 2x make 66 device rows. At 1.5x the area starts at (1 + 0.5) * 1.5 = 2.25
    // across and 1.875 down, so its edges cover pixels partly.
    struct Case {
        const char* name;
        double ratio;
        QPointF shift;
        QRect area;    // points
        QRect source;  // of the picture
    } cases[] = {
        {"1x, 200 rows", 1, {0, 0}, QRect(3, 5, 120, 200), QRect(0, 0, 150, 200)},
        {"2x, one band and a bit", 2, {0, 0}, QRect(0, 1, 100, 33), QRect(10, 20, 100, 65)},
        {"2x moved", 2, {3, 7}, QRect(2, 2, 140, 110), QRect(5, 0, 140, 230)},
        {"1.5x between pixels", 1.5, {0.5, 0.25}, QRect(1, 1, 130, 150), QRect(0, 3, 150, 227)},
    };
    // Translucent on purpose: a row filled twice where two bands meet would come out darker than
    // its neighbours.
    const QColor dim = QColor::fromRgbF(0.03f, 0.035f, 0.043f, 0.55f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](bool banded) {
            QImage img(int(320 * c.ratio), int(330 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(200, 180, 90));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.ratio, c.ratio);
            p.translate(c.shift);
            if (banded) {
                DevicePixels::fill(p, c.area, dim);
                // Called with the scale and shift still set, yet the point is in device pixels: it
                // is where the whole picture's corner would lie. A source starting at (10, 20)
                // therefore lands at (17, 29).
                DevicePixels::copy(p, picture, QPoint(7, 9), c.source);
            } else {
                p.fillRect(c.area, dim);
                p.save();
                // Plain drawing has to drop the transform to reach those same device pixels.
                p.resetTransform();
                p.drawImage(QRect(QPoint(7, 9) + c.source.topLeft(), c.source.size()), picture, c.source);
                p.restore();
            }
            p.end();
            return img;
        };
        EXPECT_EQ(paint(true), paint(false));
    }
}

}  // namespace
}  // namespace kestrova
