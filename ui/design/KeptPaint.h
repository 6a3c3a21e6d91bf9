#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

#include <type_traits>

class QRectF;

namespace kestrova {

// What one widget's own painting left on the device, kept with the pixels it
// was painted over. The same painting over the same pixels, at the same
// device pixels and scale, leaves the same pixels: a frame that finds all of
// them alike copies the kept result instead of painting again. Only a
// painter that paints straight onto an image qualifies; any other paints as
// usual.
class KeptPaint {
public:
    // Everything the painting depends on but the pixels under it and its
    // place: sizes, texts, animation values.
    class Key {
    public:
        template <typename T>
        Key& operator<<(T v) {
            static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
            bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
            return *this;
        }
        Key& operator<<(const QString& s);
        // A picture the painting draws, compared by its pixels.
        Key& operator<<(const QImage& image);
        bool operator==(const Key&) const = default;

    private:
        QByteArray bytes_;
        QList<QImage> images_;
    };

    // Copies the kept result and returns true when `key` is the kept one and
    // the fresh painter of the widget covering `rect` paints onto the same
    // image pixels, scale and clip, over the same pixels as last time.
    // Otherwise returns false: the caller paints, then calls keep().
    bool replay(QPainter& p, const QRectF& rect, const Key& key);
    // Keeps what the painting since replay() left, with what lay under it.
    void keep(QPainter& p);

private:
    // Where and how a painting lands.
    struct Place {
        QImage::Format format = QImage::Format_Invalid;
        QRect pixels;  // on the device, whole pixels
        QRegion clip;  // the device's clip when the painting started
        double scale = 0;
        QPainter::RenderHints hints;
        double opacity = 1;
        bool operator==(const Place&) const = default;
    };
    static const QImage* deviceOf(const QPainter& p);
    static bool placeOf(const QPainter& p, const QRectF& rect, Place& place);
    bool underMatches(const QImage& device) const;

    // Noted by replay() for keep().
    bool pending_ = false;
    Place pendingPlace_;
    Key pendingKey_;
    QImage pendingUnder_;
    QRgb pendingColour_ = 0;

    Place place_;
    Key key_;
    QImage over_;
    // What lay under: one colour all over, or the pixels themselves.
    QImage under_;
    QRgb underColour_ = 0;
    bool kept_ = false;
};

}  // namespace kestrova
