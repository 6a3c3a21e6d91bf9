/*
 * Fills the Projects tab: one scrolling column with a header, the insight, a waiting line or the
 * rows of cards. The constructor makes the scroll area and the column once, then listens to the
 * model; its change signals lead to rebuild(), some of them only while there are no projects. A
 * rebuild drops what it built before and makes new widgets from the model, so pointers to cards or
 * the insight go stale with it. What has to last longer is kept in members: the scan state last
 * seen and which rows and insight have already made their entrance.
 */
#include "ui/projects/ProjectsView.h"

#include "app/AppModel.h"
#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Entrance.h"
#include "ui/design/Env.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Hover.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Typeset.h"
#include "ui/projects/ProjectActions.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/projects/ProjectsText.h"
#include "ui/projects/SharedInsight.h"
#include "ui/design/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <map>

namespace kestrova {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ProjectsView::ProjectsView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock), actions_(new ProjectActions(model, monitor, this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    makeThin(scroll_->verticalScrollBar());
    FocusRing::around(scroll_);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(22, 20, 22, 20);
    column_->setSpacing(16);
    // Takes the spare height so the rows stay at the top. It has to remain the last item, since
    // rebuild() inserts just before it.
    column_->addStretch(1);
    setUnfilledWidget(scroll_, content);
    outer->addWidget(scroll_);

    // Read before the first signal, so the first progress tick is compared with the real state.
    scanning_ = model_.isScanning();
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        switch (f) {
        // The header chips depend on whether a scan has finished, so a new scan result rebuilds
        // the tab even if the cards are the same.
        case F::projects:
        case F::lastScan:
        case F::shared: rebuild(); break;
        case F::projectsBusy:
            // Only the waiting line shows it.
            if (model_.projects().empty()) rebuild();
            break;
        case F::scanProgress:
            // Progress ticks often; only the start and the end matter here.
            if (model_.isScanning() != scanning_) {
                // Stored even when cards are shown and nothing is rebuilt, so later ticks of the
                // same scan compare equal and do nothing.
                scanning_ = model_.isScanning();
                if (model_.projects().empty()) rebuild();
            }
            break;
        default: break;
        }
    });
    rebuild();
}

void ProjectsView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimized window returns; only a
    // show from within the program asks for a refresh.
    if (!e->spontaneous() && !Env::rendering()) model_.refreshProjects(false);
}

std::vector<ProjectCardView*> ProjectsView::cards() const {
    std::vector<ProjectCardView*> out;
    for (const auto& c : cards_)
        if (c) out.push_back(c);
    return out;
}

SharedInsight* ProjectsView::insight() const { return insight_; }

QStringList ProjectsView::chipTexts() const { return chipTexts_; }
QString ProjectsView::waitingText() const { return waiting_; }

