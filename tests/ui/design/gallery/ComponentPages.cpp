// Gallery pages of the tooltips, labels, indicators, charts, tab controls
// and the processor bar (the activity page's pill and checklist are drawn in
// ActivityPills.cpp).

#include "app/Monitor.h"
#include "core/Palette.h"
#include "engine/monitor/Probe.h"
#include "tests/ui/design/gallery/GalleryKit.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/CheckButton.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tabs.h"
#include "ui/design/Tooltip.h"
#include "ui/window/ProcessorBar.h"

#include <QEnterEvent>

namespace kestrova::gallery {

namespace {

QWidget* panelBox(QWidget* root, QRect g) {
    auto* w = new QWidget(root);
    w->setGeometry(g);
    panel(w);
    return w;
}

// Index 4 and anything else out of range take the default look, so no index fails. labelPage
// counts from 0 to 4 and relies on this for its fifth tag.
ReasonLook reason(int i) {
    switch (i) {
        case 0: return {"Slow now", "bolt.fill", q(Palette::orangeText), q(Palette::orange, 0.14)};
        case 1: return {"Memory tight", "memorychip", q(Palette::memText), q(Palette::browser, 0.15)};
        case 2: return {"Disk low", "internaldrive", q(Palette::amberText), q(Palette::amber, 0.14)};
        case 3: return {"Can wait", "clock", q(Palette::text2), Colors::hex(0x2A2C33)};
        default: return {"Not now", "clock", q(Palette::text2), Colors::hex(0x2A2C33)};
    }
}

// The monitor of the processor-bar page: fixed readings, no sampling.
class StillProbes : public ProbeSource {
public:
    // All three answers are empty, so nothing from the machine running the gallery can reach the
    // page; the loads shown come from the state that activityPage restores.
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

}  // namespace

// ---- tooltips

void tooltipPage(const QString& dir) {
    // The pages share one scheme: everything is built as a child of root, the clock is advanced,
    // root is rendered to a PNG, and deleting root frees all the widgets at once.
    QWidget* root = makeRoot({1100, 500});
    header(root, "Tooltips",
           "The bubble 0.22 s after the pointer rests: one line up to 230 points of text, wrapped beyond. "
           "InfoTip carries a hint below itself.");
    int y = 110;
    section(root, "Bubbles on each edge of a button (6 points above or below, 8 to the sides)", 40, y);
    struct Hint {
        TipEdge edge;
        QString text;
        QPoint at;
    };
    const Hint hints[] = {
        {TipEdge::top, "Scan again.", {150, 200}},
        {TipEdge::bottom, "Settings: shape Kestrova's icon and panel in the tray", {430, 150}},
        {TipEdge::leading, "Stops the scan", {780, 160}},
        {TipEdge::trailing, "Queued", {820, 220}},
    };
    for (const auto& h : hints) {
        auto* b = new SecondaryButton(h.edge == TipEdge::top        ? "Top"
                                      : h.edge == TipEdge::bottom   ? "Bottom"
                                      : h.edge == TipEdge::leading ? "Leading"
                                                                    : "Trailing",
                                      root);
        // The size is fixed before the anchor is computed, because the bubble is placed against
        // the button's real rectangle and not against its default one.
        b->resize(b->sizeHint());
        b->move(h.at);
        QRectF anchor(QPointF(h.at), QSizeF(b->size()));
        QSizeF size = Tip::bubbleSize(h.text);
        // The last rectangle is the area the bubble may use and repeats the size given to
        // makeRoot; change both together.
        QPointF at = Tip::place(anchor, size, h.edge, QRectF(0, 0, 1100, 500));
        QString text = h.text;
        // A widget clips what it paints, so the canvas is 14 points larger than the bubble on each
        // side and the painter takes those 14 off again. toAlignedRect rounds outwards to whole
        // points, so a fractional bubble gains up to a point instead of losing an edge. The text
        // is captured by value because painting happens after the loop variable is gone.
        new Canvas(root, QRectF(at, size).adjusted(-14, -14, 14, 14).toAlignedRect(), [text](QPainter& p, QRectF r) {
            TipBubble::paint(p, r.adjusted(14, 14, -14, -14), text);
        });
    }
    y = 290;
    section(root, "Wrapped: wider than 228 points, a 230-point column", 40, y);
    const QString wrapped =
        "Space Kestrova gave back today, counted from free space before and after each clean.";
    QSizeF ws = Tip::bubbleSize(wrapped);
    new Canvas(root, QRect(40, y + 24, int(ws.width()) + 28, int(ws.height()) + 28), [wrapped](QPainter& p, QRectF r) {
        TipBubble::paint(p, r.adjusted(14, 14, -14, -14), wrapped);
    });
    caption(root, QString("%1 x %2 points").arg(ws.width()).arg(ws.height()), 40, y + 40 + int(ws.height()) + 12);

    section(root, "InfoTip at rest and hovered, its bubble below", 600, y);
    auto* rest = new InfoTip("Measured from free space before and after.", TipEdge::bottom, root);
    rest->move(620, y + 34);
    auto* hovered = new InfoTip("Memory in use, apps and the system together.", TipEdge::bottom, root);
    hovered->move(700, y + 34);
    // Stands for the hovered InfoTip's own rectangle, so it has to follow the move() above. The
    // bubble is painted separately by the canvas below, with the same words as the tip.
    QRectF anchor(700, y + 34, 18, 18);
    QString hoverText = "Memory in use, apps and the system together.";
    QSizeF hs = Tip::bubbleSize(hoverText);
    QPointF hat = Tip::place(anchor, hs, TipEdge::bottom, QRectF(0, 0, 1100, 500));
    new Canvas(root, QRectF(hat, hs).adjusted(-14, -14, 14, 14).toAlignedRect(), [hoverText](QPainter& p, QRectF r) {
        TipBubble::paint(p, r.adjusted(14, 14, -14, -14), hoverText);
    });

    root->show();
    settle();
    // Hovering begins only after the page is shown and settled, so the change starts from the
    // resting look; the 0.3 s that follow let it finish before the picture is taken.
    hovered->setHovered(true);
    settle(0.3);
    render(root, dir, "tooltips.png");
    delete root;
}

// ---- labels

void labelPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 760});
    header(root, "Labels", "Chips, tags, reason tags, status pills, count badges and live dots.");
    int y = 110;
    section(root, "Chip: plain, warn and ok; with live dot, glyph and mono; a long one keeps its width", 40, y);
    const ChipStyle styles[] = {ChipStyle::plain, ChipStyle::warn, ChipStyle::ok};
    for (int row = 0; row < 3; ++row) {
        int x = 40;
        int cy = y + 26 + row * 36;
        ChipStyle st = styles[row];
        // After the text come the optional glyph, the style, the live dot, the optional monospaced
        // part, the height and the font size. The last chip alone differs in height and font size.
        const QList<Chip*> chips{
            new Chip("Watching", std::nullopt, st, false, std::nullopt, 24, 11.5, root),
            new Chip("Live", std::nullopt, st, true, std::nullopt, 24, 11.5, root),
            new Chip("Caches cleared", QString("checkmark"), st, false, std::nullopt, 24, 11.5, root),
            new Chip("Docker", std::nullopt, st, false, QString("2.1 GB"), 24, 11.5, root),
            new Chip("Quit Slack", QString("power"), st, true, QString("31 %"), 24, 11.5, root),
            new Chip("You freed 12.4 GB today", std::nullopt, st, false, std::nullopt, 30, 12, root),
        };
        for (Chip* c : chips) {
            c->move(x, cy + (24 - c->height()) / 2);
            x += c->width() + 12;
        }
    }
    y += 150;
    section(root, "Tag: plain, with a symbol, coloured", 40, y);
    {
        int x = 40;
        for (Tag* t : {new Tag("Safe", std::nullopt, q(Palette::text2), Colors::hex(0x2A2C33), root),
                       new Tag("Rebuilds itself", QString("arrow.clockwise"), q(Palette::text2),
                               Colors::hex(0x2A2C33), root),
                       new Tag("Nothing to save", QString("checkmark"), q(Palette::greenText),
                               q(Palette::green, 0.12), root)}) {
            t->move(x, y + 26);
            x += t->width() + 10;
        }
    }
    section(root, "ReasonTag with and without its icon", 520, y);
    for (int row = 0; row < 2; ++row) {
        int x = 520;
        for (int i = 0; i < 5; ++i) {
            // The upper row passes true and shows the icons, the lower one passes false. Each
            // tag's own width sets the next x, so the rows do not line up in columns.
            auto* t = new ReasonTag(reason(i), row == 0, root);
            t->move(x, y + 26 + row * 28);
            x += t->width() + 8;
        }
    }
    y += 100;
    section(root, "StatusPill at 20 and 28 points, with and without the pulsing dot, with a symbol", 40, y);
    for (int row = 0; row < 2; ++row) {
        double h = row ? 28 : 20;
        int x = 40;
        int py = y + 30 + row * 40;
        const QList<StatusPill*> pills{
            new StatusPill("Busy", q(Palette::orangeText), q(Palette::orange, 0.14), false, std::nullopt, h, 11, root),
            new StatusPill("Slow now", q(Palette::orangeText), q(Palette::orange, 0.14), true, std::nullopt, h, 11,
                           root),
            new StatusPill("Done", q(Palette::greenText), q(Palette::green, 0.12), false, QString("checkmark"), h, 11,
                           root),
            new StatusPill("Tight", q(Palette::memText), q(Palette::browser, 0.15), true, QString("memorychip"), h,
                           11, root),
        };
        for (StatusPill* p : pills) {
            p->move(x, py);
            x += p->width() + 14;
        }
        // The caption starts 7 points above the pill's middle: 3 below the top of a pill 20 high,
        // and 7 below the top of one 28 high.
        caption(root, row ? "height 28: 12 points each side" : "height 20: 8 points each side", x + 10,
                py + int(h / 2) - 7);
    }
    y += 130;
    section(root, "CountBadge 0, 7 and 1234 (no separator); LiveDot 7 and 10, and in a chip", 40, y);
    {
        int x = 40;
        // The LL suffix gives all three numbers one type, which a braced list in a range-for needs
        // to be deduced.
        for (long long n : {0LL, 7LL, 1234LL}) {
            auto* b = new CountBadge(n, root);
            b->move(x, y + 28);
            x += b->width() + 14;
        }
        auto* d7 = new LiveDot(q(Palette::green), 7, root);
        d7->move(x + 30, y + 33);
        auto* d10 = new LiveDot(q(Palette::amber), 10, root);
        // Two points higher than the 7-point dot, which brings the middles to y + 36 and y + 36.5,
        // so dots of different sizes look level.
        d10->move(x + 80, y + 31);
        auto* quiet = new LiveDot(q(Palette::idleDot), 7, root);
        quiet->move(x + 130, y + 33);
    }
    y += 80;
    section(root, "In a panel", 40, y);
    QWidget* box = panelBox(root, QRect(40, y + 24, 1020, 120));
    text(box, "Recommendations", tstyle(13.5, Weight::semibold, q(Palette::text)), 18, 16);
    auto* badge = new CountBadge(4, box);
    badge->move(150, 16);
    auto* tagInPanel = new ReasonTag(reason(0), true, box);
    tagInPanel->move(18, 56);
    // The tag starts at 18, so its width plus 28 leaves a gap of 10 before the title, however long
    // the reason is.
    text(box, "Slack keeps the processor busy in the background", tstyle(13.5, Weight::semibold, q(Palette::text)),
         tagInPanel->width() + 28, 53);
    auto* livePill = new StatusPill("Working, 2 of 5", q(Palette::amberText), q(Palette::amber, 0.12), true,
                                    std::nullopt, 24, 11, box);
    livePill->move(820, 52);
    hairline(box, Qt::AlignBottom);

    root->show();
    settle(0.6);  // the pulses part way through their first round
    render(root, dir, "labels.png");
    delete root;
}

