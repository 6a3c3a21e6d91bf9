#include "tools/AppIcon.h"

#include "ui/design/Colors.h"
#include "ui/design/PictureFile.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrova::AppIcon {

namespace {

constexpr double grid = 1024;
using Colors::hex;

// The drawing is given on a grid whose y grows upwards; the painter's grows
// downwards.
QPointF at(double x, double y) { return {x, grid - y}; }

QPainterPath tile() {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addRoundedRect(QRectF(100, 100, 824, 824), 186, 186);
    return p;
}

// One pass of a Gaussian of `sigma` pixels along rows (step 1) or columns
// (step width) of a plane of coverage values.
void blurPass(std::vector<float>& plane, int width, int height, double sigma, bool rows) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel[i + reach] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (float& k : kernel) k /= sum;
    const std::vector<float> in = plane;
    const int lines = rows ? height : width, length = rows ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int pos = 0; pos < length; ++pos) {
            float v = 0;
            for (int i = std::max(-reach, -pos); i <= std::min(reach, length - 1 - pos); ++i) {
                const int q = pos + i;
                v += kernel[i + reach] * in[rows ? line * width + q : q * width + line];
            }
            plane[rows ? line * width + pos : pos * width + line] = v;
        }
    }
}

// The tile's shadow: its coverage blurred, moved down and tinted. Offset and
// blur are grid units, so the shadow shrinks with the image like the rest.
void paintShadow(QImage& image, double scale) {
    const int n = image.width();
    QImage mask(n, n, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.fillPath(tile(), Qt::black);
    }
    std::vector<float> plane(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) plane[std::size_t(y) * n + x] = mask.constScanLine(y)[x] / 255.0f;
    // Core Graphics' blur names about twice the Gaussian's sigma.
    const double sigma = 28 * scale / 2;
    if (sigma > 0.05) {
        blurPass(plane, n, n, sigma, true);
        blurPass(plane, n, n, sigma, false);
    }
    // 12 units down, a fraction of a pixel in the small images: shared
    // linearly between the two rows it falls between.
    const double shift = 12 * scale;
    const int whole = static_cast<int>(std::floor(shift));
    const float part = static_cast<float>(shift - whole);
    const auto sample = [&](int x, int y) { return y < 0 || y >= n ? 0.0f : plane[std::size_t(y) * n + x]; };
    for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < n; ++x) {
            const float cover = (1 - part) * sample(x, y - whole) + part * sample(x, y - whole - 1);
            const int alpha = static_cast<int>(std::lround(0.35f * cover * 255));
            if (alpha > 0) line[x] = qRgba(0, 0, 0, alpha);  // premultiplied black
        }
    }
}

void strokeArc(QPainter& p, const QColor& color, double start, double end) {
    const QRectF ring(512 - 246, 512 - 246, 492, 492);
    QPainterPath arc;
    arc.arcMoveTo(ring, start);
    arc.arcTo(ring, start, end - start);  // negative: clockwise
    p.strokePath(arc, QPen(color, 86, Qt::SolidLine, Qt::FlatCap));
}

}  // namespace

const std::vector<SetImage>& iconSet() {
    static const std::vector<SetImage> set{
        {"icon_16x16", 16},        {"icon_16x16@2x", 32},     {"icon_32x32", 32},   {"icon_32x32@2x", 64},
        {"icon_128x128", 128},     {"icon_128x128@2x", 256},  {"icon_256x256", 256}, {"icon_256x256@2x", 512},
        {"icon_512x512", 512},     {"icon_512x512@2x", 1024},
    };
    return set;
}

QImage draw(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double scale = pixels / grid;
    paintShadow(image, scale);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QPainterPath shape = tile();
    p.fillPath(shape, hex(0x1C1D21));

    // Face: lighter at the top edge, darker at the bottom.
    QLinearGradient face(at(512, 924), at(512, 100));
    face.setColorAt(0, hex(0x2D2F36));
    face.setColorAt(1, hex(0x17181C));
    p.fillPath(shape, face);

    QPainterPath rim;
    rim.addRoundedRect(QRectF(103, 103, 818, 818), 183, 183);
    p.strokePath(rim, QPen(hex(0xFFFFFF, 0.08), 5));

    // The bare track first, the four coloured arcs over it clockwise from the top.
    strokeArc(p, hex(0x2C2E35), 90, -270);
    strokeArc(p, hex(0x6B7280), 87, -100);
    strokeArc(p, hex(0xE6B450), -104, -160);
    strokeArc(p, hex(0x5AA9E6), -164, -202);
    strokeArc(p, hex(0xB48EF0), -206, -232);

    // A four-pointed star whose sides curve in towards the centre.
    constexpr double near = 496.1608081014213, far = 527.8391918985786;
    QPainterPath star;
    star.setFillRule(Qt::WindingFill);
    star.moveTo(at(512, 624));
    star.quadTo(at(near, far), at(400, 512));
    star.quadTo(at(near, near), at(512, 400));
    star.quadTo(at(far, near), at(624, 512));
    star.quadTo(at(far, far), at(512, 624));
    star.closeSubpath();
    p.fillPath(star, hex(0xECEDEF));
    return image;
}

}  // namespace kestrova::AppIcon

namespace kestrova::Tools {

bool makeIcon(const std::string& folder) {
    QDir().mkpath(QString::fromStdString(folder));
    bool all = true;
    for (const auto& entry : AppIcon::iconSet()) {
        const std::string path = folder + "/" + entry.name + ".png";
        if (const auto failure = PictureFile::write(AppIcon::draw(entry.pixels), path)) {
            std::fprintf(stderr, "kestrova: could not write %s: %s\n", path.c_str(), failure->c_str());
            all = false;
        }
    }
    if (all) std::printf("wrote %s\n", folder.c_str());
    return all;
}

}  // namespace kestrova::Tools
