/*
 * Renders legend entries into an image and reads single pixels back, to check what is painted and
 * not just what is stored. The picture is taken at two pixels per point, so pixel positions in the
 * tests are twice the position in points.
 */
#include "core/Palette.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/clean/Legend.h"
#include "ui/design/Colors.h"

#include <QImage>

namespace kestrova {
namespace {

// The image is filled first because a new QImage holds undefined pixels, and render() need not
// cover them all.
QImage picture(QWidget& w) {
    w.adjustSize();
    QImage img(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::black);
    w.render(&img);
    return img;
}

// The swatch's edge shows the stroke when there is one and the fill when
// not (the clear border keeps the swatch at 9 points).
TEST(Legend, SwatchEdgeIsTheStrokeOnlyWhenGiven) {
    test::designApp();
    const QColor fill = Colors::q(Palette::other), stroke = Colors::q(Palette::otherStroke);
    Legend bordered(fill, stroke, "Apps and your files", "12 GB");
    Legend plain(Colors::q(Palette::green), std::nullopt, "Free", "61 GB");
    const QImage a = picture(bordered), b = picture(plain);
    const int mid = a.height() / 2;
    EXPECT_EQ(a.pixelColor(1, mid), stroke);
    // Pixel 9 is four and a half points in, the middle of a 9 point swatch and clear of its
    // border.
    EXPECT_EQ(a.pixelColor(9, mid), fill);
    EXPECT_EQ(b.pixelColor(1, mid), Colors::q(Palette::green));
}

TEST(Legend, StripesHatchTheSwatchAndValuesChange) {
    test::designApp();
    LegendStripes swap("Swap", "2.1 GB");
    const QImage img = picture(swap);
    // A set keeps distinct colours only; a plain fill would leave a single one.
    QSet<QRgb> colours;
    for (int y = 2; y < 16; ++y)
        for (int x = 2; x < 16; ++x) colours.insert(img.pixel(x, y));
    EXPECT_GT(colours.size(), 2) << "stripes over a lighter back";
    swap.setValue("0 bytes");
    EXPECT_EQ(swap.value(), "0 bytes");
}

}  // namespace
}  // namespace kestrova
