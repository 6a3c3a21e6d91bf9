// Renders every component of the design layer offscreen at pixel ratio 2
// into PNG files, then reads them back and checks each one: written, of the
// expected size, and not blank. Usage: design_gallery <output folder>.

#include "core/Palette.h"
#include "tests/ui/design/gallery/GalleryKit.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Entrance.h"
#include "ui/design/FailShake.h"
#include "ui/design/FlowLayout.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Hover.h"
#include "ui/design/Icons.h"
#include "ui/design/Presence.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"
#include "ui/design/Shine.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/Surface.h"
#include "ui/design/Theme.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"
#include "ui/design/Words.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace kestrova;

namespace {

using namespace gallery;
using Colors::q;

// ---- glyphs

void glyphPage(const QString& dir) {
    QStringList names = Glyphs::names();
    // Added to the registry's own list so the placeholder gets a cell too. It counts towards the
    // rows below.
    names << QStringLiteral("no.such.symbol");
    const int cols = 4, cellW = 262, cellH = 58;
    // Rounds up, so a part-filled last row still gets its space: 41 names give 44 / 4 = 11 rows,
    // and 40 give 43 / 4 = 10.
    int rows = int((names.size() + cols - 1) / cols);
    int gridTop = 110;
    // The lower sections hang below the grid, so the page grows with the registry. With 50 names
    // there are 13 rows, the extras start at 110 + 754 + 30 = 894, and the page is 1244 high.
    int extraTop = gridTop + rows * cellH + 30;
    QWidget* root = makeRoot({40 * 2 + cols * cellW, extraTop + 350});
    header(root, "Glyphs",
           "Every name in the registry at 12, 16 and 24 points, medium weight. The last one is unknown and "
           "draws the placeholder.");
    for (int i = 0; i < names.size(); ++i) {
        int x = 40 + (i % cols) * cellW, y = gridTop + (i / cols) * cellH;
        QString name = names[i];
        // The name is captured by value because the canvas keeps the painter and runs it after
        // this loop pass has ended. The 8 points taken off the cell are the gap between
        // neighbours.
        new Canvas(root, QRect(x, y, cellW - 8, cellH - 8), [name](QPainter& p, QRectF r) {
            Shape::fill(p, r, 9, q(Palette::panel));
            Shape::strokeInside(p, r, 9, 1, q(Palette::panelStroke));
            double x = 10;
            for (double s : {12.0, 16.0, 24.0}) {
                // Smaller glyphs are pushed down by half of what they lack to 24, so the three
                // sizes share a middle line: 12 points start at 20, 16 at 18 and 24 at 14.
                QRectF box(x, 14 + (24 - s) / 2, s, s);
                Glyphs::paint(p, box, name, q(Palette::text), Weight::medium);
                x += s + 8;
            }
            TextStyle cap = tstyle(10.5, Weight::regular, q(Palette::text3), Design::mono);
            // The glyphs end at x 86, which leaves 158 points for the name in a cell 254 wide.
            // Names with several dotted parts can be longer; cutting the middle keeps both the
            // family and the last part readable.
            cap.elide = Elide::middle;
            Typeset::draw(p, QRectF(x + 4, 0, r.width() - x - 10, r.height()), cap, name);
        });
    }
    int y = extraTop;
    section(root, "Weights regular, medium, semibold, bold and heavy at 16 points", 40, y);
    const QStringList weighted{"checkmark",       "sparkle",   "clock", "xmark",
                               "arrow.clockwise", "lock.fill", "info",  "exclamationmark"};
    new Canvas(root, QRect(40, y + 24, 1040, 52), [weighted](QPainter& p, QRectF r) {
        Shape::fill(p, r, 12, q(Palette::panel));
        Shape::strokeInside(p, r, 12, 1, q(Palette::panelStroke));
        const Weight ws[] = {Weight::regular, Weight::medium, Weight::semibold, Weight::bold, Weight::heavy};
        for (int i = 0; i < weighted.size(); ++i)
            for (int k = 0; k < 5; ++k)
                Glyphs::paint(p, QRectF(18 + i * 128 + k * 21, 18, 16, 16), weighted[i], q(Palette::text),
                              ws[k]);
    });
    y += 100;
    section(root, "Ghost and broom at 12, 24 and 48 (lines 1.3, 2.04 and 4.08; broom 2.16 and 4.32)", 40, y);
    new Canvas(root, QRect(40, y + 24, 1040, 80), [](QPainter& p, QRectF r) {
        Shape::fill(p, r, 12, q(Palette::panel));
        Shape::strokeInside(p, r, 12, 1, q(Palette::panelStroke));
        double x = 18;
        for (const char* n : {"custom.ghost", "custom.broom"}) {
            for (double s : {12.0, 24.0, 48.0}) {
                // "custom." is seven characters long, so n[7] is the first letter after the dot: g
                // for the ghost, b for the broom. A third name in this list would be drawn in
                // amber unless it also began with g.
                Glyphs::paint(p, QRectF(x, r.center().y() - s / 2, s, s), n,
                              q(n[7] == 'g' ? Palette::orange : Palette::amber));
                x += s + 18;
            }
            x += 40;
        }
    });
    y += 130;
    section(root, "Tinted, as rows and tiles use them", 40, y);
    new Canvas(root, QRect(40, y + 24, 1040, 60), [](QPainter& p, QRectF r) {
        Shape::fill(p, r, 12, q(Palette::panel));
        Shape::strokeInside(p, r, 12, 1, q(Palette::panelStroke));
        struct G {
            const char* n;
            Color c;
        };
        const G gs[] = {{"bolt.fill", Palette::orangeText},
                        {"memorychip", Palette::memText},
                        {"internaldrive", Palette::amberText},
                        {"clock", Palette::text2},
                        {"checkmark", Palette::green},
                        {"lock.fill", Palette::blueText},
                        {"exclamationmark", Palette::amber},
                        {"info", Palette::blueText},
                        {"trash", Palette::purple},
                        {"custom.broom", Palette::amber},
                        {"custom.ghost", Palette::orange},
                        {"sparkle", Palette::claude},
                        {"globe", Palette::browser},
                        {"shippingbox", Palette::pink},
                        {"terminal", Palette::mint},
                        {"waveform", Palette::rose},
                        {"hammer", Palette::teal},
                        {"bubbles.and.sparkles", Palette::amber},
                        {"questionmark.circle", Palette::purple},
                        {"gauge.with.needle", Palette::orangeText}};
        double x = 16;
        for (const auto& g : gs) {
            Glyphs::paint(p, QRectF(x, r.center().y() - 10, 20, 20), g.n, q(g.c), Weight::semibold);
            // Twenty glyphs in steps of 49 put the last one at 947 to 967, within the 1040 of the
            // canvas; there is room for one more.
            x += 49;
        }
    });
    settle();
    render(root, dir, "glyphs.png");
    delete root;
}

// ---- tiles and application icons

QString makeBundle(const QTemporaryDir& tmp) {
    // Writes two app folders into tmp: Sketchpad.app with a drawn icon, and Bare.app with an empty
    // Contents folder. Only the first path is returned; tilePage builds the second, and a third
    // that never exists, from the same directory.
    QString bundle = tmp.path() + "/Sketchpad.app";
    QDir().mkpath(bundle + "/Contents/Resources");
    QImage icon(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before painting; otherwise the
    // corners outside the rounded square would show leftovers.
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r(24, 24, 208, 208);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0x7B, 0x6C, 0xF6));
        g.setColorAt(1, QColor(0x2F, 0xB4, 0xE8));
        Shape::fill(p, r, 48, g);
        p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(80, 170), QPointF(170, 84));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(168, 168), 16, 16);
    }
    // The painter above sits in a block of its own so that it has ended before the image is saved.
    icon.save(bundle + "/Contents/Resources/AppIcon.png");
    QDir().mkpath(tmp.path() + "/Bare.app/Contents");
    return bundle;
}

