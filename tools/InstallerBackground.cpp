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

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrova::InstallerBackground {

namespace {

using Colors::hex;
using Colors::q;

constexpr double cardWidth = 580;
constexpr double cardSide = 16;   // text inset left and right
constexpr double cardEnds = 12;   // text inset top and bottom
constexpr double cardGap = 5;     // between the heading and the text
constexpr double waysGap = 8;     // above and below the list of ways
constexpr double waySpacing = 4;  // between two ways
constexpr double nameGap = 14;    // between a file manager's name and its steps
constexpr double titleGap = 30;   // between the title and the card

TextStyle titleStyle() { return textStyle(19, Weight::semibold, Palette::text); }
TextStyle headingStyle() { return textStyle(12, Weight::semibold, Palette::amber); }
TextStyle nameStyle() { return textStyle(12, Weight::semibold, Palette::text); }
TextStyle adviceStyle() {
    TextStyle s = textStyle(12, Weight::regular, Palette::text2);
    s.maxLines = 0;  // never cut: the card grows instead
    return s;
}

double textWidth() { return cardWidth - 2 * cardSide; }

// The card's texts set from `topLeft` down, each in the rectangle its lines
// fill; where their column ends.
double setCard(QPointF topLeft, std::vector<Placed>& out) {
    const Texts& t = texts();
    const TextStyle h = headingStyle(), a = adviceStyle(), n = nameStyle();
    const double x = topLeft.x(), width = textWidth();
    double y = topLeft.y();
    const auto set = [&](const TextStyle& s, const QString& text, double left, double w) {
        const QSizeF size = Typeset::size(s, text, w);
        out.push_back({QRectF(QPointF(left, y), size), s, text});
        return size.height();
    };
    y += set(h, t.heading, x, width) + cardGap;
    y += set(a, t.opening, x, width) + waysGap;
    double names = 0;
    for (const Way& way : t.ways) names = std::max(names, std::ceil(Typeset::width(n, way.managers)));
    const double stepsLeft = x + names + nameGap;
    for (std::size_t i = 0; i < t.ways.size(); ++i) {
        if (i > 0) y += waySpacing;
        const Way& way = t.ways[i];
        const double nameHeight = set(n, way.managers, x, names);
        y += std::max(nameHeight, set(a, way.steps, stepsLeft, x + width - stepsLeft));
    }
    y += waysGap;
    y += set(a, t.closing, x, width);
    return y;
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

    const Layout at = layout();
    Shape::fill(p, at.card, 12, hex(0xFFFFFF, 0.045));
    Shape::strokeInside(p, at.card, 12, 1, q(Palette::panelStroke));
    for (const Placed& text : at.texts)
        Typeset::draw(p, text.rect, text.style, text.text, Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace

// A Linux program needs no installing: it runs from the file wherever it
// was saved, once its file may run as a program. Each file manager names
// that permission in its own words and puts it in its own place.
const Texts& texts() {
    static const Texts t{
        QStringLiteral("Open Kestrova from wherever you saved it"),
        QStringLiteral("The first time you open it"),
        QStringLiteral(
            "If your desktop will not open Kestrova, let its file run as a program in your file manager:"),
        {
            {QStringLiteral("GNOME Files"),
             QStringLiteral("Properties: turn on \u201CExecutable as Program\u201D")},
            {QStringLiteral("Nemo, Caja"),
             QStringLiteral(
                 "Properties \u203A Permissions: tick \u201CAllow executing file as program\u201D")},
            {QStringLiteral("Dolphin"),
             QStringLiteral("Properties \u203A Permissions: tick \u201CIs executable\u201D")},
            {QStringLiteral("Thunar"),
             QStringLiteral(
                 "Properties \u203A Permissions: tick \u201CAllow this file to run as a program\u201D")},
            {QStringLiteral("PCManFM-Qt"),
             QStringLiteral("Properties \u203A Permissions: tick \u201CMake the file executable\u201D")},
            {QStringLiteral("PCManFM"),
             QStringLiteral(
                 "Properties \u203A Permissions: set \u201CExecute:\u201D to \u201COnly owner\u201D")},
        },
        QStringLiteral("Then open it again. You do this once for each version."),
    };
    return t;
}

// The title and the card as one block in the middle of the picture; the
// card as tall as its wrapped text needs, 580 points wide.
Layout layout() {
    const TextStyle t = titleStyle();
    const QSizeF title(std::ceil(Typeset::width(t, texts().title)), Typeset::lineHeight(t));
    std::vector<Placed> card;
    const double cardHeight = setCard({}, card) + 2 * cardEnds;
    const double top = std::round((heightPoints - title.height() - titleGap - cardHeight) / 2);
    Layout out{QRectF((widthPoints - cardWidth) / 2, top + title.height() + titleGap, cardWidth, cardHeight),
               {{QRectF(QPointF((widthPoints - title.width()) / 2, top), title), t, texts().title}}};
    const QPointF inset = out.card.topLeft() + QPointF(cardSide, cardEnds);
    for (Placed& text : card) out.texts.push_back({text.rect.translated(inset), text.style, text.text});
    return out;
}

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
