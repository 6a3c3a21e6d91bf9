/*
 * Shows what the current selection would free, as a split bar, two lines of text and a button, and
 * starts the cleaning dialogue. Data comes from the model: a change of items or selection runs
 * sync, which recomputes the whole footer, and a change of an open sheet runs syncReturn, which
 * switches the Return keys. A press goes to free, which either asks the model to confirm or, with
 * nothing selected, shows a hint by shaking the button and reddening the sentence. The footer
 * deletes nothing itself.
 */
#include "ui/clean/CleanFooter.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/FailShake.h"
#include "ui/design/Surface.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"
#include "ui/window/MainView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

const QColor track = Colors::hex(0x2A2C33);

}  // namespace

// The Return keys belong to the footer while no confirmation, clean sheet, restart sheet or
// settings are open. A condition added here needs its model field in the constructor's syncReturn
// list too, or the shortcuts keep their old state until another listed field changes.
bool CleanFooter::ownsReturn(const AppModel& m) {
    return !m.confirming() && !MainView::showsCleanSheet(m) && !m.restartSheet() && !m.settingsOpen();
}

CleanFooter::CleanFooter(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), shake_(new Anim(0, this)), red_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(footerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 0, 20, 0);
    h->setSpacing(16);
    bar_ = new StackedBar({}, 8, 2, track);
    bar_->setFixedWidth(150);
    h->addWidget(bar_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    headline_ = new Label({}, textStyle(14.5, Weight::semibold, Palette::text, true));
    headline_->setContentTransition(ContentTransition::numeric, totalSpring());
    sentence_ = new Label({}, textStyle(12, Weight::regular, Palette::text3));
    texts->addStretch(1);
    texts->addWidget(headline_);
    texts->addWidget(sentence_);
    texts->addStretch(1);
    // The texts take the room up to the button, so a longer hint is never cut.
    h->addLayout(texts, 1);
    button_ = new PrimaryButton(QStringLiteral("Free space"));
    button_->setSymbol(QStringLiteral("sparkle"), 12, Weight::bold);
    h->addWidget(button_, 0, Qt::AlignVCenter);

    connect(button_, &QAbstractButton::clicked, this, &CleanFooter::free);
    connect(shake_, &Anim::changed, this, [this] {
        Look l;
        l.offset = QPointF(shakeOffset(), 0);
        VisualEffect::of(button_)->setLook("shake", l);
    });
    // Starts from the label's present style and replaces the colour alone, so font and weight stay
    // as they were set.
    connect(red_, &Anim::changed, this, [this] {
        TextStyle s = sentence_->style();
        s.color = sentenceColor();
        sentence_->setStyle(s);
    });

    // Qt reports the main Return key and the keypad's Enter as different keys, so each gets its
    // own shortcut.
    return_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    enter_ = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    for (auto* key : {return_, enter_}) {
        // With this context the shortcut fires wherever the focus is in the window, which is why
        // syncReturn has to switch it off while something else is open.
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &CleanFooter::free);
    }

    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        if (f == F::items || f == F::selected) sync();
        if (f == F::confirming || f == F::cleanProgress || f == F::cleanSummary || f == F::restartSheet ||
            f == F::settingsOpen)
            syncReturn();
    });
    // Both run once by hand, because the model's signal comes with changes and would leave the
    // footer empty until the first one.
    sync();
    syncReturn();
}

void CleanFooter::free() {
    const auto c = CleanSums::counts(model_.selectedItems());
    if (c.count > 0) {
        // Just opens the confirmation. The setter's change signal is what then leads to
        // syncReturn, which gives up the Return keys.
        model_.setConfirming(true);
        return;
    }
    nudge_ = true;
    red_->to(1, Curve::easeOut(0.2));
    // The target grows by one per press, so the third press runs from 2 to 3. A fixed target of 1
    // would give the animation nowhere to go after the first shake.
    ++shakes_;
    shake_->to(shakes_, Curve::linear(shakeSeconds));
    // Each press schedules its own reset and none is cancelled: the first
    // one due clears the hint.
    Timeline::shared().after(CleanSums::nudgeSeconds, this, [this] {
        // The flag is cleared before sync, as sync picks the sentence by it. The colour fades back
        // on its own animation.
        nudge_ = false;
        red_->to(0, Curve::easeOut(0.2));
        sync();
    });
    sync();
}

double CleanFooter::shakeOffset() const { return FailShake::offsetAt(shake_->value(), shakeAmount); }

QString CleanFooter::headline() const { return headline_->text(); }
QString CleanFooter::sentence() const { return sentence_->text(); }

QColor CleanFooter::sentenceColor() const {
    // Clamped so that the mix stays between the two colours.
    return Colors::mix(Colors::q(Palette::text3), Colors::q(Palette::red), std::clamp(red_->value(), 0.0, 1.0));
}

// Rebuilds bar, texts and button label from the model's current selection. The one thing carried
// over from the previous call is shownTotal_, which tells whether the total moved.
void CleanFooter::sync() {
    const auto c = CleanSums::counts(model_.selectedItems());
    std::vector<std::int64_t> byTier;
    // Filled in the order of allCases, so that fractions[k] below belongs to the tier at the same
    // index.
    for (Tier t : TierInfo::allCases) byTier.push_back(model_.ticked(t));
    const auto fractions = CleanSums::tierFractions(byTier, c.total);
    std::vector<BarSegment> segments;
    for (std::size_t k = 0; k < TierInfo::allCases.size(); ++k) {
        const Tier t = TierInfo::allCases[k];
        const auto name = TierInfo::shortName(t);
        // The length is passed along with the pointer, so the name does not have to end in a zero
        // byte.
        segments.push_back({QString::fromUtf8(name.data(), qsizetype(name.size())), fractions[k],
                            Colors::q(TierInfo::color(t))});
    }
    // Keyed on the total; a new split of the same total keeps the bar's own spring.
    const bool moved = c.total != shownTotal_;
    if (moved)
        bar_->setSegments(std::move(segments), totalSpring());
    else
        bar_->setSegments(std::move(segments));
    // Updated after the comparison above. The result is kept in `moved`, as the button's text
    // needs it again below, when the two totals are already equal.
    shownTotal_ = c.total;
    headline_->setText(CleanSums::headline(c));
    sentence_->setText(CleanSums::footerSentence(c, nudge_));
    // The button's text moves with the rest of the footer: it cross-fades on
    // the total's spring, and lands at once when the total stayed.
    button_->changeText(CleanSums::freeLabel(c), moved ? std::optional(totalSpring()) : std::nullopt);
    // A new label can change the button's preferred width, so the layout is told to ask for it
    // again.
    button_->updateGeometry();
}

void CleanFooter::syncReturn() {
    const bool owns = ownsReturn(model_);
    return_->setEnabled(owns);
    enter_->setEnabled(owns);
}

void CleanFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::q(Palette::footer));
    // Drawn after the background, which would otherwise cover it.
    Surface::paintHairline(p, QRectF(rect()), Qt::AlignTop, Colors::q(Palette::panelStroke));
}

}  // namespace kestrova
