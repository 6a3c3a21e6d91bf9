#include "ui/design/Typeset.h"

#include "ui/design/Rolling.h"

#include "ui/design/Accessible.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Env.h"
#include "ui/design/Layouts.h"
#include "ui/design/SharedFrames.h"
#include "ui/design/VisualEffect.h"

#include "platform/Utf8.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace kestrova {

TextStyle TextStyle::with(QColor c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle textStyle(double size, Weight weight, const QColor& color, bool monoDigits) {
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    s.monoDigits = monoDigits;
    return s;
}

TextStyle textStyle(double size, Weight weight, const Color& color, bool monoDigits) {
    return textStyle(size, weight, Colors::q(color), monoDigits);
}

namespace Typeset {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Text is shaped at four times its size and drawn scaled down: the font
// engine rounds pixel sizes to whole pixels, which would turn 12.5 points
// into 13, while quarter points survive the factor of four exactly.
constexpr double oversize = 4;

QFont shapingFont(const TextStyle& s) {
    QFont f(s.design == Design::mono ? Fonts::monoFamily() : Fonts::sansFamily());
    f.setPixelSize(std::max(1, int(std::lround(s.size * oversize))));
    f.setWeight(QFont::Weight(int(s.weight)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    if (s.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, s.tracking * oversize);
    return f;
}

struct Metrics {
    QFont font;
    QFontMetricsF fm;
    double cell = 0;  // widest digit, when digits go in cells (shaping units)
    // Asked for every line drawn; the font engine looks them up each time.
    double ascentUnits = 0, descentUnits = 0;
    mutable QHash<QString, double> widths;  // shaping units
    explicit Metrics(const TextStyle& s)
        : font(shapingFont(s)), fm(font), ascentUnits(fm.ascent()), descentUnits(fm.descent()) {
        if (s.monoDigits)
            for (QChar c = u'0'; c <= u'9'; c = QChar(c.unicode() + 1))
                cell = std::max(cell, fm.horizontalAdvance(c));
    }
    double ascent() const { return ascentUnits / oversize; }
    double descent() const { return descentUnits / oversize; }
    // Width in points.
    double width(const QString& t) const { return raw(t) / oversize; }
    // Measuring shapes the text again; most texts are measured every frame.
    double raw(const QString& t) const {
        if (auto hit = widths.constFind(t); hit != widths.constEnd()) return *hit;
        if (widths.size() > 4000) widths.clear();
        const double w = measure(t);
        widths.insert(t, w);
        return w;
    }
    double measure(const QString& t) const {
        if (cell <= 0) return fm.horizontalAdvance(t);
        double w = 0;
        int i = 0;
        while (i < t.size()) {
            int j = i;
            if (isDigit(t[i])) {
                while (j < t.size() && isDigit(t[j])) ++j;
                w += cell * (j - i);
            } else {
                while (j < t.size() && !isDigit(t[j])) ++j;
                w += fm.horizontalAdvance(t.mid(i, j - i));
            }
            i = j;
        }
        return w;
    }
};

// Font and metrics per look: building a font and its metrics for every
// line drawn costs more than drawing it.
struct FontKey {
    int design;
    double size;
    int weight;
    double tracking;
    bool monoDigits;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.design, k.size, k.weight, k.tracking, k.monoDigits);
}

FontKey fontKey(const TextStyle& s) { return {int(s.design), s.size, int(s.weight), s.tracking, s.monoDigits}; }

const Metrics& metricsOf(const TextStyle& s) {
    static QHash<FontKey, std::shared_ptr<const Metrics>> all;
    const FontKey key = fontKey(s);
    auto it = all.constFind(key);
    if (it == all.constEnd()) it = all.insert(key, std::make_shared<const Metrics>(s));
    return **it;
}

// What a text's lines depend on besides its font.
struct LinesKey {
    FontKey font;
    int maxLines;
    int elide;
    bool uppercase;
    double maxWidth;
    QString text;
    bool operator==(const LinesKey&) const = default;
};

size_t qHash(const LinesKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.font, k.maxLines, k.elide, k.uppercase, k.maxWidth, k.text);
}

const QString ellipsis = QStringLiteral("\u2026");

QString elideWith(const Metrics& m, const QString& t, double maxWidth, Elide mode) {
    if (mode == Elide::none || m.width(t) <= maxWidth + 0.01) return t;
    if (m.width(ellipsis) > maxWidth) return {};
    if (mode == Elide::end) {
        int lo = 0, hi = int(t.size());
        while (lo < hi) {  // longest prefix that fits with the ellipsis
            int mid = (lo + hi + 1) / 2;
            if (m.width(t.left(mid).trimmed() + ellipsis) <= maxWidth)
                lo = mid;
            else
                hi = mid - 1;
        }
        return t.left(lo).trimmed() + ellipsis;
    }
    int lo = 0, hi = int(t.size());
    auto cut = [&](int keep) {
        int head = (keep + 1) / 2, tail = keep / 2;
        return t.left(head) + ellipsis + t.right(tail);
    };
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (m.width(cut(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return cut(lo);
}

// The code point at `i`, `n` set to the code units it takes.
char32_t codePointAt(const QString& text, qsizetype i, qsizetype& n) {
    n = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        n = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    return text[i].unicode();
}

// A name holding format characters would be drawn reversed or would
// reorder the text around it ("tail" as "liat"), be cut at a line
// separator, or carry marks no one sees: they are left out.
QString withoutFormatCharacters(const QString& text) {
    QString out;
    bool dropping = false;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        const char32_t c = codePointAt(text, i, n);
        if (Utf8::isFormatCharacter(c)) {
            if (!dropping) out = text.left(i);
            dropping = true;
        } else if (dropping) {
            out.append(text.mid(i, n));
        }
        i += n;
    }
    return dropping ? out : text;
}

}  // namespace

QString oneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype n = 1;
        const char32_t c = codePointAt(text, i, n);
        const char32_t next = i + n < text.size() ? text[i + n].unicode() : 0;
        const Utf8::InOneLine fate = Utf8::inOneLine(c, next);
        if (fate == Utf8::InOneLine::space)
            out.append(' ');
        else if (fate == Utf8::InOneLine::kept)
            out.append(text.mid(i, n));
        i += n;
    }
    return out;
}

QString prepared(const TextStyle& s, const QString& text) {
    const QString shown = withoutFormatCharacters(text);
    return s.uppercase ? shown.toUpper() : shown;
}

double width(const TextStyle& s, const QString& text) { return metricsOf(s).width(prepared(s, text)); }

double lineHeight(const TextStyle& s) {
    const Metrics& m = metricsOf(s);
    return std::ceil(m.ascent() + m.descent());
}

double ascent(const TextStyle& s) { return metricsOf(s).ascent(); }

QString elided(const TextStyle& s, const QString& text, double maxWidth) {
    return elideWith(metricsOf(s), prepared(s, text), maxWidth, s.elide == Elide::none ? Elide::end : s.elide);
}

namespace {

// A number: digits first and last ("7", "4.6", "1,234").
bool isNumber(const QString& word) {
    return !word.isEmpty() && isDigit(word.front()) && isDigit(word.back());
}

// A paragraph's words as they may be broken: a number goes with the word
// after it, its unit, unless the two are wider than a line together.
QStringList breakableWords(const Metrics& m, const QString& para, double maxWidth) {
    QStringList out;
    bool glue = false;
    for (const QString& word : para.split(' ', Qt::KeepEmptyParts)) {
        if (glue && !word.isEmpty() && m.width(out.back() + ' ' + word) <= maxWidth + 0.01)
            out.back() += ' ' + word;
        else
            out << word;
        glue = isNumber(word);
    }
    return out;
}

QStringList breakLines(const TextStyle& s, const QString& text, double maxWidth) {
    const Metrics& m = metricsOf(s);
    QString t = prepared(s, text);
    if (s.maxLines == 1) return {elideWith(m, oneLine(t), maxWidth, s.elide)};
    QStringList out;
    for (const QString& para : t.split('\n')) {
        QString line;
        for (const QString& word : breakableWords(m, para, maxWidth)) {
            QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (m.width(candidate) <= maxWidth + 0.01 || line.isEmpty()) {
                line = candidate;
                // A single word wider than the line is broken where it overflows.
                while (m.width(line) > maxWidth + 0.01 && line.size() > 1) {
                    int keep = int(line.size()) - 1;
                    while (keep > 1 && m.width(line.left(keep)) > maxWidth) --keep;
                    out << line.left(keep);
                    line = line.mid(keep);
                }
            } else {
                out << line;
                line = word;
            }
        }
        out << line;
    }
    if (s.maxLines > 0 && out.size() > s.maxLines) {
        QString last = out.mid(s.maxLines - 1).join(' ');
        out = out.mid(0, s.maxLines - 1);
        out << elideWith(m, last, maxWidth, s.elide == Elide::none ? Elide::end : s.elide);
    }
    return out;
}

}  // namespace

// Views lay out and paint the same texts frame after frame: the lines are
// kept per look, width and text.
QStringList lines(const TextStyle& s, const QString& text, double maxWidth) {
    static QCache<LinesKey, QStringList> cache(2000);
    LinesKey key{fontKey(s), s.maxLines, int(s.elide), s.uppercase, maxWidth, text};
    if (const QStringList* hit = cache.object(key)) return *hit;
    QStringList out = breakLines(s, text, maxWidth);
    cache.insert(std::move(key), new QStringList(out));
    return out;
}

namespace {

// The narrowest whole-point width up to maxWidth at which `count` still
// gives no more than `lines` lines. Fewer points never make fewer lines:
// it is found by halving.
template <class Count>
double narrowestKeeping(double maxWidth, qsizetype lines, const Count& count) {
    double fits = maxWidth, tooNarrow = 0;
    while (fits - tooNarrow > 1) {
        const double mid = std::floor((fits + tooNarrow) / 2);
        if (count(mid) <= lines)
            fits = mid;
        else tooNarrow = mid;
    }
    return fits;
}

}  // namespace

double balancedWidth(const TextStyle& s, const QString& text, double maxWidth) {
    // Lines are counted uncut: a text its line limit cuts keeps the whole width.
    TextStyle whole = s;
    whole.maxLines = 0;
    const qsizetype count = lines(whole, text, maxWidth).size();
    if (count < 2 || (s.maxLines > 0 && count > s.maxLines)) return maxWidth;
    return narrowestKeeping(maxWidth, count, [&](double w) { return breakLines(whole, text, w).size(); });
}

QSizeF size(const TextStyle& s, const QString& text, double maxWidth) {
    const Metrics& m = metricsOf(s);
    QStringList ls = lines(s, text, maxWidth);
    double w = 0;
    for (const auto& l : ls) w = std::max(w, m.width(l));
    double lh = lineHeight(s);
    double h = ls.size() * lh + std::max<qsizetype>(0, ls.size() - 1) * s.lineSpacing;
    return {std::ceil(w), std::ceil(h)};
}

namespace {

// Hands out a line in the pieces it is drawn in, with where each starts
// (shaping units): digits one by one centred in their cells when digits
// go in cells, the rest as it comes; the whole line at 0 otherwise.
void forEachPiece(const Metrics& m, const QString& line, const std::function<void(double, const QString&)>& piece) {
    if (m.cell <= 0) return piece(0, line);
    double x = 0;
    int i = 0;
    while (i < line.size()) {
        int j = i;
        if (isDigit(line[i])) {
            while (j < line.size() && isDigit(line[j])) {
                piece(x + (m.cell - m.fm.horizontalAdvance(line[j])) / 2, QString(line[j]));
                x += m.cell;
                ++j;
            }
        } else {
            while (j < line.size() && !isDigit(line[j])) ++j;
            const QString run = line.mid(i, j - i);
            piece(x, run);
            x += m.fm.horizontalAdvance(run);
        }
        i = j;
    }
}

void shapeLine(QPainter& p, QPointF baseline, const Metrics& m, const QColor& color, const QString& line) {
    p.save();
    p.translate(baseline);
    p.scale(1 / oversize, 1 / oversize);
    p.setFont(m.font);
    p.setPen(color);
    forEachPiece(m, line, [&](double x, const QString& piece) { p.drawText(QPointF(x, 0), piece); });
    p.restore();
}

// A line's glyphs and their places per look. Shaping a line costs about as
// much as drawing its glyphs, and most text stands still from frame to
// frame, so a line drawn twice keeps its glyphs (a counting number does not
// churn the cache with lines drawn once).
struct LineKey {
    const Metrics* metrics;
    QString text;
    bool operator==(const LineKey&) const = default;
};

size_t qHash(const LineKey& k, size_t seed = 0) { return qHashMulti(seed, quintptr(k.metrics), k.text); }

// The glyphs of a run of text, with the baseline at 0.
std::vector<QGlyphRun> shapedRun(const Metrics& m, const QString& text) {
    QTextLayout layout(text, m.font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    std::vector<QGlyphRun> runs;
    if (!l.isValid()) return runs;
    for (QGlyphRun run : l.glyphRuns()) {
        QList<QPointF> at = run.positions();
        for (QPointF& pt : at) pt.ry() -= l.ascent();
        run.setPositions(at);
        runs.push_back(std::move(run));
    }
    return runs;
}

// The glyphs of a whole line, placed as shapeLine draws it.
std::vector<QGlyphRun> shapedLine(const Metrics& m, const QString& line) {
    std::vector<QGlyphRun> all;
    forEachPiece(m, line, [&](double x, const QString& piece) {
        for (QGlyphRun run : shapedRun(m, piece)) {
            QList<QPointF> at = run.positions();
            for (QPointF& pt : at) pt.rx() += x;
            run.setPositions(at);
            all.push_back(std::move(run));
        }
    });
    return all;
}

// A shaped line and where its glyphs put ink (shaping units, from the
// baseline).
struct Shaped {
    std::vector<QGlyphRun> runs;
    QRectF ink;
};

bool drawKept(QPainter& p, QPointF baseline, const Metrics& m, const QColor& color, const QString& line) {
    static QCache<LineKey, Shaped> kept(2000);
    static QCache<LineKey, char> seen(4096);
    static DevicePixels::ResultCache blended(8 << 20);
    if (line.isEmpty()) return false;
    const LineKey key{&m, line};
    const Shaped* shaped = kept.object(key);
    if (!shaped) {
        if (!seen.contains(key)) {
            seen.insert(key, new char(0));
            return false;
        }
        auto* made = new Shaped{shapedLine(m, line), {}};
        for (const QGlyphRun& run : made->runs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i)
                made->ink |= font.boundingRect(glyphs[i]).translated(at[i]);
        }
        kept.insert(key, made);
        shaped = made;
    }
    p.save();
    p.translate(baseline);
    p.scale(1 / oversize, 1 / oversize);
    p.setPen(color);
    const auto glyphs = [&] {
        for (const QGlyphRun& run : shaped->runs) p.drawGlyphRun(QPointF(0, 0), run);
    };
    if (shaped->ink.isEmpty()) {
        glyphs();
    } else {
        // Hinting moves outlines by up to a pixel: a margin past the ink.
        const QRect area = p.deviceTransform().mapRect(shaped->ink).toAlignedRect().adjusted(-4, -4, 4, 4);
        QByteArray what(reinterpret_cast<const char*>(line.constData()), line.size() * 2);
        const Metrics* look = &m;
        const QRgba64 ink = color.rgba64();
        what.append(reinterpret_cast<const char*>(&look), sizeof look);
        what.append(reinterpret_cast<const char*>(&ink), sizeof ink);
        blended.draw(p, area, what, glyphs);
    }
    p.restore();
    return true;
}

LineWatcher lineWatcher = nullptr;

}  // namespace

LineWatcher setLineWatcher(LineWatcher watcher) { return std::exchange(lineWatcher, watcher); }

void drawLine(QPainter& p, QPointF baseline, const TextStyle& s, const QString& text) {
    const QString line = withoutFormatCharacters(text);
    if (lineWatcher) lineWatcher(line);
    const Metrics& m = metricsOf(s);
    if (!drawKept(p, baseline, m, s.color, line)) shapeLine(p, baseline, m, s.color, line);
}

namespace {

// The runs' words placed line by line, each line filled as far as it goes.
std::vector<PlacedRun> fillRuns(const std::vector<TextRun>& runs, double maxWidth, int* lineCount) {
    struct Word {
        int run;
        QString text;   // without the blank after it
        bool blank;     // a blank follows, in the same run's style
    };
    std::vector<Word> words;
    for (int r = 0; r < int(runs.size()); ++r) {
        const QStringList parts = runs[r].text.split(' ');
        for (int i = 0; i < parts.size(); ++i) {
            const bool blank = i + 1 < parts.size();
            if (parts[i].isEmpty()) {
                // A blank at a run's edge belongs after the word before it.
                if (blank && !words.empty()) words.back().blank = true;
                continue;
            }
            words.push_back({r, parts[i], blank});
        }
    }
    double lh = 0, asc = 0;
    for (const auto& run : runs) {
        lh = std::max(lh, lineHeight(run.style));
        asc = std::max(asc, ascent(run.style));
    }
    const double spacing = runs.empty() ? 0 : runs.front().style.lineSpacing;
    std::vector<PlacedRun> out;
    double x = 0;
    int line = 0;
    bool lineEmpty = true;
    for (const auto& w : words) {
        const double width = Typeset::width(runs[w.run].style, w.text);
        if (!lineEmpty && x + width > maxWidth + 0.01) {
            ++line;
            x = 0;
        }
        out.push_back({w.run, w.text, QPointF(x, line * (lh + spacing) + asc)});
        lineEmpty = false;
        x += width;
        if (w.blank) x += Typeset::width(runs[w.run].style, QStringLiteral(" "));
    }
    if (lineCount) *lineCount = out.empty() ? 0 : line + 1;
    return out;
}

}  // namespace

double balancedWidth(const std::vector<TextRun>& runs, double maxWidth) {
    const auto count = [&](double w) {
        int lines = 0;
        fillRuns(runs, w, &lines);
        return qsizetype(lines);
    };
    const qsizetype lines = count(maxWidth);
    return lines < 2 ? maxWidth : narrowestKeeping(maxWidth, lines, count);
}

std::vector<PlacedRun> placeRuns(const std::vector<TextRun>& runs, double maxWidth, int* lineCount) {
    const bool balance = !runs.empty() && runs.front().style.balanced;
    return fillRuns(runs, balance ? balancedWidth(runs, maxWidth) : maxWidth, lineCount);
}

QSizeF runsSize(const std::vector<TextRun>& runs, double maxWidth) {
    int count = 0;
    const auto placed = placeRuns(runs, maxWidth, &count);
    double lh = 0, w = 0;
    for (const auto& run : runs) lh = std::max(lh, lineHeight(run.style));
    for (const auto& piece : placed) w = std::max(w, piece.baseline.x() + width(runs[piece.run].style, piece.text));
    const double spacing = runs.empty() ? 0 : runs.front().style.lineSpacing;
    return {std::ceil(w), std::ceil(count * lh + std::max(0, count - 1) * spacing)};
}

void drawRuns(QPainter& p, const QRectF& rect, const std::vector<TextRun>& runs) {
    for (const auto& piece : placeRuns(runs, rect.width()))
        drawLine(p, rect.topLeft() + piece.baseline, runs[piece.run].style, piece.text);
}

void draw(QPainter& p, const QRectF& rect, const TextStyle& s, const QString& text, Qt::Alignment align) {
    const Metrics& m = metricsOf(s);
    const bool balance = s.balanced && s.maxLines != 1;
    QStringList ls = lines(s, text, balance ? balancedWidth(s, text, rect.width()) : rect.width());
    double lh = lineHeight(s);
    double total = ls.size() * lh + std::max<qsizetype>(0, ls.size() - 1) * s.lineSpacing;
    double y = rect.top();
    if (align & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - total) / 2;
    else if (align & Qt::AlignBottom)
        y = rect.bottom() - total;
    double asc = m.ascent();
    double pad = (lh - (m.ascent() + m.descent())) / 2;
    const bool measured = align & (Qt::AlignHCenter | Qt::AlignRight);
    for (const auto& l : ls) {
        const double w = measured ? m.width(l) : 0;
        double x = rect.left();
        if (align & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - w) / 2;
        else if (align & Qt::AlignRight)
            x = rect.right() - w;
        drawLine(p, QPointF(x, y + pad + asc), s, l);
        y += lh + s.lineSpacing;
    }
}

}  // namespace Typeset

