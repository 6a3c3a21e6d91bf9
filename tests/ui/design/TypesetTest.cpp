#include "tests/ui/design/DesignTestApp.h"
#include "platform/Utf8.h"
#include "ui/design/Typeset.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace kestrova {
namespace {

class TypesetTest : public test::DesignTest {};

TEST_F(TypesetTest, FontsAreTheApplicationFonts) {
    EXPECT_TRUE(Fonts::load());
    EXPECT_EQ(Fonts::sansFamily(), "Inter");
    EXPECT_EQ(Fonts::monoFamily(), "JetBrains Mono");
    // Fractional sizes survive: 12.5 points is between 12 and 13.
    TextStyle s;
    s.size = 12.5;
    double w125 = Typeset::width(s, "Measuring");
    s.size = 12;
    double w12 = Typeset::width(s, "Measuring");
    s.size = 13;
    double w13 = Typeset::width(s, "Measuring");
    EXPECT_GT(w125, w12 + 0.5);
    EXPECT_LT(w125, w13 - 0.5);
}

// A line drawn the same way again comes from its kept glyphs (the second
// time shapes them, the third reuses them), then from its kept pixels (the
// third keeps them, the fourth copies them); each must match the first,
// shaped afresh, pixel for pixel: at fractional places, other scales, with
// digits in cells, and in a translucent colour. A copy that left out any
// ink (overhangs, descenders) would leave background there.
TEST_F(TypesetTest, KeptLinesMatchFreshlyShapedOnes) {
    struct Case {
        QString text;
        TextStyle style;
        double ratio;
        QPointF baseline;
    };
    const Case cases[] = {
        {"Measuring 12.5 GB", textStyle(12.5, Weight::semibold, QColor(230, 231, 235)), 2, {10, 20}},
        {"Freed 4 321 MB", textStyle(11, Weight::regular, QColor(255, 255, 255, 140), true), 2, {7.3, 19.6}},
        {"Wjgy (fi) ffl", textStyle(15, Weight::bold, QColor(255, 120, 40)), 1, {3.75, 18.2}},
        {"Caches", textStyle(13, Weight::medium, QColor(200, 200, 255)), 3, {0.5, 14}},
    };
    for (const Case& c : cases) {
        const auto draw = [&] {
            QImage img(int(220 * c.ratio), int(30 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(20, 22, 26));
            QPainter p(&img);
            p.scale(c.ratio, c.ratio);
            Typeset::drawLine(p, c.baseline, c.style, c.text);
            return img;
        };
        const QImage fresh = draw();
        EXPECT_EQ(draw(), fresh) << c.text.toStdString() << ": made";
        EXPECT_EQ(draw(), fresh) << c.text.toStdString() << ": copied";
        EXPECT_EQ(draw(), fresh) << c.text.toStdString() << ": its pixels copied";
    }
}

// A line's kept picture belongs to the plain ground it was made on: on
// another ground, or on one of two colours, the line must look as it does
// painted afresh one pixel along (a place it was never kept for).
TEST_F(TypesetTest, AKeptLineLandsOnlyOnItsOwnGround) {
    const TextStyle style = textStyle(13, Weight::regular, QColor(210, 212, 218));
    const auto draw = [&](const QColor& ground, bool striped, int along) {
        QImage img(440, 60, QImage::Format_ARGB32_Premultiplied);
        img.fill(ground);
        QPainter p(&img);
        if (striped) p.fillRect(QRect(0, 0, 440, 30), QColor(90, 30, 30));
        p.translate(along, 0);
        p.scale(2, 2);
        Typeset::drawLine(p, {12.25, 19}, style, "Kept by its ground 42");
        return img.copy(along, 0, 400, 60);
    };
    const QColor grounds[] = {QColor(20, 22, 26), QColor(40, 120, 60)};
    for (bool striped : {false, true})
        for (const QColor& ground : grounds)
            for (int again = 0; again < 3; ++again)
                EXPECT_EQ(draw(ground, striped, 0), draw(ground, striped, 1 + again))
                    << ground.name().toStdString() << (striped ? " striped" : "");
}

QStringList& watched() {
    static QStringList lines;
    return lines;
}

// A name holding format characters is drawn as its letters in order: an
// override drawn raw turns "tail" into "liat" and reorders the rest of the
// row after it, the Arabic letter mark turns "12-34" into "34-12", a line or
// paragraph separator cuts off the rest of the line, and the others are
// marks no one sees.
TEST_F(TypesetTest, FormatCharactersInANameAreNotDrawn) {
    const TextStyle style = textStyle(13, Weight::regular, QColor(210, 212, 218));
    const auto picture = [&](const QString& text) {
        QImage img(320, 30, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(20, 22, 26));
        QPainter p(&img);
        Typeset::draw(p, QRectF(4, 0, 310, 30), style, text);
        return img;
    };
    const QString plain = QStringLiteral("tail 42 MB \u00b7 Caches");
    const QString numbers = QStringLiteral("tail 12-34 \u00b7 Caches");
    const struct {
        QString text, plain;
    } cases[] = {
        {QStringLiteral("\u202etail 42 MB \u00b7 Caches"), plain},
        {QStringLiteral("tail\u202e 42 MB \u00b7 Caches"), plain},
        {QStringLiteral("\u202btail\u202c 42 MB \u00b7 Caches"), plain},
        {QStringLiteral("\u202dtail\u202a 42 MB \u00b7 Caches"), plain},
        {QStringLiteral("\u2067tail 42\u2069 MB \u00b7 \u2066Caches\u2068"), plain},
        {QStringLiteral("\u200ftail 42 MB\u200e \u00b7 Caches"), plain},
        {QStringLiteral("tail 12\u061c-34 \u00b7 Caches"), numbers},
        {QStringLiteral("\u061ctail 12-34\u061c \u00b7 Caches"), numbers},
        {QStringLiteral("tail 42\u2028 MB \u00b7 Caches"), plain},
        {QStringLiteral("tail\u2029 42 MB \u00b7 Caches"), plain},
        {QStringLiteral("\u200btail\ufeff 42 MB\u2060 \u00b7 Caches\u00ad"), plain},
        {QStringLiteral("tail \u206a42\u206f MB \u00b7 \u0600Caches"), plain},
        {QStringLiteral("\ufff9tail\ufffa 42\ufffb MB \u00b7 Caches"), plain},
        {QStringLiteral("tail 42 MB \u00b7 \U0001D173Caches\U000E0001\U000E0063"), plain},
    };
    const auto previous = Typeset::setLineWatcher([](const QString& line) { watched() << line; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QImage expected = picture(c.plain);
        watched().clear();
        EXPECT_EQ(picture(c.text), expected);
        EXPECT_EQ(watched(), QStringList{c.plain});
        EXPECT_DOUBLE_EQ(Typeset::width(style, c.text), Typeset::width(style, c.plain));
    }
    Typeset::setLineWatcher(previous);
}

// A name found on the machine reads in a tooltip, to a screen reader and in
// a notification as a drawn line shows it: one rule, in both kinds of text.
TEST_F(TypesetTest, ANameIsOneLineWhereverItIsShown) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"Thunar", "Thunar"},
        {"Thu\nnar", "Thu nar"},
        {"Thu\r\nnar", "Thu nar"},
        {"Thu\rnar\v\f", "Thu nar  "},
        {"Thu\u0085nar", "Thu nar"},
        {"Mail\u202Egpj.exe", "Mailgpj.exe"},
        {"Two\u2028Lines", "TwoLines"},
        {"\U0001F469\u200D\U0001F4BB Code", "\U0001F469\u200D\U0001F4BB Code"},
    };
    TextStyle oneLine;
    oneLine.maxLines = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8::oneLine(c.text), c.line);
        EXPECT_EQ(Typeset::oneLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.line));
        EXPECT_EQ(Typeset::lines(oneLine, QString::fromUtf8(c.text), 1000), QStringList{QString::fromUtf8(c.line)});
    }
    EXPECT_EQ(Utf8::oneLine("Bad\xFF\nname"), "Bad\xFF name");
}

