/*
 * Shows a scan as three rows, each with a mark, a title and an optional detail on the right. New
 * progress goes through lines, which turns it into three step values, and each row's setStep takes
 * its own: it animates the tick when done flips, and apply then brings the spinner, labels and
 * layout into line. Both levels place their children by hand, so place runs again after a resize
 * or a change of content.
 */
#include "ui/design/ScanSteps.h"

#include "core/Motion.h"
#include "core/Palette.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Indicators.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

TextStyle titleStyle(const ScanStep& step) {
    TextStyle s;
    s.size = 13;
    s.weight = step.active ? Weight::semibold : Weight::regular;
    s.color = Colors::q(step.done || step.active ? Palette::text : Palette::text3);
    return s;
}

TextStyle detailStyle() {
    TextStyle s;
    s.size = 12;
    s.monoDigits = true;
    s.color = Colors::q(Palette::text3);
    s.elide = Elide::none;
    return s;
}

}  // namespace

// ---- ScanSteps

ScanSteps::ScanSteps(const ScanProgress& progress, QWidget* parent) : QWidget(parent), progress_(progress) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto steps = lines(progress);
    for (int i = 0; i < 3; ++i) rows_[i] = new ScanStepRow(steps[i], this);
    resize(sizeHint());
    place();
}

// With checked at 0 while finding, the first row is active; at 12 it is done and the second is
// active with "12 folders". Any other stage marks both done and makes the third active, with a
// detail such as "3 of 8". The third is never done, and the second keeps its folder count.
std::array<ScanStep, 3> ScanSteps::lines(const ScanProgress& progress, const QLocale& locale) {
    const bool finding = progress.stage == ScanProgress::Stage::finding;
    const int checked = progress.checked;
    std::array<ScanStep, 3> out;
    out[0].title = QStringLiteral("Caches and app data");
    out[0].done = !finding || checked > 0;
    out[0].active = !out[0].done && finding && checked == 0;
    out[1].title = QStringLiteral("Projects and build folders");
    out[1].done = !finding;
    out[1].active = !out[1].done && finding && checked >= 1;
    if (checked >= 1) out[1].detail = locale.toString(checked) + QStringLiteral(" folders");
    out[2].title = QStringLiteral("Measuring sizes");
    out[2].active = !finding;
    if (!finding) out[2].detail = QStringLiteral("%1 of %2").arg(progress.done).arg(progress.total);
    return out;
}

void ScanSteps::setProgress(const ScanProgress& progress) {
    if (progress == progress_) return;
    progress_ = progress;
    auto steps = lines(progress);
    for (int i = 0; i < 3; ++i) rows_[i]->setStep(steps[i]);
    updateGeometry();
    place();
}

QSize ScanSteps::sizeHint() const {
    int w = 0;
    for (auto* r : rows_) w = std::max(w, r->sizeHint().width());
    double h = 3 * ScanStepRow::rowHeight + 2 * lineSpacing;
    return {w, int(std::ceil(h))};
}

void ScanSteps::resizeEvent(QResizeEvent*) { place(); }

void ScanSteps::place() {
    double y = 0;
    for (auto* r : rows_) {
        // y keeps its fraction and is cut only here, so rounding does not add up from row to row.
        r->setGeometry(0, int(y), width(), int(ScanStepRow::rowHeight));
        y += ScanStepRow::rowHeight + lineSpacing;
    }
}

// ---- ScanStepRow

ScanStepRow::ScanStepRow(const ScanStep& step, QWidget* parent)
    : QWidget(parent), step_(step), done_(new Anim(step.done ? 1 : 0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(rowHeight));
    title_ = new Label(step.title, titleStyle(step), this);
    detail_ = new Label(step.detail.value_or(QString()), detailStyle(), this);
    detail_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    detail_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::snappy()));
    connect(done_, &Anim::changed, this, qOverload<>(&QWidget::update));
    apply();
}

void ScanStepRow::setStep(const ScanStep& step) {
    if (step == step_) return;
    bool wasDone = step_.done;
    step_ = step;
    // Only a flip of done moves the tick, in either direction; a new count alone leaves it still.
    if (step.done != wasDone) done_->to(step.done ? 1 : 0, Curve::of(Motion::bouncy()));
    apply();
}

// Clamped because a curve may overshoot its ends and paintEvent uses this as an opacity.
double ScanStepRow::doneAmount() const { return std::clamp(done_->value(), 0.0, 1.0); }

void ScanStepRow::apply() {
    bool spin = step_.active && !step_.done;
    if (spin && !spinner_) {
        spinner_ = new Spinner(13, Colors::q(Palette::amber), std::nullopt, this);
        // A child made after its parent is on screen stays hidden until shown.
        spinner_->show();
    } else if (!spin && spinner_) {
        delete spinner_;
        // Cleared because place and later calls test the pointer.
        spinner_ = nullptr;
    }
    title_->setStyle(titleStyle(step_));
    title_->setText(step_.title);
    detail_->setText(step_.detail.value_or(QString()));
    detail_->setVisible(step_.detail.has_value());
    updateGeometry();
    place();
    update();
}

QSize ScanStepRow::sizeHint() const {
    // minGap is counted even without a detail, matching the room place holds back on the right.
    double w = markBox + spacing + Typeset::width(title_->style(), step_.title) + spacing + minGap;
    if (step_.detail) w += spacing + Typeset::width(detail_->style(), *step_.detail);
    return {int(std::ceil(w)), int(rowHeight)};
}

void ScanStepRow::resizeEvent(QResizeEvent*) { place(); }

void ScanStepRow::place() {
    const double cy = height() / 2.0;
    if (spinner_)
        spinner_->move(int((markBox - spinner_->width()) / 2), int(std::round(cy - spinner_->height() / 2.0)));
    double x = markBox + spacing;
    double detailW = step_.detail ? std::ceil(Typeset::width(detail_->style(), *step_.detail)) : 0;
    // Where the title must end: a detail 40 wide holds back 40 plus two spacings and minGap, the
    // same sum sizeHint adds after the title.
    double right = width() - (step_.detail ? detailW + spacing + minGap + spacing : minGap + spacing);
    QSize th = title_->sizeHint();
    // A row too narrow gives the title zero width rather than a negative one.
    title_->setGeometry(int(x), int(std::round(cy - th.height() / 2.0)), std::max(0, int(right - x)), th.height());
    QSize dh = detail_->sizeHint();
    // One pixel wider to the left than the rounded-up text: in a row 300 wide, a detail 40 wide
    // spans 259 to 300.
    detail_->setGeometry(int(width() - detailW - 1), int(std::round(cy - dh.height() / 2.0)), int(detailW) + 1,
                         dh.height());
}

void ScanStepRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box(0, (height() - markBox) / 2, markBox, markBox);
    double t = doneAmount();
    // Only a waiting step has the empty ring, as an active one has its spinner there; if done is
    // taken back, the ring fades in while the tick fades out.
    if (!step_.active && !step_.done && t < 1) {
        p.setOpacity(1 - t);
        Shape::strokeInside(p, box, markBox / 2, 1.5, QColor::fromRgbF(1, 1, 1, 0.18f));
    }
    if (t > 0) {
        p.setOpacity(t);
        Shape::fill(p, box, markBox / 2, Colors::q(Palette::green, 0.18));
        double g = 9 / 0.82;  // a symbol of 9 points
        QRectF gb(box.center().x() - g / 2, box.center().y() - g / 2, g, g);
        Glyphs::paint(p, gb, QStringLiteral("checkmark"), Colors::q(Palette::green), Weight::heavy);
    }
}

}  // namespace kestrova
