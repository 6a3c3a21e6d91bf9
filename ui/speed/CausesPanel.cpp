/*
 * Builds the list of what slows the machine, one row per cause, and keeps it in step with the
 * model and the monitor. Their signals reach the panel, which gets the causes from SpeedText and
 * matches them to its rows by id: known rows take the new Rec, new causes get a row, and rows
 * without a cause fade out. Each row also listens for itself, so its figures and the state of its
 * fix change without the list being rebuilt. A click only calls the model's run; the button's new
 * look comes back through the model's signals. Claude's row is kept apart, below the list.
 */
#include "ui/speed/CausesPanel.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "engine/monitor/Probe.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/FailShake.h"
#include "ui/design/Hover.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The list's own spring, not a shared token: the slow-motion factor leaves it alone.
Curve listSpring() { return Curve::spring(0.4, 0.86); }

// Empty while the model names no failed fix. A row passes this to its shake at construction and
// again on each failedRecChanged.
std::optional<QString> failedOf(const AppModel& model) {
    if (!model.failedRec()) return std::nullopt;
    return q(*model.failedRec());
}

// Title over its reason, which takes the lines it needs.
QWidget* textColumn(Label*& title, Label*& why, const QString& first, const QString& second) {
    // The column has no parent until a layout takes it. Both labels go back through the
    // references, so the caller can change their texts later.
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    title = new Label(first, textStyle(13.5, Weight::semibold, Palette::text));
    TextStyle reason = textStyle(12, Weight::regular, Palette::text2);
    reason.maxLines = 0;
    reason.balanced = true;
    why = new Label(second, reason);
    v->addWidget(title);
    v->addWidget(why);
    return column;
}

// A figure over its unit, right-aligned in the value column.
QWidget* valueColumn(Label*& value, Label*& unit, const Color& tint) {
    auto* column = new QWidget;
    column->setFixedWidth(CauseRow::valueWidth);
    // A row grown by a second line of its reason keeps its figures as one.
    column->setFixedHeight(CauseRow::rowHeight);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    value = new Label({}, textStyle(14, Weight::bold, tint, true));
    unit = new Label({}, textStyle(11, Weight::regular, Palette::text3));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(value);
    v->addWidget(unit);
    return column;
}

// A row's boxes with one give: when the text column needs more room than it
// got, it reaches into the value column's empty leading part (the figures
// sit at its trailing edge, the column draws nothing else), so the row's
// fixed sentences show whole at the window's default size while the
// figures and the gap before them stay where every row has them. A reason
// longer than that takes a second line, and the row grows by it.
class RowLayout : public QHBoxLayout {
public:
    explicit RowLayout(QWidget* content) : QHBoxLayout(content) {
        setContentsMargins(16, 0, 16, 0);
        setSpacing(12);
    }

    // Without this call setGeometry stops after the plain box layout. The figures are plain
    // pointers, so they must live inside `values`, whose QPointer is checked before they are read.
    void lend(QWidget* text, QWidget* values, std::vector<const Label*> figures) {
        text_ = text;
        values_ = values;
        figures_ = std::move(figures);
    }

    // `row`, `base` points tall for one line of `reason`, grows by its line.
    void grow(QWidget* row, const Label* reason, int base) {
        row_ = row;
        reason_ = reason;
        base_ = base;
    }