// ---- indicators

void indicatorPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 650});
    header(root, "Indicators",
           "Spinners, the still arc of snapshots, the drawn check, loading bars and progress rings.");
    int y = 110;
    section(root, "Spinner 6, 12 and 14 (line 1.4, 2.04, 2.38), a 24 in green, and the still arc (rendering)", 40, y);
    {
        int x = 40;
        for (double s : {6.0, 12.0, 14.0}) {
            auto* sp = new Spinner(s, q(Palette::amber), std::nullopt, root);
            sp->move(x, y + 30 + int((24 - s) / 2));
            x += 50;
        }
        auto* big = new Spinner(24, q(Palette::green), std::nullopt, root);
        big->move(x, y + 30);
        x += 70;
        for (double s : {12.0, 24.0}) {
            // Calls the static painter with a turn of 0, so this arc belongs to no Spinner widget
            // and no clock can move it. lineWidthFor supplies the thickness that goes with the
            // size when none is given.
            new Canvas(root, QRect(x, y + 30 + int((24 - s) / 2), int(s), int(s)), [s](QPainter& p, QRectF r) {
                Spinner::paint(p, r, q(Palette::amber), Spinner::lineWidthFor(s, std::nullopt), 0, false);
            });
            x += 50;
        }
        caption(root, "still: 72 % from 3 o'clock, no track", x, y + 36);
    }
    y += 90;
    section(root, "DrawnCheck at t 0, 0.5 and 1 (16 and 32 points)", 40, y);
    {
        int x = 40;
        for (double s : {16.0, 32.0})
            for (double t : {0.0, 0.5, 1.0}) {
                QWidget* tile = panelBox(root, QRect(x, y + 26, 56, 56));
                auto* c = new DrawnCheck(s, q(Palette::green), s > 20 ? 3.5 : 2.6, tile);
                c->move((56 - c->width()) / 2, (56 - c->height()) / 2);
                // Pins the check at a fixed part of its stroke. The check in the finished row
                // further down is left alone, so it draws itself during the settle before the
                // render.
                c->setDrawn(t);
                x += 70;
            }
    }
    y += 110;
    section(root, "Skeleton: 140 x 6, 220 x 12, full width x 20 radius 6, and 50 wide (band 60); shimmer mid-sweep",
            40, y);
    {
        QWidget* box = panelBox(root, QRect(40, y + 26, 1020, 70));
        (new Skeleton(140.0, 6, std::nullopt, box))->move(20, 18);
        (new Skeleton(220.0, 12, std::nullopt, box))->move(200, 15);
        (new Skeleton(50.0, 12, std::nullopt, box))->move(460, 15);
        auto* wide = new Skeleton(std::nullopt, 20, 6.0, box);
        // This skeleton has no width of its own and fills what it is given, so it needs a full
        // geometry; 980 is the box's 1020 less 20 on each side. The other three know their size
        // and are only moved.
        wide->setGeometry(20, 38, 980, 20);
    }
    y += 120;
    section(root, "ProgressRing: no fraction (spinner), 0, 0.02, 0.5, 1.2; at 16 and 34 (line 3.5)", 40, y);
    {
        int x = 40;
        // Includes the awkward inputs: no value at all, exactly nothing, a sliver, and 1.2, which
        // is more than the whole. The names below run parallel to this array and must keep its
        // order.
        const std::optional<double> fractions[] = {std::nullopt, 0.0, 0.02, 0.5, 1.2};
        const char* names[] = {"none", "0", "0.02", "0.5", "1.2"};
        for (int big = 0; big < 2; ++big)
            for (int i = 0; i < 5; ++i) {
                double s = big ? 34 : 16;
                auto* r = new ProgressRing(fractions[i], s, big ? 3.5 : 2.2, q(Palette::amber), root);
                // Small and large rings share a middle line: the 16-point ring moves down by (34 -
                // 16) / 2 = 9. The captions then fit at one height for both.
                r->move(x, y + 30 + int((34 - s) / 2));
                caption(root, names[i], x, y + 72);
                x += big ? 70 : 56;
            }
    }
    y += 110;
    section(root, "In use: a busy row and a finished one", 40, y);
    {
        QWidget* row = panelBox(root, QRect(40, y + 24, 500, 46));
        (new Spinner(11, q(Palette::amberText), std::nullopt, row))->move(16, 17);
        text(row, "Working, 2 of 5", tstyle(12, Weight::semibold, q(Palette::amberText)), 36, 14);
        QWidget* done = panelBox(root, QRect(560, y + 24, 500, 46));
        auto* c = new DrawnCheck(16, q(Palette::green), 2.6, done);
        c->move(14, 15);
        text(done, "Cleared 4.2 GB", tstyle(12, Weight::semibold, q(Palette::greenText)), 38, 14);
    }

    root->show();
    settle(0.9);  // spinners turned, shimmers part way, the free check drawn
    render(root, dir, "indicators.png");
    delete root;
}

