#pragma once

#include "ui/design/Env.h"
#include "ui/design/Icons.h"
#include "core/Rendering.h"
#include "ui/design/Shape.h"
#include "ui/design/Theme.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace kestrova::test {

// The gtest main is shared, so the application is made on first use, on the
// offscreen platform, with time moving only when a test advances it.
inline QApplication& designApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_design_tests";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        Theme::install(*a);
        return a;
    }();
    Timeline::shared().setManual(true);
    return *app;
}

// The largest difference of one channel between two pictures of one size
// (256 when the sizes differ). Kept pixels blended in two steps may round a
// translucent edge one level apart from pixels blended in one.
inline int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// Whether a label shows its whole text in the box it was given: on one line
// when it keeps to one, else in as many lines as its height holds.
inline bool whole(const Label& l) {
    const TextStyle& s = l.style();
    if (s.maxLines == 1) return Typeset::width(s, l.text()) <= l.width() + 0.5;
    const QSizeF need = Typeset::size(s, l.text(), l.width());
    return need.height() <= l.height() + 0.5 && Typeset::lines(s, l.text(), l.width()).join(' ') == l.text();
}

// A picture of something in motion, for a person to look at: written to
// $KESTROVA_PICTURES/<name>.png when that folder is named, else nowhere.
inline void keepPicture(const QImage& image, const char* name) {
    const QByteArray folder = qgetenv("KESTROVA_PICTURES");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png")) << name;
}

// An application bundle at `path` whose picture is solid `color` to its
// very edges, so every pixel the picture reaches shows.
inline QString solidAppBundle(const QString& path, QColor color = Qt::red) {
    QDir().mkpath(path + "/Contents/Resources");
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(color);
    EXPECT_TRUE(icon.save(path + "/Contents/Resources/AppIcon.png"));
    return path;
}

// A picture of `root` shows `color` one pixel past each edge of `slot`'s
// box (a view inside root), at the middle of the edge.
inline void expectColorPastEachEdge(QWidget& root, const QWidget& slot, QColor color) {
    const QRect box(slot.mapTo(&root, QPoint()), slot.size());
    // The first picture asks for the application pictures it shows; the
    // second has them.
    root.grab();
    EXPECT_TRUE(AppIcons::settle(std::chrono::seconds(30)));
    const QImage picture = root.grab().toImage();
    const QPoint c = box.center();
    for (const QPoint past : {QPoint(box.left() - 1, c.y()), QPoint(box.right() + 1, c.y()),
                              QPoint(c.x(), box.top() - 1), QPoint(c.x(), box.bottom() + 1)})
        EXPECT_EQ(QColor(picture.pixel(past)), color) << past.x() << "," << past.y();
}

// How the top-left corner of `surface`, where the shape `r` of `radius`
// lies (filled with `fill`, and edged inside by a 1-point border of `edge`
// when given), compares with the design system's continuous corner and with
// a circular arc, by its pixels' coverage at 4x or closer: `apart` pixels where the
// two outlines part clearly, `circular` of them nearer the arc than the
// continuous corner.
struct CornerOutline {
    int apart = 0;
    int circular = 0;
};

inline CornerOutline cornerOutline(QWidget& surface, const QRectF& r, double radius, const QColor& fill,
                                   const std::optional<QColor>& edge) {
    // A small corner is looked at closer, so the two outlines part by whole pixels.
    const int scale = std::max(4, int(std::ceil(24 / radius)));
    const QRect corner = QRect(0, 0, 24, 24) & r.toAlignedRect();
    const auto coverage = [&](const std::function<void(QPainter&)>& paint) {
        QImage img(corner.size() * scale, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(p);
        p.end();
        return img.convertToFormat(QImage::Format_Alpha8);
    };
    const QImage drawn = coverage([&](QPainter& p) {
        surface.render(&p, QPoint(), QRegion(corner), QWidget::RenderFlags());
    });
    const QImage continuous = coverage([&](QPainter& p) {
        Shape::fillPath(p, r, radius, fill);
        if (edge) Shape::strokeFresh(p, r, radius, 1, *edge);
    });
    const QImage circular = coverage([&](QPainter& p) {
        QPainterPath inside, rim;
        inside.addRoundedRect(r, radius, radius);
        rim.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(inside, fill);
        if (edge) p.strokePath(rim, QPen(*edge, 1));
    });
    // Apart by a quarter of the most a pixel holds: translucent shapes count too.
    int most = 0;
    for (int y = 0; y < continuous.height(); ++y)
        for (int x = 0; x < continuous.width(); ++x) most = std::max(most, qAlpha(continuous.pixel(x, y)));
    const int clearly = std::max(4, most * 60 / 255);
    CornerOutline out;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const int d = qAlpha(drawn.pixel(x, y)), c = qAlpha(continuous.pixel(x, y)),
                      a = qAlpha(circular.pixel(x, y));
            if (std::abs(c - a) < clearly) continue;
            ++out.apart;
            out.circular += std::abs(d - a) < std::abs(d - c);
        }
    return out;
}

// Runs deferred deletes, as the event loop would.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class DesignTest : public ::testing::Test {
protected:
    void SetUp() override { designApp(); }
    void TearDown() override {
        Tools::rendering = false;
        Env::setReduceMotion(false);
        flushDeletes();
    }
    static void advance(double seconds) { Timeline::shared().advance(seconds); }
};

}  // namespace kestrova::test