TEST_F(TypesetTest, DigitsInFixedCellsDoNotJiggle) {
    TextStyle s;
    s.monoDigits = true;
    EXPECT_DOUBLE_EQ(Typeset::width(s, "1111 GB"), Typeset::width(s, "8888 GB"));
    s.monoDigits = false;
    EXPECT_LT(Typeset::width(s, "1111"), Typeset::width(s, "8888"));  // Inter's own digits are proportional
}

TEST_F(TypesetTest, ElidesAtTheEndOrInTheMiddle) {
    TextStyle s;
    const QString long_ = "~/Library/Application Support/Code/CachedExtensionVSIXs";
    QString end = Typeset::elided(s, long_, 150);
    EXPECT_TRUE(end.endsWith(QChar(0x2026)));
    EXPECT_TRUE(end.startsWith("~/Library"));
    EXPECT_LE(Typeset::width(s, end), 150);
    s.elide = Elide::middle;
    QString mid = Typeset::elided(s, long_, 150);
    EXPECT_TRUE(mid.startsWith("~/Lib"));
    EXPECT_TRUE(mid.endsWith("VSIXs"));
    EXPECT_TRUE(mid.contains(QChar(0x2026)));
    EXPECT_LE(Typeset::width(s, mid), 150);
    EXPECT_EQ(Typeset::elided(s, "short", 150), "short");
}

