/*
 * Shows recommendations as a panel of rows, each with a mark, two lines of text and a button, and
 * keeps them in step with the model. A new list is matched by id against the rows on show, so that
 * lasting rows keep their widgets while others enter or leave animated. Clicks go straight to the
 * model; what they change comes back when a row rereads the model in its sync. The panel itself
 * listens only for the batch button's sake, so row states follow when setRecs or sync is called.
 */
#include "ui/window/RecPanel.h"

#include "app/AppModel.h"
#include "core/Motion.h"
#include "core/Palette.h"
#include "ui/design/Accessible.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/FailShake.h"
#include "ui/design/Hover.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// The box of a symbol drawn at a font size, as the buttons size theirs.
double symbolBox(double points) { return points / 0.82; }

std::optional<QString> failedOf(const AppModel& model) {
    if (!model.failedRec()) return std::nullopt;
    return QString::fromStdString(*model.failedRec());
}

// A symbol and a text side by side, centred, for a button's label.
QWidget* buttonContent(QWidget* mark, const QString& text, const TextStyle& textStyle, int spacing) {
    auto* content = new QWidget;
    auto* h = new QHBoxLayout(content);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    h->addStretch(1);
    // The mark may be null, and the text then stands alone. Otherwise the layout makes content its
    // parent, so it is deleted along with the label.
    if (mark) h->addWidget(mark, 0, Qt::AlignVCenter);
    h->addWidget(new Label(text, textStyle), 0, Qt::AlignVCenter);
    h->addStretch(1);
    return content;
}

// The green square with the drawn check of a finished fix.
class DoneMark : public QWidget {
public:
    DoneMark() {
        setFixedSize(32, 32);
        auto* check = new DrawnCheck(18, Colors::q(Palette::green), 2.6, this);
        // The check is centred by hand, as there is no layout here: (32 - 18) / 2 = 7 on each
        // side.
        check->setGeometry(7, 7, 18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Shape::fill(p, QRectF(rect()), 9, Colors::q(Palette::green, 0.16));
    }
};

// Rows come in from below while fading in, and leave shrinking towards
// their top while fading out.
Transition rowTransition() {
    return {Look{0, {0, double(RecRow::rowHeight)}, 1, {0.5, 0.5}}, Look{0, {}, 0.98, {0.5, 0}}};
}

}  // namespace

// ---- row

