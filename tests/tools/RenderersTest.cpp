#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <QImage>

#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kestrova {
namespace {

std::map<std::string, std::string> env(test::FakeTree& t) {
    return {{"HOME", t.folder("home")},
            {"XDG_CONFIG_HOME", t.folder("config")},
            {"XDG_CACHE_HOME", t.folder("cache")},
            {"XDG_RUNTIME_DIR", t.folder("runtime", 0700)},
            {"KESTROVA_SUPPORT", t.folder("support")},
            {"QT_QPA_PLATFORM", "offscreen"}};
}

QImage load(const std::string& path) { return QImage(QString::fromStdString(path)); }

// A run into a folder that does not exist yet, then a second run over files
// that were spoilt in between: every file is written anew.
test::ChildResult twice(test::FakeTree& t, const std::string& option, const std::string& out,
                        const std::vector<std::string>& files) {
    const auto first = test::runProgram(KESTROVA_BINARY, {option, out}, env(t));
    EXPECT_EQ(first.status, 0) << first.errors;
    for (const auto& f : files) std::ofstream(out + "/" + f) << "spoilt";
    return test::runProgram(KESTROVA_BINARY, {option, out}, env(t));
}

const struct {
    const char* name;
    int pixels;
} iconSet[] = {{"icon_16x16", 16},       {"icon_16x16@2x", 32},    {"icon_32x32", 32},     {"icon_32x32@2x", 64},
               {"icon_128x128", 128},    {"icon_128x128@2x", 256}, {"icon_256x256", 256},  {"icon_256x256@2x", 512},
               {"icon_512x512", 512},    {"icon_512x512@2x", 1024}};

TEST(MakeIcon, WritesTheTenImagesOfTheSet) {
    test::FakeTree t("icon");
    const std::string out = t.path("made/on/demand");
    std::vector<std::string> files;
    for (const auto& i : iconSet) files.push_back(std::string(i.name) + ".png");
    const auto r = twice(t, "--make-icon", out, files);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "wrote " + out + "\n");

    for (const auto& i : iconSet) {
        SCOPED_TRACE(i.name);
        const QImage image = load(out + "/" + i.name + ".png");
        ASSERT_EQ(image.size(), QSize(i.pixels, i.pixels));
        // Nothing outside the tile: at 16 pixels a shadow left at its full
        // 28-pixel blur would reach the corners.
        const int last = i.pixels - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    // Each pixel size drawn twice gives the same file under both names.
    for (const auto& [a, b] : {std::pair{"icon_16x16@2x", "icon_32x32"}, {"icon_128x128@2x", "icon_256x256"},
                               {"icon_256x256@2x", "icon_512x512"}})
        EXPECT_EQ(test::slurp(out + "/" + a + ".png"), test::slurp(out + "/" + b + ".png")) << a;
}

TEST(MakeIcon, TheLargestImageIsTheGridUnscaled) {
    test::FakeTree t("icon");
    const std::string out = t.path("icons");
    ASSERT_EQ(test::runProgram(KESTROVA_BINARY, {"--make-icon", out}, env(t)).status, 0);
    const QImage image = load(out + "/icon_512x512@2x.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.width(), 1024);
    // The point on the ring at an angle counted counter-clockwise from the
    // right, y growing upwards, as the pixel holding it.
    const auto ring = [&](double degrees) {
        const double a = degrees * M_PI / 180;
        return image.pixel(int(512 + 246 * std::cos(a)), int(1024 - (512 + 246 * std::sin(a))));
    };
    const struct {
        const char* what;
        QRgb pixel;
        QRgb colour;
    } probes[] = {
        {"the sparkle at the centre", image.pixel(512, 512), 0xFFECEDEF},
        {"the first arc at 0 degrees", ring(0), 0xFF6B7280},
        {"the bare track just right of the top", ring(88.5), 0xFF2C2E35},
        {"the second arc at -130 degrees", ring(-130), 0xFFE6B450},
        {"the fourth arc at -220 degrees", ring(-220), 0xFFB48EF0},
        {"the bare track between the fourth and first arcs", ring(-250), 0xFF2C2E35},
    };
    for (const auto& p : probes) EXPECT_EQ(p.pixel, p.colour) << p.what << std::hex << " got " << p.pixel;
    // The shadow falls below the tile, not above it.
    EXPECT_GT(qAlpha(image.pixel(512, 930)), qAlpha(image.pixel(512, 93)) + 20);
    EXPECT_EQ(qRed(image.pixel(512, 930)), 0);
}

TEST(DmgBackground, WritesBothScales) {
    test::FakeTree t("dmg");
    const std::string out = t.path("made/on/demand");
    const auto r = twice(t, "--dmg-background", out, {"background.png", "background@2x.png"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "wrote " + out + "/background.png\nwrote " + out + "/background@2x.png\n");
    const QImage one = load(out + "/background.png").convertToFormat(QImage::Format_ARGB32);
    const QImage two = load(out + "/background@2x.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(one.size(), QSize(660, 400));
    ASSERT_EQ(two.size(), QSize(1320, 800));

    // The same layout at twice the detail.
    const QImage down = two.scaled(one.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double total = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = down.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(total / (3.0 * one.width() * one.height()), 2.0);

    // The card sits in the middle, below the title: lighter than the
    // backdrop beside it, with its text between y 150 and 310.
    const auto light = [&](int x, int y) { return qGray(one.pixel(x, y)); };
    EXPECT_GT(light(46, 200), light(30, 200) + 4);
    int textPixels = 0;
    for (int y = 150; y < 310; ++y)
        for (int x = 56; x < 604; ++x) textPixels += light(x, y) > 110;
    EXPECT_GT(textPixels, 200);
}

}  // namespace
}  // namespace kestrova
