#pragma once

#include <QImage>
#include <QSizeF>
#include <QTransform>
#include <QPointF>
#include <QRect>

#include <QByteArray>
#include <QCache>
#include <QString>

#include <array>
#include <optional>
#include <functional>

class QColor;
class QPainter;

namespace kestrova::DevicePixels {

// Device pixels per point, whatever scales the painter: the device's pixel
// ratio, a scaled world, or a widget rendered into a larger picture; in
// half steps from 1 to 4.
double ratio(const QPainter& p);

// Whether the painter only moves and scales by `scale` in both directions,
// so an image made at that scale lands pixel for pixel.
bool matches(const QPainter& p, double scale);

// Draws the pixels `source` of `img` with its pixel (0, 0) at the device
// pixel `pixel`, pixel for pixel and unfiltered, whatever the painter's
// world transform.
void copy(QPainter& p, const QImage& img, QPoint pixel, const QRect& source);

// Fills `rect` (points) with `color`: the same pixels as QPainter::fillRect,
// in bands of rows. Qt's raster engine hands a fill or a copy of more than
// 95 rows to its thread pool in pieces, and where waking a thread is dear
// the hand-offs cost more processor time than the blending; a band of 64
// rows stays on the painting thread. copy() draws in such bands too.
void fill(QPainter& p, const QRect& rect, const QColor& color);
// The same for a rectangle of device pixels, whatever the world transform.
void fillPixels(QPainter& p, const QRect& pixels, const QColor& color);

// Draws the pixels `source` of an image made at its device pixel ratio
// whose top-left corner sits at `origin` (points): copied pixel for pixel
// (on a whole pixel) when the painter only moves and the image matches the
// device's pixels, which costs a fraction of a filtered draw.
void drawPart(QPainter& p, const QImage& img, const QPointF& origin, const QRect& source);

// Draws all of such an image but the pixels inside `hidden` (points from
// the image's corner), which something opaque covers or which hold
// nothing.
void drawAround(QPainter& p, const QImage& img, const QPointF& origin, const QRectF& hidden);

// The pixels of a painting of `size` points that lie within `inset` points
// of its edges, kept at `scale` device pixels a point as four strips: an
// outline's picture without the empty middle a whole image would carry.
class FrameImage {
public:
    FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint);
    // The same for a painting in its own place: `place` maps it to the
    // picture's pixels, its corner landing at `phase` within pixel (0, 0).
    FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint,
               const QTransform& place, QPointF phase);
    // Draws the strips with the picture's pixel (0, 0) on the device pixel
    // `pixel`.
    void draw(QPainter& p, QPoint pixel) const;
    // The same for a solid fill's rim, with the middle filled plainly in
    // `color`.
    void drawFilled(QPainter& p, QPoint pixel, const QColor& color) const;
    qsizetype bytes() const;

private:
    struct Strip {
        QImage image;
        QPoint at;
    };
    std::array<Strip, 4> strips_;
    QRect middle_;
};

// Frames kept by key, each made the second time it is asked for, so a
// shape that changes every frame does not churn the cache.
class FrameCache {
public:
    explicit FrameCache(qsizetype maxBytes);
    struct Placed {
        const FrameImage* frame;
        QPoint pixel;
    };
    // The kept frame of a painting of `size` points whose corner is at
    // `corner`, made by `paint` (from its own corner) when asked for
    // before, with the device pixel it lands on. None when the painter does
    // more than move and scale alike in both directions, blends otherwise
    // or puts the corner off a whole pixel, or the first time: the caller
    // then paints as usual. `key` names all the painting depends on but its
    // place and scale.
    std::optional<Placed> find(const QPainter& p, QPointF corner, const QString& key, QSizeF size, double inset,
                               const std::function<void(QPainter&)>& paint);
    // The same for a painting of one fill or one stroke filling `rect`, made
    // by `paint` at the rectangle it is given, which may also lie between
    // pixels (at full opacity): it is then painted and kept in its own place
    // on the device, so that the copy lands exactly as painting it there
    // would.
    std::optional<Placed> findAt(const QPainter& p, const QRectF& rect, const QString& key, double inset,
                                 const std::function<void(QPainter&, const QRectF&)>& paint);

private:
    std::optional<Placed> keep(const QString& scaled, FrameImage* made, QPoint pixel);
    QCache<QString, FrameImage> kept_;
    QCache<QString, char> seen_;
};

// Pictures of opaque pieces kept by key and copied while the painter only
// moves: a piece that covers itself (a row that starts with a solid fill)
// or sits on a known solid fill. Each is painted over that fill at the
// device's scale, so the copy lands pixel for pixel as painting it in place
// would; each is made the second time it is asked for, so a piece that
// changes every frame does not churn the cache.
class OpaqueCache {
public:
    explicit OpaqueCache(qsizetype maxBytes);
    // Draws the piece filling `rect` (points), made by `paint` over the
    // opaque `under`. False when nothing was drawn: the painter does more
    // than move and scale alike, is not opaque, blends otherwise or puts
    // the corner off a whole pixel, or the first time; the caller then
    // paints as usual. `key` names all the painting depends on but its
    // place and scale; `paint` starts from a fresh painter with `p`'s
    // render hints, moved so that `rect` lies where it does for `p`.
    bool draw(QPainter& p, const QRectF& rect, const QString& key, const QColor& under,
              const std::function<void(QPainter&)>& paint);

private:
    QCache<QString, QImage> kept_;
    QCache<QString, char> seen_;
};

// What a drawing turned a patch of device pixels into, kept by all the
// drawing depends on and by the pixels it lay on. Text blends with gamma at
// tens of instructions a pixel, and a still screen repaints the same lines
// on the same pixels frame after frame: those are copied back. A copy is
// exact: it needs the same key, the same painter state and place, and the
// same pixels under it as when it was kept.
class ResultCache {
public:
    explicit ResultCache(qsizetype maxBytes);
    // Runs `draw`, which touches no device pixel outside `area`, or copies
    // back what it made before. `key` names what `draw` paints (text, font,
    // colour); the painter's transform, opacity and hints and the area
    // within a rectangular system clip are added here. Draws as usual where
    // a copy could differ: a device that is not a plain 32-bit image,
    // clipping by the painter, a system clip of several rectangles that
    // leaves part of `area` out, or `area` off the device.
    void draw(QPainter& p, QRect area, const QByteArray& key, const std::function<void()>& draw);
    // The same for a drawing that also copies `source` (an effect's picture
    // of its widget), compared by its pixels.
    void draw(QPainter& p, QRect area, const QByteArray& key, const QImage& source,
              const std::function<void()>& draw);

private:
    struct Kept {
        QRect area;
        QByteArray before, after;
        QImage source;
    };
    QCache<QByteArray, Kept> kept_;
    QCache<QByteArray, char> seen_;
};

}  // namespace kestrova::DevicePixels