// Shows the tiles in each size, then the ways an app icon can resolve, then the app mark. The icon
// cases need real files on disk, so a temporary folder with two made-up bundles is prepared first.
void tilePage(const QString& dir) {
    QWidget* root = makeRoot({1100, 640});
    header(root, "Icon tiles and application icons",
           "IconTile at 24, 32 and 38 points (glyph 0.53 × side, radius 0.28 × side, tint at 16 %), ItemIcon "
           "and AppMark.");
    struct T {
        const char* s;
        Color c;
    };
    const T tiles[] = {{"custom.broom", Palette::amber},
                       {"hammer", Palette::blue},
                       {"questionmark.circle", Palette::purple},
                       {"bubbles.and.sparkles", Palette::amber},
                       {"custom.ghost", Palette::orange},
                       {"checkmark.shield", Palette::green},
                       {"memorychip", Palette::blueText},
                       {"gauge.with.needle", Palette::orangeText},
                       {"internaldrive", Palette::green},
                       {"arrow.counterclockwise", Palette::blue},
                       {"sparkle", Palette::claude},
                       {"chart.pie", Palette::teal},
                       {"globe", Palette::browser},
                       {"shippingbox", Palette::pink},
                       {"terminal", Palette::mint}};
    int y = 110;
    for (double size : {24.0, 32.0, 38.0}) {
        section(root, QString("IconTile %1").arg(size), 40, y);
        int x = 40;
        for (const auto& t : tiles) {
            auto* tile = new IconTile(t.s, q(t.c), size, {}, {}, root);
            place(tile, x, y + 22);
            // The step follows the tile, so the gap stays 22 for every size: 46 for the small
            // tiles, 60 for the large ones.
            x += int(size) + 22;
        }
        y += int(size) + 56;
    }
    // Static, so the folder stays until the program ends and an icon read from disk late still
    // finds its file. Its destructor then removes the folder with both bundles.
    static QTemporaryDir tmp;
    QString bundle = makeBundle(tmp);
    section(root, "ItemIcon 32 and 44: app icon, bundle without a picture, deleted app, no app", 40, y);
    int x = 40;
    for (double size : {32.0, 44.0}) {
        // The four icons of a group differ only in their source: a bundle with a picture, one
        // without, a path that does not exist, and no path at all. The first two arguments are
        // what is left to draw when there is no picture.
        auto* a = new ItemIcon("square.grid.2x2", q(Palette::indigo), bundle, size, root);
        place(a, x, y + 24);
        auto* b = new ItemIcon("square.grid.2x2", q(Palette::indigo), tmp.path() + "/Bare.app", size, root);
        place(b, x + int(size) + 22, y + 24);
        auto* c = new ItemIcon("app.dashed", q(Palette::rose), tmp.path() + "/Gone.app", size, root);
        place(c, x + 2 * (int(size) + 22), y + 24);
        auto* d = new ItemIcon("folder", q(Palette::indigo), std::nullopt, size, root);
        place(d, x + 3 * (int(size) + 22), y + 24);
        // Moves past four icons with their gaps and leaves 30 more between the groups. For 32
        // points that is 4 x 54 + 30 = 246, so the 44-point group starts at x 286.
        x += 4 * (int(size) + 22) + 30;
    }
    y += 100;
    section(root, "AppMark 26, 64 and 128", 40, y);
    x = 40;
    for (double size : {26.0, 64.0, 128.0}) {
        auto* m = new AppMark(size, root);
        place(m, x, y + 24);
        x += int(size) + 30;
    }
    section(root, "In a row", 420, y);
    new Canvas(root, QRect(420, y + 24, 620, 128), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        struct Row {
            const char* s;
            Color c;
            const char* title;
            const char* sub;
        };
        const Row rows[] = {{"custom.broom", Palette::amber, "Clear app caches", "4.2 GB in 31 folders"},
                            {"custom.ghost", Palette::orange, "Stop leftover processes",
                             "3 processes from closed terminals"}};
        double y = 14;
        for (const auto& row : rows) {
            IconTile::paint(p, QRectF(16, y, 38, 38), row.s, q(row.c));
            Typeset::draw(p, QRectF(68, y, 500, 20), tstyle(13.5, Weight::semibold, q(Palette::text)),
                          row.title);
            Typeset::draw(p, QRectF(68, y + 20, 500, 18), tstyle(12, Weight::regular, q(Palette::text3)),
                          row.sub);
            y += 56;
        }
        // The line runs between the rows: the first tile ends at 14 + 38 = 52 and the second
        // begins at 14 + 56 = 70.
        Surface::paintHairline(p, QRectF(16, 63, r.width() - 32, 1));
    });
    settle();
    render(root, dir, "tiles.png");
    delete root;
}

// ---- type specimen