Label::Label(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
    setAttribute(Qt::WA_TranslucentBackground);
    Accessible::setText(this, text);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(style.maxLines != 1);
    setSizePolicy(sp);
    if (style.maxLines != 1) asHighAsItsLines(this);
}

Label::~Label() { SharedFrames::resting(this); }

void Label::setContentTransition(ContentTransition t, const Curve& curve) {
    transition_ = t;
    curve_ = curve;
    if (!change_) {
        change_ = new Anim(1, this);
        connect(change_, &Anim::changed, this, &Label::repaintStep);
        connect(change_, &Anim::finished, this, [this] { SharedFrames::resting(this); });
    }
}

// The least change of the transition's progress worth a frame: a move of
// the rolling text by a device pixel (drawRoll moves it by 0.7 of the
// height), or a level of the fading text's opacity.
double Label::leastStep() const {
    if (transition_ == ContentTransition::numeric && style_.maxLines == 1)
        return 1 / (std::max(height() * 0.7, 1.0) * std::max(devicePixelRatioF(), 1.0));
    return 1.0 / 256;
}

// Most frames of a spring's long end move the rolling text by less than a
// device pixel, or its opacity by less than a level: such frames are
// skipped, the landing one is drawn.
void Label::repaintStep() {
    const double t = transitionProgress();
    if (change_->running() && std::abs(t - askedT_) < step_) return;
    askedT_ = t;
    // A roll's frames redraw the characters that move; its landing draws the
    // whole line.
    if (change_->running() && !rolling_.isEmpty())
        update(rolling_);
    else
        update();
    SharedFrames::asked(this);
}

