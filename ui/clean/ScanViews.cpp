/*
 * Shows a running scan either as a slim strip or as a full body with a big ring and a checklist.
 * Each view takes its words from the ScanProgress passed to setProgress() but asks the model for
 * the fraction done, so the model has to be up to date before that call. The fraction then sets
 * the target of an Anim, whose changes trigger the repaints. In the full body a missing fraction
 * swaps the arc for a spinner.
 */
#include "ui/clean/ScanViews.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/clean/CleanText.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/ScanSteps.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// One curve serves the numbers, the line, the arc and the fade, so they move at the same pace.
Curve smooth() { return Curve::of(Motion::smooth()); }

}  // namespace

// ---- UpdatingBar

UpdatingBar::UpdatingBar(AppModel& model, const ScanProgress& progress, QWidget* parent)
    : QWidget(parent), model_(model), line_(new Anim(CleanText::lineFraction(model.scanFraction()), this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(barHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 0, 20, 0);
    h->setSpacing(10);
    ring_ = new ProgressRing(model.scanFraction(), 14, 2);
    h->addWidget(ring_);
    h->addWidget(new Label("Updating sizes", textStyle(12.5, Weight::semibold, Palette::text)));
    detail_ = new Label(CleanText::updatingDetail(progress), textStyle(12, Weight::regular, Palette::text3, true));
    detail_->setContentTransition(ContentTransition::numeric, smooth());
    h->addWidget(detail_);
    // The spacer takes the spare width and holds the reminder and Stop at the right. Its 10 is a
    // wish, not a floor: an expanding spacer may shrink.
    h->addItem(new QSpacerItem(10, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    h->addWidget(new Label("You can still clear what is ticked", textStyle(11.5, Weight::regular, Palette::text3)));
    stop_ = new LinkButton("Stop", Colors::q(Palette::text2), 12);
    stop_->setAccessibleName("Stop scanning");
    h->addWidget(stop_);
    connect(stop_, &QAbstractButton::clicked, &model, [&model] { model.cancelScan(); });
    // line_ was created at the present fraction, so the strip opens with the line in place and
    // does not run up from zero.
    connect(line_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

void UpdatingBar::setProgress(const ScanProgress& progress) {
    const auto fraction = model_.scanFraction();
    ring_->setFraction(fraction);
    detail_->setText(CleanText::updatingDetail(progress));
    const double line = CleanText::lineFraction(fraction);
    // Compared with the target, not the value: at 0.4 on the way to 0.5, another report of 0.5
    // lets the animation run on instead of restarting it.
    if (line != line_->target()) line_->to(line, smooth());
}

double UpdatingBar::line() const { return line_->value(); }

QSize UpdatingBar::sizeHint() const { return {QWidget::sizeHint().width(), int(barHeight)}; }

void UpdatingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::q(Palette::amber, 0.05));
    // The clamp keeps the line within the strip whatever the animation yields. At a width of 800 a
    // value of 0.25 gives a line of 200.
    const double w = width() * std::clamp(line_->value(), 0.0, 1.0);
    const QRectF line(0, height() - 2, w, 2);
    // The gradient spans the drawn part, not the strip, so the full amber sits at the moving tip.
    QLinearGradient g(line.topLeft(), line.topRight());
    g.setColorAt(0, Colors::q(Palette::amber, 0.2));
    g.setColorAt(1, Colors::q(Palette::amber));
    p.fillRect(line, g);
}

// ---- ScanningView

// The track, the arc and whatever sits in the middle.
class ScanningView::RingBlock : public QWidget {
public:
    RingBlock(const ScanningView& view, QWidget* parent) : QWidget(parent), view_(view) {
        setFixedSize(int(ringSize), int(ringSize));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen paints half its width on each side of the path. Taking 4.5 off each side of 128
        // leaves a box of 119, and the stroke's outer edge just meets the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(ringLine / 2, ringLine / 2, -ringLine / 2, -ringLine / 2);
        p.setPen(QPen(Colors::q(Palette::track), ringLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
        const auto arc = view_.arc();
        // With no fraction the track stays alone, and the spinner above it shows the activity.
        if (!arc) return;
        QPen pen(QBrush(arcGradient(box.center())), ringLine, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(Shape::trimmedCircle(box, 0, std::clamp(*arc, 0.0, 1.0)));
    }

private:
    const ScanningView& view_;
};

QConicalGradient ScanningView::arcGradient(const QPointF& centre) {
    // Qt turns counter-clockwise from its start angle: 90 degrees is 12
    // o'clock, and a clockwise fraction f sits at position 1 - f.
    QConicalGradient g(centre, 90);
    // So f = 0.25, at 3 o'clock, sits at 0.75, three quarters of the way to amberBottom.
    g.setColorAt(0, Colors::q(Palette::amberTop));
    g.setColorAt(1, Colors::q(Palette::amberBottom));
    return g;
}

ScanningView::ScanningView(AppModel& model, const ScanProgress& progress, QWidget* parent)
    : QWidget(parent), model_(model), progress_(progress), arc_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(22);
    v->addStretch(1);

    ring_ = new RingBlock(*this, this);
    // The spinner is a child of the ring but in no layout, hence the geometry set by hand. Being
    // created before the broom and the count joins the ring, it lies beneath them.
    spinner_ = new Spinner(ringSize, Colors::q(Palette::amber), ringLine, ring_);
    spinner_->setGeometry(0, 0, int(ringSize), int(ringSize));
    auto* centre = new QVBoxLayout(ring_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    broom_ = new Glyph("custom.broom", 34, Colors::q(Palette::amber));
    centre->addWidget(broom_, 0, Qt::AlignCenter);
    foundBlock_ = new QWidget;
    auto* found = new QVBoxLayout(foundBlock_);
    found->setContentsMargins(0, 0, 0, 0);
    found->setSpacing(2);
    found_ = new Label({}, textStyle(24, Weight::bold, Palette::text, true));
    found_->setAlignment(Qt::AlignCenter);
    found_->setContentTransition(ContentTransition::numeric, smooth());
    found->addWidget(found_, 0, Qt::AlignHCenter);
    auto* soFar = new Label("found so far", textStyle(11.5, Weight::regular, Palette::text3));
    soFar->setAlignment(Qt::AlignCenter);
    found->addWidget(soFar, 0, Qt::AlignHCenter);
    centre->addWidget(foundBlock_, 0, Qt::AlignCenter);
    v->addWidget(ring_, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* heading = new Label("Looking for space you can free", textStyle(18, Weight::semibold, Palette::text));
    heading->setAlignment(Qt::AlignCenter);
    texts->addWidget(heading, 0, Qt::AlignHCenter);
    TextStyle stepStyle = textStyle(12.5, Weight::regular, Palette::text3);
    stepStyle.elide = Elide::middle;
    step_ = new Label({}, stepStyle);
    step_->setAlignment(Qt::AlignCenter);
    // A fixed width with the middle elided keeps the centred column still while step texts of
    // different lengths come and go.
    step_->setFixedWidth(int(stepWidth));
    texts->addWidget(step_, 0, Qt::AlignHCenter);
    v->addLayout(texts);

    auto* card = new QWidget;
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 16, 18, 16);
    steps_ = new ScanSteps(progress);
    steps_->setFixedWidth(340);
    cardLayout->addWidget(steps_);
    panel(card);
    v->addWidget(card, 0, Qt::AlignHCenter);
    v->addStretch(1);

    connect(arc_, &Anim::changed, ring_, qOverload<>(&QWidget::update));
    // A view opened in mid-scan shows the present arc at once; later changes ease through
    // setProgress().
    if (const auto f = model.scanFraction()) arc_->jump(CleanText::arcFraction(*f));
    apply();
}

std::optional<double> ScanningView::arc() const {
    // The model decides, since arc_ keeps its last value after the fraction has gone. If a
    // fraction returns, the arc moves on from that value.
    if (!model_.scanFraction()) return std::nullopt;
    return arc_->value();
}

void ScanningView::setProgress(const ScanProgress& progress) {
    progress_ = progress;
    if (const auto f = model_.scanFraction()) {
        const double target = CleanText::arcFraction(*f);
        if (target != arc_->target()) arc_->to(target, smooth());
    }
    steps_->setProgress(progress);
    apply();
}

void ScanningView::apply() {
    const bool spinning = !model_.scanFraction().has_value();
    spinner_->setVisible(spinning);
    const bool found = progress_.found >= 1;
    // The first bytes found take the broom's place with a fade.
    QWidget* shown = found ? foundBlock_ : static_cast<QWidget*>(broom_);
    QWidget* gone = found ? static_cast<QWidget*>(broom_) : foundBlock_;
    // Hidden first, so the broom and the count do not both take room in the centre layout.
    gone->hide();
    // The fade runs only when the block was hidden and the view is on screen. During construction
    // isVisible() is false, so the block is simply shown, and on later reports it is no longer
    // hidden, so the fade does not repeat.
    if (shown->isHidden() && isVisible()) Presence::insert(shown, Transition::opacity(), smooth());
    else shown->show();
    if (found) found_->setText(QString::fromStdString(Fmt::bytes(progress_.found)));
    step_->setText(CleanText::stepLine(progress_));
    // arc() can switch between none and a value without arc_ moving, so the ring is repainted here
    // as well.
    ring_->update();
}

}  // namespace kestrova
