#pragma once

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Typeset.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrova {

class Label;
class PulseRing;

// A status dot. When it first lands in a window (once whatever it lies in
// has entered) it sends out an expanding ring three times (1.9 s × slow
// each) and then stays quiet for good; a new dot plays again. No ring under
// reduced motion or while rendering. The ring is drawn behind the dot by a
// sibling, so the dot's own size never changes.
class LiveDot : public QWidget {
    Q_OBJECT
public:
    explicit LiveDot(QColor color = Colors::q(Palette::green), double size = 7, QWidget* parent = nullptr);
    static double ringDiameter(double size) { return size + 6; }
    static double pulseSeconds(double slow) { return 1.9 * slow; }
    static constexpr int rounds = 3;
    // Ring scale and opacity `t` seconds after the pulse began; opacity 0
    // once the three rounds are over.
    static double ringScale(double t, double slow);
    static double ringOpacity(double t, double slow);

    int pulsesStarted() const { return pulses_; }
    PulseRing* ring() const { return ring_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void placeRing();
    QColor color_;
    double size_;
    int pulses_ = 0;
    QPointer<PulseRing> ring_;
};

// The expanding ring behind a LiveDot; takes no mouse events.
class PulseRing : public QWidget {
    Q_OBJECT
public:
    PulseRing(QColor color, double size, QWidget* parent);
    bool playing() const;
    // The longest a ring holds its repaints back while what it lies in
    // enters (× slow): the last block's stagger and its spring.
    static constexpr double longestEntrance = 1.5;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
    double size_;
    double start_;
};

enum class ChipStyle { plain, warn, ok };

// A capsule label: optional live dot and glyph, the text and an optional
// monospaced extra. It always keeps its full width.
class Chip : public QWidget {
    Q_OBJECT
public:
    explicit Chip(const QString& text, std::optional<QString> symbol = {}, ChipStyle style = ChipStyle::plain,
                  bool live = false, std::optional<QString> mono = {}, double height = 24, double size = 11.5,
                  QWidget* parent = nullptr);
    struct Colours {
        QColor text, fill, border;
    };
    static Colours colours(ChipStyle style);
    TextStyle textStyle() const;
    TextStyle monoStyle() const;
    LiveDot* dot() const { return dot_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    std::optional<QString> symbol_;
    ChipStyle style_;
    std::optional<QString> mono_;
    double height_;
    double size_;
    LiveDot* dot_ = nullptr;
};

// A tiny coloured capsule with an optional bold symbol, 19 points high.
class Tag : public QWidget {
    Q_OBJECT
public:
    explicit Tag(const QString& text, std::optional<QString> symbol = {}, QColor fg = Colors::q(Palette::text2),
                 QColor bg = Colors::hex(0x2A2C33), QWidget* parent = nullptr);
    static constexpr double tagHeight = 19;
    // For lists that paint their rows themselves: the width a tag takes and
    // its picture in a rectangle tagHeight high.
    static double tagWidth(const QString& text, const std::optional<QString>& symbol);
    static void paint(QPainter& p, const QRectF& rect, const QString& text, const std::optional<QString>& symbol,
                      const QColor& fg, const QColor& bg);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    std::optional<QString> symbol_;
    QColor fg_, bg_;
};

// What a recommendation's reason looks like; the model's reason gives these.
struct ReasonLook {
    QString label;
    QString symbol;
    QColor fg;
    QColor bg;
};

// The tag of a recommendation's reason.
class ReasonTag : public Tag {
    Q_OBJECT
public:
    explicit ReasonTag(const ReasonLook& reason, bool showIcon = true, QWidget* parent = nullptr);
};

// A coloured status capsule, optionally with a pulsing orange dot; a change
// of text cross-fades over a fixed 0.3 s.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& text, QColor fg, QColor bg, bool pulse = false, std::optional<QString> symbol = {},
               double height = 20, double size = 11, QWidget* parent = nullptr);
    static double padding(double height) { return height > 24 ? 12 : 8; }
    void setText(const QString& text);
    // Text, colours and pulse changed in place: the colours move over
    // `curve`, the text cross-fades.
    void restyle(const QString& text, QColor fg, QColor bg, bool pulse, const Curve& curve);
    QColor foreground() const { return fg_; }
    QColor background() const { return bg_; }
    Label* label() const { return label_; }
    LiveDot* dot() const { return dot_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void place();
    void applyColours();
    double leadWidth() const;  // dot and symbol with their spacing
    QColor fg_, bg_;
    QColor fromFg_, fromBg_, toFg_, toBg_;
    Anim* colours_ = nullptr;
    std::optional<QString> symbol_;
    double height_, size_;
    LiveDot* dot_ = nullptr;
    Label* label_;
};

// A count in a small capsule, plain digits without grouping, rolling up
// when it changes (spring 0.3 / 0.825, fixed). At least 20 by 18.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(long long n = 0, QWidget* parent = nullptr);
    static QString text(long long n) { return QString::number(n); }
    void setCount(long long n);
    long long count() const { return n_; }
    Label* label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    long long n_;
    Label* label_;
};

}  // namespace kestrova