void typePage(const QString& dir) {
    QWidget* root = makeRoot({1100, 840});
    header(root, "Type",
           "Inter for the system font, JetBrains Mono for the monospaced design; sizes in points, fractional "
           "sizes kept.");
    struct S {
        double size;
        Weight w;
        bool digits;
        Design d;
        const char* sample;
    };
    const S styles[] = {
        {8.5, Weight::bold, false, Design::sans, "Tag symbol and label 8.5 bold"},
        {9, Weight::heavy, false, Design::sans, "Scan step check 9 heavy"},
        {10, Weight::bold, false, Design::sans, "Status pill symbol 10 bold"},
        {10.5, Weight::semibold, false, Design::sans, "Refills fast — tag text 10.5 semibold"},
        {10.5, Weight::regular, false, Design::mono, "~/Library/Caches/com.example.editor"},
        {11, Weight::regular, true, Design::sans, "Checked 12480 folders in 38 s"},
        {11, Weight::semibold, true, Design::sans, "Running well · 3 apps"},
        {11.5, Weight::regular, false, Design::sans, "Updates every 3 seconds while this window is open."},
        {11.5, Weight::medium, false, Design::sans, "Chip text 11.5 medium"},
        {11.5, Weight::semibold, true, Design::sans, "Clearing 14 of 52"},
        {12, Weight::regular, false, Design::sans, "Frees about 1.8 GB of memory"},
        {12, Weight::medium, false, Design::sans, "Why this first?"},
        {12, Weight::semibold, false, Design::sans, "Secondary button 12 semibold"},
        {12.5, Weight::regular, false, Design::sans, "Kestrova reminds you at 22:00."},
        {12.5, Weight::semibold, true, Design::sans, "Swap on your disk now 6.4 GB"},
        {12.5, Weight::bold, true, Design::sans, "+31.2 GB"},
        {13, Weight::regular, false, Design::sans, "Your computer has room to breathe."},
        {13, Weight::semibold, false, Design::sans, "Looking for build folders in your projects"},
        {13, Weight::bold, false, Design::sans, "Free 12.4 GB"},
        {13.5, Weight::semibold, false, Design::sans, "Next up"},
        {18, Weight::bold, true, Design::sans, "Free 41 items, 12.4 GB?"},
        {20, Weight::bold, false, Design::sans, "Restart to empty the swap"},
        {22, Weight::bold, false, Design::sans, "You can free 18.6 GB"},
        {24, Weight::bold, true, Design::sans, "84 %"},
    };
    int y = 100;
    for (const auto& s : styles) {
        QString specimen =
            QString("%1 %2%3%4")
                .arg(s.size)
                .arg(QStringList{"regular", "medium", "semibold", "bold", "heavy"}[(int(s.w) - 400) / 100])
                .arg(s.d == Design::mono ? " mono" : "")
                .arg(s.digits ? " digits" : "");
        TextStyle specimenStyle = tstyle(10.5, Weight::regular, q(Palette::text4), Design::mono);
        TextStyle ts = tstyle(s.size, s.w, q(Palette::text), s.d);
        ts.monoDigits = s.digits;
        // The label is kept because its height decides how far the next row moves down.
        Label* l = text(root, s.sample, ts, 220, y, 440);
        // Both on one baseline.
        int specimenY = y + int(std::round(Typeset::ascent(ts) - Typeset::ascent(specimenStyle)));
        text(root, specimen, specimenStyle, 40, specimenY, 170);
        // Rows are at least 28 apart, because the small caption at the left needs its space even
        // beside an 8.5-point sample. Larger samples push the next row down by their own height
        // plus 8.
        y += std::max(l->height(), 20) + 8;
    }
    int x = 700;
    y = 100;
    section(root, "Digits in fixed cells", x, y);
    new Canvas(root, QRect(x, y + 24, 360, 150), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        const QStringList nums{"1,111.1 GB", "8,888.8 GB", "10:01:11", "47 %"};
        TextStyle prop = tstyle(13, Weight::semibold, q(Palette::text2));
        TextStyle mono = prop;
        // This is the one setting that matters between the two columns. With equal cells for the
        // digits, 1,111.1 GB and 8,888.8 GB come out equally wide, so a changing number does not
        // make its surroundings jump.
        mono.monoDigits = true;
        mono.color = q(Palette::text);
        Typeset::draw(p, QRectF(16, 8, 160, 18), captionStyle(), "proportional",
                      Qt::AlignRight | Qt::AlignVCenter);
        Typeset::draw(p, QRectF(188, 8, 160, 18), captionStyle(), "fixed cells",
                      Qt::AlignRight | Qt::AlignVCenter);
        for (int i = 0; i < nums.size(); ++i) {
            Typeset::draw(p, QRectF(16, 32 + i * 28, 160, 24), prop, nums[i],
                          Qt::AlignRight | Qt::AlignVCenter);
            Typeset::draw(p, QRectF(188, 32 + i * 28, 160, 24), mono, nums[i],
                          Qt::AlignRight | Qt::AlignVCenter);
        }
    });
    y += 200;
    section(root, "Eliding at the end and in the middle (200 points)", x, y);
    new Canvas(root, QRect(x, y + 24, 360, 96), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        TextStyle end = tstyle(12.5, Weight::semibold, q(Palette::text));
        TextStyle mid = tstyle(10.5, Weight::regular, q(Palette::text3), Design::mono);
        mid.elide = Elide::middle;
        QRectF guide(16, 14, 200, 70);
        // Marks x 216, where the 200-point text area ends, so it can be seen that the cut texts
        // stop before it and that the short one is left whole.
        p.fillRect(QRectF(guide.right(), 10, 1, 78), q(Palette::amber, 0.5));
        Typeset::draw(p, QRectF(16, 14, 200, 22), end, "Google Chrome cache of the default profile");
        Typeset::draw(p, QRectF(16, 40, 200, 20), mid,
                      "~/Library/Application Support/Code/CachedExtensionVSIXs");
        Typeset::draw(p, QRectF(16, 62, 200, 20), end, "Short name fits");
    });
    y += 150;
    section(root, "Wrapping with 2 points of leading (260 points)", x, y);
    new Canvas(root, QRect(x, y + 24, 360, 92), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        TextStyle wrap = tstyle(13, Weight::regular, q(Palette::textSoft));
        // Zero lifts the limit on lines, so the text wraps inside the 260 points as often as it
        // needs to. The top alignment passed below makes it start at the first line instead of
        // centring the block.
        wrap.maxLines = 0;
        wrap.lineSpacing = 2;
        Typeset::draw(p, QRectF(16, 14, 260, 96), wrap,
                      "Three apps keep working in the background while you type. Quitting them gives back "
                      "about a fifth of the processor.",
                      Qt::AlignLeft | Qt::AlignTop);
    });
    y += 142;
    section(root, "Upper case with 0.9 points of tracking", x, y);
    new Canvas(root, QRect(x, y + 24, 360, 96), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        // The strings below are written in ordinary case; the capitals and the tracking come from
        // this style, so the words stay readable in the code.
        TextStyle e = eyebrowStyle();
        e.color = q(Palette::amberText);
        Glyphs::paint(p, QRectF(16, 18, 11, 11), "sparkle", q(Palette::amberText), Weight::bold);
        Typeset::draw(p, QRectF(32, 14, 300, 20), e, "Best next step");
        e.color = q(Palette::text3);
        Typeset::draw(p, QRectF(16, 40, 300, 20), e, "Next up");
        Typeset::draw(p, QRectF(16, 64, 300, 20), e, "Can wait");
    });
    settle();
    render(root, dir, "type.png");
    delete root;
}

// ---- buttons

void buttonPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 860});
    header(
        root, "Buttons",
        "Primary, secondary (plain and warn), link and icon styles in every state. Armed bars empty in 4 s.");
    // Reads the widget's place and size, so it may be called only once the widget has its
    // geometry; earlier, the caption would land in the corner of the page.
    auto label = [&](QWidget* w, const QString& t) { caption(root, t, w->x(), w->y() + w->height() + 10); };

    int y = 110;
    section(root, "Primary", 40, y);
    y += 26;
    int x = 40;
    // Builds one button of the row. `set` runs before the button is placed because a symbol or the
    // done look can change its width. x and y are captured by reference, so the call moves x along
    // for the next button, and a new row begins by changing them outside. The returned pointer
    // lets the end of the page hover or press this one.
    auto primary = [&](const QString& t, std::function<void(PrimaryButton*)> set, const QString& cap) {
        auto* b = new PrimaryButton(t, root);
        set(b);
        place(b, x, y);
        // Captions are often wider than their buttons, so the wider of the two counts: a button of
        // 110 with a caption of 150.7 moves x by 150 + 28 = 178.
        x += std::max(b->width(), int(Typeset::width(captionStyle(), cap))) + 28;
        label(b, cap);
        return b;
    };
    primary(
        "Free 12.4 GB", [](PrimaryButton*) {}, "normal");
    auto* hov = primary(
        "Free 12.4 GB", [](PrimaryButton*) {}, "hovered");
    auto* pressed = primary(
        "Free 12.4 GB", [](PrimaryButton*) {}, "pressed");
    primary(
        "Done",
        [](PrimaryButton* b) {
            b->setDone(true);
            b->setSymbol("checkmark", 12, Weight::heavy);
        },
        "done");
    auto* doneHover = primary(
        "Done",
        [](PrimaryButton* b) {
            b->setDone(true);
            b->setSymbol("checkmark", 12, Weight::heavy);
        },
        "done, hovered (no shine)");
    primary(
        "Quit Slack", [](PrimaryButton* b) { b->setEnabled(false); }, "disabled (no look of its own)");
    y += 80;
    auto* full = new PrimaryButton("Free 41 items", root);
    full->setFullWidth(true);
    full->setGeometry(40, y, 420, full->sizeHint().height());
    label(full, "full width, height 36");
    auto* tall = new PrimaryButton("Restart now", root);
    tall->setFixedButtonHeight(40);
    // Two points higher than its neighbour, because a button 40 high beside one 36 high then
    // shares its middle line.
    place(tall, 500, y - 2);
    label(tall, "height 40");

    y += 90;
    section(root, "Secondary", 40, y);
    y += 26;
    x = 40;
    // Works as `primary` does, for the secondary style. Tone, font size and enabled state go
    // through `set`, again before the button is measured.
    auto secondary = [&](const QString& t, std::function<void(SecondaryButton*)> set, const QString& cap) {
        auto* b = new SecondaryButton(t, root);
        set(b);
        place(b, x, y);
        x += std::max(b->width(), int(Typeset::width(captionStyle(), cap))) + 28;
        label(b, cap);
        return b;
    };
    secondary(
        "Snooze", [](SecondaryButton*) {}, "plain");
    auto* sHover = secondary(
        "Snooze", [](SecondaryButton*) {}, "hovered");
    auto* sPressed = secondary(
        "Snooze", [](SecondaryButton*) {}, "pressed");
    auto* sDisabled = secondary(
        "Snooze", [](SecondaryButton* b) { b->setEnabled(false); }, "disabled");
    auto* sDisabledHover = secondary(
        "Snooze", [](SecondaryButton* b) { b->setEnabled(false); }, "disabled, pointer over");
    auto* withSymbol = secondary(
        "Scan again", [](SecondaryButton* b) { b->setSymbol("arrow.clockwise", 11, Weight::semibold); },
        "with a symbol");
    secondary(
        "Cancel",
        [](SecondaryButton* b) {
            b->setFontSize(13);
            b->setFixedButtonHeight(34);
        },
        "13 points, height 34");
    (void)withSymbol;
    y += 70;
    x = 40;
    secondary(
        "Quit 3 apps", [](SecondaryButton* b) { b->setTone(SecondaryTone::warn); }, "warn");
    auto* wHover = secondary(
        "Quit 3 apps", [](SecondaryButton* b) { b->setTone(SecondaryTone::warn); }, "warn, hovered");
    auto* wDisabled = secondary(
        "Quit 3 apps",
        [](SecondaryButton* b) {
            b->setTone(SecondaryTone::warn);
            b->setEnabled(false);
        },
        "warn, disabled");
    auto* fullS = new SecondaryButton("Show all findings", root);
    fullS->setFullWidth(true);
    // x has already been moved past the warn buttons, so this button takes up the rest of their
    // row.
    fullS->setGeometry(x, y, 360, fullS->sizeHint().height());
    label(fullS, "full width");
    (void)wDisabled;

    y += 70;
    section(root, "Armed: the bar empties in 4 s (shown at 0.2, 1, 2 and 3 s)", 40, y);
    y += 26;
    x = 40;
    std::vector<SecondaryButton*> armed;
    for (int i = 0; i < 4; ++i) {
        // The caption gives the time left, not the time passed. Index 0 has the most left and
        // index 3 the least, so the buttons are armed from the last to the first at the end of
        // this page.
        auto* b = secondary(
            "Click again",
            [i](SecondaryButton* b) { b->setTone(i % 2 ? SecondaryTone::warn : SecondaryTone::plain); },
            QString("armed, %1 s left").arg(QStringList{"3.8", "3", "2", "1"}[i]));
        armed.push_back(b);
    }
    auto* fullArmed = new SecondaryButton("Click again to quit", root);
    fullArmed->setTone(SecondaryTone::warn);
    fullArmed->setFullWidth(true);
    fullArmed->setGeometry(x, y, 300, fullArmed->sizeHint().height());
    label(fullArmed, "full width, armed");

    y += 80;
    section(root, "Link", 40, y);
    section(root, "Icon", 600, y);
    y += 26;
    x = 40;
    // The empty colour leaves the button its own amber; the fourth link below passes a grey of its
    // own instead.
    auto* l1 = new LinkButton("Open ~/Downloads", {}, 12, Weight::semibold, root);
    l1->setSymbol("arrow.up.forward.app", 10.5, Weight::semibold);
    place(l1, x, y + 6);
    label(l1, "amber");
    auto* l2 = new LinkButton("Why this first?", {}, 12, Weight::semibold, root);
    place(l2, x + 160, y + 6);
    label(l2, "hovered (+0.12)");
    auto* l3 = new LinkButton("Why this first?", {}, 12, Weight::semibold, root);
    place(l3, x + 290, y + 6);
    label(l3, "pressed (0.7)");
    auto* l4 = new LinkButton("Show in Files", q(Palette::text2), 11.5, Weight::medium, root);
    place(l4, x + 400, y + 6);
    (void)l4;
    x = 600;
    auto icon = [&](const QString& s, double pt, double size, const QString& cap) {
        auto* b = new IconButton(s, pt, Weight::semibold, size, root);
        place(b, x, y);
        x += std::max(b->width(), int(Typeset::width(captionStyle(), cap))) + 28;
        label(b, cap);
        return b;
    };
    icon("slider.horizontal.3", 13, 28, "28");
    auto* iHover = icon("slider.horizontal.3", 13, 28, "hovered");
    icon("arrow.clockwise", 13, 28, "28");
    auto* iHover2 = icon("arrow.clockwise", 13, 28, "hovered");
    icon("magnifyingglass", 11, 24, "24");
    auto* iHover3 = icon("magnifyingglass", 11, 24, "hovered");

    y += 80;
    section(root, "On a card", 40, y);
    auto* card = new QWidget(root);
    card->setGeometry(40, y + 26, 1020, 92);
    panel(card);
    new Canvas(card, QRect(0, 0, 600, 92), [](QPainter& p, QRectF) {
        IconTile::paint(p, QRectF(20, 20, 52, 52), "custom.ghost", q(Palette::orange));
        Typeset::draw(p, QRectF(88, 22, 500, 24), tstyle(15, Weight::bold, q(Palette::text)),
                      "Stop 3 leftover processes");
        Typeset::draw(p, QRectF(88, 48, 500, 20), tstyle(12.5, Weight::regular, q(Palette::text3)),
                      "They came from terminals you closed and still use 1.2 GB.");
    });
    auto* cardPrimary = new PrimaryButton("Stop them", card);
    // Worked out from the right: 20 points of margin, then the button's preferred width. At 28
    // down, a button 36 high has its middle at 46, half of the card's 92.
    place(cardPrimary, 1020 - 20 - cardPrimary->sizeHint().width(), 28);
    auto* cardSecondary = new SecondaryButton("Not now", card);
    // Hangs off the primary button with a gap of 12, so it has to be placed after it and moves
    // along when that label changes length.
    place(cardSecondary, cardPrimary->x() - 12 - cardSecondary->sizeHint().width(), 31);

    root->show();
    settle();
    // The list names the base type because the buttons are of several classes, which auto alone
    // could not join. The states are set only now, after the page was shown and settled, so each
    // animation starts from rest.
    for (auto* b : std::initializer_list<StyledButton*>{hov, doneHover, sHover, sDisabledHover, wHover,
                                                        iHover, iHover2, iHover3})
        b->setHovered(true);
    l2->setHovered(true);
    for (auto* b : std::initializer_list<StyledButton*>{pressed, sPressed, l3}) {
        // setDown changes the button's state without sending the pressed signal a real click
        // would, so syncPressed is called to bring the look in line.
        b->setDown(true);
        b->syncPressed();
    }
    (void)sDisabled;
    // Arm in turn so the bars show different stages; hover animations and
    // the primary's shine finish meanwhile.
    armed[3]->setArmed(true);
    // The waits between the armings add up to the ages in the picture: button 3 gets 1 + 1 + 0.8 +
    // 0.2 = 3 s, button 2 gets 2, button 1 and the full-width one get 1, and button 0 gets 0.2.
    // Taken from 4 s, this leaves the 1, 2, 3 and 3.8 s of the captions, so changing one wait
    // means changing those too.
    settle(1.0);
    armed[2]->setArmed(true);
    settle(1.0);
    armed[1]->setArmed(true);
    fullArmed->setArmed(true);
    settle(0.8);
    armed[0]->setArmed(true);
    settle(0.2);
    render(root, dir, "buttons.png");
    delete root;
}

// ---- surfaces