// Another change in the window asked a frame: what moved by half a step
// since the last frame is drawn in it.
void Label::joinFrame() {
    const double t = transitionProgress();
    if (std::abs(t - askedT_) < step_ / 2) return;
    askedT_ = t;
    update(rolling_.isEmpty() ? rect() : rolling_);
}

double Label::transitionProgress() const { return change_ ? std::clamp(change_->value(), 0.0, 1.0) : 1.0; }

void Label::setText(const QString& text) {
    if (text == text_) return;
    const QSize hint = sizeHint();
    old_ = text_;
    text_ = text;
    setAccessibleName(text);
    bool drawn = false;
    if (change_) {
        const bool resting = !change_->running();
        QWidget* const shownIn = window();
        rolling_ = QRect();
        // A window nobody sees shows the new text when it opens, unrolled.
        if (transition_ == ContentTransition::none || Env::rendering() || !shownIn->isVisible() ||
            (sampled_ && !shownIn->isActiveWindow())) {
            change_->jump(1);
            SharedFrames::resting(this);
        } else {
            // Done once the rest stays under such a step: the frames after
            // it would wake the program and draw nothing. Asked once a
            // change: the screen's ratio costs a walk up to the window.
            step_ = leastStep();
            if (transition_ == ContentTransition::numeric && style_.maxLines == 1)
                rolling_ = rollingSpan(QRectF(rect()), style_, old_, text_, align_)
                               .toAlignedRect()
                               .adjusted(-2, 0, 2, 0)
                               .intersected(rect());
            // From rest, a roll of a text as wide starts with the old text
            // where it stands: no frame until it has moved.
            drawn = resting && !rolling_.isEmpty();
            if (drawn) askedT_ = 0;
            SharedFrames::moving(this, shownIn, [this] { joinFrame(); });
            change_->run(0, 1, curve_.within(step_));
        }
    }
    // A live figure keeps its width from sample to sample (digits in cells):
    // the layout is asked again only when the text's size changes.
    if (sizeHint() != hint || hasHeightForWidth()) updateGeometry();
    if (!drawn) update();
}

