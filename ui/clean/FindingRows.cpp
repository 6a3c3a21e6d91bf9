#include "ui/design/RevealText.h"
#include "ui/clean/FindingRows.h"

#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/clean/CheckBox.h"
#include "ui/clean/FindingLook.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Labels.h"
#include "ui/design/Rolling.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QPainter>

#include <algorithm>

namespace kestrova {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString bytes(std::int64_t b) { return QString::fromStdString(Fmt::bytes(b)); }

// A symbol set as text of `points`: its glyph box is points / 0.82.
QRectF symbolBox(double x, double cy, double points) {
    const double side = points / 0.82;
    return QRectF(x, cy - side / 2, side, side);
}

void wash(QPainter& p, const QRectF& row, double amount) {
    if (amount <= 0) return;
    p.fillRect(row, Colors::q(Palette::hover, Palette::hover.a * std::min(amount, 1.0)));
}

// The size column shared by the finding rows and the More row.
constexpr double sizeColumn = 92;
constexpr double sidePadding = 20;

const TextStyle& titleStyle() {
    static const TextStyle s = textStyle(13.5, Weight::semibold, Colors::q(Palette::text));
    return s;
}
const TextStyle& totalStyle() {
    static const TextStyle s = textStyle(13, Weight::semibold, Colors::q(Palette::text), true);
    return s;
}
TextStyle linkStyle(double hover) {
    return textStyle(12, Weight::semibold, Colors::brighten(Colors::q(Palette::amber), 0.12 * hover));
}
const TextStyle& countStyle() {
    static const TextStyle s = textStyle(11, Weight::semibold, Colors::q(Palette::text2), true);
    return s;
}

double countWidth(long long n) {
    return std::max(20.0, Typeset::width(countStyle(), QString::number(n)) + 12);
}

}  // namespace

// ---- TierHeader

QString TierHeader::linkText(bool allTicked) { return allTicked ? "Deselect all" : "Select all"; }

QRectF TierHeader::infoRect(const QRectF& row, const Look& look) {
    const double title = Typeset::width(titleStyle(), q(TierInfo::title(look.tier)));
    const double x = row.left() + sidePadding + 24 + 10 + title + 10 + countWidth(look.count) + 10;
    return QRectF(x, row.center().y() - 9, 18, 18);
}

QRectF TierHeader::countRect(const QRectF& row, const Look& look) {
    const double title = Typeset::width(titleStyle(), q(TierInfo::title(look.tier)));
    const double x = row.left() + sidePadding + 24 + 10 + title + 10;
    return QRectF(x, row.center().y() - 9, countWidth(look.count), 18);
}

std::optional<QRectF> TierHeader::linkRect(const QRectF& row, const Look& look) {
    if (!look.hasUnlocked) return std::nullopt;
    const double right = row.right() - sidePadding;
    // Only the words take the click, set at the trailing end of their frame.
    const double w = Typeset::width(linkStyle(0), linkText(look.allTicked));
    return QRectF(right - w, row.center().y() - 10, w, 20);
}

void TierHeader::paint(QPainter& p, const QRectF& row, const Look& look) {
    p.fillRect(row, Colors::q(Palette::window, 0.94));
    const double cy = row.center().y();
    double x = row.left() + sidePadding;
    const QString symbol = look.tier == Tier::safe ? QStringLiteral("custom.broom") : q(TierInfo::symbol(look.tier));
    IconTile::paint(p, QRectF(x, cy - 12, 24, 24), symbol, Colors::q(TierInfo::color(look.tier)));
    x += 24 + 10;
    const QString title = q(TierInfo::title(look.tier));
    const double titleW = Typeset::width(titleStyle(), title);
    Typeset::draw(p, QRectF(x, row.top(), titleW + 1, row.height()), titleStyle(), title);
    const QRectF badge = countRect(row, look);
    Shape::fill(p, badge, 9, Colors::q(Palette::count));
    // A new count rolls up inside the capsule, as a count badge does.
    if (look.countRoll < 1)
        drawRoll(p, badge, countStyle(), QString::number(look.oldCount), QString::number(look.count),
                 std::max(0.0, look.countRoll), Qt::AlignCenter);
    else
        Typeset::draw(p, badge, countStyle(), QString::number(look.count), Qt::AlignCenter);
    const QRectF info = infoRect(row, look);
    const double box = 12.5 / 0.82;
    Glyphs::paint(p, QRectF(info.center().x() - box / 2, info.center().y() - box / 2, box, box), "info.circle",
                  Colors::mix(Colors::q(Palette::text4), Colors::q(Palette::tipText), std::clamp(look.infoHover, 0.0, 1.0)),
                  Weight::regular);
    double right = row.right() - sidePadding;
    if (look.hasUnlocked) {
        Typeset::draw(p, QRectF(right - linkWidth, row.top(), linkWidth, row.height()), linkStyle(look.linkHover),
                      linkText(look.allTicked), Qt::AlignRight | Qt::AlignVCenter);
        right -= linkWidth + 10;
    }
    const QString total = bytes(look.total);
    const double tw = Typeset::width(totalStyle(), total);
    Typeset::draw(p, QRectF(right - tw - 1, row.top(), tw + 1, row.height()), totalStyle(), total,
                  Qt::AlignRight | Qt::AlignVCenter);
    p.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), Colors::q(Palette::line));
}