RecRow::RecRow(const Rec& rec, AppModel& model, QWidget* parent) : QWidget(parent), rec_(rec), model_(model) {
    setFixedHeight(rowHeight);
    // One element; its button (armed or not) is its action.
    Accessible::combine(this);
    hoverWash(this, 0);
    hairline(this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 0, 14, 0);
    h->setSpacing(12);
    // A holder of fixed size, so that buildMark can swap what is inside without moving the text
    // beside it.
    mark_ = new QWidget;
    mark_->setFixedSize(32, 32);
    auto* markLayout = new QHBoxLayout(mark_);
    markLayout->setContentsMargins(0, 0, 0, 0);
    h->addWidget(mark_, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addStretch(1);
    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(7);
    title_ = new Label({}, textStyle(13.5, Weight::semibold, Palette::text));
    titleRow_->addWidget(title_, 0);
    titleRow_->addStretch(1);
    text->addLayout(titleRow_);
    effect_ = new Label({}, textStyle(12, Weight::regular, Palette::text2));
    text->addWidget(effect_);
    text->addStretch(1);
    h->addLayout(text, 1);
    h->addSpacing(8);

    button_ = new SecondaryButton({});
    button_->setFullWidth(false);
    button_->setFixedButtonHeight(30);
    button_->setFontSize(12);
    h->addWidget(button_, 0, Qt::AlignVCenter);
    tip_ = tip(button_, QString::fromStdString(rec.tip), TipEdge::leading);
    shake_ = failShake(button_, QString::fromStdString(rec.id), failedOf(model));
    connect(&model, &AppModel::failedRecChanged, shake_, [this] { shake_->failedRecChanged(failedOf(model_)); });
    // The handler reads rec_ at the time of the click, so the model is given the latest record
    // from setRec and not the one the row was made with.
    connect(button_, &QAbstractButton::clicked, this, [this] { model_.run(rec_); });
    sync();
}

void RecRow::setRec(const Rec& rec) {
    // These are the fields the icon and the reason tag are made from. They must be compared before
    // rec_ is overwritten; the title, effect and button are brought up to date by sync in any
    // case.
    const bool look = rec.reason != rec_.reason || rec.symbol != rec_.symbol || rec.tint != rec_.tint ||
                      rec.appPath != rec_.appPath;
    rec_ = rec;
    if (look) built_ = false;
    tip_->setText(QString::fromStdString(rec.tip));
    sync();
}

// Remakes the mark when the record's look has changed or when the row goes into or out of the done
// state. The reason tag is remade only for a changed look, so finishing a fix swaps the icon for
// the check and leaves the tag alone.
void RecRow::buildMark() {
    const auto it = model_.acting().find(rec_.id);
    const bool done = it != model_.acting().end() && it->second == RecState::done;
    // Without this every sync would delete and remake the widgets. Which mark is on show is read
    // from check_, so it has to be null once the loop below has deleted its widget.
    if (built_ && done == (check_ != nullptr)) return;
    auto* layout = mark_->layout();
    // takeAt only detaches the item from the layout; the widget and the item each have to be
    // deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (done) {
        check_ = new DoneMark;
        layout->addWidget(check_);
    } else {
        icon_ = new ItemIcon(QString::fromStdString(rec_.symbol), Colors::q(rec_.tint),
                             rec_.appPath ? std::optional<QString>(QString::fromStdString(*rec_.appPath))
                                          : std::nullopt,
                             32);
        layout->addWidget(icon_);
    }
    if (!built_) {
        delete reason_;
        reason_ = new ReasonTag(RecText::reasonLook(rec_.reason), false);
        // Place 1 lies between the title and the stretch, which keeps the tag right behind the
        // title.
        titleRow_->insertWidget(1, reason_, 0, Qt::AlignVCenter);
    }
    built_ = true;
}

void RecRow::sync() {
    buildMark();
    const auto it = model_.acting().find(rec_.id);
    const std::optional<RecState> state =
        it == model_.acting().end() ? std::nullopt : std::optional<RecState>(it->second);
    const bool done = state == RecState::done;
    title_->setText(QString::fromStdString(rec_.title));
    // What stayed of its last clean, in amber, until it runs again.
    const auto stayed = done ? model_.recStayed().end() : model_.recStayed().find(rec_.id);
    // A done row was given end() above, so its done line wins even if the model still holds a text
    // for it.
    const bool said = stayed != model_.recStayed().end();
    effect_->setStyle(
        textStyle(12, Weight::regular, done ? Palette::greenText : said ? Palette::amberText : Palette::text2));
    effect_->setText(done   ? RecText::doneLine(rec_)
                     : said ? QString::fromStdString(stayed->second)
                            : QString::fromStdString(rec_.effect));

    const RecText::RowButton b = RecText::rowButton(rec_, state, model_.armed());
    button_->setTone(b.armed ? SecondaryTone::warn : SecondaryTone::plain);
    button_->setArmed(b.armed);
    // An unchanged button keeps its label, so a spinner is not replaced on each sync. The content
    // check covers the first sync, when there is no label yet and shown_ says nothing about the
    // screen.
    if (b == shown_ && button_->content()) return;
    shown_ = b;
    QWidget* mark = nullptr;
    switch (b.mark) {
    case RecText::RowMark::none: break;
    case RecText::RowMark::clock:
        mark = new Glyph(QStringLiteral("clock"), symbolBox(10), Colors::q(Palette::text3), Weight::bold);
        break;
    case RecText::RowMark::spinner: mark = new Spinner(10, Colors::q(Palette::text)); break;
    case RecText::RowMark::check:
        mark = new Glyph(QStringLiteral("checkmark"), symbolBox(10), Colors::q(Palette::green), Weight::heavy);
        break;
    }
    button_->setText(b.text);
    button_->setContent(buttonContent(mark, b.text, button_->labelStyle(), 6));
}