void Label::setStyle(const TextStyle& style) {
    const bool wrapped = style_.maxLines != 1;
    style_ = style;
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(style.maxLines != 1);
    // A label that starts or stops wrapping follows the rule anew.
    if (wrapped != (style.maxLines != 1)) sp.setVerticalPolicy(wrapped ? QSizePolicy::Fixed : QSizePolicy::Minimum);
    setSizePolicy(sp);
    updateGeometry();
    update();
}

void Label::setBackdrop(const QColor& fill) {
    const QColor backdrop = fill.isValid() && fill.alpha() == 255 ? fill : QColor();
    if (backdrop == backdrop_) return;
    backdrop_ = backdrop;
    VisualEffect::opaqueAtRest(this, backdrop_.isValid());
    setAttribute(Qt::WA_TranslucentBackground, !backdrop_.isValid());
    update();
}

void Label::showEvent(QShowEvent*) { VisualEffect::syncOpaque(this); }

// Laid out anew in the middle of a roll: its frames draw the whole line.
void Label::resizeEvent(QResizeEvent*) { rolling_ = QRect(); }

void Label::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

QSize Label::sizeHint() const {
    TextStyle one = style_;
    QSizeF s = Typeset::size(one, text_, 1e9);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

QSize Label::minimumSizeHint() const {
    if (style_.elide != Elide::none) return {0, int(Typeset::lineHeight(style_))};
    return sizeHint();
}

bool Label::hasHeightForWidth() const { return style_.maxLines != 1; }

int Label::heightForWidth(int w) const { return int(std::ceil(Typeset::size(style_, text_, w).height())); }

void Label::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (backdrop_.isValid()) p.fillRect(rect(), backdrop_);
    p.setRenderHint(QPainter::TextAntialiasing);
    double t = transitionProgress();
    if (t >= 1 || transition_ == ContentTransition::none) {
        Typeset::draw(p, rect(), style_, text_, align_);
        return;
    }
    if (transition_ == ContentTransition::numeric && style_.maxLines == 1) {
        paintRoll(p, t);
        return;
    }
    p.setOpacity(1 - t);
    Typeset::draw(p, rect(), style_, old_, align_);
    p.setOpacity(t);
    Typeset::draw(p, rect(), style_, text_, align_);
}

void Label::paintRoll(QPainter& p, double t) { drawRoll(p, QRectF(rect()), style_, old_, text_, t, align_); }

}  // namespace kestrova
