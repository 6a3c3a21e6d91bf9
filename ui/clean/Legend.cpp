/*
 * Builds a small row of colour swatch, label and value. Each constructor ends in the protected
 * one, which lays the three out and keeps a pointer to the value's label alone, as that is the
 * text setValue() changes later. The swatch paints itself from what it was given at construction,
 * so another colour takes a new row.
 */
#include "ui/clean/Legend.h"

#include "core/Palette.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kestrova {

namespace {

constexpr double swatchSide = 9;
constexpr double swatchRadius = 3;
constexpr double textSize = 11.5;

class Swatch : public QWidget {
public:
    Swatch(bool striped, QColor color, std::optional<QColor> stroke, QWidget* parent = nullptr)
        : QWidget(parent), striped_(striped), color_(color), stroke_(stroke) {
        // The fixed size matches the square that paintEvent() draws, so the layout can neither
        // stretch nor cut it.
        setFixedSize(int(swatchSide), int(swatchSide));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, swatchSide, swatchSide);
        if (striped_) {
            // A striped swatch takes its orange from the palette, not from color_; the outline is
            // skipped too.
            const QColor orange = Colors::q(Palette::orange);
            // The stripes are painted over the plain square, so this clip is what rounds their
            // corners.
            p.setClipPath(Shape::rounded(r, swatchRadius));
            Stripes::paint(p, r, orange, Colors::withAlpha(orange, 0.3), 2, 2);
            return;
        }
        Shape::fill(p, r, swatchRadius, color_);
        // Without a stroke the border is clear: the swatch keeps its size.
        if (stroke_) Shape::strokeInside(p, r, swatchRadius, 1, *stroke_);
    }

private:
    bool striped_;
    QColor color_;
    std::optional<QColor> stroke_;
};

}  // namespace

Legend::Legend(QColor color, std::optional<QColor> stroke, const QString& label, const QString& value,
               QWidget* parent)
    : Legend(false, color, stroke, label, value, parent) {}

Legend::Legend(bool striped, QColor color, std::optional<QColor> stroke, const QString& label,
               const QString& value, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Swatch(striped, color, stroke), 0, Qt::AlignVCenter);
    row->addWidget(new Label(label, textStyle(textSize, Weight::regular, Palette::text2)), 0, Qt::AlignVCenter);
    value_ = new Label(value, textStyle(textSize, Weight::regular, Palette::text3, true));
    row->addWidget(value_, 0, Qt::AlignVCenter);
    // The row stays at the size its texts ask for, and spare room goes to its neighbours.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Legend::setValue(const QString& value) { value_->setText(value); }

QString Legend::value() const { return value_->text(); }

LegendStripes::LegendStripes(const QString& label, const QString& value, QWidget* parent)
    : Legend(true, Colors::q(Palette::orange), std::nullopt, label, value, parent) {}

}  // namespace kestrova