// ---- panel

RecPanel::RecPanel(AppModel& model, const QString& title, const QString& empty, bool batch,
                   std::optional<QString> info, QWidget* parent)
    : QWidget(parent), model_(model), offersBatch_(batch), emptyText_(empty) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    panel(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* head = new QWidget;
    head->setFixedHeight(48);
    header_ = new QHBoxLayout(head);
    header_->setContentsMargins(16, 0, 12, 0);
    header_->setSpacing(8);
    header_->addWidget(new Label(title, textStyle(13.5, Weight::semibold, Palette::text)), 0, Qt::AlignVCenter);
    count_ = new CountBadge(0);
    header_->addWidget(count_, 0, Qt::AlignVCenter);
    if (info) header_->addWidget(new InfoTip(*info, TipEdge::bottom), 0, Qt::AlignVCenter);
    // The batch button is later added behind this stretch, which puts it at the right end of the
    // header.
    header_->addStretch(1);
    v->addWidget(head);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    v->addLayout(rowsLayout_);
    if (batch) {
        connect(&model, &AppModel::batchChanged, this, &RecPanel::syncBatch);
        connect(&model, &AppModel::actingChanged, this, &RecPanel::syncBatch);
    }
}

std::vector<RecRow*> RecPanel::rows() const {
    std::vector<RecRow*> out;
    for (const auto& r : rows_)
        if (r && !Presence::leaving(r)) out.push_back(r);
    return out;
}

// Matches rows to records by id. The ids in recs have to be distinct, since two records with the
// same id would both claim the one kept row.
void RecPanel::setRecs(const std::vector<Rec>& recs) {
    // The first list is drawn in place; later changes come and go animated.
    const bool first = !populated_;
    populated_ = true;
    const Curve curve = Curve::of(Motion::smooth());
    std::vector<QPointer<RecRow>> kept;
    for (const auto& row : rows_) {
        // Rows on their way out are not taken back: a recommendation that returns while its old
        // row is still leaving gets a new row.
        if (!row || Presence::leaving(row)) continue;
        const bool stays = std::any_of(recs.begin(), recs.end(), [&](const Rec& r) { return r.id == row->rec().id; });
        if (stays) {
            kept.push_back(row);
        } else {
            Presence::remove(row, rowTransition(), curve);
        }
    }
    // Rows keep the model's order; leaving rows stay where they were until gone.
    bool same = kept.size() == recs.size();
    // Rows A, B, C and a new list A, C leave A, C in kept, which matches, so a plain removal needs
    // no new layout. The list A, C, B fails at the second place, and A, D fails on the count, as
    // only A was kept.
    for (std::size_t i = 0; same && i < recs.size(); ++i) same = kept[i]->rec().id == recs[i].id;
    std::vector<QPointer<RecRow>> next;
    if (same) {
        // The usual case: the same rows with fresh figures or states.
        for (std::size_t i = 0; i < recs.size(); ++i) kept[i]->setRec(recs[i]);
        next = kept;
    } else {
        // The next place in the layout. What lies before it is either placed already or leaving,
        // so taking out a kept row that still waits for its place does not shift it. With X
        // leaving, rows A, B and the new order B, A: B is taken out, X is passed, B goes to place
        // 1, then A to place 2, giving X, B, A.
        int at = 0;
        for (const auto& rec : recs) {
            RecRow* row = nullptr;
            for (const auto& k : kept)
                if (k->rec().id == rec.id) row = k;
            if (row) {
                row->setRec(rec);
                // Taken out before the place is looked for, so the count and places below are
                // those without this row. It stays a child of the panel and is only put back
                // elsewhere.
                rowsLayout_->removeWidget(row);
            } else {
                row = new RecRow(rec, model_, this);
                if (!first) Presence::insert(row, rowTransition(), curve);
            }
            // Past the leaving rows already in the layout before this place.
            while (at < rowsLayout_->count()) {
                auto* w = rowsLayout_->itemAt(at)->widget();
                if (w && Presence::leaving(w)) {
                    ++at;
                    continue;
                }
                break;
            }
            rowsLayout_->insertWidget(at++, row);
            next.push_back(row);
        }
    }
    rows_ = std::move(next);
    // Counts the records given, so rows still leaving are not included.
    count_->setCount(static_cast<long long>(recs.size()));

    if (recs.empty() && !empty_) {
        auto* line = new QWidget;
        line->setFixedHeight(58);
        hairline(line);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(16, 0, 16, 0);
        h->setSpacing(10);
        h->addWidget(new Glyph(QStringLiteral("checkmark"), symbolBox(12), Colors::q(Palette::green), Weight::bold), 0,
                     Qt::AlignVCenter);
        h->addWidget(new Label(emptyText_, textStyle(12.5, Weight::regular, Palette::text2)), 0, Qt::AlignVCenter);
        h->addStretch(1);
        // Added to the panel's own layout below the rows, not to rowsLayout_, so the search for
        // places above does not meet it.
        static_cast<QVBoxLayout*>(layout())->addWidget(line);
        empty_ = line;
        if (!first) Presence::insert(line, Transition::opacity(), curve);
    } else if (!recs.empty() && empty_) {
        QWidget* line = empty_;
        // Cleared before the line fades out: if the list empties again meanwhile, a new line is
        // made instead of counting on the one that is leaving.
        empty_ = nullptr;
        Presence::remove(line, Transition::opacity(), curve);
    }
    syncBatch();
}