    void setGeometry(const QRect& r) override {
        QHBoxLayout::setGeometry(r);
        if (!text_ || !values_) return;
        const QRect text = text_->geometry(), values = values_->geometry();
        int figures = 0;
        for (const Label* f : figures_) figures = std::max(figures, f->sizeHint().width());
        // The text takes what it lacks, but no more than the column's empty part. With a column of
        // 92 and figures 50 wide, 42 are free: a text 30 short gets 30, one 60 short gets 42, and
        // one with room to spare gets 0.
        const int give = std::max(std::min(text_->sizeHint().width() - text.width(), values.width() - figures), 0);
        const int width = text.width() + give;
        // Centred at the height its lines take at the width it ends up with.
        const int height = std::min(text_->hasHeightForWidth() ? text_->heightForWidth(width) : text.height(),
                                    r.height());
        text_->setGeometry(text.left(), r.top() + (r.height() - height) / 2, width, height);
        if (!row_ || !reason_) return;
        const auto lines = Typeset::lines(reason_->style(), reason_->text(), width).size();
        // The base already holds one line, so only further lines add height, each rounded up. With
        // a base of 56 and a line height of 15.2, two lines make 56 + 16 = 72; an empty reason
        // stays at 56.
        const int tall = base_ + int(std::ceil(Typeset::lineHeight(reason_->style()))) * int(std::max<qsizetype>(lines - 1, 0));
        // A changed height makes the parent lay out again, which leads back here, so it is set
        // only when it differs.
        if (row_->height() != tall) row_->setFixedHeight(tall);
    }

private:
    QPointer<QWidget> text_, values_, row_;
    std::vector<const Label*> figures_;
    QPointer<const Label> reason_;
    int base_ = 0;
};

RowLayout* rowLayout(QWidget* content) { return new RowLayout(content); }

// Gives the row an inner widget that covers it whole. Callers lay their boxes out in that one and
// keep the row itself for its height and hairline.
QWidget* fill(QWidget* row) {
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    outer->addWidget(content);
    return content;
}

}  // namespace

// ---- CauseRow

CauseRow::CauseRow(AppModel& model, Monitor& monitor, Rec rec, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), rec_(std::move(rec)) {
    // The height for a reason of one line; the layout raises it once the width is known and the
    // reason wraps.
    setFixedHeight(rowHeight);
    content_ = fill(this);
    auto* h = rowLayout(content_);
    h->addWidget(new ItemIcon(q(rec_.symbol), Colors::q(rec_.tint),
                              rec_.appPath ? std::optional<QString>(q(*rec_.appPath)) : std::nullopt, 32));
    QWidget* text = textColumn(title_, why_, {}, {});
    h->addWidget(text);
    // Takes up the room left over, which pushes the figures and the button to the trailing edge.
    h->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QWidget* values = valueColumn(value_, unit_, rec_.tint);
    h->addWidget(values);
    h->lend(text, values, {value_, unit_});
    // The layout sits on content_, but the height to change is that of the row around it.
    h->grow(this, why_, rowHeight);

    action_ = new QWidget;
    // Claude's row uses the same width, so the figures line up down the list whatever the button
    // says or when the done mark replaces it.
    action_->setFixedWidth(actionWidth);
    auto* a = new QHBoxLayout(action_);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(0);
    a->addStretch(1);
    button_ = new SecondaryButton({});
    button_->setFullWidth(false);
    a->addWidget(button_);
    h->addWidget(action_);

    tip(button_, q(rec_.tip), TipEdge::leading);
    // The shake is tied to the row's id once, here. That holds because the panel matches rows by
    // id and gives setRec only a Rec with the same one.
    shake_ = failShake(button_, q(rec_.id), failedOf(model_));
    connect(&model_, &AppModel::failedRecChanged, shake_, [this] { shake_->failedRecChanged(failedOf(model_)); });
    // Every click goes to the model, which decides between arming and running.
    connect(button_, &QAbstractButton::clicked, this, [this] { model_.run(rec_); });

    hoverWash(this);
    hairline(this);

    // Between them these cover the fix state, the arming, the app behind the title and the swap in
    // use. refresh reads them all anew, so the order in which they arrive does not matter.
    connect(&model_, &AppModel::actingChanged, this, &CauseRow::refresh);
    connect(&model_, &AppModel::armedChanged, this, &CauseRow::refresh);
    connect(&monitor_, &Monitor::appsChanged, this, &CauseRow::refresh);
    connect(&monitor_, &Monitor::vitalsChanged, this, &CauseRow::refresh);
    refresh();
}

// Takes a newer Rec for the same cause. The tip is compared before rec_ is overwritten, as refresh
// does not touch it.
void CauseRow::setRec(Rec rec) {
    if (rec == rec_) return;
    if (rec.tip != rec_.tip)
        if (auto* hint = button_->findChild<TipHint*>()) hint->setText(q(rec.tip));
    rec_ = std::move(rec);
    refresh();
}

