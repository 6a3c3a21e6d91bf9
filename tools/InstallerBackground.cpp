#include "tools/InstallerBackground.h"

#include "core/Palette.h"
#include "tools/Tools.h"
#include "ui/design/Colors.h"
#include "ui/design/PictureFile.h"
#include "ui/design/Shape.h"
#include "ui/design/Theme.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace kestrova::InstallerBackground {

namespace {

using Colors::hex;
using Colors::q;

constexpr double cardWidth = 580;
constexpr double cardSide = 16;    // text inset left and right
constexpr double cardEnds = 12;    // text inset top and bottom
constexpr double cardGap = 5;      // between the heading and the text
constexpr double cardBottom = 20;  // below the card

// A Linux program needs no installing: it runs from the file wherever it
// was saved, once its file may run as a program. Each file manager names
// that permission in its own words.
const QString title = QStringLiteral("Open Kestrova from wherever you saved it");
const QString heading = QStringLiteral("The first time you open it");
const QString advice = QStringLiteral(
    "If your desktop will not open Kestrova, open the file\u2019s Properties \u203A Permissions and tick "
    "\u201CAllow executing file as program\u201D (Files, Nemo, Caja), \u201CIs executable\u201D (Dolphin) or "
    "\u201CAllow this file to run as a program\u201D (Thunar). Then open it again. You do this once for each "
    "version.");

TextStyle titleStyle() { return textStyle(19, Weight::semibold, Palette::text); }
TextStyle headingStyle() { return textStyle(12, Weight::semibold, Palette::amber); }
TextStyle adviceStyle() {
    TextStyle s = textStyle(12, Weight::regular, Palette::text2);
    s.maxLines = 0;  // never cut: the card grows instead
    return s;
}

double textWidth() { return cardWidth - 2 * cardSide; }

// A shaft with an open head at its right end, centred on the rectangle's middle line.
QPainterPath arrow(const QRectF& r) {
    const double mid = r.center().y();
    QPainterPath p;
    p.moveTo(r.left(), mid);
    p.lineTo(r.right(), mid);
    p.moveTo(r.right() - 11, mid - 10);
    p.lineTo(r.right(), mid);
    p.lineTo(r.right() - 11, mid + 10);
    return p;
}

// The first-launch card: 580 points wide, 20 above the bottom edge, as tall
// as its wrapped text needs, so more lines push its top upwards.
QRectF cardRect() {
    const double content =
        Typeset::lineHeight(headingStyle()) + cardGap + Typeset::size(adviceStyle(), advice, textWidth()).height();
    const double height = content + 2 * cardEnds;
    return {(widthPoints - cardWidth) / 2, heightPoints - cardBottom - height, cardWidth, height};
}

void paint(QPainter& p) {
    const QRectF canvas(0, 0, widthPoints, heightPoints);

    QLinearGradient backdrop(canvas.topLeft(), canvas.bottomLeft());
    backdrop.setColorAt(0, hex(0x1F2026));
    backdrop.setColorAt(1, hex(0x141519));
    p.fillRect(canvas, backdrop);

    QRadialGradient glow(QPointF(widthPoints / 2.0, 0), widthPoints / 2.0);
    glow.setColorAt(0, q(Palette::amber, 0.16));
    glow.setColorAt(1, q(Palette::amber, 0));
    p.fillRect(canvas, glow);

    for (const double x : {170.0, 490.0})
        p.fillPath(Shape::capsule(QRectF(x - 64, 262 - 12, 128, 24)), hex(0x8C9099));

    QPen pen(q(Palette::amber), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(arrow(QRectF(330 - 75, 190 - 12, 150, 24)), pen);

    const TextStyle t = titleStyle();
    Typeset::draw(p, QRectF(0, 30, widthPoints, Typeset::lineHeight(t)), t, title, Qt::AlignHCenter | Qt::AlignTop);

    const QRectF card = cardRect();
    Shape::fill(p, card, 12, hex(0xFFFFFF, 0.045));
    Shape::strokeInside(p, card, 12, 1, q(Palette::panelStroke));
    const TextStyle h = headingStyle(), a = adviceStyle();
    const QRectF text = card.adjusted(cardSide, cardEnds, -cardSide, -cardEnds);
    const double headingHeight = Typeset::lineHeight(h);
    Typeset::draw(p, QRectF(text.left(), text.top(), text.width(), headingHeight), h, heading,
                  Qt::AlignLeft | Qt::AlignTop);
    Typeset::draw(p, QRectF(text.left(), text.top() + headingHeight + cardGap, text.width(),
                            text.height() - headingHeight - cardGap),
                  a, advice, Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace

QImage draw(int scale) {
    QImage image(widthPoints * scale, heightPoints * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
    return image;
}

}  // namespace kestrova::InstallerBackground

namespace kestrova::Tools {

bool dmgBackground(const std::string& folder) {
    // Text needs a GUI application; pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestrova";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Theme::install(app);
    QDir().mkpath(QString::fromStdString(folder));
    bool all = true;
    for (const int scale : {1, 2}) {
        const std::string path = folder + "/" + (scale == 1 ? "background.png" : "background@2x.png");
        all &= reportWrite(PictureFile::write(InstallerBackground::draw(scale), path), path);
    }
    return all;
}

}  // namespace kestrova::Tools