// ---- ItemRow

namespace {

double finderLeft(const QRectF& row) { return row.right() - sidePadding - sizeColumn - 12 - 26; }

struct TextColumn {
    double left, right, nameY, noteY;
};

TextColumn textColumn(const QRectF& row) {
    const TextStyle name = titleStyle();
    const TextStyle note = textStyle(12, Weight::regular, QColor());
    const double block = Typeset::lineHeight(name) + 3 + Typeset::lineHeight(note);
    const double top = row.center().y() - block / 2;
    return {row.left() + ItemRow::dividerInset, finderLeft(row) - 12 - 8 - 12, top,
            top + Typeset::lineHeight(name) + 3};
}

}  // namespace

QRectF ItemRow::finderRect(const QRectF& row) { return QRectF(finderLeft(row), row.center().y() - 12, 26, 24); }

QString ItemRow::finderLabel(const CleanItem& item) { return RevealText::action(QString::fromStdString(item.name)); }

std::optional<QRectF> ItemRow::badgeRect(const QRectF& row, const Look& look) {
    if (!look.badge || !look.item) return std::nullopt;
    const TextColumn col = textColumn(row);
    const double tagW = Tag::tagWidth(look.badge->text, look.badge->symbol);
    const double room = std::max(0.0, col.right - col.left - tagW - 8);
    const double nameW = std::min(Typeset::width(titleStyle(), QString::fromStdString(look.item->name)), room);
    const double nameH = Typeset::lineHeight(titleStyle());
    return QRectF(col.left + nameW + 8, col.nameY + (nameH - Tag::tagHeight) / 2, tagW, Tag::tagHeight);
}

void ItemRow::paint(QPainter& p, const QRectF& row, const Look& look) {
    const CleanItem& item = *look.item;
    const bool locked = item.isLocked();
    wash(p, row, look.hover);
    p.save();
    if (locked) p.setOpacity(p.opacity() * 0.72);
    const double cy = row.center().y();
    const QColor tierColor = Colors::q(TierInfo::color(item.tier));
    const double ticked = locked ? 0 : look.ticked;
    CheckBox::paint(p, QRectF(row.left() + sidePadding, cy - 9, 18, 18), ticked, false, locked, tierColor);
    const auto kind = FindingLook::kind(item);
    IconTile::paint(p, QRectF(row.left() + 50, cy - 16, 32, 32), q(kind.symbol), Colors::q(kind.tint));

    const TextColumn col = textColumn(row);
    const double nameH = Typeset::lineHeight(titleStyle());
    const QString name = QString::fromStdString(item.name);
    double nameRight = col.right;
    if (const auto badge = badgeRect(row, look)) {
        nameRight = badge->left() - 8;
        Tag::paint(p, *badge, look.badge->text, look.badge->symbol, look.badge->fg, look.badge->bg);
    }
    Typeset::draw(p, QRectF(col.left, col.nameY, std::max(0.0, nameRight - col.left), nameH), titleStyle(), name);

    TextStyle note = textStyle(12, Weight::regular, Colors::q(locked ? Palette::blueText : Palette::text2));
    TextStyle where = textStyle(11, Weight::regular, Colors::q(Palette::text5));
    where.design = Design::mono;
    where.elide = Elide::middle;
    const QString noteText = CleanText::noteLine(item);
    const QString whereText = QString::fromStdString(item.shortLocation());
    const double noteH = Typeset::lineHeight(note);
    const double room = col.right - col.left;
    const double whereW = Typeset::width(where, whereText);
    // The note keeps its words first; the location gives way, cut in the middle.
    const double noteW = std::min(Typeset::width(note, noteText), std::max(room * 0.6, room - whereW - 10));
    Typeset::draw(p, QRectF(col.left, col.noteY, noteW + 1, noteH), note, noteText);
    const double whereLeft = col.left + (noteText.isEmpty() ? 0 : noteW + 10);
    if (col.right - whereLeft > 8)
        Typeset::draw(p, QRectF(whereLeft, col.noteY, col.right - whereLeft, noteH), where, whereText);

    const QRectF finder = finderRect(row);
    if (look.finderHover > 0)
        Shape::fill(p, finder, 7, QColor::fromRgbF(1, 1, 1, float(0.07 * std::min(look.finderHover, 1.0))));
    Glyphs::paint(p, symbolBox(finder.center().x() - 11 / 0.82 / 2, cy, 11), "magnifyingglass",
                  Colors::mix(Colors::q(Palette::text2), Colors::q(Palette::text), std::clamp(look.finderHover, 0.0, 1.0)),
                  Weight::semibold);

    const double right = row.right() - sidePadding;
    const TextStyle size = textStyle(13.5, Weight::semibold, Colors::q(Palette::text), true);
    const double sizeH = Typeset::lineHeight(size);
    const double top = cy - (sizeH + 6 + 3) / 2;
    Typeset::draw(p, QRectF(right - sizeColumn, top, sizeColumn, sizeH), size, bytes(item.size),
                  Qt::AlignRight | Qt::AlignVCenter);
    const double barOn = locked ? 0 : look.barTicked;
    const QColor barColor = Colors::mix(Colors::q(Palette::dim), tierColor, std::clamp(barOn, 0.0, 1.0));
    const BarSegment segment{"s", CleanText::barFraction(item.size, look.maxSize), barColor, false, false};
    StackedBar::paint(p, QRectF(right - 64, top + sizeH + 6, 64, 3), {segment}, {segment.fraction}, 1,
                      Colors::hex(0x2A2C33));
    p.restore();
    p.fillRect(QRectF(row.left() + dividerInset, row.bottom() - 1, row.width() - dividerInset - sidePadding, 1),
               Colors::q(Palette::line));
}