// Rereads the model's state for the records already shown; rows are added, removed or reordered
// only by setRecs.
void RecPanel::sync() {
    for (const auto& row : rows_)
        if (row) row->sync();
    syncBatch();
}

// Makes the batch button when the model first has something to offer, refreshes it while that
// lasts and lets it fade out afterwards. Panels made without a batch stop at once.
void RecPanel::syncBatch() {
    if (!offersBatch_) return;
    const auto safe = model_.safeRecs();
    const auto& batch = model_.batch();
    const bool shows = RecText::showsBatch(batch, safe.size());
    if (!shows) {
        if (batch_) {
            SecondaryButton* b = batch_;
            // Forgotten before it fades, so an offer that comes back meanwhile gets a fresh
            // button.
            batch_ = nullptr;
            Presence::remove(b, Transition::opacity(), Curve::of(Motion::smooth()));
        }
        return;
    }
    const bool fresh = !batch_;
    if (fresh) {
        batch_ = new SecondaryButton({});
        batch_->setFullWidth(false);
        batch_->setFixedButtonHeight(30);
        batch_->setTone(SecondaryTone::warn);
        batch_->setFontSize(12);
        batchTip_ = tip(batch_, {}, TipEdge::bottom);
        header_->addWidget(batch_, 0, Qt::AlignVCenter);
        connect(batch_, &QAbstractButton::clicked, &model_, [this] { model_.runSafe(); });
        // Made before the panel shows, it comes in with the panel, as the
        // first rows do; a fade of its own would make the entering panel's
        // whole picture again on every frame.
        if (isVisible()) Presence::insert(batch_, Transition::opacity(), Curve::of(Motion::smooth()));
    }
    // Set ahead of the early return below, because the safe recommendations can change while the
    // label stays the same.
    batchTip_->setText(RecText::safeTip(safe));
    const QString text = RecText::batchLabel(batch, safe.size());
    // The content depends on the text and on whether there is a batch at all, so when both are
    // unchanged the spinner on show is kept. A fresh button has no content yet and always goes on.
    if (!fresh && text == batch_->text() && batch.has_value() == shownBatch_.has_value()) return;
    shownBatch_ = batch;
    // The button's own text is what the comparison above reads at the next call, so it has to be
    // set along with the content.
    batch_->setText(text);
    QWidget* mark = batch ? static_cast<QWidget*>(new Spinner(11, Colors::q(Palette::amberText)))
                          : new Glyph(QStringLiteral("sparkle"), symbolBox(10), batch_->labelStyle().color, Weight::bold);
    batch_->setContent(buttonContent(mark, text, batch_->labelStyle(), 6));
}

}  // namespace kestrova
