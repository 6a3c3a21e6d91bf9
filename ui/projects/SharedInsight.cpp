/*
 * Draws the card that sets the size of packages today against their size when shared: a picture, a
 * column of text and two bars, with a button that unfolds an explanation. Whether it is open lives
 * in the model: a click flips it there, the model's signal calls sync(), and sync() brings the
 * button and the explanation into line. The explanation mixes two text styles, so RunsText breaks
 * and draws it itself. Its size answers and its painting all go through place(), which keeps the
 * reserved height and the drawn lines in step.
 */
#include "ui/projects/SharedInsight.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/design/Accessible.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Env.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

// A paragraph: as many lines as it needs, never cut.
TextStyle paragraph(double size, Weight weight, const Color& color) {
    TextStyle s = textStyle(size, weight, color);
    s.maxLines = 0;
    s.elide = Elide::none;
    return s;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// The spring the explanation opens and closes with.
Curve howSpring() { return Curve::spring(0.35, 0.825); }

// A capsule from the leading edge, never narrower than 6 points.
class InsightBar : public QWidget {
public:
    InsightBar(double fraction, QColor color) : fraction_(fraction), color_(color) {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The floor of 6 could reach past a very narrow widget: at a width of 4 the bar is 4, not
        // 6.
        const double w = std::min<double>(width(), ProjectsText::barWidth(width(), fraction_));
        p.fillPath(Shape::capsule(QRectF(0, 0, w, 8)), color_);
    }

private:
    double fraction_;
    QColor color_;
};

// The name and the amount have fixed widths, so the bars of all rows start and end at the same
// places and their lengths can be compared. In the 210-point column, 52, 56 and two gaps of 8
// leave 86 for the bar; a fraction of 0.5 fills 43.
QWidget* barRow(const QString& label, double fraction, const Color& color, const QString& value) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* name = new Label(label, textStyle(11.5, Weight::regular, Palette::text2));
    name->setFixedWidth(52);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addWidget(new InsightBar(fraction, Colors::q(color)), 1, Qt::AlignVCenter);
    TextStyle figure = textStyle(12, Weight::semibold, Palette::text);
    figure.monoDigits = true;
    auto* amount = new Label(value, figure);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setFixedWidth(56);
    row->addWidget(amount, 0, Qt::AlignVCenter);
    return w;
}

}  // namespace

// ---- Hexagon and the illustration

QPainterPath Hexagon::path(const QRectF& r) {
    QPainterPath p;
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    // Clockwise from the top middle, with upright sides from a quarter to three quarters of the
    // height. An 18 by 20 box at (1, 6) has its tip at (10, 6) and its right side at x = 19 from y
    // = 11 to 21.
    p.moveTo(x + w / 2, y);
    p.lineTo(x + w, y + h * 0.25);
    p.lineTo(x + w, y + h * 0.75);
    p.lineTo(x + w / 2, y + h);
    p.lineTo(x, y + h * 0.75);
    p.lineTo(x, y + h * 0.25);
    p.closeSubpath();
    return p;
}

HexGraphic::HexGraphic(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(150, 64);
}

void HexGraphic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = Colors::q(Palette::blue);
    QPen outline(blue, 1.6);
    // Two columns of two, 20 apart so that 2 points stay between them, and a fifth centred between
    // the two rows: 21 lies midway between 6 and 36.
    for (const QPointF at : {QPointF(1, 6), QPointF(21, 6), QPointF(1, 36), QPointF(21, 36), QPointF(41, 21)}) {
        const QPainterPath hex = Hexagon::path(QRectF(at, QSizeF(18, 20)));
        p.fillPath(hex, Colors::q(Palette::blue, 0.18));
        p.strokePath(hex, outline);
    }
    QPen dashed(blue, 1.6, Qt::CustomDashLine, Qt::FlatCap);
    // Qt counts dash lengths in pen widths, so dividing by the width of 1.6 gives 3 points drawn
    // and 4 left out.
    dashed.setDashPattern({3 / 1.6, 4 / 1.6});
    p.setPen(dashed);
    p.drawLine(QPointF(66, 32), QPointF(106, 32));
    p.setPen(QPen(blue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(104, 27), QPointF(110, 32), QPointF(104, 37)}));
    // Centred on y = 32, the height of the arrow and the middle of the 64-point widget.
    const QPainterPath big = Hexagon::path(QRectF(118, 16, 28, 32));
    p.fillPath(big, Colors::q(Palette::blue, 0.30));
    p.strokePath(big, QPen(Colors::q(Palette::blueText), 2));
}