void ProjectsView::rebuild() {
    // The cards shown now, so the new ones spring their bars from them.
    std::map<std::string, QPointer<ProjectCardView>> before;
    for (const auto& c : cards_)
        if (c) before[c->card().id] = c;
    for (auto& w : built_)
        if (w) {
            column_->removeWidget(w);
            w->hide();
            // Deletion waits for the event loop, because the new cards below still read the old
            // ones in springBarsFrom(). Until then the old widgets remain children of the content,
            // hence the hide() before.
            w->deleteLater();
        }
    built_.clear();
    cards_.clear();
    chipTexts_.clear();
    waiting_.clear();
    // The pointer would clear itself only at the deferred deletion; until then insight() would
    // return the old widget.
    insight_ = nullptr;
    const auto& projects = model_.projects();
    const auto add = [this](QWidget* w) {
        column_->insertWidget(column_->count() - 1, w);
        built_.push_back(w);
        // A widget added under a visible parent is not visible at once by itself. While the tab is
        // hidden this is skipped, as showing the tab shows its children.
        if (isVisible()) w->show();
    };

    // Header.
    auto* header = new QWidget;
    auto* top = new QHBoxLayout(header);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(24);
    // A view, not a bare layout: set to the row's bottom, a view keeps the
    // height its lines need at its width, a layout only its one-line hint.
    auto* titleBox = new QWidget;
    auto* titles = new QVBoxLayout(titleBox);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(5);
    titles->addWidget(new Label(ProjectsText::title, textStyle(22, Weight::bold, Palette::text)));
    // Beside the chips it takes a second line rather than lose its end.
    TextStyle under = textStyle(13, Weight::regular, Palette::text2);
    under.maxLines = 0;
    under.balanced = true;
    auto* subtitle = new Label(ProjectsText::subtitle, under);
    // The width hint is ignored, so the subtitle takes what the chips leave and wraps there
    // instead of holding the row at its one-line width.
    subtitle->setSizePolicy(QSizePolicy::Ignored, subtitle->sizePolicy().verticalPolicy());
    titles->addWidget(subtitle);
    top->addWidget(titleBox, 1);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    for (const auto& spec : ProjectsText::headerChips(projects, model_.lastScan().has_value())) {
        std::optional<QString> symbol;
        if (spec.symbol) symbol = q(*spec.symbol);
        chips->addWidget(new Chip(q(spec.text), symbol, spec.style, spec.live, std::nullopt, 30, 12), 0,
                         Qt::AlignVCenter);
        chipTexts_ << q(spec.text);
    }
    top->addLayout(chips);
    top->setAlignment(chips, Qt::AlignBottom);
    top->setAlignment(titleBox, Qt::AlignBottom);
    add(header);

    if (const auto& shared = model_.shared()) {
        auto* insight = new SharedInsight(model_, *shared);
        // The flag outlives the widget, so an insight made by a later rebuild is simply in place.
        // Step 1 puts it ahead of the rows, which start at 2.
        if (!insightEntered_) stagger(insight, 1);
        insightEntered_ = true;
        insight_ = insight;
        add(insight);
    }

    if (projects.empty()) {
        const bool busy = ProjectsText::waiting(model_.projectsBusy(), model_.isScanning());
        waiting_ = q(ProjectsText::waitingLine(model_.projectsBusy(), model_.isScanning()));
        auto* line = new QWidget;
        line->setMinimumHeight(200);
        auto* h = new QHBoxLayout(line);
        h->setSpacing(10);
        h->addStretch(1);
        if (busy) h->addWidget(new Spinner(12), 0, Qt::AlignVCenter);
        h->addWidget(new Label(waiting_, textStyle(13, Weight::regular, Palette::text2)), 0, Qt::AlignVCenter);
        h->addStretch(1);
        add(line);
    }

    // Both maxima span all projects and go to each card alike, so bars can be compared from card
    // to card.
    const auto figures = ProjectsText::figures(projects);
    const auto rows = ProjectsText::rows(projects);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        for (const std::size_t i : rows[n]) {
            auto* card = new ProjectCardView(model_, *actions_, clock_, projects[i], figures.maxMem, figures.maxBuild);
            hoverLift(card, 14);
            // A project that was not shown before has no old card, and its bars start without one.
            if (auto was = before.find(projects[i].id); was != before.end() && was->second)
                card->springBarsFrom(*was->second);
            h->addWidget(card, 1);
            cards_.push_back(card);
        }
        if (ProjectsText::wantsPartner(projects, rows[n])) {
            auto* partner = new QWidget;
            // An empty widget with the card's stretch holds the other half: in a row 812 wide, 12
            // go to the gap and 400 to each side, if the card's minimum allows. One point high, it
            // adds nothing to the row's height.
            partner->setMaximumHeight(1);
            partner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            h->addWidget(partner, 1, Qt::AlignTop);
        }
        // A row is known by the id of its first card, so rebuilding with the same first cards
        // replays no entrance. Row 0 enters at step 2, row 1 at step 3.
        const std::string& id = projects[rows[n].front()].id;
        if (!entered_.count(id)) stagger(row, int(n) + 2);
        entered_.insert(id);
        add(row);
    }
}

}  // namespace kestrova
