/*
 * Builds the Speed tab as one scrolling page of three stacked regions and keeps its status pill up
 * to date. The constructor creates the widgets once and hands the model, monitor and clock on to
 * the panels that need them. After that this class acts only in refresh(), which the monitor's two
 * signals call, and which replaces the pill when its wording changes. The monitor is held by
 * reference and must outlive the view.
 */
#include "ui/speed/SpeedView.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/PlatformWords.h"
#include "ui/design/Colors.h"
#include "ui/design/Entrance.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Icons.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/speed/CausesPanel.h"
#include "ui/speed/RunText.h"
#include "ui/speed/SpeedText.h"
#include "ui/speed/VitalCard.h"
#include "ui/speed/WhoPanel.h"
#include "ui/design/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// The fixes note's faint green card.
class NoteCard : public QWidget {
public:
    // Installing the layout on this widget makes the card the parent of what is added to it. The
    // text takes the stretch, so it gets the width the icon leaves.
    NoteCard() {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(16, 13, 16, 13);
        h->setSpacing(12);
        h->addWidget(new IconTile("checkmark.shield", Colors::q(Palette::green), 24));
        TextStyle lead = textStyle(12, Weight::semibold, Palette::text);
        TextStyle rest = textStyle(12, Weight::regular, Palette::textSoft);
        lead.maxLines = rest.maxLines = 0;
        h->addWidget(new RunText({{SpeedText::noteLead, lead}, {SpeedText::noteRest, rest}}, 2), 1);
        h->addStretch(0);
    }

protected:
    // The fill goes down first and the border over it; both use radius 14 so that their corners
    // match.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF r(rect());
        Shape::fill(p, r, 14, Colors::q(Palette::green, 0.05));
        Shape::strokeInside(p, r, 14, 1, Colors::q(Palette::green, 0.18));
    }
};

}  // namespace

SpeedView::SpeedView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QScrollArea(parent), monitor_(monitor) {
    setFrameShape(QFrame::NoFrame);
    // With no sideways bar the page has to fit the width of the view, which setWidgetResizable
    // below sees to by resizing the page along with it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    // A thin overlay-style bar, as the platform draws scroll indicators.
    makeThin(verticalScrollBar());
    FocusRing::around(this);

    // The widgets below are created without a parent; adding them to a layout that is installed on
    // a widget passes ownership to that widget.
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(22, 20, 22, 20);
    v->setSpacing(12);

    // Region 1: title and status, no entrance of its own.
    header_ = new QWidget;
    auto* hh = new QHBoxLayout(header_);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(24);
    auto* titles = new QWidget;
    auto* tv = new QVBoxLayout(titles);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(5);
    tv->addWidget(new Label("Speed", textStyle(22, Weight::bold, Palette::text)));
    tv->addWidget(new Label(QString("What is slowing your ") + PlatformWords::computer + " right now, and what really fixes it.",
                            textStyle(13, Weight::regular, Palette::text2)));
    hh->addWidget(titles, 0, Qt::AlignBottom);
    hh->addStretch(1);
    // Holds just the Live chip for now. refresh() puts the status pill in front of it, so the
    // slot's layout has to remain a QHBoxLayout.
    statusSlot_ = new QWidget;
    auto* sh = new QHBoxLayout(statusSlot_);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->setSpacing(10);
    live_ = new Chip("Live", QStringLiteral("clock"), ChipStyle::plain, false, std::nullopt, 30, 12);
    tip(live_, SpeedText::liveTip, TipEdge::bottom);
    sh->addWidget(live_);
    hh->addWidget(statusSlot_, 0, Qt::AlignBottom);
    v->addWidget(header_);

    // Region 2: the four readings share the row.
    cards_ = new QWidget;
    auto* ch = new QHBoxLayout(cards_);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(12);
    processor_ = new ProcessorVital(model, monitor, clock);
    memory_ = new MemoryVital(monitor);
    swap_ = new SwapVital(monitor, clock);
    uptime_ = new UptimeVital(monitor, clock);
    // Equal stretch gives the cards equal widths, and top alignment lets each keep its own height.
    // The list type is spelled out because four different pointer types give the compiler nothing
    // common to deduce.
    for (QWidget* card : std::initializer_list<QWidget*>{processor_, memory_, swap_, uptime_})
        ch->addWidget(card, 1, Qt::AlignTop);
    stagger(cards_, 1);
    v->addWidget(cards_);

    // Region 3: causes and the note take what the who panel leaves.
    lower_ = new QWidget;
    auto* lh = new QHBoxLayout(lower_);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(12);
    auto* left = new QWidget;
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(12);
    causes_ = new CausesPanel(model, monitor);
    lv->addWidget(causes_);
    note_ = new NoteCard;
    lv->addWidget(note_);
    left->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lh->addWidget(left, 1, Qt::AlignTop);
    who_ = new WhoPanel(model, monitor, clock);
    lh->addWidget(who_, 0, Qt::AlignTop);
    stagger(lower_, 2);
    v->addWidget(lower_);
    // Takes up the spare height of a tall window, so the regions stay together at the top.
    v->addStretch(1);
    setUnfilledWidget(this, page);

    // Both signals matter: tight memory comes from the vitals and the slow apps from the app list.
    connect(&monitor_, &Monitor::vitalsChanged, this, &SpeedView::refresh);
    connect(&monitor_, &Monitor::appsChanged, this, &SpeedView::refresh);
    // The signals report later changes, so the first pill has to be made by hand. It needs
    // statusSlot_ and its layout, which exist by now.
    refresh();
}

// Gives the wording last put on screen, not a fresh reading.
QString SpeedView::statusText() const { return statusShown_ ? QString::fromStdString(*statusShown_) : QString(); }

void SpeedView::refresh() {
    const auto look = SpeedText::status(monitor_.slowApps().size(), monitor_.vitals().memoryTight());
    // An empty optional equals no text, so the first call always builds a pill. Later calls with
    // the same wording leave the existing one standing instead of rebuilding it on each signal.
    if (statusShown_ == look.text) return;
    statusShown_ = look.text;
    if (status_) {
        // deleteLater waits for the event loop; hiding at once makes the layout drop the old pill,
        // so the two do not stand side by side until then.
        status_->hide();
        status_->deleteLater();
    }
    status_ = makePill(look, 30, 12);
    // Index 0 keeps the pill ahead of the Live chip however often it is replaced.
    static_cast<QHBoxLayout*>(statusSlot_->layout())->insertWidget(0, status_);
}

}  // namespace kestrova
