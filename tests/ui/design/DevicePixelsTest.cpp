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
        double opacity;
        QPointF at;
        bool copied;
    };
    const Case cases[] = {
        {"the same again", under, {}, {}, 1, {6.25, 30}, true},
        {"inside a system clip", under, {}, QRect(0, 0, 300, 60), 1, {6.25, 30}, true},
        {"another background", QColor(60, 30, 30), {}, {}, 1, {6.25, 30}, false},
        {"a painter clip", under, QRect(0, 0, 90, 60), {}, 1, {6.25, 30}, false},
        {"a system clip that cuts it", under, {}, QRect(0, 0, 90, 60), 1, {6.25, 30}, false},
        {"another opacity", under, {}, {}, 0.5, {6.25, 30}, false},
        {"a quarter pixel over", under, {}, {}, 1, {6.5, 30}, false},
    };
    for (const Case& c : cases) {
        DevicePixels::ResultCache cache(1 << 20);
        int drawn = 0;
        const auto paint = [&](QImage& img, const QColor& background, const Case* in, bool kept) {
            img.fill(background);
            if (in && in->systemClip) img.paintEngine()->setSystemClip(QRegion(*in->systemClip));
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
        for (int i = 0; i < 3; ++i) paint(img, under, nullptr, true);
        QImage fresh(300, 60, QImage::Format_ARGB32_Premultiplied);
        paint(fresh, c.background, &c, false);
        drawn = 0;
        paint(img, c.background, &c, true);
        EXPECT_EQ(img, fresh) << c.name;
        EXPECT_EQ(drawn == 0, c.copied) << c.name;
    }
}

}  // namespace
}  // namespace kestrova
