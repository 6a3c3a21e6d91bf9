/*
 * Shows the outcome of a clean as a tinted card with a mark, up to three texts and two buttons.
 * The constructor builds the parts, and sync() then fills, shows or hides them from the stored
 * report and the model's present state. It runs again for a new report and for the model's disk
 * and Trash changes, so it must give the right card from any earlier state. The buttons act on the
 * model alone, and paintEvent() takes its colour from which mark is showing.
 */
#include "ui/clean/ReportBanner.h"

#include "app/AppModel.h"
#include "ui/clean/CleanSums.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Indicators.h"
#include "ui/design/Layouts.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrova {

ReportBanner::ReportBanner(AppModel& model, const CleanReport& report, QWidget* parent)
    : QWidget(parent), model_(model), report_(report) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    asHighAsItsLines(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 12);
    card_ = new QWidget;
    card_->setAttribute(Qt::WA_TranslucentBackground);
    outer->addWidget(card_);
    auto* h = new QHBoxLayout(card_);
    h->setContentsMargins(16, 12, 12, 12);
    h->setSpacing(14);
    // The check only where everything went.
    check_ = new CheckDisc(30, 16);
    alert_ = new AlertDisc(30, 16);
    h->addWidget(check_, 0, Qt::AlignVCenter);
    h->addWidget(alert_, 0, Qt::AlignVCenter);
    // The sentences and what failed each take the column's whole width and
    // the lines they need beside the buttons: neither gives way to the other.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    first_ = new Label({}, textStyle(15, Weight::semibold, Palette::text, true));
    TextStyle second = textStyle(12, Weight::regular, Palette::text2);
    second.maxLines = 0;
    second.balanced = true;
    second_ = new Label({}, second);
    TextStyle failed = textStyle(12, Weight::semibold, Palette::amber);
    failed.maxLines = 0;
    failures_ = new Label({}, failed);
    texts->addWidget(first_);
    texts->addWidget(second_);
    texts->addWidget(failures_);
    h->addLayout(texts, 1);
    tip_ = tip(failures_, {}, TipEdge::bottom);
    empty_ = new SecondaryButton(QStringLiteral("Empty Trash"));
    h->addWidget(empty_, 0, Qt::AlignVCenter);
    dismiss_ = new IconButton(QStringLiteral("xmark"), 10, Weight::bold, 24);
    dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
    h->addWidget(dismiss_, 0, Qt::AlignVCenter);

    // A second click while emptying is the model's to ignore: the button stays enabled.
    connect(empty_, &QAbstractButton::clicked, &model, &AppModel::emptyTrash);
    // The lambda holds the model and not the banner, so it still works if clearing the report
    // leads to the banner being deleted.
    connect(dismiss_, &QAbstractButton::clicked, &model, [&model] { model.setReport(std::nullopt); });
    // With this as context the connection ends with the banner. These two fields are what sync()
    // reads from the model: the free space and the busy state.
    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        if (f == AppModel::Field::disk || f == AppModel::Field::emptyingTrash) sync();
    });
    sync();
}

void ReportBanner::setReport(const CleanReport& report) {
    report_ = report;
    sync();
}

QString ReportBanner::firstLine() const { return first_->text(); }
QString ReportBanner::secondLine() const { return second_->text(); }
// The label keeps its old words when a later report has no failures, so its hidden flag decides,
// not its text.
QString ReportBanner::failures() const { return failures_->isHidden() ? QString() : failures_->text(); }
QString ReportBanner::failureTip() const { return CleanSums::bannerTip(report_.failures); }

void ReportBanner::sync() {
    first_->setText(CleanSums::resultTitle(report_));
    second_->setText(CleanSums::bannerSecond(report_, model_.disk().available));
    const bool failed = !report_.failures.empty();
    const bool all = CleanSums::allWent(report_);
    // Equal means the mark is about to change: all is true while the check is hidden, or false
    // while it shows. The test must come before setVisible(). The repaint is only queued here, so
    // it finds the new mark.
    if (all == check_->isHidden()) update();
    check_->setVisible(all);
    alert_->setVisible(!all);
    failures_->setVisible(failed);
    if (failed) {
        failures_->setText(CleanSums::failureTitle(report_));
        tip_->setText(failureTip());
        // What hovering shows is read out too.
        failures_->setAccessibleDescription(failureTip());
    }
    empty_->setVisible(report_.trashed >= 1);
    const bool busy = model_.emptyingTrash();
    empty_->setSymbol(busy ? QString() : QStringLiteral("trash"), 12);
    empty_->setSpinner(busy ? 10 : 0);
    empty_->setText(busy ? QStringLiteral("Emptying") : QStringLiteral("Empty Trash"));
    // The new words and symbol change the button's width, so the layout has to ask for its size
    // again.
    empty_->updateGeometry();
}

void ReportBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // card_ is a direct child, so its geometry is already in the banner's coordinates and the
    // outer margins stay unpainted.
    const QRectF r = QRectF(card_->geometry());
    // The card takes the colour of its mark.
    const auto tint = checked() ? Palette::green : Palette::amber;
    Shape::fill(p, r, 13, Colors::q(tint, 0.10));
    Shape::strokeInside(p, r, 13, 1, Colors::q(tint, 0.25));
}

}  // namespace kestrova