// ---- RunsText

RunsText::RunsText(std::vector<ProjectsText::Run> runs, const TextStyle& plain, const TextStyle& mono, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), plain_(plain), mono_(mono) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Drawn a piece at a time, read as the one paragraph it is.
    std::string whole;
    for (const auto& run : runs_) whole += run.text;
    Accessible::setText(this, QString::fromStdString(whole).simplified());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the size policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double RunsText::lineHeight() const {
    // The taller style sets the pitch for every line, whether or not it has mono text, so the
    // height is just lines times this.
    return std::max(Typeset::lineHeight(plain_), Typeset::lineHeight(mono_)) + plain_.lineSpacing;
}

// Cuts the runs into words, then sets them from left to right and gives each its x and line
// number. `lines`, if given, receives the line count, which is 0 when there are no words.
std::vector<RunsText::Piece> RunsText::place(double width, int* lines) const {
    // Words keep their trailing blank, so a line breaks after a blank only.
    std::vector<Piece> words;
    for (const auto& run : runs_) {
        const QString text = QString::fromStdString(run.text);
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != ' ') continue;
            words.push_back({text.mid(start, i - start + 1), run.mono});
            start = i + 1;
        }
        if (start < text.size()) words.push_back({text.mid(start), run.mono});
    }
    double x = 0;
    int line = 0;
    for (auto& word : words) {
        const TextStyle& style = word.mono ? mono_ : plain_;
        // The fit is measured without the trailing blank, so a word is not pushed down for a blank
        // nobody sees; the next word still starts after it. With a width of 100, a word at 64
        // measuring 36 stays, and one measuring 40 wraps.
        const double w = Typeset::width(style, word.text.trimmed());
        // The first word of a line is kept there even if it is too wide, as a new line would give
        // it no more room.
        if (x > 0 && x + w > width) {
            ++line;
            x = 0;
        }
        word.x = x;
        word.line = line;
        x += Typeset::width(style, word.text);
    }
    if (lines) *lines = words.empty() ? 0 : line + 1;
    return words;
}

QSize RunsText::sizeHint() const {
    int lines = 0;
    double w = 0;
    // A width no text reaches puts everything on one line, so the hint is the unwrapped paragraph.
    for (const auto& piece : place(1e9, &lines))
        w = std::max(w, piece.x + Typeset::width(piece.mono ? mono_ : plain_, piece.text));
    return {int(std::ceil(w)), int(std::ceil(lines * lineHeight()))};
}

QSize RunsText::minimumSizeHint() const { return {40, int(std::ceil(lineHeight()))}; }

int RunsText::heightForWidth(int width) const {
    int lines = 0;
    place(width, &lines);
    return int(std::ceil(lines * lineHeight()));
}

void RunsText::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Nested layouts may settle on a width the height was not asked for:
    // the paragraph is never cut short.
    const int wanted = heightForWidth(width());
    // A new minimum can bring another resize. At the same width the wanted height comes out equal,
    // and this test ends the round.
    if (minimumHeight() != wanted) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
}

void RunsText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double height = lineHeight();
    // The larger ascent gives plain and mono pieces of a line one common baseline and leaves room
    // above it for both.
    const double ascent = std::max(Typeset::ascent(plain_), Typeset::ascent(mono_));
    for (const auto& piece : place(width(), nullptr)) {
        const TextStyle& style = piece.mono ? mono_ : plain_;
        Typeset::drawLine(p, QPointF(piece.x, piece.line * height + ascent), style, piece.text);
    }
}

// ---- SharedInsight

