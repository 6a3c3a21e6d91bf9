/*
 * Lays out a scrolling column whose header and runway stay, while the part below them swaps
 * between a card and a report. Two signals of the model lead to sync(), which reads the model's
 * current state and picks showReport() or showCard(). Each of these first drops what the other put
 * up, so the two never show together. The parts that come and go are held in QPointers, which are
 * null while a part is not on the page.
 */
#include "ui/storage/WeekView.h"

#include "app/AppModel.h"
#include "ui/design/Buttons.h"
#include "ui/design/Entrance.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"
#include "ui/storage/DayPanels.h"
#include "ui/storage/GrowthChart.h"
#include "ui/storage/RunwayPanel.h"
#include "ui/design/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// Where the card or the report sits in the column: after the header and
// the runway.
constexpr int lowerAt = 2;

// Out of the page now, deleted once the event that led here is over (the
// card's own button may be what was clicked).
template <class W>
void drop(QPointer<W>& w) {
    // The widget stays in the layout, hidden and given no room, until the event loop deletes it.
    // Clearing the pointer now lets the caller see it as gone and build a new one at once.
    if (!w) return;
    w->hide();
    w->deleteLater();
    w = nullptr;
}

}  // namespace

WeekView::WeekView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    // A thin overlay-style bar, as the platform draws scroll indicators. The
    // style sheet stays on the bar: on the page it would be asked about
    // every view painted there.
    makeThin(scroll_->verticalScrollBar());
    FocusRing::around(scroll_);
    scroll_->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* page = new QWidget;
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(22, 20, 22, 20);
    column_->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(new Label("This week", textStyle(22, Weight::bold, Palette::text)));
    header->addWidget(new Label("Where your space went, and how long the rest will last.",
                                textStyle(13, Weight::regular, Palette::text2)));
    column_->addLayout(header);

    runway_ = new RunwayPanel(model, monitor, clock);
    stagger(runway_, 1);
    column_->addWidget(runway_);
    // The stretch takes the spare height and keeps the content at the top. With the header at 0
    // and the runway at 1, parts inserted later at lowerAt go before it.
    column_->addStretch(1);
    setUnfilledWidget(scroll_, page);

    connect(&model, &AppModel::growthChanged, this, [this] { sync(); });
    connect(&model, &AppModel::growthRunningChanged, this, [this] { sync(); });
    // The signals tell of changes only, so the state the model already has is shown by hand.
    sync();
}

GrowthChart* WeekView::chart() const { return chart_; }
DayPanel* WeekView::dayPanel() const { return day_; }
BiggestPanel* WeekView::biggest() const { return biggest_; }
SecondaryButton* WeekView::measureButton() const { return measure_; }
Spinner* WeekView::cardSpinner() const { return cardSpinner_; }

void WeekView::sync() {
    // A report wins over a running measurement: while a new one is made, the old chart stays and
    // no spinner card appears.
    if (model_.growth())
        showReport();
    else
        showCard(model_.growthRunning());
}

void WeekView::showCard(bool running) {
    drop(chart_);
    drop(details_);
    // Both are children of the details widget just dropped and live until it is deleted. They are
    // cleared by hand so that dayPanel() and biggest() stop returning them now.
    day_ = nullptr;
    biggest_ = nullptr;
    // Both signals lead here, so the same state can come twice; the card is then kept, with its
    // button or spinner.
    if (card_ && cardRunning_ == running) return;
    drop(card_);
    measure_ = nullptr;
    cardSpinner_ = nullptr;
    cardRunning_ = running;

    auto* card = new QWidget;
    panel(card);
    card->setMinimumHeight(160);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    const TextStyle line = textStyle(13, Weight::regular, Palette::text2);
    if (running) {
        cardSpinner_ = new Spinner(14);
        row->addWidget(cardSpinner_, 0, Qt::AlignVCenter);
        row->addWidget(
            new Label("Measuring the files made in the last 14 days. This takes a minute or two, in the background.",
                      line),
            0, Qt::AlignVCenter);
    } else {
        row->addWidget(new Label("Kestrova has not measured the last 14 days yet.", line), 0, Qt::AlignVCenter);
        measure_ = new SecondaryButton("Measure now");
        row->addWidget(measure_, 0, Qt::AlignVCenter);
        connect(measure_, &QAbstractButton::clicked, &model_, [this] { model_.refreshGrowth(); });
    }
    row->addStretch(1);
    card_ = card;
    column_->insertWidget(lowerAt, card);
}

void WeekView::showReport() {
    drop(card_);
    measure_ = nullptr;
    cardSpinner_ = nullptr;
    const GrowthReport& report = *model_.growth();
    if (chart_) {
        // Bars keep their places; the panels follow the new report.
        chart_->setReport(report);
        // The chart and the two panels are made and dropped together, so a chart means both panels
        // are there too.
        day_->setReport(report);
        biggest_->setReport(report);
        return;
    }
    chart_ = new GrowthChart(model_, clock_, report);
    stagger(chart_, 2);
    column_->insertWidget(lowerAt, chart_);

    auto* details = new QWidget;
    auto* row = new QHBoxLayout(details);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    day_ = new DayPanel(model_, clock_, report);
    biggest_ = new BiggestPanel(report);
    // The two share the row equally, whatever their contents ask for.
    for (QWidget* w : {static_cast<QWidget*>(day_), static_cast<QWidget*>(biggest_)}) {
        // Ignored leaves the size hint out and the equal stretch does the rest: a row 612 wide,
        // less the 12 between, gives 300 to each.
        w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(w, 1, Qt::AlignTop);
    }
    stagger(details, 3);
    details_ = details;
    column_->insertWidget(lowerAt + 1, details);
}

}  // namespace kestrova