// ---- MoreRow

void MoreRow::paint(QPainter& p, const QRectF& row, const std::vector<CleanItem>& hidden, const CleanText::More& more,
                    double hover) {
    wash(p, row, hover);
    const double cy = row.center().y();
    double x = row.left() + sidePadding;
    const double chevron = 11 / 0.82;
    Glyphs::paint(p, QRectF(x + (18 - chevron) / 2, cy - chevron / 2, chevron, chevron), "chevron.down",
                  Colors::q(Palette::text3), Weight::bold);
    x += 18 + 12;
    for (std::size_t i = 0; i < more.icons; ++i) {
        const QRectF tile(x, cy - 12, 24, 24);
        Shape::fill(p, tile.adjusted(-2, -2, 2, 2), 8, Colors::q(Palette::window));
        const auto kind = FindingLook::kind(hidden[i]);
        IconTile::paint(p, tile, q(kind.symbol), Colors::q(kind.tint));
        x += 24 - 6;
    }
    x += 6 + 12 + 6;
    const TextStyle count = textStyle(12.5, Weight::semibold, Colors::q(Palette::textChip));
    const double cw = Typeset::width(count, more.count);
    Typeset::draw(p, QRectF(x, row.top(), cw + 1, row.height()), count, more.count);
    x += cw + 12;
    const TextStyle ticks = textStyle(12, Weight::regular, Colors::q(Palette::text3));
    Typeset::draw(p, QRectF(x, row.top(), Typeset::width(ticks, more.ticks) + 1, row.height()), ticks, more.ticks);
    const TextStyle total = textStyle(13, Weight::regular, Colors::q(Palette::text2), true);
    Typeset::draw(p, QRectF(row.right() - sidePadding - sizeColumn, row.top(), sizeColumn, row.height()), total,
                  bytes(more.total), Qt::AlignRight | Qt::AlignVCenter);
}

// ---- TierRows

void TierRows::paintMessage(QPainter& p, const QRectF& row, const QString& message, bool locked) {
    const double cy = row.center().y();
    const double x = row.left() + sidePadding;
    const QRectF mark = symbolBox(x, cy, 12);
    // A tick would say all is clear; a folder we cannot read is not.
    if (locked)
        Glyphs::paint(p, mark, "lock.fill", Colors::q(Palette::amberText), Weight::bold);
    else
        Glyphs::paint(p, mark, "checkmark", Colors::q(Palette::green), Weight::bold);
    const TextStyle s = textStyle(12.5, Weight::regular, Colors::q(Palette::text3));
    Typeset::draw(p, QRectF(mark.right() + 10, row.top(), row.width(), row.height()), s, message);
}

void TierRows::paintShowFewer(QPainter& p, const QRectF& row, double hover) {
    wash(p, row, hover);
    const TextStyle s = textStyle(12, Weight::semibold, Colors::q(Palette::amber));
    Typeset::draw(p, QRectF(row.left() + 50, row.top(), row.width() - 50, row.height()), s, "Show fewer");
}

}  // namespace kestrova
