/*
 * Shows the state of the old caches as a progress bar, a placeholder or a line of text, with a
 * button to clear them. The rules turn model values and the time into a plain QuickCleanLook
 * without touching a widget; sync() gathers those values and copies the look into the widgets.
 * Model signals and each showing of the row lead to sync(), which works everything out afresh, so
 * the order of the signals does not matter.
 */
#include "ui/menubar/QuickCleanRow.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace QuickCleanRules {

// Negative sizes count as zero, so they cannot lower the sum: 500, -1 and 300 give 800.
std::int64_t total(const std::vector<CleanItem>& caches) {
    std::int64_t sum = 0;
    for (const auto& item : caches) sum += std::max<std::int64_t>(item.size, 0);
    return sum;
}

// Sums the kept bytes with the same floor at zero; look() uses the result only when there is
// nothing to free.
std::int64_t held(const std::vector<CleanItem>& caches) {
    std::int64_t sum = 0;
    for (const auto& item : caches) sum += std::max<std::int64_t>(item.kept, 0);
    return sum;
}

// One compressed item is enough; an empty list gives false.
bool compressed(const std::vector<CleanItem>& caches) {
    return std::any_of(caches.begin(), caches.end(),
                       [](const CleanItem& item) { return item.compressed > 0; });
}

// The limit is exclusive: 599 seconds after the report's date still counts, 600 does not. Reports
// from another source never count, however recent.
bool justFreed(const std::optional<CleanReport>& report, Date now) {
    return report && report->source == CleanSource::menu && now - report->date < freedSeconds;
}

// The first case that applies wins: a running clean, a recent clean from this row, caches to free,
// an unreadable home, held bytes, then the all-is-well line.
QuickCleanLook look(const std::optional<CleanProgress>& progress, std::int64_t total, bool isLow,
                    const std::optional<CleanReport>& report, std::optional<Date> lastScan,
                    const std::optional<std::string>& armed, Date now, bool homeUnreadable, std::int64_t held,
                    bool compressed) {
    QuickCleanLook l;
    if (progress) {
        const int all = std::max(progress->total, 0);
        // Counts the item being worked on, not those finished: 2 done of 5 reads "Clearing 3 of 5"
        // with a fraction of 0.6. The cap keeps 5 done of 5 from reading 6, and a total of 0 gives
        // 0 of 0 with an empty bar.
        const int n = std::min(progress->done + 1, all);
        l.mode = QuickCleanLook::Mode::progress;
        l.progress = QString("Clearing %1 of %2").arg(n).arg(all);
        l.fraction = double(n) / double(std::max(all, 1));
        // Leaves the button off and the text fields unset; sync() does not read them in this mode.
        return l;
    }
    const bool freed = justFreed(report, now);
    // Before the first scan the text below is still worked out, but sync() keeps it hidden behind
    // the placeholder.
    l.mode = lastScan ? QuickCleanLook::Mode::text : QuickCleanLook::Mode::placeholder;
    if (freed) {
        // Green only where everything went.
        switch (ModelRules::cleanEnd(*report)) {
            case ModelRules::CleanEnd::allWent:
                l.text = "Freed " + q(Fmt::bytes(report->freed)) + " just now";
                l.color = Colors::q(Palette::green);
                // Of compressed caches the disk gives back less than they came to.
                if (ModelRules::gaveBackLess(*report)) {
                    // Replaces the headline but keeps the green, since everything did go. The
                    // freed bytes stand in the text, the larger listed sum only in the tip.
                    l.text = "The disk gave back " + q(Fmt::bytes(report->freed));
                    l.textTip = "The caches came to " + q(Fmt::bytes(report->listed)) +
                                "; the disk compresses files, so it gave back less.";
                }
                break;
            case ModelRules::CleanEnd::partWent:
            {
                const auto n = report->failures.size();
                // One failure reads ", 1 item stayed", three read ", 3 items stayed".
                l.text = "Freed " + q(Fmt::bytes(report->freed)) + QString(", %1 ").arg(n) +
                         (n == 1 ? "item stayed" : "items stayed");
            }
                l.color = Colors::q(Palette::amber);
                l.textTip = "Clean in Kestrova's window says what stayed and why.";
                break;
            case ModelRules::CleanEnd::nothingWent:
                l.text = "Nothing was cleared";
                l.color = Colors::q(Palette::amber);
                l.textTip = "Clean in Kestrova's window says what stayed and why.";
                break;
        }
    } else if (total >= 1) {
        l.text = q(Fmt::bytes(total)) + (isLow ? " of caches ready" : " of old caches");
        l.color = Colors::q(Palette::textChip);
        if (compressed) {
            // Put in front of the finished text, so it serves both the low-space and the ordinary
            // wording.
            l.text = "Up to " + l.text;
            l.textTip = "The disk compresses files, so clearing these caches may give back less than " +
                        q(Fmt::bytes(total)) + ".";
        }
    } else if (homeUnreadable) {
        l.text = "Could not measure the caches";
        l.color = Colors::q(Palette::textChip);
    } else if (held >= 1) {
        // Clearing them would free nothing now: a copy or a snapshot holds their blocks.
        l.text = q(Fmt::bytes(held)) + " held by a copy or snapshot";
        l.color = Colors::q(Palette::textChip);
        l.textTip = "A copy of these caches or a snapshot of your home still holds all " +
                    q(Fmt::bytes(held)) +
                    " of them, so clearing them gives no space back until that copy or snapshot goes.";
    } else {
        l.text = "Caches are doing their job";
        l.color = Colors::q(Palette::textChip);
        l.textTip = "Caches of apps you use make them faster. Kestrova suggests clearing them when space runs low.";
    }
    // Depends on the total alone, so the button can stand beside the message about a recent clean
    // or beside the placeholder.
    l.button = total >= 1;
    // Compares the text of the key; with nothing armed, or another key armed, the button keeps its
    // plain label.
    l.armed = armed == armKey;
    l.buttonLabel = l.armed ? "Click again" : "Clear";
    l.buttonTip = isLow ? "Deletes " + q(Fmt::bytes(total)) +
                              " of caches. Apps refill them as you use them, a little slower at first."
                        : QString("Deletes caches of apps you removed or have not used in a month, and update "
                                  "leftovers. Nothing you use slows down.");
    return l;
}

}  // namespace QuickCleanRules