TEST_F(TypesetTest, WrapsWithLeadingAndLimitsLines) {
    TextStyle s;
    s.maxLines = 0;
    s.lineSpacing = 2;
    const QString text = "Three apps keep working in the background while you type, and quitting them helps.";
    QStringList lines = Typeset::lines(s, text, 160);
    ASSERT_GE(lines.size(), 3);
    for (const auto& l : lines) EXPECT_LE(Typeset::width(s, l), 160);
    EXPECT_EQ(lines.join(' '), text);
    double lh = Typeset::lineHeight(s);
    EXPECT_DOUBLE_EQ(Typeset::size(s, text, 160).height(),
                     std::ceil(lines.size() * lh + (lines.size() - 1) * 2));
    s.maxLines = 2;
    QStringList two = Typeset::lines(s, text, 160);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026)));
}

// A number keeps to the word after it, its unit, wherever the line breaks.
TEST_F(TypesetTest, ANumberStaysWithItsUnit) {
    TextStyle s;
    s.maxLines = 0;
    const struct {
        QString text;
        QString fits;  // the first line's room: it fits, the unit after it does not
    } cases[] = {
        {"busy in the background for 7 minutes.", "busy in the background for 7"},
        {"busy in the background for 2 h 14 min.", "busy in the background for 2 h 14"},
        {"It holds 4.6 GB after 9 days open.", "It holds 4.6"},
        {"Measured 1,234 files so far", "Measured 1,234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList lines = Typeset::lines(s, c.text, Typeset::width(s, c.fits) + 1);
        EXPECT_EQ(lines.join(' '), c.text);
        for (const QString& line : lines) EXPECT_FALSE(line.back().isDigit()) << line.toStdString();
    }
    // A word with digits inside or before a comma is no number of a unit.
    EXPECT_EQ(Typeset::lines(s, "on Mar 5, 2026 at noon", Typeset::width(s, "on Mar 5,") + 1).first(),
              "on Mar 5,");
    // A number and its unit wider than a line together part at their blank.
    EXPECT_EQ(Typeset::lines(s, "1,234 files", Typeset::width(s, "1,234") + 1),
              QStringList({"1,234", "files"}));
}

// A balanced text shares its words out between its lines: the last line is
// never one word alone, and the line count stays what the width gives.
TEST_F(TypesetTest, BalancedLinesShareTheWordsOut) {
    TextStyle s;
    s.maxLines = 2;
    s.balanced = true;
    const QString text = "It has kept the processor busy in the background for 7 minutes.";
    const double width = Typeset::width(s, "It has kept the processor busy in the background for") + 1;
    const double even = Typeset::balancedWidth(s, text, width);
    EXPECT_LT(even, width);
    const QStringList lines = Typeset::lines(s, text, even);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(' '), text);
    EXPECT_GT(lines[1].count(' '), 1);
    EXPECT_LT(std::abs(Typeset::width(s, lines[0]) - Typeset::width(s, lines[1])), width / 3);

    // Drawn at its whole width, it is set at the balanced one.
    QStringList drawn;
    static QStringList* into = nullptr;
    into = &drawn;
    const auto previous = Typeset::setLineWatcher([](const QString& line) { *into << line; });
    QImage image(600, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    Typeset::draw(p, QRectF(0, 0, width, 60), s, text, Qt::AlignLeft | Qt::AlignTop);
    p.end();
    Typeset::setLineWatcher(previous);
    EXPECT_EQ(drawn, lines);

    // A text its line limit cuts keeps the whole width.
    const QString longer = text + " " + text + " " + text;
    EXPECT_EQ(Typeset::balancedWidth(s, longer, width), width);
}

TEST_F(TypesetTest, UpperCaseWithTracking) {
    TextStyle s;
    s.uppercase = true;
    EXPECT_EQ(Typeset::prepared(s, "Next up"), "NEXT UP");
    double plain = Typeset::width(s, "Next up");
    s.tracking = 0.9;
    EXPECT_NEAR(Typeset::width(s, "Next up") - plain, 7 * 0.9, 0.5);
}

TEST_F(TypesetTest, DelayedStepsRunOnTheManualClock) {
    int ran = 0;
    QObject ctx;
    auto& tl = Timeline::shared();
    tl.after(0.5, &ctx, [&] { ++ran; });
    quint64 cancelled = tl.after(0.2, &ctx, [&] { ran += 100; });
    tl.cancel(cancelled);
    advance(0.4);
    EXPECT_EQ(ran, 0);
    advance(0.11);
    EXPECT_EQ(ran, 1);
    {
        QObject gone;
        tl.after(0.1, &gone, [&] { ran += 10; });
    }
    advance(0.2);
    EXPECT_EQ(ran, 1);
}

// Two styled runs set as one paragraph: the second run goes on where the
// first stopped, words wrap across the runs, lines are as tall as the
// tallest style plus the first run's spacing.
TEST_F(TypesetTest, RunsWrapTogetherAsOneParagraph) {
    TextStyle lead;
    lead.size = 12;
    lead.weight = Weight::semibold;
    lead.lineSpacing = 2;
    TextStyle rest;
    rest.size = 12;
    const std::vector<Typeset::TextRun> runs{{lead, "Watching now. "}, {rest, "You get an alert soon."}};

    int lines = 0;
    const auto wide = Typeset::placeRuns(runs, 1e9, &lines);
    EXPECT_EQ(lines, 1);
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide[0].text, "Watching");
    EXPECT_EQ(wide[2].run, 1);
    EXPECT_EQ(wide[2].text, "You");
    // Words are measured one by one, each blank once in its run's style.
    const double after = Typeset::width(lead, "Watching") + Typeset::width(lead, "now.") +
                         2 * Typeset::width(lead, " ");
    EXPECT_NEAR(wide[2].baseline.x(), after, 0.01) << "the blank ending the first run counts once";
    EXPECT_EQ(wide[2].baseline.y(), wide[0].baseline.y());

    // Narrow enough that "You" no longer fits after the first run.
    const double width = Typeset::width(lead, "Watching") + Typeset::width(lead, " now.") + 1;
    const auto narrow = Typeset::placeRuns(runs, width, &lines);
    EXPECT_GT(lines, 1);
    EXPECT_EQ(narrow[2].baseline.x(), 0) << "a new line starts at the left edge";
    const double lh = Typeset::lineHeight(lead);
    EXPECT_NEAR(narrow[2].baseline.y() - narrow[0].baseline.y(), lh + 2, 0.01);
    const QSizeF size = Typeset::runsSize(runs, width);
    EXPECT_NEAR(size.height(), std::ceil(lines * lh + (lines - 1) * 2), 0.01);
    EXPECT_LE(size.width(), width);
}

}  // namespace
}  // namespace kestrova