void CauseRow::refresh() {
    // Only quitting and relaunching look up a running app; for other kinds it stays empty and the
    // title has the Rec alone to go by.
    std::optional<AppUsage> app;
    if (rec_.action.kind == RecAction::Kind::quit || rec_.action.kind == RecAction::Kind::relaunch)
        app = monitor_.app(rec_.action.app);
    title_->setText(q(SpeedText::causeTitle(rec_, app)));
    why_->setText(q(rec_.why));
    const auto figure = SpeedText::causeValue(rec_, monitor_.vitals().swapUsed);
    value_->setText(q(figure.value));
    unit_->setText(q(figure.unit));

    // The model keys running fixes by the plain id but marks the armed one with a prefix: for the
    // id "relaunch:/opt/Google Chrome.app", armed() holds "rec:relaunch:/opt/Google Chrome.app".
    std::optional<RecState> state;
    if (auto it = model_.acting().find(rec_.id); it != model_.acting().end()) state = it->second;
    const bool armed = model_.armed() && *model_.armed() == "rec:" + rec_.id;
    const auto look = SpeedText::fixLook(rec_, state, armed);
    if (value_->style().color != Colors::q(look.valueColor))
        value_->setStyle(value_->style().with(Colors::q(look.valueColor)));
    // Monitor samples come through here too, and showLook makes a new spinner each time, so an
    // unchanged look must not reach it. looked_ lets the first look through even if it equals the
    // default one.
    if (looked_ && look == look_) return;
    showLook(look);
}

void CauseRow::showLook(const SpeedText::FixLook& look) {
    // Read before looked_ is set: a row built for a fix already done shows its mark at once, while
    // a fix that finishes later fades it in.
    const bool first = !looked_;
    look_ = look;
    looked_ = true;
    // The wash and the hairline belong to the row, so only its content dims.
    // An effect draws through an offscreen picture, so only a dimmed row carries one.
    if (look.opacity < 1)
        VisualEffect::of(content_)->setLook("done", Look{look.opacity, {}, 1, {0.5, 0.5}});
    else if (content_->graphicsEffect())
        content_->setGraphicsEffect(nullptr);
    if (look.done) {
        button_->hide();
        if (!done_) {
            done_ = new QWidget;
            auto* h = new QHBoxLayout(done_);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            h->addWidget(new Glyph("checkmark", 11 / 0.82, Colors::q(Palette::green), Weight::heavy));
            h->addWidget(new Label(q(rec_.doneLabel), textStyle(12, Weight::semibold, Palette::green)));
            static_cast<QHBoxLayout*>(action_->layout())->addWidget(done_);
            if (first)
                done_->show();
            else
                Presence::insert(done_, Transition::opacity(), Curve::of(Motion::smooth()));
        }
        return;
    }
    // The fix is on offer again, so the mark goes. Hiding it frees its room at once, as
    // deleteLater waits for the event loop, and clearing done_ lets a later finish build a new
    // one.
    if (done_) {
        done_->hide();
        done_->deleteLater();
        done_ = nullptr;
    }
    button_->show();
    button_->setTone(look.warn ? SecondaryTone::warn : SecondaryTone::plain);
    button_->setArmed(look.countdown);
    // A spinner or clock needs a widget of its own, so the label moves in beside it and the
    // button's text is cleared, or the words would be there twice.
    if (look.spinner || look.clock) {
        auto* inner = new QWidget;
        auto* h = new QHBoxLayout(inner);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addStretch(1);
        if (look.spinner) h->addWidget(new Spinner(10, Colors::q(Palette::text)));
        if (look.clock) h->addWidget(new Glyph("clock", 10 / 0.82, Colors::q(Palette::text3), Weight::bold));
        h->addWidget(new Label(q(look.label), button_->labelStyle()));
        h->addStretch(1);
        button_->setText({});
        button_->setContent(inner);
    } else {
        button_->setContent(nullptr);
        button_->setText(q(look.label));
    }
    // The new label or content may be wider or narrower, and the layout asks for the size hint
    // again only when told.
    button_->updateGeometry();
}

// ---- CausesPanel