// The model and the clock are held by reference and must outlive the row. Widgets made without a
// parent here get one when the layout takes them.
QuickCleanRow::QuickCleanRow(AppModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    setObjectName("quick-clean");
    setFixedHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new IconTile("custom.broom", Colors::q(Palette::amber), 22), 0, Qt::AlignVCenter);

    progress_ = new QWidget;
    auto* column = new QVBoxLayout(progress_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    progressText_ = new Label({}, textStyle(12, Weight::regular, Palette::text2, true));
    column->addWidget(progressText_);
    bar_ = new StackedBar({}, 4, 1, Colors::hex(0x2A2C33));
    column->addWidget(bar_);
    row->addWidget(progress_, 1, Qt::AlignVCenter);

    placeholder_ = new Skeleton(150, 9);
    row->addWidget(placeholder_, 0, Qt::AlignVCenter);
    text_ = new Label({}, textStyle(12.5, Weight::regular, Palette::textChip, true));
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Created empty; sync() fills in the words, as it does for the button's tip.
    textTip_ = tip(text_, {}, TipEdge::bottom);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    // Pushes the button to the trailing edge; the progress takes its room.
    filler_ = new QWidget;
    filler_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(filler_, 1);
    clear_ = new SecondaryButton("Clear");
    clear_->setFixedButtonHeight(24);
    clear_->setFontSize(11.5);
    clearTip_ = tip(clear_, {}, TipEdge::bottom);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // The click only hands the action to arm() under this row's key, and armed() reports that
        // key back for the label. The menu source passed on is what justFreed() later looks for;
        // with another one the row would not report the result.
        model_.arm(QuickCleanRules::armKey, [this] { model_.cleanSafeNow(std::string(CleanSource::menu)); });
    });

    for (auto signal : {&AppModel::cleanProgressChanged, &AppModel::itemsChanged, &AppModel::diskChanged,
                        &AppModel::reportChanged, &AppModel::lastScanChanged, &AppModel::armedChanged,
                        &AppModel::homeUnreadableChanged})
        connect(&model_, signal, this, &QuickCleanRow::sync);
    // Runs last, as it sets every widget made above and gives the row its first state.
    sync();
}

void QuickCleanRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Time passing sends no signal, so a message about a recent clean could otherwise still stand
    // at the next opening.
    sync();
}

void QuickCleanRow::sync() {
    // One list feeds the total, the held bytes and the compressed flag, so all three describe the
    // same caches.
    const auto caches = model_.cachesToClear();
    look_ = QuickCleanRules::look(model_.cleanProgress(), QuickCleanRules::total(caches), model_.isLow(),
                                  model_.report(), model_.lastScan(), model_.armed(), clock_.now(),
                                  model_.homeUnreadable(), QuickCleanRules::held(caches),
                                  QuickCleanRules::compressed(caches));
    using Mode = QuickCleanLook::Mode;
    const bool running = look_.mode == Mode::progress;
    progress_->setVisible(running);
    placeholder_->setVisible(look_.mode == Mode::placeholder);
    text_->setVisible(look_.mode == Mode::text);
    // The filler and the progress column both stretch; hiding the filler during a clean leaves the
    // whole width to the bar.
    filler_->setVisible(!running);
    clear_->setVisible(!running && look_.button);
    if (running) {
        progressText_->setText(look_.progress);
        bar_->setSegments({{"p", look_.fraction, Colors::q(Palette::amber), false, false}});
        // The hidden text and button keep their old content until the first sync after the clean.
        return;
    }
    // The colour is part of the style, so the style is set again whenever the look may have
    // changed.
    text_->setStyle(textStyle(12.5, Weight::regular, look_.color, true));
    text_->setText(look_.text);
    textTip_->setText(look_.textTip);
    clear_->setText(look_.buttonLabel);
    clear_->setTone(look_.armed ? SecondaryTone::warn : SecondaryTone::plain);
    clear_->setArmed(look_.armed);
    clearTip_->setText(look_.buttonTip);
}

}  // namespace kestrova