void surfacePage(const QString& dir) {
    QWidget* root = makeRoot({1100, 1130});
    header(root, "Surfaces",
           "Panels, hairlines, hover wash and lift, continuous corners, inside strokes and shadows.");
    int y = 110;
    section(root, "panel: radius 14, radius 0, hover colours", 40, y);
    int x = 40;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget(root);
        w->setGeometry(x, y + 26, 320, 120);
        if (i == 0) panel(w);
        if (i == 1) panel(w, 0);
        if (i == 2) panel(w, 14, q(Palette::panelHover), q(Palette::panelStrokeHover));
        text(w, QStringList{"Home volume", "Square panel", "Hovered panel"}[i],
             tstyle(13.5, Weight::semibold, q(Palette::text)), 18, 16);
        text(w, "412 GB free of 994 GB", tstyle(12.5, Weight::regular, q(Palette::text3)), 18, 40);
        new Canvas(w, QRect(18, 76, 284, 8), [](QPainter& p, QRectF r) {
            Shape::fill(p, r, 4, q(Palette::track));
            // The filled part matches the text above it: 994 - 412 = 582 GB in use, which is about
            // 0.58 of the volume.
            Shape::fill(p, QRectF(r.left(), r.top(), r.width() * 0.58, r.height()), 4, q(Palette::amber));
        });
        x += 340;
    }
    y += 170;
    section(root, "hairline: top and bottom of a strip", 40, y);
    auto* strip = new QWidget(root);
    strip->setGeometry(40, y + 26, 1020, 54);
    // Without this a plain child widget shows its parent's colour; with it, Qt fills the strip
    // with the Window colour of the palette set below.
    strip->setAutoFillBackground(true);
    QPalette sp = strip->palette();
    sp.setColor(QPalette::Window, q(Palette::toolbar));
    strip->setPalette(sp);
    hairline(strip, Qt::AlignTop, q(Palette::toolbarLine));
    hairline(strip, Qt::AlignBottom, q(Palette::toolbarLine));
    place(new AppMark(26, strip), 20, 14);
    text(strip, "Kestrova", tstyle(13, Weight::bold, q(Palette::text)), 56, 17);

    y += 100;
    section(root, "hairline by alignment: the vertical part decides, leading and trailing mean the middle", 40, y);
    // "leading" and "trailing" carry no vertical flag, so their lines fall in the middle. The two
    // mixed entries at the end show that the horizontal flag does not change the result when a
    // vertical one is present.
    const std::pair<const char*, Qt::Alignment> aligns[] = {
        {"top", Qt::AlignTop},         {"centre", Qt::AlignCenter},
        {"bottom", Qt::AlignBottom},   {"leading", Qt::AlignLeft},
        {"trailing", Qt::AlignRight},  {"bottom trailing", Qt::AlignBottom | Qt::AlignRight},
        {"top leading", Qt::AlignTop | Qt::AlignLeft}};
    int hx = 40;
    for (const auto& [name, a] : aligns) {
        auto* box = new QWidget(root);
        box->setGeometry(hx, y + 26, 136, 44);
        box->setAutoFillBackground(true);
        QPalette bp = box->palette();
        bp.setColor(QPalette::Window, q(Palette::panel));
        box->setPalette(bp);
        hairline(box, a, q(Palette::amber));
        caption(root, name, hx, y + 74);
        hx += 146;
    }

    y += 110;
    section(root, "hoverWash: rows at rest and the middle one hovered", 40, y);
    auto* list = new QWidget(root);
    list->setGeometry(40, y + 26, 500, 3 * 58);
    panel(list);
    std::vector<HoverWash*> washes;
    for (int i = 0; i < 3; ++i) {
        auto* row = new QWidget(list);
        // The row keeps 1 point away from the panel's left, right and top edges so that it does
        // not cover the stroke there. Rows are 57 high in steps of 58, which leaves a point
        // between them.
        row->setGeometry(1, 1 + i * 58, 498, 57);
        // The returned handle is kept because the wash can be switched on only after the page is
        // shown; just the middle one is used later.
        washes.push_back(hoverWash(row));
        const char* names[] = {"Safari", "Slack", "Docker"};
        const char* syms[] = {"globe", "bubble.left", "shippingbox"};
        Color tints[] = {Palette::browser, Palette::purple, Palette::slate};
        place(new IconTile(syms[i], q(tints[i]), 32, {}, {}, row), 16, 12);
        text(row, names[i], tstyle(13.5, Weight::semibold, q(Palette::text)), 62, 10);
        text(row, QString("%1 % of the processor").arg(QStringList{"12", "31", "4"}[i]),
             tstyle(12, Weight::regular, q(Palette::text3)), 62, 30);
        // Lines go between rows only. The last row has none, since the panel's own edge closes the
        // list.
        if (i < 2) hairline(row, Qt::AlignBottom);
    }
    section(root, "hoverLift: at rest and hovered (rises 1.5, shadow black 32 % r14 y8)", 580, y);
    std::vector<HoverLift*> lifts;
    for (int i = 0; i < 2; ++i) {
        auto* tile = new QWidget(root);
        tile->setGeometry(580 + i * 250, y + 26, 220, 130);
        panel(tile);
        place(new IconTile(i ? "memorychip" : "gauge.with.needle",
                           q(i ? Palette::blueText : Palette::orangeText), 32, {}, {}, tile),
              16, 16);
        text(tile, i ? "Memory" : "Speed", tstyle(12.5, Weight::semibold, q(Palette::text2)), 58, 22);
        TextStyle big = tstyle(24, Weight::bold, q(Palette::text));
        big.monoDigits = true;
        text(tile, i ? "71 %" : "18 %", big, 16, 62);
        text(tile, i ? "Hovered" : "At rest", tstyle(11.5, Weight::regular, q(Palette::text3)), 16, 98);
        // Added once the tile has its panel and place. Both tiles get a lift, but only the second
        // is hovered later, so the first shows the resting state for comparison.
        lifts.push_back(hoverLift(tile));
    }

    y += 230;
    section(root,
            "Continuous corners: radius 10, 24, 48, a capsule; one corner at 4x over a circular arc (blue "
            "dashed); inside strokes",
            40, y);
    new Canvas(root, QRect(40, y + 26, 1020, 150), [](QPainter& p, QRectF) {
        double x = 10;
        // At these sizes the two curves lie less than a point apart, so
        // only the continuous one is drawn; the zoomed corner compares them.
        auto compare = [&p](const QRectF& box, double r) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(q(Palette::amber), 1.2));
            p.drawPath(Shape::rounded(box, r));
        };
        for (double r : {10.0, 24.0, 48.0}) {
            compare(QRectF(x, 10, 130, 120), r);
            x += 150;
        }
        // The radius is far larger than the 35 points that fit into half of this box, so the shape
        // has to limit it; the result is the capsule.
        compare(QRectF(x, 35, 170, 70), 999);
        x += 200;
        // One corner of radius 24, four times larger: the continuous curve
        // leaves the straight edge earlier (1.53 radii out) and eases in.
        p.save();
        p.translate(x, 10);
        // The clip is set after the translation but before the scaling, so it counts in page
        // points. Of the box, which becomes 480 points wide, only the first 37.5 x 32.5 of its own
        // units are seen: one corner.
        p.setClipRect(QRectF(0, 0, 150, 130));
        p.scale(4, 4);
        QRectF big(2, 2, 120, 120);
        QPainterPath circ;
        circ.addRoundedRect(big, 24, 24);
        p.setBrush(Qt::NoBrush);
        // Pen widths are scaled with everything else, so 0.45 comes out as 1.8 points, and the 0.3
        // of the dashed arc as 1.2.
        p.setPen(QPen(q(Palette::amber), 0.45));
        p.drawPath(Shape::rounded(big, 24));
        p.setPen(QPen(q(Palette::blue), 0.3, Qt::DashLine));
        p.drawPath(circ);
        p.restore();
        double sx = 820;
        for (double w : {0.5, 1.0, 2.0}) {
            QRectF box(sx, 10, 56, 120);
            Shape::fill(p, box, 12, q(Palette::panel));
            // The stroke stays inside the box for each of the three widths, so the frames keep the
            // same outer size and only their inner edge moves.
            Shape::strokeInside(p, box, 12, w, q(Palette::text2));
            Typeset::draw(p, box, captionStyle(), QString("%1").arg(w), Qt::AlignCenter);
            sx += 68;
        }
    });
    y += 200;
    section(root,
            "Cached shadows: toast (45 % r18 y12), modal card (60 % r34 y24), primary (amber 22 % r9 y6)", 40,
            y);
    new Canvas(root, QRect(0, y + 10, 1100, 200), [](QPainter& p, QRectF) {
        QRectF toast(60, 40, 300, 48);
        // The shadow goes first and the body is painted over it. The values are colour, blur
        // radius, offset and corner radius; the last has to equal the 13 of the fill below, or the
        // shadow's corners would not follow the body's. The canvas is much larger than the three
        // shapes because a shadow reaching past it would be cut off.
        Shadow::paint(p, toast, {QColor::fromRgbF(0, 0, 0, 0.45f), 18, {0, 12}, 13});
        Shape::fill(p, toast, 13, q(Palette::tipBg));
        Shape::strokeInside(p, toast, 13, 1, QColor::fromRgbF(1, 1, 1, 0.1f));
        Typeset::draw(p, toast.adjusted(16, 0, -16, 0), tstyle(12.5, Weight::regular, q(Palette::text)),
                      "Cleared 4.2 GB.");
        QRectF card(440, 30, 300, 130);
        Shadow::paint(p, card, {QColor::fromRgbF(0, 0, 0, 0.6f), 34, {0, 24}, 18});
        Surface::paintPanel(p, card, {18, q(Palette::panel), q(Palette::panelStroke)});
        Typeset::draw(p, QRectF(card.left() + 20, card.top() + 18, 260, 24),
                      tstyle(18, Weight::bold, q(Palette::text)), "Free 41 items?");
        TextStyle body = tstyle(12.5, Weight::regular, q(Palette::text3));
        body.maxLines = 0;
        Typeset::draw(p, QRectF(card.left() + 20, card.top() + 50, 260, 60), body,
                      "They go to the Trash, and apps rebuild their caches as you use them.",
                      Qt::AlignLeft | Qt::AlignTop);
        QRectF btn(820, 50, 140, 36);
        Shadow::paint(p, btn, {q(Palette::amberBottom, 0.22), 9, {0, 6}, 10});
        QLinearGradient g(btn.topLeft(), btn.bottomLeft());
        g.setColorAt(0, q(Palette::amberTop));
        g.setColorAt(1, q(Palette::amberBottom));
        Shape::fill(p, btn, 10, g);
        TextStyle label = tstyle(13, Weight::bold, q(Palette::onAmber));
        Typeset::draw(p, btn, label, "Free 12.4 GB", Qt::AlignCenter);
    });

    root->show();
    settle();
    // Hovering starts after the first settle, and the second that follows lets both the wash and
    // the lift reach their end state.
    washes[1]->setHovered(true);
    lifts[1]->setHovered(true);
    settle(1.0);
    render(root, dir, "surfaces.png");
    delete root;
}