SharedInsight::SharedInsight(AppModel& model, const SharedPackages& shared, QWidget* parent)
    : SpringBox(howSpring(), Qt::AlignTop, Follow::jump, parent), model_(model), shared_(shared) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(22);
    row->addWidget(new HexGraphic, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    // The column sits in the middle of the card's height.
    text->addStretch(1);
    text->addWidget(new Label(q(ProjectsText::insightHeadline(shared)), paragraph(14.5, Weight::semibold, Palette::text)));
    secondLine_ = new Label(q(ProjectsText::insightSecondLine(shared)), paragraph(12.5, Weight::regular, Palette::textSoft));
    text->addWidget(secondLine_);
    TextStyle plain = paragraph(12.5, Weight::regular, Palette::textSoft);
    plain.lineSpacing = 2;
    TextStyle mono = paragraph(11.5, Weight::regular, Palette::textChip);
    mono.design = Design::mono;
    auto* explanation = new QWidget;
    auto* padded = new QVBoxLayout(explanation);
    // The gap above the text belongs to this wrapper, so it goes away together with the
    // explanation when the wrapper is hidden.
    padded->setContentsMargins(0, 6, 0, 0);
    padded->addWidget(new RunsText(ProjectsText::insightExplanation(shared), plain, mono));
    text->addWidget(explanation);
    text->addStretch(1);
    explanation_ = explanation;
    row->addLayout(text, 1);
    row->addSpacing(0);

    auto* bars = new QWidget;
    bars->setFixedWidth(210);
    auto* column = new QVBoxLayout(bars);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(barRow("Today", 1, Palette::blue, q(Fmt::bytes(shared.today))));
    column->addWidget(barRow("Shared", ProjectsText::sharedFraction(shared), Palette::green, q(Fmt::bytes(shared.shared))));
    column->addSpacing(2);
    how_ = new SecondaryButton(q(ProjectsText::howButton(model.showHow())));
    column->addWidget(how_, 0, Qt::AlignRight);
    row->addWidget(bars, 0, Qt::AlignVCenter);

    // The click changes only the model. The card follows through showHowChanged, so it also
    // follows a change made elsewhere.
    connect(how_, &QAbstractButton::clicked, this, [this] { model_.setShowHow(!model_.showHow()); });
    connect(&model_, &AppModel::showHowChanged, this, [this] { sync(true); });
    sync(false);
}

void SharedInsight::sync(bool animated) {
    const bool open = model_.showHow();
    how_->setText(q(ProjectsText::howButton(open)));
    // The new caption may need another width, so the layout has to ask again.
    how_->updateGeometry();
    if (!explanation_) return;
    if (!animated || Env::rendering()) {
        explanation_->setVisible(open);
        refit(false);
        return;
    }
    // Asks whether the explanation is shown within the card, even if the card itself is off
    // screen, so a repeated signal starts no second motion.
    if (open == explanation_->isVisibleTo(this)) return;
    if (open) {
        Presence::insert(explanation_, Transition::opacity(), howSpring());
    } else {
        // Out of the layout at once, so the card shrinks while it fades,
        // under the line above it wherever that now stands.
        const auto below = [this] { return secondLine_->mapTo(this, QPoint(0, secondLine_->height())).y(); };
        // Measured before hide() and refit(), which can move the line above. If that line ends at
        // 50 and the text starts at 54, the gap is 4; should the line then end at 44, the fading
        // picture goes to 48.
        const int gap = explanation_->mapTo(this, QPoint(0, 0)).y() - below();
        // Taken while the explanation is still shown, since the picture stands in for it once it
        // is hidden.
        QWidget* still = Afterimage::fadeOut(explanation_, this, howSpring());
        explanation_->hide();
        refit(true);
        if (still) still->move(still->x(), below() + gap);
        return;
    }
    refit(true);
}

void SharedInsight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // The order counts: the panel colour lies under the faint blue wash, and the border comes last
    // so that neither fill covers it.
    Shape::fill(p, r, 14, Colors::q(Palette::panel));
    QLinearGradient wash(r.topLeft(), r.bottomLeft());
    wash.setColorAt(0, Colors::q(Palette::blue, 0.10));
    wash.setColorAt(1, Colors::q(Palette::blue, 0.04));
    Shape::fill(p, r, 14, wash);
    Shape::strokeInside(p, r, 14, 1, Colors::q(Palette::blue, 0.25));
}

}  // namespace kestrova
