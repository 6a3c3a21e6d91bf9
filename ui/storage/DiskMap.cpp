/*
 * Draws a disk's usage as a line of figures, a segmented bar, a wrapping legend of chips and a row
 * for each other disk that holds data. layout() is the one source of geometry: the same pass
 * measures, paints when given a painter and collects hit areas when given a list, so the three
 * agree. set() stores new figures and starts a move from the shares drawn now to the new ones,
 * timed by resize_, while growth_ opens the bar from thin slivers after grow(). Clicks on segments
 * and chips that have a category go to the select callback.
 */
#include "ui/storage/DiskMap.h"

#include "core/Fmt.h"
#include "ui/design/Anim.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Env.h"
#include "ui/design/Rolling.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// barHeight and chipHeight must differ: segmentRect() and chipRect() tell a slice's segment from
// its chip by height, since both carry the same key.
constexpr double inset = 18, gap = 14, barHeight = 28, chipHeight = 24, flowSpacing = 8;

TextStyle usedStyle() { return textStyle(28, Weight::bold, Palette::text, true); }
TextStyle chipText(bool active) { return textStyle(11.5, Weight::regular, active ? Palette::text2 : Palette::text4); }
TextStyle chipBytes(bool active) {
    return textStyle(11.5, Weight::regular, active ? Palette::text3 : Palette::text5, true);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Each slice's part of the sum of all slices, by id: 30 and 10 bytes give 0.75 and 0.25. The sum
// is held at 1 or more, so slices that are all zero give shares of 0 and not a division by zero.
std::map<std::string, double> shares(const std::vector<Slice>& slices) {
    double sum = 0;
    for (const auto& s : slices) sum += static_cast<double>(s.bytes);
    sum = std::max(sum, 1.0);
    std::map<std::string, double> out;
    for (const auto& s : slices) out[s.id] = static_cast<double>(s.bytes) / sum;
    return out;
}

void fillSlice(QPainter& p, const QRectF& r, const Slice& s, double stripe) {
    const QColor color = Colors::q(s.color);
    if (!s.striped) {
        p.fillRect(r, color);
        return;
    }
    const QColor back = s.id == "swap" ? Colors::q(Palette::orangeDeep, 0.6) : Colors::hex(0x2A2C32);
    Stripes::paint(p, r, color, back, stripe, stripe);
}

}  // namespace

// resize_ starts at 1, meaning no move is under way. growth_ starts at its end when the bar is
// already grown, and then grow() does nothing.
DiskMap::DiskMap(std::function<void(StorageKind)> select, bool grown, QWidget* parent)
    : Painted(parent), select_(std::move(select)), grown_(grown) {
    growth_ = new Anim(grown ? 1 : 0, this);
    resize_ = new Anim(1, this);
    usedText_ = new RollingText(this);
    // The segments move inside the bar; nothing else needs painting.
    for (Anim* a : {growth_, resize_})
        connect(a, &Anim::changed, this, [this] { update(barRect().toAlignedRect().adjusted(-1, -1, 1, 1)); });
}

// Repeats the steps layout() takes to reach the bar. The two must change together, or the
// animations would repaint the wrong strip.
QRectF DiskMap::barRect() const {
    const double top = inset + Typeset::lineHeight(usedStyle()) + gap;
    return {inset, top, width() - 2 * inset, barHeight};
}

// Clamped so that a curve running past its ends cannot push a segment beyond its old or new width.
double DiskMap::resizing() const { return std::clamp(resize_->value(), 0.0, 1.0); }

QRectF DiskMap::hoverArea(const QString& key) const {
    // One slice's hover dims every other segment and chip: the bar and the legend.
    if (key.isEmpty()) return {};
    const QRectF bar = barRect();
    return QRectF(0, bar.top(), width(), height() - bar.top());
}

