/*
 * Builds an amber card that shows how far a scan has come, as a ring and a line of words. The
 * constructor lays out the parts once and connects the model's signal to sync(), which reads the
 * fraction and the progress from the model and pushes them into the ring and the line.
 * progressLine() does the wording from its arguments alone and reads no card state.
 */
#include "ui/window/CheckingCard.h"

#include "app/AppModel.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/design/Colors.h"
#include "ui/design/Indicators.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The ring on its soft amber disc.
class RingDisc : public QWidget {
public:
    // The disc takes the ring as its child and places it by hand: (58 - 34) / 2 = 12 centres it,
    // so a change of either size needs a new offset.
    explicit RingDisc(ProgressRing* ring) {
        setFixedSize(58, 58);
        ring->setParent(this);
        ring->setGeometry(12, 12, 34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::q(Palette::amber, 0.12));
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

QString CheckingCard::progressLine(const ScanProgress& progress, const QLocale& locale) {
    // The stage is tested before the count, so measuring shows its own figures however many
    // folders were looked at.
    if (progress.stage == ScanProgress::Stage::measuring)
        return QString("Measuring %1 of %2").arg(progress.done).arg(progress.total);
    if (progress.checked < 1) return "Starting";
    return locale.toString(progress.checked) + " folders looked at";
}

CheckingCard::CheckingCard(AppModel& model, QWidget* parent)
    : GlowCard(Colors::q(Palette::amber), 0.1, 0.22, parent), model_(model) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 18, 20, 18);
    h->setSpacing(20);
    ring_ = new ProgressRing(std::nullopt, 34, 3.5);
    h->addWidget(new RingDisc(ring_), 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    text->addStretch(1);
    text->addWidget(new Label(QString("Checking your ") + PlatformWords::computer, textStyle(20, Weight::bold, Palette::text)));
    TextStyle say = textStyle(13, Weight::regular, Palette::textSoft);
    say.lineSpacing = 2;
    say.maxLines = 0;
    text->addWidget(new Label("Kestrova is measuring caches, build folders and downloads. Suggestions show up here "
                              "when it is done.",
                              say));
    row_ = new QWidget;
    auto* r = new QHBoxLayout(row_);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(8);
    r->addWidget(new Skeleton(140, 6), 0, Qt::AlignVCenter);
    TextStyle lineStyle = textStyle(11.5, Weight::regular, Palette::text3);
    lineStyle.monoDigits = true;
    line_ = new Label({}, lineStyle);
    line_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
    r->addWidget(line_, 1);
    text->addWidget(row_);
    text->addStretch(1);
    h->addLayout(text, 1);

    connect(&model, &AppModel::scanProgressChanged, this, &CheckingCard::sync);
    // The signal brings later changes only; this first call shows a scan already under way.
    sync();
}

void CheckingCard::sync() {
    ring_->setFraction(model_.scanFraction());
    const auto& progress = model_.scanProgress();
    // Without progress the whole row hides, and the line keeps its last text unseen until progress
    // returns.
    row_->setVisible(progress.has_value());
    if (progress) line_->setText(progressLine(*progress));
}

}  // namespace kestrova
