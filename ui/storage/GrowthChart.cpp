/*
 * Draws the growth chart and keeps it in step with the report and the model. A new report first
 * sets the axis scale, then the number of bars, then their places, and sync() then hands each bar
 * its day, selection and label. A clicked bar just writes its index to the model; the model's
 * signal leads back to sync(), which tells the bars whether they are selected. The plot reads the
 * chart's own vector of bars, so place() has to run after that vector changes.
 */
#include "ui/storage/GrowthChart.h"

#include "app/AppModel.h"
#include "ui/clean/Legend.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Env.h"
#include "ui/design/Indicators.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/storage/GrowthLogic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

using GrowthLogic::plotHeight;

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr double sizeColumn = 44;
constexpr double sizeGap = 6;
constexpr double barGap = 4;

// Column i of n in a bar area `width` wide starting at x0.
QRectF column(double x0, double width, int n, int i, double height) {
    // The n columns share what the n - 1 gaps leave over: 400 points for 7 days give (400 - 24) /
    // 7, about 53.7 each, and column 1 starts 57.7 after x0. An area narrower than its gaps gives
    // width 0 instead of a negative one.
    const double w = std::max((width - barGap * (n - 1)) / n, 0.0);
    return {x0 + i * (w + barGap), 0, w, height};
}

// A rectangle whose top corners are rounded by `top` and bottom ones by
// `bottom` (each at most half the shorter side).
QPainterPath unevenRounded(const QRectF& r, double top, double bottom) {
    // Keeps the two arcs of a side from overlapping on a low bar: at 26 by 3 points the limit is
    // 1.5, so a top radius of 4 becomes 1.5 while a bottom radius of 1 stays.
    const double limit = std::min(r.width(), r.height()) / 2;
    top = std::clamp(top, 0.0, limit);
    bottom = std::clamp(bottom, 0.0, limit);
    QPainterPath p;
    p.moveTo(r.left() + top, r.top());
    p.lineTo(r.right() - top, r.top());
    // Qt counts arc angles counter-clockwise from three o'clock, so starting at 90 and sweeping
    // -90 turns the corner clockwise. The outline runs clockwise from the top left, and each arc
    // must start where the line before it ended.
    p.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    p.lineTo(r.right(), r.bottom() - bottom);
    p.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    p.lineTo(r.left() + bottom, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    p.lineTo(r.left(), r.top() + top);
    p.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    p.closeSubpath();
    return p;
}

// The size column, the gridlines and the bars' places.
class Plot : public QWidget {
public:
    // Keeps a reference to the chart's vector, not a copy, so bars added or removed later are seen
    // here without another call.
    explicit Plot(std::vector<DayBar*>& bars, QWidget* baseline) : bars_(bars), baseline_(baseline) {
        setFixedHeight(int(plotHeight));
    }
    void setLabels(std::array<std::string, 3> labels) {
        labels_ = std::move(labels);
        update();
    }
    // Must run after the vector changes and after a resize; the bars have no layout that would
    // move them.
    void place() {
        const int n = int(bars_.size());
        const double x0 = sizeColumn + sizeGap, w = width() - x0;
        // toRect() rounds to whole pixels, so neighbouring columns may differ by a pixel in width
        // or gap.
        for (int i = 0; i < n; ++i) bars_[i]->setGeometry(column(x0, w, n, i, plotHeight).toRect());
        baseline_->setGeometry(QRectF(x0, plotHeight - 1, w, 1).toRect());
        // A bar created later stacks above its older siblings and would cover the line, so the
        // line is raised again each time.
        baseline_->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TextStyle s = textStyle(10.5, Weight::regular, Palette::text4);
        for (int i = 1; i <= 3; ++i) {
            // 37.5 is a quarter of the plot height, counted up from the bottom: label 1 belongs to
            // the line at 112.5 and starts at 105.5, the 7 points moving the text up so that it
            // sits beside its line.
            const double top = plotHeight - 37.5 * i - 7;
            Typeset::draw(p, QRectF(0, top, sizeColumn, Typeset::lineHeight(s)), s, q(labels_[i - 1]),
                          Qt::AlignRight | Qt::AlignTop);
        }
        // Four bands, each opening with a line; the first one's is clear.
        const QColor line = Colors::q(Palette::line);
        const double x0 = sizeColumn + sizeGap;
        // Lines at 37.5, 75 and 112.5 from the top, the same heights that the size labels reach
        // from the bottom.
        for (int band = 1; band < 4; ++band) p.fillRect(QRectF(x0, band * plotHeight / 4, width() - x0, 1), line);
    }

private:
    std::vector<DayBar*>& bars_;
    QWidget* baseline_;
    std::array<std::string, 3> labels_;
};

// The line at the foot of the bars. It is a widget of its own because child widgets paint over
// their parent, so a line drawn by the plot would vanish behind the bars.
class Baseline : public QWidget {
public:
    // The line lies on top of the bars, so without this it would take hovers and clicks along
    // their bottom edge.
    Baseline() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::hex(0x33353D)); }
};