// ---- effects and motion modifiers

QWidget* card(QWidget* parent, QRect g, const QString& title, const QString& sub) {
    auto* c = new QWidget(parent);
    c->setGeometry(g);
    panel(c);
    text(c, title, tstyle(13.5, Weight::semibold, q(Palette::text)), 16, 14);
    text(c, sub, tstyle(12, Weight::regular, q(Palette::text3)), 16, 36);
    return c;
}

// A dashed outline where a view rests, so offsets and fades can be read.
void restingPlace(QWidget* root, QRect g) {
    // Two points larger than the card on each side, and narrowed again when drawing, so the pen
    // that straddles the edge is not clipped. Call it before creating the card: later siblings lie
    // on top, and the outline belongs underneath.
    new Canvas(root, g.adjusted(-2, -2, 2, 2), [](QPainter& p, QRectF r) {
        p.setPen(QPen(q(Palette::text5), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Shape::rounded(r.adjusted(2, 2, -2, -2), 14));
    });
}

// Each effect is first built in its waiting state, mostly hidden, and its start is put into a list
// with the age it should have in the picture. The list is then played on the manual clock so that
// all effects reach their ages at one moment and a single render catches them.
void effectPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 900});
    header(root, "Effects and motion",
           "Still frames on a manual clock: shine, sparkle bursts at three ages, entrance, stagger, shake "
           "and the rise transition.");
    int y = 110;
    section(root, "Shine 0.36 s into its 0.75 s sweep, over a hovered primary button and a panel", 40, y);
    auto* shining = new PrimaryButton("Free 12.4 GB", root);
    shining->setFullWidth(true);
    shining->setGeometry(40, y + 30, 300, 36);
    auto* panelShine = new QWidget(root);
    panelShine->setGeometry(380, y + 26, 320, 56);
    panel(panelShine);
    text(panelShine, "A shine over a panel", tstyle(12.5, Weight::semibold, q(Palette::text2)), 16, 18);
    auto* band = new Shine(14, panelShine);
    // The shine does not follow the panel by itself here, so it is given the panel's full
    // rectangle once that has its size; its radius of 14 equals the panel's.
    band->setGeometry(panelShine->rect());

    section(root, "Sparkle burst 0.12, 0.3 and 0.55 s after it fired", 40, y + 110);
    std::vector<SparkleBurst*> bursts;
    for (int i = 0; i < 3; ++i) {
        QRect frame(80 + i * 300, y + 170, 120, 120);
        auto* tile = new IconTile("checkmark", q(Palette::green), 58, {}, {}, root);
        // QRect::center() rounds down, so for the first frame, 80 to 200, it gives 139. Less 28
        // the tile runs from 111 to 169, whose middle is exactly the frame's 140; taking off 29
        // would put it a point too far left.
        tile->setGeometry(frame.center().x() - 28, frame.center().y() - 28, 58, 58);
        auto* b = new SparkleBurst(SparkleBurst::defaultColors(), root);
        // A child hidden explicitly stays hidden when its parent is shown. The burst starts when
        // it is shown itself, so without this all three would start together with the page.
        b->hide();
        b->setFrame(frame);
        bursts.push_back(b);
    }

    int y2 = y + 360;
    section(root, "Screen entrance: not shown yet, 0.04 s in, done (fades in, rises 10)", 40, y2);
    std::vector<QWidget*> entering;
    for (int i = 0; i < 3; ++i) {
        QRect g(40 + i * 250, y2 + 30, 220, 70);
        restingPlace(root, g);
        auto* c =
            card(root, g, "Home", QStringList{"waiting for its first show", "appearing", "in place"}[i]);
        c->hide();
        // Installed while the card is hidden, because the entrance is tied to its first show. The
        // first of the three is never shown, which leaves just its dashed outline in the picture.
        screenEntrance(c);
        entering.push_back(c);
    }
    section(root, "Stagger: blocks 0 to 9, 0.3 s after the screen appeared (35 ms apart, 8 and 9 together)",
            40, y2 + 130);
    std::vector<QWidget*> blocks;
    for (int i = 0; i < 10; ++i) {
        QRect g(40 + i * 102, y2 + 160, 92, 64);
        restingPlace(root, g);
        // The delay stops growing at index 8: blocks 8 and 9 both wait 8 x 35 = 280 ms. At 0.3 s
        // they have moved for only 20 ms, while block 0 has had the full 300.
        auto* c = card(root, g, QString::number(i), QString("+%1 ms").arg(std::min(i, 8) * 35));
        c->hide();
        stagger(c, i);
        blocks.push_back(c);
    }
    int y3 = y2 + 260;
    section(root, "Fail shake 0.05 s in (5 points right)", 40, y3);
    QRect shakeRect(40, y3 + 30, 240, 70);
    restingPlace(root, shakeRect);
    auto* shaking = card(root, shakeRect, "Quit Slack", "Slack did not quit.");
    // The shake answers to this id alone, so the step that reports a failure below has to use the
    // same string.
    auto* shake = failShake(shaking, "rec:quit:slack");
    section(root, "Rise transition 0.08 s in (Motion snappy)", 420, y3);
    QRect riseRect(420, y3 + 30, 240, 70);
    restingPlace(root, riseRect);
    auto* rising = card(root, riseRect, "Next up", "Quit 3 apps");
    // Kept out of sight until Presence::insert brings it in; otherwise it would already be in
    // place before the transition starts.
    rising->hide();
    section(root, "hoverLift, hovered (1.5 up, shadow below)", 760, y3);
    QRect liftRect(760, y3 + 30, 240, 70);
    auto* lifted = card(root, liftRect, "Disk", "412 GB free");
    // Only the end state is wanted here, so this needs no step of its own: it is set before the
    // page is shown and finishes during the settle and the steps.
    hoverLift(lifted)->setHovered(true);

    root->show();
    settle();
    // Start each effect so that it is exactly `age` seconds old at the end.
    struct Step {
        double age;
        std::function<void()> start;
    };
    std::vector<Step> steps{
        {0.55, [&] { bursts[2]->show(); }},
        {0.30, [&] { bursts[1]->show(); }},
        {0.12, [&] { bursts[0]->show(); }},
        {0.36,
         [&] {
             // Hovering is what starts the button's own shine, while the free-standing one is
             // switched on directly. Both happen in one step, so the two sweeps are at the same
             // point.
             shining->setHovered(true);
             band->setActive(true);
         }},
        {0.60, [&] { entering[2]->show(); }},
        {0.04, [&] { entering[1]->show(); }},
        {0.30,
         [&] {
             for (auto* b : blocks) b->show();
         }},
        {0.05, [&] { shake->failedRecChanged(QString("rec:quit:slack")); }},
        {0.08, [&] { Presence::insert(rising, Transition::rise(), Curve::of(Motion::snappy())); }},
    };
    // Oldest first, since the effect that must run longest has to start first. The sort is stable,
    // so the two steps of age 0.30 keep the order in which they are listed.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.age > b.age; });
    // The oldest age decides the length of the run. Here it is 0.60: that step starts at once, the
    // 0.55 one after 0.05 s, the 0.36 one after 0.24 s and the 0.04 one after 0.56 s.
    double end = tl().now() + steps.front().age;
    for (auto& step : steps) {
        double at = end - step.age;
        // The clock is only ever moved forwards. Steps of equal age find it already at their time,
        // and the test skips an advance of nothing.
        if (at > tl().now()) tl().advance(at - tl().now());
        step.start();
        // Lets Qt deliver the events the start has posted while the clock still stands at this
        // step's time; handled later, the effect would come out younger than planned.
        QApplication::processEvents();
    }
    // Runs the remaining time after the last start, 0.04 s here, so that the youngest effect
    // reaches its age as well.
    if (end > tl().now()) tl().advance(end - tl().now());
    QApplication::processEvents();
    render(root, dir, "effects.png");
    delete root;
}