void DiskMap::set(std::vector<Slice> slices, std::int64_t total, std::int64_t used, std::int64_t free,
                  std::vector<StorageRules::Apart> apart) {
    // New sizes move from the ones drawn now; the same sizes start nothing.
    auto next = shares(slices);
    // Shares are compared, not bytes: if all slices double, the bar looks the same and a move
    // already under way runs on undisturbed.
    if (next != toShare_) {
        const double t = resizing();
        std::map<std::string, double> shown;
        for (const auto& [id, share] : toShare_) {
            const auto was = fromShare_.find(id);
            const double from = was == fromShare_.end() ? 0 : was->second;
            // The share on screen at this moment: going from 0.2 to 0.6 with t at 0.5 gives 0.4.
            // Starting the next move here keeps the bar from jumping when new figures arrive
            // midway.
            shown[id] = from + (share - from) * t;
        }
        // A change under half a point (a live reading moving by a few
        // megabytes) lands at once: no frames for nothing to see.
        double most = 0;
        for (const auto& [id, share] : next) {
            const auto was = shown.find(id);
            most = std::max(most, std::abs(share - (was == shown.end() ? 0 : was->second)));
        }
        // The largest change in share times the bar's width gives points: at a width of 536 the
        // bar has 500, so a change of 0.0008 moves 0.4 and lands at once.
        const bool unseen = most * std::max(width() - 2 * inset, 0.0) < 0.5;
        // Must be read before slices_ is replaced below. The first figures have nothing to move
        // from.
        const bool first = slices_.empty();
        fromShare_ = std::move(shown);
        toShare_ = std::move(next);
        if (first || unseen || Env::rendering()) resize_->jump(1);
        else resize_->run(0, 1, Curve::of(Motion::smooth()));
    }
    usedText_->set(q(Fmt::bytes(used)), Curve::of(Motion::smooth()));
    slices_ = std::move(slices);
    apart_ = std::move(apart);
    total_ = total;
    used_ = used;
    free_ = free;
    refresh();
}

// Works once; later calls return early. Until then layout() takes the growth as 0, whatever
// growth_ holds.
void DiskMap::grow() {
    if (grown_) return;
    grown_ = true;
    growth_->to(1, Curve::of(Motion::smooth()), 0.1 * Env::slow());
}

// An empty rect when no segment has this id. The height test skips the chip of the same key, and
// comparing exactly is sound because layout() stores the constant unchanged.
QRectF DiskMap::segmentRect(const QString& id) const {
    for (const auto& h : hits())
        if (h.key == id && h.rect.height() == barHeight) return h.rect;
    return {};
}

// None for a slice too small for a chip of its own, even though it has a segment in the bar.
std::optional<QRectF> DiskMap::chipRect(const QString& id) const {
    for (const auto& h : hits())
        if (h.key == id && h.rect.height() == chipHeight) return h.rect;
    return std::nullopt;
}