CausesPanel::CausesPanel(AppModel& model, Monitor& monitor, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), list_(new QWidget), empty_(new QWidget) {
    // Fixed in height: the panel takes what its rows add up to and none of the spare room around
    // it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* header = new QWidget;
    header->setFixedHeight(46);
    auto* hh = new QHBoxLayout(header);
    hh->setContentsMargins(16, 0, 16, 0);
    hh->setSpacing(8);
    hh->addWidget(new Label("What is slowing it down", textStyle(13.5, Weight::semibold, Palette::text)));
    hh->addWidget(new InfoTip(SpeedText::causesTip, TipEdge::bottom));
    hh->addStretch(1);
    v->addWidget(header);

    auto* list = new QVBoxLayout(list_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    v->addWidget(list_);

    empty_->setFixedHeight(56);
    // Neither lend nor grow is called, so this row is a plain box layout at its fixed height.
    auto* eh = rowLayout(fill(empty_));
    eh->addWidget(new IconTile("checkmark", Colors::q(Palette::green), 32));
    Label* title = nullptr;
    Label* why = nullptr;
    eh->addWidget(textColumn(title, why, QString("Nothing is slowing your ") + PlatformWords::computer + " right now",
                             "No app is busy in the background and nothing is left over."));
    eh->addStretch(1);
    hairline(empty_);
    v->addWidget(empty_);
    panel(this);

    // The causes come from the model's recs, while the monitor's apps feed Claude's row. A refresh
    // that brings no news leaves the rows and their order alone.
    connect(&model_, &AppModel::changed, this, &CausesPanel::refresh);
    connect(&monitor_, &Monitor::appsChanged, this, &CausesPanel::refresh);
    connect(&monitor_, &Monitor::leftoversChanged, this, &CausesPanel::refresh);
    connect(&monitor_, &Monitor::measuredAtChanged, this, &CausesPanel::refresh);
    connect(&monitor_, &Monitor::vitalsChanged, this, &CausesPanel::refresh);
    refresh();
}

// Reads the layout rather than rows_, so the answer follows the order on screen.
std::vector<CauseRow*> CausesPanel::rows() const {
    std::vector<CauseRow*> out;
    auto* layout = list_->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = qobject_cast<CauseRow*>(layout->itemAt(i)->widget()); row && !Presence::leaving(row))
            out.push_back(row);
    return out;
}

// Sorts the present rows into kept and leaving, finds or makes one row per cause in the order
// given, then puts the leaving ones back where they stood.
void CausesPanel::refresh() {
    // True only for the constructor's own call, whose rows appear without a fade. "built" records
    // that call even if it found no cause, so the first cause to reach an empty list still fades
    // in.
    const bool first = rows_.empty() && list_->layout()->count() == 0 && !property("built").toBool();
    setProperty("built", true);
    const auto causes = SpeedText::causes(model_.recs());
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());

    // Where every row stood, so a leaving row fades out in its place.
    std::map<QWidget*, int> was;
    for (int i = 0; i < layout->count(); ++i) was[layout->itemAt(i)->widget()] = i;

    std::vector<QPointer<CauseRow>> kept;
    std::vector<std::pair<int, QWidget*>> leaving;
    for (const auto& row : rows_) {
        // A row destroyed since the last refresh reads as null here.
        if (!row) continue;
        const bool listed = std::any_of(causes.begin(), causes.end(),
                                        [&](const Rec& r) { return r.id == row->rec().id; });
        if (listed) {
            kept.push_back(row);
        } else {
            leaving.emplace_back(was[row], row);
            Presence::remove(row, Transition::opacity(), listSpring());
        }
    }
    // Rows still fading from an earlier refresh are no longer in rows_ but stand in the layout.
    // They are carried over, or refilling the layout would leave them out in mid-fade.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (w && Presence::leaving(w) &&
            std::none_of(leaving.begin(), leaving.end(), [w](const auto& l) { return l.second == w; }))
            leaving.emplace_back(i, w);
    }

    std::vector<QPointer<CauseRow>> ordered;
    for (const auto& rec : causes) {
        // A cause that returns while its old row fades gets a new row, since rows_, and so kept,
        // no longer holds the old one.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& r) { return r->rec().id == rec.id; });
        if (it != kept.end()) {
            (*it)->setRec(rec);
            ordered.push_back(*it);
            continue;
        }
        auto* row = new CauseRow(model_, monitor_, rec, list_);
        if (!first) Presence::insert(row, Transition::opacity(), listSpring());
        ordered.push_back(row);
    }

    // The order the list takes: rows in order, leaving ones in their places.
    std::vector<QWidget*> order(ordered.begin(), ordered.end());
    // Lowest index first, so each insertion finds the places before it filled. If A, B and C all
    // leave an otherwise empty list, they go in at 0, 1 and 2; from the back, C would land at 0
    // ahead of them.
    std::sort(leaving.begin(), leaving.end());
    for (const auto& [index, w] : leaving)
        order.insert(order.begin() + std::min<std::ptrdiff_t>(index, std::ssize(order)), w);
    std::vector<QWidget*> current;
    for (int i = 0; i < layout->count(); ++i) current.push_back(layout->itemAt(i)->widget());
    // Most samples keep the rows as they are: then the list is not laid
    // out again.
    if (order != current) {
        while (layout->count() > 0) delete layout->takeAt(0);
        // Deleting a layout item leaves its widget alive as a child of list_, so the same rows can
        // be added again in the new order.
        for (QWidget* w : order) layout->addWidget(w);
    }
    rows_ = std::move(ordered);

    // Goes by the causes, not the layout: the all-clear row shows as soon as the last cause is
    // gone, even while its row is still fading.
    empty_->setVisible(causes.empty());
    refreshClaude();
}