// ---- motion curves

void motionPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 640});
    header(root, "Motion curves",
           "Progress over the first second: ease-out tokens, the four springs, and fixed springs that ignore "
           "slow motion.");
    struct C {
        const char* name;
        Curve curve;
        Color color;
    };
    // The order of the three groups is the order of the titles below, which are matched to them by
    // index.
    const std::vector<C> groups[3] = {
        {{"quick 0.14", Curve::of(Motion::quick()), Palette::text2},
         {"hover 0.16", Curve::of(Motion::hover()), Palette::blueText},
         {"enter 0.28", Curve::of(Motion::enter()), Palette::amber},
         {"icon hover 0.18 (fixed)", Curves::iconHover(), Palette::purple}},
        {{"press 0.20 / 0.72", Curve::of(Motion::press()), Palette::orange},
         {"snappy 0.30 / 0.86", Curve::of(Motion::snappy()), Palette::blue},
         {"smooth 0.44 / 0.88", Curve::of(Motion::smooth()), Palette::green},
         {"bouncy 0.38 / 0.62", Curve::of(Motion::bouncy()), Palette::pink}},
        {{"count badge 0.3 / 0.825", Curves::countBadge(), Palette::teal},
         {"stacked bar 0.5 / 0.85", Curves::stackedBar(), Palette::indigo},
         {"ring change 0.8 / 0.9", Curves::ringChange(), Palette::mint},
         {"ring draw-in 1.0 / 0.9", Curves::ringDrawIn(), Palette::claude}},
    };
    const char* titles[] = {"Ease-out", "Springs", "Fixed springs"};
    for (int g = 0; g < 3; ++g) {
        int x = 40 + g * 345;
        section(root, titles[g], x, 110);
        auto curves = groups[g];
        new Canvas(root, QRect(x, 136, 325, 470), [curves](QPainter& p, QRectF r) {
            Surface::paintPanel(p, r);
            QRectF plot(24, 24, r.width() - 48, 300);
            // Turns a time of 0 to 1 s and a progress value into a point of the plot. The scale
            // reaches to 1.25, so a spring may overshoot by a quarter and stay inside: a value of
            // 1 lies 300 / 1.25 = 240 above the bottom, leaving 60 on top.
            auto map = [&](double t, double v) {
                return QPointF(plot.left() + t * plot.width(), plot.bottom() - v / 1.25 * plot.height());
            };
            p.setPen(QPen(q(Palette::line), 1));
            for (double v : {0.0, 0.5, 1.0}) p.drawLine(map(0, v), map(1, v));
            for (double t : {0.25, 0.5, 0.75}) p.drawLine(map(t, 0), map(t, 1.25));
            p.setPen(QPen(q(Palette::text5), 1, Qt::DashLine));
            // Drawn over the plain line at 1 to set the target apart, which makes an overshoot
            // easy to see.
            p.drawLine(map(0, 1), map(1, 1));
            double ly = plot.bottom() + 26;
            for (const auto& c : curves) {
                QPainterPath path;
                // 301 points, both ends included, so the path runs the full width. The first only
                // sets the starting position. Dividing by 300.0 keeps the fraction; with a whole
                // 300 every point but the last would be at 0.
                for (int i = 0; i <= 300; ++i) {
                    double t = i / 300.0;
                    QPointF pt = map(t, c.curve.at(t));
                    i == 0 ? path.moveTo(pt) : path.lineTo(pt);
                }
                p.setPen(QPen(q(c.color), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
                Shape::fill(p, QRectF(24, ly + 5, 10, 10), 3, q(c.color));
                // This string has the same name as the settle() function and hides it inside the
                // lambda, which is harmless only as long as nothing in here needs the function. A
                // curve may settle after the one second that is plotted, so the number tells more
                // than the line.
                QString settle = QString(" settles in %1 s").arg(c.curve.seconds(), 0, 'f', 2);
                Typeset::draw(p, QRectF(42, ly, 260, 20), tstyle(12, Weight::medium, q(Palette::text2)),
                              c.name + settle);
                ly += 26;
            }
        });
    }
    settle();
    render(root, dir, "motion.png");
    delete root;
}

// ---- flow layout and number words

class Chip : public QWidget {
public:
    // A small stand-alone pill for this page. It has no layout of its own and reports its ideal
    // size through sizeHint, which is what the flow layout goes by.
    Chip(const QString& t, QWidget* parent) : QWidget(parent), text_(t) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // The text width is rounded up, since rounding down could leave the text a fraction too little
    // room. The 18 points are 9 on each side.
    QSize sizeHint() const override { return {int(std::ceil(Typeset::width(st(), text_))) + 18, 24}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Shape::fill(p, QRectF(rect()), 12, q(Palette::chip));
        Shape::strokeInside(p, QRectF(rect()), 12, 1, q(Palette::chipStroke));
        Typeset::draw(p, QRectF(rect()), st(), text_, Qt::AlignCenter);
    }

private:
    // Measuring and painting both take their style from here; were they to differ, the width from
    // sizeHint would no longer fit the text drawn.
    TextStyle st() const { return tstyle(11.5, Weight::medium, q(Palette::textChip)); }
    QString text_;
};

void flowPage(const QString& dir) {
    QWidget* root = makeRoot({1100, 800});
    header(root, "Flow layout and number words",
           "Chips at their ideal sizes, 6 points apart, wrapping at the width offered (amber line).");
    const QStringList tags{
        "node_modules 1.2 GB", "next 640 MB", ".turbo",      "dist",   "Cursor", "Claude Code", "port 3000",
        "pnpm store",          "2 days idle", "build 88 MB", "target", "venv",   "Codex",       "vite"};
    int x = 40;
    for (int width : {460, 300, 160}) {
        section(root, QString("%1 points").arg(width), x, 110);
        auto* box = new QWidget(root);
        auto* flow = new FlowLayout(box, 6);
        for (const auto& t : tags) flow->addWidget(new Chip(t, box));
        // The height depends on where the chips wrap, so it is asked for the chosen width first
        // and the box is then made exactly that high.
        int h = flow->heightForWidth(width);
        box->setGeometry(x, 140, width, h);
        // Marks the offered width from outside: the canvas begins where the box ends, and of its 2
        // points only the left one is filled. It reaches 8 points above and below the box.
        new Canvas(root, QRect(x + width, 132, 2, h + 16), [](QPainter& p, QRectF r) {
            p.fillRect(r.adjusted(0, 0, -1, 0), q(Palette::amber, 0.6));
        });
        x += width + 40;
    }
    section(
        root,
        "Wrapping cases: 40 + 6 + 40 fits 86 exactly, not 85; rows top-aligned; a child wider than the room",
        40, 420);
    new Canvas(root, QRect(40, 446, 1020, 130), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        struct Case {
            double width;
            std::vector<QSizeF> sizes;
            const char* label;
        };
        // The first two cases lie on either side of the limit. Two cells and a gap need 40 + 6 +
        // 40 = 86, so at 86 the third cell alone wraps, while at 85 every cell gets a row of its
        // own.
        const Case cases[] = {{86, {{40, 20}, {40, 20}, {40, 20}}, "86"},
                              {85, {{40, 20}, {40, 20}, {40, 20}}, "85"},
                              {120, {{30, 12}, {30, 20}, {40, 12}, {50, 12}}, "12 and 20 high"},
                              {100, {{30, 12}, {160, 12}, {30, 12}}, "160 in 100"}};
        double x = 24;
        for (const auto& c : cases) {
            QRectF bounds(x, 34, c.width, 80);
            Typeset::draw(p, QRectF(x, 8, 200, 18), captionStyle(), c.label);
            p.fillRect(QRectF(bounds.right(), 28, 1, 90), q(Palette::amber, 0.6));
            int i = 0;
            // The placing is a plain calculation on sizes, so it can be drawn without creating
            // widgets. The colours alternate by index, which keeps neighbouring cells apart and
            // their order visible.
            for (const QRectF& cell : FlowLayout::place(c.sizes, 6, bounds)) {
                Shape::fill(p, cell, 5, q(i % 2 ? Palette::blue : Palette::purple, 0.35));
                Shape::strokeInside(p, cell, 5, 1, q(i % 2 ? Palette::blue : Palette::purple));
                ++i;
            }
            // None of the cases is wider than 160, so the step is 250 each time and the captions,
            // 200 wide, do not meet.
            x += std::max(c.width, 160.0) + 90;
        }
    });
    section(root, "Words.number: 0 to 11, 42 and 1234", 40, 600);
    new Canvas(root, QRect(40, 626, 1020, 150), [](QPainter& p, QRectF r) {
        Surface::paintPanel(p, r);
        for (int i = 0; i <= 13; ++i) {
            // Positions 0 to 11 show their own number; 12 and 13 stand for 42 and 1234. Seven go
            // in a row, so 1234 is the last one of the second row.
            int n = i <= 11 ? i : (i == 12 ? 42 : 1234);
            double cx = 20 + (i % 7) * 140, cy = 20 + (i / 7) * 62;
            TextStyle num = tstyle(11, Weight::regular, q(Palette::text4), Design::mono);
            Typeset::draw(p, QRectF(cx, cy, 120, 18), num, QString::number(n));
            Typeset::draw(p, QRectF(cx, cy + 18, 120, 24), tstyle(15, Weight::bold, q(Palette::text)),
                          QString::fromStdString(Words::number(n)));
        }
    });
    root->show();
    settle();
    render(root, dir, "flow.png");
    delete root;
}

