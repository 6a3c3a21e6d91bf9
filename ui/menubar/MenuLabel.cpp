/*
 * Turns the disk and speed readings into what the tray shows, in two separate steps. MenuLabel::of
 * picks the symbol, the dot and the two texts from plain values, and trayIcon then draws only the
 * symbol and the dot, so the words reach the user through toolTip or another reader of the label.
 */
#include "ui/menubar/MenuLabel.h"

#include "app/ModelRules.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"

#include <QPainter>

namespace kestrova {

MenuLabel MenuLabel::of(std::int64_t available, bool slow, std::int64_t freePercent, MenuLabelStyle style,
                        bool away) {
    MenuLabel l;
    l.symbol = ModelRules::isLow(available) ? "exclamationmark.triangle.fill" : "internaldrive";
    l.dot = slow;
    const QString free = QString::fromStdString(Fmt::menuBytes(available));
    // The style changes only the visible text; iconOnly leaves it empty, which toolTip relies on
    // to drop its first line.
    switch (style) {
    case MenuLabelStyle::freeSpace: l.text = free; break;
    case MenuLabelStyle::iconOnly: break;
    case MenuLabelStyle::freeAndMemory: l.text = free + QString::fromUtf8(" \u00B7 ") + QString::number(freePercent) + "%"; break;
    }
    l.spoken = QString::fromStdString(Fmt::bytes(available)) + " free";
    // The away words follow a comma, so their first letter is lowered; indexing it needs a
    // non-empty text.
    if (away) {
        QString word = ModelRules::diskHomeAway;
        word[0] = word[0].toLower();
        l.spoken += ", " + word;
    }
    if (slow) l.spoken += QString(", your ") + PlatformWords::computer + " is slow";
    return l;
}

QString MenuLabel::toolTip() const { return text.isEmpty() ? spoken : text + "\n" + spoken; }

QImage trayIcon(const MenuLabel& label, int pixels, TrayShade shade) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 22-unit square: the symbol leaves room at the top right
    // for the dot, which sits 2 right of and 1 above the symbol's corner.
    p.scale(pixels / 22.0, pixels / 22.0);
    const QRectF symbol(1, 3, 18, 18);
    const QColor ink = shade == TrayShade::light ? QColor(Qt::white) : QColor(0x1E, 0x1F, 0x23);
    Glyphs::paint(p, symbol, label.symbol, ink, Weight::semibold);
    if (label.dot) {
        // With the symbol's right edge at 19 and top at 3, the dot spans 16 to 21 across and 2 to
        // 7 down, inside the 22 units.
        const QRectF dot(symbol.right() - 5 + 2, symbol.top() - 1, 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::q(Palette::orange));
        p.drawEllipse(dot);
    }
    return image;
}

}  // namespace kestrova