// The day names under the bars, each centred in its bar's column.
class DayLabels : public QWidget {
public:
    DayLabels() { setFixedHeight(int(std::ceil(Typeset::lineHeight(style(false))))); }
    static TextStyle style(bool bold) {
        return bold ? textStyle(11, Weight::semibold, Palette::text) : textStyle(11, Weight::regular, Palette::text4);
    }
    // `bold` is an index into `texts`, or -1 when no day is selected.
    void set(QStringList texts, int bold) {
        texts_ = std::move(texts);
        bold_ = bold;
        update();
    }
    const QStringList& texts() const { return texts_; }
    int bold() const { return bold_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int n = int(texts_.size());
        const double x0 = sizeColumn + sizeGap;
        for (int i = 0; i < n; ++i) {
            const TextStyle s = style(i == bold_);
            // Uses the same start and column formula as the plot, so names and bars line up as
            // long as both widgets have the same width.
            Typeset::draw(p, column(x0, width() - x0, n, i, height()), s, texts_[i], Qt::AlignCenter);
        }
    }

private:
    QStringList texts_;
    int bold_ = -1;
};

}  // namespace

// Selection wins over hover: a selected day stays at 0.09 when the pointer enters it.
double DayBar::highlightFor(bool selected, bool hover) { return selected ? 0.09 : hover ? 0.05 : 0; }

DayBar::DayBar(AppModel& model, int index, QWidget* parent)
    : QAbstractButton(parent), model_(model), index_(index), highlight_(new Anim(0, this)), grow_(new Anim(0, this)) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    hint_ = tip(this, {}, TipEdge::top);
    connect(highlight_, &Anim::changed, this, qOverload<>(&QWidget::update));
    connect(grow_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // The bar doesn't mark itself selected. It changes the model, and the mark arrives through
    // setDay().
    connect(this, &QAbstractButton::clicked, this, [this] { model_.setWeekDay(index_); });
}

// The first call jumps to the right highlight, so a chart that opens with a selected day doesn't
// fade it in. Later calls animate only when the selection changed, which leaves a running hover
// fade alone when just the data is new.
void DayBar::setDay(const GrowthDay& day, double top, bool selected, Date now) {
    heights_ = GrowthLogic::barHeights(day, top);
    hint_->setText(q(GrowthLogic::dayTip(day, now)));
    setAccessibleName(q(GrowthLogic::accessibleName(day)));
    const bool changed = selected != selected_;
    selected_ = selected;
    if (!placed_) {
        placed_ = true;
        highlight_->jump(highlightFor(selected_, hover_));
    } else if (changed) {
        highlight_->to(highlightFor(selected_, hover_), GrowthChart::clickSpring());
    }
    update();
}

void DayBar::setHovered(bool on) {
    if (on == hover_) return;
    hover_ = on;
    highlight_->to(highlightFor(selected_, hover_), Curve::easeOut(0.18));
}

double DayBar::highlight() const { return highlight_->value(); }

double DayBar::grown() const { return grow_->value(); }

void DayBar::showEvent(QShowEvent* e) {
    QAbstractButton::showEvent(e);
    // The rise starts once per bar, so hiding and showing the chart again doesn't replay it. Bar 6
    // starts 0.21 s after bar 0.
    if (rising_) return;
    rising_ = true;
    // Pictures show the bars risen.
    if (Env::rendering())
        grow_->jump(1);
    else
        grow_->run(0, 1, Curve::spring(0.55, 0.8), index_ * 0.035);
}

void DayBar::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    setHovered(true);
}

void DayBar::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    setHovered(false);
}

void DayBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (const double a = highlight(); a > 0.001) Shape::fill(p, r, columnRadius, QColor(255, 255, 255, int(a * 255)));
    double total = 0;
    for (double h : heights_) total += h;
    const double g = grown();
    // Nothing to draw for an empty day or before the rise begins; a scale of 0 would also flatten
    // the painter's transform.
    if (total <= 0 || g <= 0) return;
    const double bottom = r.bottom();
    const QRectF stack((r.width() - stackWidth) / 2, bottom - total, stackWidth, total);
    // Scales about the bottom edge: the foot stays where it is, and a stack 100 points high at 0.5
    // reaches 50 points up.
    p.translate(0, bottom);
    p.scale(1, g);
    p.translate(0, -bottom);
    // Each bucket fills its band of the rounded stack (a rectangle clip is
    // far cheaper to paint than a path clip).
    const QPainterPath shape = unevenRounded(stack, 4, 1);
    // Walks up from the foot, moving y by each bucket's height. An empty bucket is skipped and
    // leaves no gap.
    double y = bottom;
    for (GrowthBucket b : GrowthBucketInfo::allCases) {
        const double h = heights_[static_cast<std::size_t>(GrowthBucketInfo::raw(b))];
        if (h <= 0) continue;
        // Each call replaces the previous clip instead of narrowing it, which lets the next band
        // show. The clip follows the painter's scale, so bands and outline rise together; the
        // extra point on each side keeps the sides uncut.
        p.setClipRect(QRectF(stack.left() - 1, y - h, stackWidth + 2, h));
        p.fillPath(shape, Colors::q(GrowthLogic::bucketColor(b)));
        y -= h;
    }
}

GrowthChart::GrowthChart(AppModel& model, const Clock& clock, GrowthReport report, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    panel(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 10);
    v->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new Label("New files each day", textStyle(13.5, Weight::semibold, Palette::text)), 0,
                       Qt::AlignVCenter);
    heading->addWidget(new InfoTip("Files created that day that are still on disk. Packages linked from a shared "
                                   "store keep their old dates, so those installs show up smaller. Click a day "
                                   "for details.",
                                   TipEdge::bottom),
                       0, Qt::AlignVCenter);
    spinner_ = new Spinner(10);
    heading->addWidget(spinner_, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    for (GrowthBucket b : GrowthBucketInfo::allCases)
        heading->addWidget(new Legend(Colors::q(GrowthLogic::bucketColor(b)), std::nullopt,
                                      q(std::string(GrowthBucketInfo::title(b))), {}),
                           0, Qt::AlignVCenter);
    v->addLayout(heading);

    // Created before the plot, which stores the pointer, and then made its child so that it shares
    // the bars' coordinates and is deleted with the plot.
    baseline_ = new Baseline;
    auto* plot = new Plot(bars_, baseline_);
    baseline_->setParent(plot);
    plot_ = plot;
    v->addWidget(plot_);
    labels_ = new DayLabels;
    v->addWidget(labels_);

    connect(&model, &AppModel::weekDayChanged, this, [this] { sync(); });
    connect(&model, &AppModel::growthRunningChanged, this, [this] { sync(); });
    // Comes last because it uses the plot, the labels and the spinner made above.
    setReport(std::move(report));
}

// The scale has to be known before the labels and bars use it, and the number of bars must match
// the days before sync() indexes them. Bars that stay keep their record of having risen.
void GrowthChart::setReport(GrowthReport report) {
    report_ = std::move(report);
    scale_ = GrowthLogic::scale(report_);
    static_cast<Plot*>(plot_)->setLabels(GrowthLogic::sizeLabels(scale_));
    const std::size_t n = report_.days.size();
    // Bars are removed and added only at the end, so a bar's fixed index keeps matching its place
    // in the vector and its day.
    while (bars_.size() > n) {
        delete bars_.back();
        bars_.pop_back();
    }
    while (bars_.size() < n) {
        auto* bar = new DayBar(model_, int(bars_.size()), plot_);
        bars_.push_back(bar);
        // A child added to a parent already on screen stays hidden until shown. If the parent
        // isn't visible yet, the show event, and with it the rise, waits for the parent.
        bar->show();
    }
    static_cast<Plot*>(plot_)->place();
    sync();
}

// Expects one bar per day of the report. The time is read once, so that every day is compared with
// the same moment even around midnight.
void GrowthChart::sync() {
    spinner_->setVisible(model_.growthRunning());
    const Date now = clock_.now();
    const auto selected = GrowthLogic::selectedIndex(model_.weekDay(), report_.days.size());
    QStringList texts;
    for (std::size_t i = 0; i < report_.days.size(); ++i) {
        const GrowthDay& day = report_.days[i];
        bars_[i]->setDay(day, scale_, selected && int(i) == *selected, now);
        texts << q(GrowthLogic::label(day.date, int(i), now));
    }
    // A report without days has no selection and passes -1, which matches no label.
    static_cast<DayLabels*>(labels_)->set(texts, selected.value_or(-1));
}

QStringList GrowthChart::dayLabels() const { return static_cast<DayLabels*>(labels_)->texts(); }

int GrowthChart::boldLabel() const { return static_cast<DayLabels*>(labels_)->bold(); }

}  // namespace kestrova
