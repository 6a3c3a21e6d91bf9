/*
 * Fills a panel with one line for each group that uses the processor or the memory, in the mode
 * the model holds. A click on a tab only writes the mode to the model; the model's signal, like
 * those of the monitor, then leads to refresh(), which reads all figures anew. The lines are
 * reused by position and not by row, so a line may show another group after each sample.
 * WhoLine::set() therefore compares the new row with the one it kept and touches only what
 * differs, while refresh() hands over the bar width of a row that changed lines.
 */
#include "ui/speed/WhoPanel.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/PlatformWords.h"
#include "engine/monitor/Probe.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Surface.h"
#include "ui/design/Tabs.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <map>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The panel's own spring for a change of mode; the slow-motion factor leaves it alone.
Curve modeSpring() { return Curve::spring(0.4, 0.88); }

// These strings are the ids the tabs are built with, and the selection handler compares against
// "memory", so all three places must change together.
QString modeValue(WhoMode mode) { return mode == WhoMode::cpu ? "cpu" : "memory"; }

}  // namespace

// ---- WhoLine

WhoLine::WhoLine(QWidget* parent)
    : QWidget(parent),
      name_(new Label({}, textStyle(12.5, Weight::semibold, Palette::text))),
      sub_(new Label({}, textStyle(11, Weight::regular, Palette::text3))),
      bar_(new StackedBar({}, 6, 1, Colors::q(Palette::trackDark))),
      label_(new Label({}, textStyle(12.5, Weight::semibold, Palette::text, true))) {
    setFixedHeight(lineHeight);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 0, 16, 0);
    h->setSpacing(10);
    auto* column = new QWidget;
    // The fixed column and the fixed figure at the right make the bars start and end alike on
    // every line. Of 410 in width, 32 go to margins, 30 to gaps, 24 to the icon, 148 here and 72
    // to the figure, which leaves 104 for the bar.
    column->setFixedWidth(148);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    v->addWidget(name_);
    v->addWidget(sub_);
    h->addWidget(column);
    bar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lines sit on the panel's plain fill; their bars and figures move
    // every sample and paint that fill themselves, so they repaint alone.
    bar_->setBackdrop(PanelLook::standard().fill);
    for (Label* l : {name_, sub_, label_}) l->setBackdrop(PanelLook::standard().fill);
    bar_->setSampled(true);
    h->addWidget(bar_, 1);
    label_->setFixedWidth(72);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(label_);
}

void WhoLine::set(const SpeedText::WhoRow& row, double fraction, bool modeChanged, std::optional<double> carried) {
    // Most samples move a line's figure a hair and nothing else: its icon
    // and texts are touched only when what they show changes.
    const bool sameLook = icon_ && !modeChanged && row.id == row_.id && row.name == row_.name &&
                          row.sub == row_.sub && row.symbol == row_.symbol && row.tint == row_.tint &&
                          row.appPath == row_.appPath && row.label == row_.label;
    if (!sameLook) {
        const auto appPath = row.appPath ? std::optional<QString>(q(*row.appPath)) : std::nullopt;
        // The icon needs a symbol and a tint, so it is made by the first call and put in front of
        // the name column. Until then the null icon_ also keeps sameLook false, so the first row
        // always writes its texts.
        if (!icon_) {
            icon_ = new ItemIcon(q(row.symbol), Colors::q(row.tint), appPath, 24);
            static_cast<QHBoxLayout*>(layout())->insertWidget(0, icon_);
        } else {
            icon_->set(q(row.symbol), Colors::q(row.tint), appPath);
        }
        const ContentTransition t = modeChanged ? ContentTransition::opacity : ContentTransition::none;
        for (Label* l : {name_, sub_, label_}) l->setContentTransition(t, modeSpring());
        name_->setText(q(row.name));
        sub_->setText(q(row.sub));
        label_->setText(q(row.label));
    }
    const BarSegment segment{q(row.id), fraction, Colors::q(row.tint)};
    // A carried width counts only when this line takes over another row. A row that stays put gets
    // one from refresh() too, but its bar already shows that width and moves on from there.
    if (carried && row.id != row_.id)
        bar_->setSegments({segment}, {*carried});
    else
        bar_->setSegments({segment});
    // Stored last, since the comparisons above need the row shown before this call.
    row_ = row;
}