// Returns the height needed at `width`. Both pointers may be null, which only measures; positions
// must therefore advance outside the `if (p)` and `if (hits)` blocks, or painting and hit areas
// would drift apart.
double DiskMap::layout(QPainter* p, double width, std::vector<Hit>* hits) const {
    const double inner = width - 2 * inset;
    double y = inset;

    // Figures, on one baseline.
    const TextStyle used = usedStyle();
    const TextStyle of = textStyle(13, Weight::regular, Palette::text2);
    const TextStyle freeStyle = textStyle(15, Weight::semibold,
                                          StorageRules::freeIsLow(free_) ? Palette::amberText : Palette::greenText, true);
    const double rowHeight = Typeset::lineHeight(used);
    const double baseline = y + Typeset::ascent(used);
    say({.key = "figures",
         .name = q(Fmt::bytes(used_) + " used of " + Fmt::bytes(total_) + ", " + Fmt::bytes(free_) + " free"),
         .rect = QRectF(0, y, width, rowHeight).toAlignedRect()});
    if (p) {
        // The panel lies under everything, so its height is needed before the rest is placed. The
        // inner call has no painter and so does not come back here.
        Surface::paintPanel(*p, QRectF(0, 0, width, layout(nullptr, width, nullptr)));
        const QString usedText = q(Fmt::bytes(used_));
        usedText_->paint(*p, QRectF(inset, y, Typeset::width(used, usedText) + 1, rowHeight), used);
        const double x = inset + Typeset::width(used, usedText) + 8;
        Typeset::drawLine(*p, {x, baseline}, of, q("used of " + Fmt::bytes(total_)));
        const QString freeText = q(Fmt::bytes(free_) + " free");
        Typeset::drawLine(*p, {width - inset - Typeset::width(freeStyle, freeText), baseline}, freeStyle, freeText);
    }
    y += rowHeight + gap;

    // The bar.
    const double g = grown_ ? growth_->value() : 0;
    const auto full = StorageRules::segmentWidths(slices_, inner, true);
    const double t = resizing();
    // What the segments share once the 2-point gaps are taken out: 5 slices in 500 leave 492.
    const double room = inner - 2 * (static_cast<double>(slices_.size()) - 1);
    const QRectF bar(inset, y, inner, barHeight);
    if (p) {
        p->save();
        p->setClipPath(Shape::rounded(bar, 9));
    }
    double x = inset;
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const Slice& s = slices_[i];
        double target = full[i];
        if (t < 1) {
            // From the share it had (none for a new slice) to its own.
            const auto was = fromShare_.find(s.id);
            // Old shares become points here, with a floor of 2 so a new slice starts as a sliver.
            // With a room of 492, a share of 0.25 starts at 123; halfway to a full width of 223 it
            // is 173.
            const double from = std::max(2.0, (was == fromShare_.end() ? 0 : was->second) * room);
            target = from + (full[i] - from) * t;
        }
        // Growth opens each segment from 2 points to its target: a target of 102 is 52 wide at
        // 0.5. The next segment starts after this width, so the bar fills from the left.
        const double w = 2 + (target - 2) * g;
        const QRectF seg(x, y, w, barHeight);
        const QString id = q(s.id);
        if (p) {
            p->save();
            // A segment drops to 0.35 opacity when another is fully hovered. The light line along
            // its top is drawn after the restore and does not dim.
            p->setOpacity(1 - 0.65 * otherHover(id));
            fillSlice(*p, seg, s, 3);
            p->restore();
            p->fillRect(QRectF(seg.left(), seg.top(), seg.width(), 1), QColor(255, 255, 255, 46));
        }
        if (hits) {
            std::function<void()> click;
            // Copies the callback and the kind, so a stored click does not refer to a slice that
            // set() may since have replaced.
            if (s.kind) click = [select = select_, kind = *s.kind] { select(kind); };
            hits->push_back({seg, id, click, q(StorageRules::tooltip(s, total_))});
        }
        x += w + 2;
    }
    if (p) p->restore();
    y += barHeight + gap;

    // The legend: a chip per slice that is not small, then the small ones' line.
    double cx = inset, rowTop = y;
    // Gives the next free spot in the flow and moves past it. With a right limit of 318, a chip of
    // 80 at 250 would end at 330, so it wraps to the left edge 32 lower. The first item of a row
    // never wraps, so one wider than the row overflows instead of leaving an empty row above.
    auto place = [&](double w) {
        if (cx > inset && cx + w > inset + inner) {
            cx = inset;
            rowTop += chipHeight + flowSpacing;
        }
        const QRectF r(cx, rowTop, w, chipHeight);
        cx += w + flowSpacing;
        return r;
    };
    // A chip: its swatch, title and bytes; a category's opens it.
    auto chip = [&](const QString& id, const QString& title, const QString& bytes, const QString& tip,
                    std::optional<StorageKind> kind, const std::function<void(QPainter&, const QRectF&)>& swatch) {
        // A chip's texts fade while another slice is hovered.
        const double quiet = otherHover(id);
        // Hover mixes only the colours, so the chip keeps its width and the legend does not reflow
        // under the pointer.
        TextStyle titleStyle = chipText(true), bytesStyle = chipBytes(true);
        titleStyle.color = Colors::mix(titleStyle.color, chipText(false).color, quiet);
        bytesStyle.color = Colors::mix(bytesStyle.color, chipBytes(false).color, quiet);
        // Margin, swatch, gap, title, gap, bytes, margin: a title of 60 and bytes of 40 make 137.
        // The painting below steps through the same numbers.
        const double w = 8 + 9 + 6 + Typeset::width(titleStyle, title) + 6 + Typeset::width(bytesStyle, bytes) + 8;
        const QRectF r = place(w);
        if (p) {
            if (const double wash = hoverAmount(id); wash > 0)
                Shape::fill(*p, r, chipHeight / 2, QColor::fromRgbF(1, 1, 1, float(0.07 * wash)));
            swatch(*p, QRectF(r.left() + 8, r.center().y() - 4.5, 9, 9));
            double tx = r.left() + 8 + 9 + 6;
            const double tw = Typeset::width(titleStyle, title);
            Typeset::draw(*p, QRectF(tx, r.top(), tw + 1, chipHeight), titleStyle, title);
            tx += tw + 6;
            Typeset::draw(*p, QRectF(tx, r.top(), r.right() - tx, chipHeight), bytesStyle, bytes);
        }
        if (hits) {
            std::function<void()> click;
            if (kind) click = [select = select_, kind = *kind] { select(kind); };
            hits->push_back({r, id, click, tip});
            // A chip reads its slice; one that leads to a category opens it.
            Accessible::Item item{.key = "chip:" + id, .role = kind ? QAccessible::Button : QAccessible::StaticText,
                                  .name = title + ", " + bytes, .hint = tip, .rect = r.toAlignedRect()};
            if (click) item.actions = {QAccessibleActionInterface::pressAction()};
            say(item, {click});
        }
    };
    for (const auto& s : slices_) {
        // Small slices keep their segment in the bar but get no chip; smallLine() supplies one
        // text for them after the chips.
        if (StorageRules::isSmall(s, total_)) continue;
        chip(q(s.id), q(s.title), q(Fmt::bytes(s.bytes)), q(StorageRules::tooltip(s, total_)), s.kind,
             [&s](QPainter& painter, const QRectF& swatch) {
                 painter.save();
                 painter.setClipPath(Shape::rounded(swatch, 3));
                 fillSlice(painter, swatch, s, 2);
                 painter.restore();
             });
    }
    const QString small = q(StorageRules::smallLine(slices_, total_));
    if (!small.isEmpty()) {
        const TextStyle st = textStyle(11.5, Weight::regular, Palette::text4);
        const QRectF r = place(Typeset::width(st, small) + 16);
        if (p) Typeset::draw(*p, r.adjusted(8, 0, -8, 0), st, small);
        say({.key = "small", .name = small, .rect = r.toAlignedRect()});
    }
    // Closes the last row, as place() leaves rowTop at its top. With no slices one row's height is
    // still kept; if there are slices but nothing was placed, no height is added.
    if (cx > inset || slices_.empty()) rowTop += chipHeight;

    // What lies on another disk: a row of its own under a hairline, its
    // swatches hollow as no segment of the bar is theirs.
    if (!apart_.empty()) {
        rowTop += flowSpacing;
        if (p) Surface::paintHairline(*p, QRectF(inset, rowTop, inner, 1), Qt::AlignTop);
    }
    for (const auto& a : apart_) {
        rowTop += flowSpacing;
        // Each disk starts a new row at the left edge, and its chips wrap through the same
        // place().
        cx = inset;
        const TextStyle st = textStyle(11.5, Weight::regular, Palette::text3);
        const QString lead = q(StorageRules::apartLead(a.disk));
        const QRectF r = place(Typeset::width(st, lead) + 16);
        if (p) Typeset::draw(*p, r.adjusted(8, 0, -8, 0), st, lead);
        say({.key = "apart:" + q(a.disk), .name = lead, .rect = r.toAlignedRect()});
        for (const auto& [kind, bytes] : a.kinds) {
            const QString title = q(std::string(StorageKinds::title(kind))), size = q(Fmt::bytes(bytes));
            const QColor color = Colors::q(StorageKinds::color(kind));
            // Disk and kind are both in the key, so the same category on two disks makes two
            // separate hover targets. Passing the kind makes the chip open its category like those
            // of the legend.
            chip("apart:" + q(a.disk) + ":" + q(std::string(StorageKinds::rawValue(kind))), title, size,
                 title + ": " + size + " on " + q(a.disk) + ", not on this disk", kind,
                 [color](QPainter& painter, const QRectF& swatch) {
                     Shape::strokeInside(painter, swatch, 3, 1.5, color);
                 });
        }
        rowTop += chipHeight;
    }
    return rowTop + inset;
}

}  // namespace kestrova