// ---- checks

bool check(const QString& dir) {
    // One failure does not end the run: the remaining pages are still tested, so a single call
    // lists everything that went wrong.
    bool ok = true;
    for (const auto& page : pages) {
        QImage img;
        QString path = dir + "/" + page.file;
        // Reading the file back tests the whole way to the disk, including a failed write. Without
        // an image there is no size and no pixel to look at, so this case goes on to the next
        // page.
        if (!img.load(path)) {
            std::fprintf(stderr, "FAIL %s: not written or unreadable\n", qPrintable(page.file));
            ok = false;
            continue;
        }
        // A wrong size is reported, but the page still goes through the blank test, so it can fail
        // twice with two different messages.
        if (img.size() != page.size) {
            std::fprintf(stderr, "FAIL %s: %dx%d, expected %dx%d\n", qPrintable(page.file), img.width(),
                         img.height(), page.size.width(), page.size.height());
            ok = false;
        }
        // Not blank: a fair share of pixels differ from the window colour,
        // in many different colours.
        QRgb bg = q(Palette::window).rgb();
        qint64 differing = 0;
        QSet<QRgb> colours;
        // Takes every second pixel in both directions, a quarter of the image, which is plenty for
        // a share and much faster.
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                QRgb c = img.pixel(x, y);
                // Adds up the differences of the three channels and asks for more than 12. A shift
                // of 4 in each makes exactly 12 and still counts as background; 5, 4 and 4 make 13
                // and count as drawn.
                if (std::abs(qRed(c) - qRed(bg)) + std::abs(qGreen(c) - qGreen(bg)) +
                        std::abs(qBlue(c) - qBlue(bg)) >
                    12)
                    ++differing;
                // The test below only asks whether there are 100 colours, so the set stops growing
                // at 5000 instead of collecting every shade of a gradient.
                if (colours.size() < 5000) colours.insert(c);
            }
        // Divides by the number of pixels sampled, not by all of them. An image of 2200 x 1280 has
        // 1100 x 640 = 704,000 samples, so the 2 per cent asked for are 14,080.
        double share = double(differing) / ((img.width() / 2) * (img.height() / 2));
        // Either sign is enough to fail: too little drawn, or so few colours that smooth edges and
        // text must be absent, as with a page filled in one flat colour.
        if (share < 0.02 || colours.size() < 100) {
            std::fprintf(stderr, "FAIL %s: looks blank (%.1f %% drawn, %lld colours)\n",
                         qPrintable(page.file), share * 100, (long long)colours.size());
            ok = false;
        } else {
            std::printf("ok %s %dx%d, %.1f %% drawn\n", qPrintable(page.file), img.width(), img.height(),
                        share * 100);
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin while it is constructed. It
    // also replaces a value set in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::install(app);
    // Missing fonts are reported but do not stop the run: the pages are still drawn and tested,
    // though their text has other widths.
    if (!Fonts::load()) std::fprintf(stderr, "warning: Inter or JetBrains Mono missing, DejaVu stands in\n");
    // Switched before the first page is built, so time passes only where the code advances it.
    // Stages such as a sweep at 0.36 s would otherwise depend on how fast the machine is.
    Timeline::shared().setManual(true);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("design-gallery");
    QDir().mkpath(dir);
    // Clears the pictures of an earlier run. If one were left and its page failed to write this
    // time, the check would read the old file and pass it.
    for (const auto& page : QDir(dir).entryList({"*.png"})) QFile::remove(dir + "/" + page);

    // Each page writes its file and deletes its widgets before the next one starts. The manual
    // clock is shared and is not set back in between, which is why the pages work with time spans
    // and not with absolute times.
    glyphPage(dir);
    tilePage(dir);
    typePage(dir);
    buttonPage(dir);
    surfacePage(dir);
    effectPage(dir);
    motionPage(dir);
    flowPage(dir);
    tooltipPage(dir);
    labelPage(dir);
    indicatorPage(dir);
    chartPage(dir);
    tabsPage(dir);
    activityPage(dir);
    checkBoxPage(dir);
    // The checks run once all pages are written, and their result becomes the exit code, so a
    // calling script or test runner sees a failure as 1.
    return check(dir) ? 0 : 1;
}