// ---- charts

void chartPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 640});
    header(root, "Charts", "Stripes, stacked bars and rings: shares of a whole.");
    int y = 110;
    section(root, "Stripes 40 x 8 with the defaults (3 thick, every 7.5), at 1x and drawn 4x; freed look", 40, y);
    new Stripes(q(Palette::orange), q(Palette::orangeDeep), 3, 3, root);
    // The stripes above were not kept in a variable, so they are looked up again. This finds the
    // right widget because it is the only Stripes child root has at this point; adding another one
    // in between would break it.
    root->findChildren<Stripes*>().last()->setGeometry(40, y + 30, 40, 8);
    new Canvas(root, QRect(110, y + 26, 160, 32), [](QPainter& p, QRectF r) {
        p.save();
        p.scale(4, 4);
        // The painter is scaled by 4, so the rectangle is given in quarter measures: 40 x 8 here
        // fills the 160 x 32 canvas, and stripe and gap grow with it.
        Stripes::paint(p, QRectF(r.left() / 4, r.top() / 4, 40, 8), q(Palette::orange), q(Palette::orangeDeep));
        p.restore();
    });
    (new Stripes(q(Palette::green, 0.62), q(Palette::green, 0.16), 2.2, 2.2, root))->setGeometry(300, y + 26, 160, 32);
    (new Stripes(q(Palette::amber), q(Palette::orangeDeep), 3, 3, root))->setGeometry(490, y + 30, 14, 14);
    caption(root, "legend swatch", 512, y + 30);

    y += 90;
    section(root, "StackedBar: 300 wide, 0.5 and 0.3 (blocks 149 and 89, 1 apart, then track)", 40, y);
    // Places a bar at x 40 with its label 20 points past the right end. The height goes to the
    // widget cut to a whole number, so callers pass whole heights.
    auto bar = [&](int by, std::vector<BarSegment> segs, const QString& label, int width = 300, double h = 8) {
        auto* b = new StackedBar(std::move(segs), h, 1, q(Palette::track), root);
        b->setGeometry(40, by, width, int(h));
        caption(root, label, 60 + width, by + int(h / 2) - 7);
    };
    // A segment is an id, its share of the whole, a colour, then two flags, freed and striped. On
    // 300 points, 0.5 gives 150 less the gap of 1, which is the 149 in the heading, and 0.3 gives
    // 90 less 1, which is 89.
    bar(y + 28, {{"a", 0.5, q(Palette::purple)}, {"b", 0.3, q(Palette::teal)}}, "plain");
    bar(y + 48, {{"a", 0.4, q(Palette::purple)}, {"f", 0.2, q(Palette::green), true}}, "with a freed share");
    bar(y + 68, {{"a", 0.45, q(Palette::blueText)}, {"s", 0.25, q(Palette::orange), false, true}},
        "with a striped share (swap)");
    bar(y + 88, {{"a", 0.3, q(Palette::amber)}, {"fs", 0.3, q(Palette::orange), true, true}},
        "freed and striped: freed wins");
    // 0.002 of 300 points is 0.6, less than the gap of 1, so no width is left for the block
    // itself.
    bar(y + 108, {{"a", 0.002, q(Palette::pink)}, {"b", 0.6, q(Palette::teal)}}, "0.002: no width, one gap");
    // The shares add up to 0.81, so the last 0.19 of the bar stays track. This call alone replaces
    // the default width and height.
    bar(y + 132,
        {{"apps", 0.32, q(Palette::blueText)},
         {"system", 0.2, q(Palette::slate)},
         {"cache", 0.15, q(Palette::purple)},
         {"swap", 0.08, q(Palette::orange), false, true},
         {"freed", 0.06, q(Palette::green), true}},
        "a space breakdown, 1000 wide, 12 high", 740, 12);

    y += 180;
    section(root, "Ring 18 wide, gap 0.006: 0.5 + 0.3; 0.9 + 0.6 (scaled); 0.004 + 0.4; hatched swap; empty", 40, y);
    struct R {
        std::vector<RingSegment> segs;
        const char* label;
    };
    // The one flag of a ring segment means hatched, whereas the first flag of a bar segment means
    // freed, so the two initialisers are not interchangeable. The second ring asks for 0.9 + 0.6 =
    // 1.5 of a circle, and the last has no segments and shows the bare track.
    const R rings[] = {
        {{{"a", 0.5, q(Palette::purple)}, {"b", 0.3, q(Palette::teal)}}, "0.5 + 0.3"},
        {{{"a", 0.9, q(Palette::purple)}, {"b", 0.6, q(Palette::teal)}}, "0.9 + 0.6"},
        {{{"t", 0.004, q(Palette::pink)}, {"b", 0.4, q(Palette::amber)}}, "0.004 + 0.4"},
        {{{"used", 0.45, q(Palette::blueText)}, {"swap", 0.12, q(Palette::orange), true}, {"can", 0.18, q(Palette::amber)}},
         "hatched 0.12"},
        {{}, "empty"},
    };
    int x = 40;
    for (const auto& r : rings) {
        auto* ring = new Ring(r.segs, 18, 0.006, q(Palette::trackDark), root);
        ring->setGeometry(x, y + 30, 150, 150);
        caption(root, r.label, x + 40, y + 190);
        x += 200;
    }

    root->show();
    settle(1.6);  // the rings have drawn in
    render(root, dir, "charts.png");
    delete root;
}

