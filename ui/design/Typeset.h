#pragma once

#include "core/Palette.h"
#include "ui/design/Curve.h"
#include "ui/design/Fonts.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QPainter;
class QPaintDevice;

namespace kestrova {

enum class Elide { none, end, middle };

// How text looks and breaks.
struct TextStyle {
    double size = 13;
    Weight weight = Weight::regular;
    Design design = Design::sans;
    QColor color = QColor(0xEE, 0xEF, 0xF2);
    bool monoDigits = false;  // digits in cells of equal width, so numbers do not jiggle
    bool uppercase = false;
    double tracking = 0;     // extra points between letters
    double lineSpacing = 0;  // extra points between lines
    Elide elide = Elide::end;
    int maxLines = 1;  // 0: as many as the text needs
    // Wrapped lines share the words out evenly, set at balancedWidth, so the
    // last line is never one word alone.
    bool balanced = false;

    TextStyle with(QColor c) const;
};

// The usual look: size, weight and colour, digits in cells when asked.
TextStyle textStyle(double size, Weight weight, const QColor& color, bool monoDigits = false);
TextStyle textStyle(double size, Weight weight, const Color& color, bool monoDigits = false);

// The one place text is measured, broken and drawn. Sizes are in points
// (logical pixels) on every device. Format characters (see
// Utf8::isFormatCharacter) are never drawn, so no name reorders or cuts a text.
namespace Typeset {
QString prepared(const TextStyle& s, const QString& text);  // case applied, format characters left out
// A name found on the machine as one line, the rule a drawn line follows
// (Utf8::oneLine): format characters left out, line breaks folded to a
// space. Tooltips, screen readers' names and actions take names through it.
QString oneLine(const QString& text);
double width(const TextStyle& s, const QString& text);
double lineHeight(const TextStyle& s);
double ascent(const TextStyle& s);
// One line cut to maxWidth with an ellipsis at the end or in the middle.
QString elided(const TextStyle& s, const QString& text, double maxWidth);
// The lines drawn within maxWidth: wrapped at blanks, never between a number
// and the word after it, its unit ("7 minutes", "2 h 14 min"); a word longer
// than the width is broken; at most maxLines with the last one elided.
QStringList lines(const TextStyle& s, const QString& text, double maxWidth);
QSizeF size(const TextStyle& s, const QString& text, double maxWidth = 1e9);
// The narrowest whole-point width up to maxWidth that breaks the text into
// no more lines than maxWidth does: centred text set at it shares its words
// out between its lines instead of leaving one word alone on the last. A
// text that needs more lines than the style allows keeps maxWidth.
double balancedWidth(const TextStyle& s, const QString& text, double maxWidth);
void draw(QPainter& p, const QRectF& rect, const TextStyle& s, const QString& text,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// One line at a baseline origin, no breaking.
void drawLine(QPainter& p, QPointF baseline, const TextStyle& s, const QString& line);

// Runs of differently styled text set as one paragraph: wrapped together at
// blanks within the width, every line as tall as the tallest style, the
// first run's line spacing between lines, and its balance: when it is
// balanced, the lines are set at the runs' balancedWidth. Case, elision and
// line limits of the styles are not applied.
struct TextRun {
    TextStyle style;
    QString text;
};
// Where each piece lands: the run it comes from, its text and its origin on
// the line's baseline.
struct PlacedRun {
    int run = 0;
    QString text;
    QPointF baseline;
};
std::vector<PlacedRun> placeRuns(const std::vector<TextRun>& runs, double maxWidth, int* lineCount = nullptr);
// The narrowest whole-point width up to maxWidth that sets the runs on no
// more lines than maxWidth does.
double balancedWidth(const std::vector<TextRun>& runs, double maxWidth);
QSizeF runsSize(const std::vector<TextRun>& runs, double maxWidth);
void drawRuns(QPainter& p, const QRectF& rect, const std::vector<TextRun>& runs);

// Every line drawn goes to the watcher while one is set (none by default): a
// test's way to list the texts a screen shows. Returns the one it replaces.
using LineWatcher = void (*)(const QString& line);
LineWatcher setLineWatcher(LineWatcher watcher);
}  // namespace Typeset

class Anim;

// How a text change is shown: at once, by cross-fading the old and new text,
// or by rolling the changed characters upwards like a counter going up.
enum class ContentTransition { none, opacity, numeric };

// A text view on top of Typeset: wraps with height-for-width when maxLines
// is not 1, and is then as high as its lines (asHighAsItsLines).
class Label : public QWidget {
    Q_OBJECT
public:
    explicit Label(const QString& text = {}, const TextStyle& style = {}, QWidget* parent = nullptr);
    ~Label() override;
    // Later text changes animate with `curve`; while snapshots are rendered
    // they land at once.
    void setContentTransition(ContentTransition t, const Curve& curve);
    ContentTransition contentTransition() const { return transition_; }
    // 1 once the last change has landed.
    double transitionProgress() const;
    QString previousText() const { return old_; }
    void setText(const QString& text);
    void setStyle(const TextStyle& style);
    void setAlignment(Qt::Alignment a);
    // For a label that sits on a plain fill of exactly `fill`: the label
    // paints it under its text and is opaque, so a frame of a rolling figure
    // repaints the label alone, not every widget behind it. An invalid or
    // see-through colour leaves the label see-through.
    void setBackdrop(const QColor& fill);
    QColor backdrop() const { return backdrop_; }
    // For a figure that live samples change while the window sits at rest:
    // in a window that is not the active one its changes land at once, one
    // frame instead of a roll's dozen that nobody watches.
    void setSampled(bool on) { sampled_ = on; }
    bool sampled() const { return sampled_; }
    QString text() const { return text_; }
    const TextStyle& style() const { return style_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintRoll(QPainter& p, double t);
    void repaintStep();
    void joinFrame();
    double leastStep() const;
    QString text_;
    TextStyle style_;
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
    ContentTransition transition_ = ContentTransition::none;
    Curve curve_;
    QString old_;
    Anim* change_ = nullptr;
    double askedT_ = 1;  // the transition's progress at the last repaint asked for
    double step_ = 1.0 / 256;  // the least change of progress worth a frame
    QRect rolling_;  // what a roll's frames redraw; empty: the whole label
    QColor backdrop_;
    bool sampled_ = false;
};

}  // namespace kestrova