// ---- WhoPanel

WhoPanel::WhoPanel(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent),
      model_(model),
      monitor_(monitor),
      clock_(clock),
      tabs_(new MiniTabs({{"cpu", "Processor", 76}, {"memory", "Memory", 70}}, modeValue(model.whoMode()))),
      totals_(new Label({}, textStyle(11.5, Weight::regular, Palette::text3, true))),
      info_(new InfoTip({}, TipEdge::bottom)),
      list_(new QWidget) {
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(46);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(16, 0, 12, 0);
    hh->setSpacing(8);
    hh->addWidget(new Label(QString("Who is using your ") + PlatformWords::computer, textStyle(13.5, Weight::semibold, Palette::text)));
    hh->addStretch(1);
    hh->addWidget(tabs_);
    v->addWidget(header);

    auto* totals = new QWidget;
    auto* th = new QHBoxLayout(totals);
    th->setContentsMargins(16, 0, 16, 8);
    th->setSpacing(6);
    totals_->setBackdrop(PanelLook::standard().fill);
    th->addWidget(totals_);
    th->addWidget(info_);
    th->addStretch(1);
    v->addWidget(totals);

    auto* list = new QVBoxLayout(list_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    v->addWidget(list_);
    panel(this);

    connect(tabs_, &MiniTabs::selectionChanged, this, [this](const QString& value) {
        model_.setWhoMode(value == "memory" ? WhoMode::memory : WhoMode::cpu);
    });
    connect(&model_, &AppModel::whoModeChanged, this, &WhoPanel::refresh);
    connect(&monitor_, &Monitor::appsChanged, this, &WhoPanel::refresh);
    connect(&monitor_, &Monitor::leftoversChanged, this, &WhoPanel::refresh);
    connect(&monitor_, &Monitor::vitalsChanged, this, &WhoPanel::refresh);
    // No signal may come for a while, so the first rows are filled in here.
    refresh();
}

std::vector<WhoLine*> WhoPanel::lines() const { return lines_; }

void WhoPanel::refresh() {
    const WhoMode mode = model_.whoMode();
    // On the first run shownMode_ is empty, so the first fill does not count as a change of mode
    // and its texts appear without a fade.
    const bool modeChanged = shownMode_ && *shownMode_ != mode;
    shownMode_ = mode;
    if (tabs_->selection() != modeValue(mode)) tabs_->setSelection(modeValue(mode));

    const Vitals& vitals = monitor_.vitals();
    const std::int64_t cores = Probe::cores();
    const std::int64_t physical = Probe::physicalMemory();
    const auto rows = SpeedText::whoRows(mode, monitor_.apps(), monitor_.leftovers(), monitor_.memoryCounted(),
                                         vitals.cpu, cores, clock_.now());
    const auto fractions = SpeedText::whoFractions(rows);

    // A row moving to another line, as one starts above it, carries its
    // bar's width along instead of growing again from nothing.
    std::map<std::string, double> shown;
    for (WhoLine* line : lines_)
        if (const auto f = line->bar()->shownFractions(); !f.empty()) shown[line->row().id] = f.front();

    auto* layout = list_->layout();
    while (lines_.size() < rows.size()) {
        auto* line = new WhoLine;
        layout->addWidget(line);
        lines_.push_back(line);
    }
    while (lines_.size() > rows.size()) {
        // Deleting a widget also takes it out of its parent and layout, so only the pointer in
        // lines_ is left to remove.
        delete lines_.back();
        lines_.pop_back();
    }
    // The rows and fractions are matched by index, and the loops above have made lines_ just as
    // long as rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto carried = shown.find(rows[i].id);
        lines_[i]->set(rows[i], fractions[i], modeChanged,
                       carried == shown.end() ? std::nullopt : std::optional<double>(carried->second));
    }

    totals_->setText(q(SpeedText::whoTotals(mode, vitals.cpu, monitor_.memoryCounted(), physical)));
    info_->hint()->setText(q(SpeedText::whoTip(mode, cores, physical, vitals.swapPlaces)));
}

}  // namespace kestrova