// ---- tabs

void tabsPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 650});
    header(root, "Tab controls", "The window's tab bar (446 x 32) with each tab selected, the attention dot, a "
                                 "hovered title, and the mini tabs (26 high).");
    int y = 110;
    section(root, "Each tab selected; the dot on Speed (also when selected)", 40, y);
    for (int i = 0; i < 6; ++i) {
        int col = i % 2, row = i / 2;
        auto* bar = new SegmentedTabs(i, {4}, SegmentedTabs::defaultWidths(), root);
        // Two columns of three rows. The columns are 520 apart for a bar 446 wide, which leaves 74
        // between them; tab 5 ends up at x 560, y + 126. The set {4} puts the dot on the same tab
        // in all six, so bar 4 shows it on a selected title.
        bar->move(40 + col * 520, y + 26 + row * 50);
    }
    y += 180;
    section(root, "Hovered titles: Storage (not selected) and Home (selected, stays white); no dot", 40, y);
    auto* hovered = new SegmentedTabs(0, {}, SegmentedTabs::defaultWidths(), root);
    hovered->move(40, y + 26);
    auto* hoveredSel = new SegmentedTabs(0, {}, SegmentedTabs::defaultWidths(), root);
    hoveredSel->move(560, y + 26);
    y += 80;
    section(root, "Dots on Clean and This week; a missing width gives 70 (Projects)", 40, y);
    QMap<int, double> widths = SegmentedTabs::defaultWidths();
    // Works on a copy of the defaults. With key 3 removed the bar has to fall back to its own
    // width for that tab, the 70 named in the heading.
    widths.remove(3);
    auto* dots = new SegmentedTabs(2, {2, 5}, widths, root);
    dots->move(40, y + 26);
    y += 80;
    section(root, "MiniTabs: processor selected, memory selected, and a binding that matches nothing", 40, y);
    // The ids are what the second argument of MiniTabs is compared with. "disk", used for the
    // third one, is not among them, so nothing is selected there.
    const QVector<MiniTabs::Item> items{{"cpu", "Processor", 84}, {"memory", "Memory", 72}};
    (new MiniTabs(items, "cpu", root))->move(40, y + 26);
    (new MiniTabs(items, "memory", root))->move(240, y + 26);
    (new MiniTabs(items, "disk", root))->move(440, y + 26);
    y += 80;
    section(root, "In the toolbar", 40, y);
    auto* strip = new QWidget(root);
    strip->setGeometry(40, y + 24, 1020, 54);
    // A plain child widget does not fill its own background. With this switched on, Qt paints it
    // in the palette's Window colour, which is set just below.
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, q(Palette::toolbar));
    strip->setPalette(sp);
    hairline(strip, Qt::AlignBottom, q(Palette::toolbarLine));
    auto* toolbarTabs = new SegmentedTabs(4, {2}, SegmentedTabs::defaultWidths(), strip);
    // Centres the bar both ways: (1020 - 446) / 2 = 287 across, and 11 down because a strip of 54
    // around a bar of 32 leaves 22.
    toolbarTabs->move((1020 - toolbarTabs->width()) / 2, 11);

    root->show();
    settle();
    // Both bars have tab 0 selected, so hovering tab 1 here and tab 0 on the next line shows an
    // unselected and a selected title under the pointer.
    hovered->setHoveredTab(1);
    hoveredSel->setHoveredTab(0);
    settle(0.3);
    render(root, dir, "tabs.png");
    delete root;
}

