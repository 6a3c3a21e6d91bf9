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
        bool copied;
        // A line across the text's place: 1 kept and drawn on it, 2 only drawn.
        int stripes = 0;
    };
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
        DevicePixels::ResultCache cache(1 << 20);
        int drawn = 0;
        const auto paint = [&](QImage& img, const QColor& background, const Case* in, bool kept,
                               std::optional<QRect> systemClip) {
            img.fill(background);
            if (c.stripes == 1 || (c.stripes == 2 && in)) {
                QPainter lines(&img);
                lines.fillRect(QRect(0, 20, 300, 2), QColor(90, 90, 200));
            }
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
            if (kept) cache.draw(p, p.deviceTransform().mapRect(area).toAlignedRect(),
                                 "line", text);
            else text();
            p.end();
            img.paintEngine()->setSystemClip(QRegion());
        };
        QImage img(300, 60, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 3; ++i) paint(img, under, nullptr, true, c.keptClip);
        QImage fresh(300, 60, QImage::Format_ARGB32_Premultiplied);
        paint(fresh, c.background, &c, false, c.systemClip);
        drawn = 0;
        paint(img, c.background, &c, true, c.systemClip);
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
    const auto paint = [&](const QImage& picture, bool kept) {
        QImage img(100, 80, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(24, 25, 30));
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto draw = [&] {
            ++drawn;
            p.drawImage(QRectF(10.5, 8, 37, 27.5), picture);
        };
        if (kept) cache.draw(p, QRect(0, 0, 60, 50), "picture", picture, draw);
        else draw();
        p.end();
        return img;
    };
    for (int i = 0; i < 3; ++i) (void)paint(source, true);
    drawn = 0;
    EXPECT_EQ(paint(source.copy(), true), paint(source, false));
    EXPECT_EQ(drawn, 1) << "the same pixels in another image are copied";
    QImage changed = source.copy();
    changed.setPixel(20, 15, qRgba(10, 200, 90, 255));
    drawn = 0;
    EXPECT_EQ(paint(changed, true), paint(changed, false));
    EXPECT_EQ(drawn, 2) << "a changed picture is drawn again";
}

}  // namespace
}  // namespace kestrova