void CausesPanel::refreshClaude() {
    const auto usage = SpeedText::claude(monitor_.apps());
    // The icon is chosen when the row is built, so another bundle path needs a new row. Two
    // missing paths compare equal and keep it.
    if (claude_ && (!usage || usage->bundlePath != claudePath_)) {
        claude_->hide();
        claude_->deleteLater();
        claude_ = nullptr;
    }
    if (!usage) return;
    if (!claude_) {
        claudePath_ = usage->bundlePath;
        claude_ = new QWidget;
        claude_->setFixedHeight(CauseRow::rowHeight);
        QWidget* content = fill(claude_);
        auto* h = rowLayout(content);
        h->addWidget(new ItemIcon("sparkle", Colors::q(Palette::claude),
                                  claudePath_ ? std::optional<QString>(q(*claudePath_)) : std::nullopt, 32));
        Label* title = nullptr;
        Label* why = nullptr;
        QWidget* text = textColumn(title, why, "Claude and what it runs", "Includes the session working right now");
        h->addWidget(text);
        h->addStretch(1);
        QWidget* values = valueColumn(claudeMemory_, claudeShare_, Palette::claude);
        h->addWidget(values);
        h->lend(text, values, {claudeMemory_, claudeShare_});
        auto* kept = new QWidget;
        kept->setFixedWidth(CauseRow::actionWidth);
        auto* kh = new QHBoxLayout(kept);
        kh->setContentsMargins(0, 0, 0, 0);
        kh->setSpacing(6);
        kh->addStretch(1);
        kh->addWidget(new Glyph("lock.fill", 10 / 0.82, Colors::q(Palette::blueText), Weight::bold));
        kh->addWidget(new Label("Kept", textStyle(12, Weight::regular, Palette::blueText)));
        tip(kept, SpeedText::keptTip, TipEdge::leading);
        h->addWidget(kept);
        // The hairline sits on the row, above the dimmed content.
        VisualEffect::of(content)->setLook("kept", Look{0.8, {}, 1, {0.5, 0.5}});
        hairline(claude_);
        // Appended after the list and the all-clear row, so it stays at the bottom.
        layout()->addWidget(claude_);
    }
    // A row stands by now, new or kept, so both labels exist; from sample to sample only these
    // texts change.
    claudeMemory_->setText(q(Fmt::bytes(usage->memory)));
    claudeShare_->setText(q(SpeedText::claudeShare(usage->cores, Probe::cores())));
}

}  // namespace kestrova