// ---- check box

void checkBoxPage(const QString& dir) {
    QWidget* root = makeRoot({560, 200});
    header(root, "Check box", "Off, on, and hovered; 12-point label, tinted amber (the panel's \u201cOpen at login\u201d).");
    section(root, "Off, on, hovered off, hovered on", 40, 110);
    CheckButton* boxes[4];
    for (int i = 0; i < 4; ++i) {
        boxes[i] = new CheckButton("Open at login", q(Palette::amber), 12, root);
        // Odd boxes are on. As boxes 2 and 3 are hovered later, the four cover each pairing of off
        // or on with at rest or hovered.
        boxes[i]->setChecked(i % 2 == 1);
        place(boxes[i], 40 + i * 125, 140);
    }
    root->show();
    settle();
    for (int i : {2, 3}) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // There is no pointer to move offscreen, so the enter event is made by hand. sendEvent
        // delivers it before returning, which is why an event on the stack is enough.
        QApplication::sendEvent(boxes[i], &enter);
    }
    render(root, dir, "check-box.png");
    delete root;
}

// ---- activity: the processor bars, then the pill and the scan checklist

void activityPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 1170});
    header(root, "Activity", "Who keeps the processor busy, the toolbar pill of a clean or a scan, and the scan "
                             "checklist.");
    static ManualClock clock(100'000);
    static StillProbes probes;
    // The monitor is given the clock and the probes declared above it. Statics in a function are
    // destroyed in reverse order of construction, so the monitor goes before the objects it was
    // built on; keep this order.
    static Monitor monitor(clock, nullptr, nullptr, probes);
    // Shares of the machine, whatever its core count.
    const double cores = double(Probe::cores());
    auto usage = [cores](const std::string& id, double share, std::optional<std::string> bundleID = {}) {
        AppUsage a;
        a.id = id;
        a.name = id;
        // Usage is stored in cores, not in shares. On a machine with 8 cores 0.18 becomes 1.44 and
        // on one with 4 it becomes 0.72, so the bar shows the same proportions on both.
        a.cores = share * cores;
        a.bundleID = std::move(bundleID);
        return a;
    };
    MonitorCore::State state;
    // The listed apps come to 18 + 11 + 8 + 5 + 4 = 46 of these 58 per cent, so 12 belong to no
    // named app and make up the rest of the bar.
    state.vitals.cpu = 58;
    state.apps = {usage("/Applications/Google Chrome.app", 0.18, "com.google.Chrome"),
                  usage("/Applications/Slack.app", 0.11, "com.tinyspeck.slackmacgap"),
                  usage("proc:node", 0.08), usage("proc:python3", 0.05), usage("proc:cargo", 0.04)};
    // Puts the made-up state straight into the core in place of a measurement, before the bars
    // that read this monitor are created.
    monitor.core().restore(state);

    int y = 110;
    auto tile = [&](int ty, const QString& title, ProcessorBar* bar, const QString& note) {
        QWidget* box = panelBox(root, QRect(40, ty, 1020, 84));
        text(box, title, tstyle(12.5, Weight::semibold, q(Palette::text2)), 18, 14);
        text(box, note, tstyle(11.5, Weight::regular, q(Palette::text3)), 18, 58);
        bar->setParent(box);
        // This has to follow setParent, which moves a widget to the corner of its new parent. The
        // bar was created without a parent, so the same call also hands its ownership to the box.
        bar->setGeometry(18, 42, 984, bar->height());
    };
    section(root, "Plain, in each app's colour (height 6)", 40, y);
    tile(y + 24, "Processor now", new ProcessorBar(&monitor, 6, std::nullopt, {}, clock), "58 % busy: Chrome, Slack, node, python3, then the rest");
    y += 140;
    section(root, "Highlighted: Slack singled out in pink, everything else dimmed; a freed share stays green", 40, y);
    // The highlight is chosen by app id, so this string has to equal the id given to Slack in the
    // state above.
    auto* lit = new ProcessorBar(&monitor, 6, "/Applications/Slack.app", {}, clock);
    // Each entry is an app id with the percentage freed and the moment it happened. The moments
    // are taken from the clock the bar was given, so the ages are exactly 60 and 180 s; the second
    // lies on the three-minute limit and is already gone.
    lit->setRecentlyFreed({{"proc:docker", {9, clock.now() - 60}}, {"proc:old", {5, clock.now() - 180}}});
    tile(y + 24, "Slack", lit, "Freed 9 % a minute ago (one freed 180 s ago no longer shows)");
    y += 140;
    section(root, "Taller bar (10), freed shares after a fix", 40, y);
    auto* tall = new ProcessorBar(&monitor, 10, std::nullopt, {}, clock);
    tall->setRecentlyFreed({{"proc:docker", {9, clock.now() - 30}}});
    tile(y + 24, "After quitting Docker", tall, "The freed share shows for three minutes");
    // y is 390 here, so the sections start at 530. Their last row of boxes ends at 1136, inside
    // the page height of 1170; a further section needs a taller root.
    activitySections(root, y + 140);

    root->show();
    settle(1.0);  // the bars have sprung into place, the pointed pills turned
    render(root, dir, "activity.png");
    delete root;
}

}  // namespace kestrova::gallery
