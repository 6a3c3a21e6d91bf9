/*
 * Shows the model's first current recommendation as a card with one action button, or a calm
 * message when there is none. Signals from the model and the monitor lead to sync, which asks
 * NextStepRules::look for a plain description of the card and copies it into widgets built once in
 * the constructor. Two content widgets, ready and calm, take turns being visible. look_ holds what
 * is displayed and is compared with the next look to tell a new recommendation, which animates,
 * from an update of the same one, which does not.
 */
#include "ui/menubar/NextStepCard.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Env.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/FailShake.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"
#include "ui/design/Typeset.h"
#include "ui/design/Words.h"
#include "ui/window/RecText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

constexpr double radius = 12;
constexpr double iconSize = 32;

QString q(const std::string& s) { return QString::fromStdString(s); }

std::optional<RecState> stateOf(const std::map<std::string, RecState>& acting, const std::string& id) {
    auto it = acting.find(id);
    if (it == acting.end()) return std::nullopt;
    return it->second;
}

// The done icon: a green-tinted rounded square with a check drawing itself in.
class DoneIcon final : public QWidget {
public:
    // The 18-point check is centred in the 32-point square: (32 - 18) / 2 puts it 7 in from the
    // left and top.
    DoneIcon() {
        setFixedSize(int(iconSize), int(iconSize));
        auto* check = new DrawnCheck(18, Colors::q(Palette::green), 2.6, this);
        check->setGeometry(int((iconSize - 18) / 2), int((iconSize - 18) / 2), 18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Shape::fill(p, QRectF(rect()), 9, Colors::q(Palette::green, 0.16));
    }
};

}  // namespace

namespace NextStepRules {

// State is tested before arming, so a busy or done recommendation never asks for a second click. A
// queued one falls through and keeps its action or "Click again" wording. The short label is
// lowered as a whole because it ends a sentence: "Empty" gives "Click again to empty".
QString buttonLabel(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed) {
    if (state == RecState::busy) return q(rec.busyLabel);
    if (state == RecState::done) return q(rec.doneLabel);
    if (armed == RecText::armKey(rec)) return "Click again to " + q(rec.shortLabel).toLower();
    return q(rec.actionLabel);
}

// Depends only on its arguments and reads at most the first two recommendations: the first fills
// the card, the second only the "Then:" line. With an empty list, everything but the green tint
// keeps its default.
NextStepLook look(const std::vector<Rec>& nowRecs, const std::map<std::string, RecState>& acting,
                  const std::optional<std::string>& armed) {
    NextStepLook l;
    if (nowRecs.empty()) {
        l.tint = Colors::q(Palette::green);
        return l;
    }
    const Rec& rec = nowRecs.front();
    const std::optional<RecState> state = stateOf(acting, rec.id);
    l.calm = false;
    l.id = rec.id;
    l.done = state == RecState::done;
    l.tint = l.done ? Colors::q(Palette::green) : Colors::q(rec.tint);
    l.title = q(rec.title);
    l.line = l.done ? "Done. " + RecText::capitalizedFirst(q(rec.effect)) : q(rec.effect);
    l.lineColor = Colors::q(l.done ? Palette::greenText : Palette::text2);
    l.button = buttonLabel(rec, state, armed);
    // Queued work spins too, although its button does not yet carry the busy label.
    l.spinner = state == RecState::queued || state == RecState::busy;
    if (nowRecs.size() >= 2) l.then = "Then: " + q(nowRecs[1].title);
    return l;
}

Curve spring() { return Curve::spring(0.4, 0.86); }

QString calmTitle(bool homeUnreadable) {
    return homeUnreadable ? QStringLiteral("Cannot read your home folder") : QStringLiteral("Nothing needs you right now");
}

QString calmLine(bool homeUnreadable) {
    return homeUnreadable ? QStringLiteral("Its permissions keep Kestrova out.") : QStringLiteral("Kestrova keeps watching.");
}

}  // namespace NextStepRules

// Builds both contents and connects the signals before the first sync, which needs all the widgets
// to exist. change_ drives only the tint blend, from 0 for the old colour to 1 for the new, and
// repaints the card as it moves.
NextStepCard::NextStepCard(AppModel& model, Monitor* monitor, QWidget* parent)
    : SpringBox(NextStepRules::spring(), Qt::AlignTop, Follow::jump, parent), model_(model) {
    setObjectName("next-step");
    change_ = new Anim(1, this);
    connect(change_, &Anim::changed, this, qOverload<>(&QWidget::update));

    // The bottom padding lies inside each content, so the button's shadow
    // is not cut at its edge.
    setMargins(QMargins(12, 12, 12, 0));

    ready_ = new QWidget(this);
    auto* column = new QVBoxLayout(ready_);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    column->addWidget(new Eyebrow("Best next step"), 0, Qt::AlignLeft);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(10);
    iconHolder_ = new QWidget;
    iconHolder_->setFixedSize(int(iconSize), int(iconSize));
    new QHBoxLayout(iconHolder_);
    iconHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    summary->addWidget(iconHolder_, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    title_ = new Label({}, textStyle(13.5, Weight::semibold, Palette::text));
    line_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text2));
    for (Label* l : {title_, line_}) {
        // Ignoring the text's own width keeps a long title from widening the card; the labels take
        // what the layout gives them.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        text->addWidget(l);
    }
    summary->addLayout(text, 1);
    column->addLayout(summary);

    button_ = new PrimaryButton({});
    button_->setFullWidth(true);
    button_->setFixedButtonHeight(34);
    auto* content = new QWidget;
    auto* label = new QHBoxLayout(content);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    label->addStretch(1);
    spinner_ = new Spinner(11, Colors::q(Palette::onAmber));
    label->addWidget(spinner_, 0, Qt::AlignVCenter);
    check_ = new Glyph(QStringLiteral("checkmark"), 11 / 0.82, button_->labelStyle().color, Weight::heavy);
    label->addWidget(check_, 0, Qt::AlignVCenter);
    buttonText_ = new Label({}, button_->labelStyle());
    label->addWidget(buttonText_, 0, Qt::AlignVCenter);
    label->addStretch(1);
    button_->setContent(content);
    column->addWidget(button_);
    // Runs the recommendation last put on the card, so a click matches what the user reads; in the
    // calm look there is none and nothing runs.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (shown_) model_.run(*shown_);
    });

    then_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text3));
    then_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(then_);

    calm_ = new QWidget(this);
    auto* calmRow = new QHBoxLayout(calm_);
    calmRow->setContentsMargins(0, 0, 0, 12);
    calmRow->setSpacing(10);
    calmCheck_ = new CheckDisc(28, 15);
    calmRow->addWidget(calmCheck_, 0, Qt::AlignVCenter);
    // A home folder the scan could not read is no all-clear.
    calmLock_ = new LockDisc(28, 14);
    calmRow->addWidget(calmLock_, 0, Qt::AlignVCenter);
    auto* calmText = new QVBoxLayout;
    calmText->setSpacing(1);
    calmTitle_ = new Label({}, textStyle(13, Weight::semibold, Palette::text));
    calmText->addWidget(calmTitle_);
    calmLine_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text2));
    calmText->addWidget(calmLine_);
    calmRow->addLayout(calmText, 1);

    // sync reads everything afresh, so these signals can share it in whatever order they arrive.
    for (auto signal : {&AppModel::actingChanged, &AppModel::armedChanged, &AppModel::diskChanged,
                        &AppModel::itemsChanged, &AppModel::lastScanChanged, &AppModel::snoozeTickChanged,
                        &AppModel::homeUnreadableChanged})
        connect(&model_, signal, this, &NextStepCard::sync);
    if (monitor)
        for (auto signal : {&Monitor::appsChanged, &Monitor::vitalsChanged, &Monitor::leftoversChanged})
            connect(monitor, signal, this, &NextStepCard::sync);
    // shownTint blends from this colour, so it needs a value before the first sync. The jump to 1
    // after it makes the card start in its final tint instead of fading from green.
    fromTint_ = Colors::q(Palette::green);
    sync();
    change_->jump(1);
}

// Asks whether the spinner itself was hidden, so the answer holds even while the card is off
// screen.
bool NextStepCard::showsSpinner() const { return !spinner_->isHidden(); }

// Follows look_, so in sync it names the outgoing content before look_ is replaced and the
// incoming content afterwards.
QWidget* NextStepCard::content() const { return look_.calm ? calm_ : ready_; }

// The progress is clamped because a spring may overshoot 1, which would push the blend past the
// target colour.
QColor NextStepCard::shownTint() const {
    return Colors::mix(fromTint_, look_.tint, std::clamp(change_->value(), 0.0, 1.0));
}

// Rebuilds the icon only when its key changes, so repeated samples do not restart the drawn check.
// The key is the recommendation's id, or "done" once finished; a new symbol or tint under the same
// id therefore keeps the existing icon.
void NextStepCard::setIcon(const Rec* rec, bool done) {
    const std::string key = !rec ? std::string() : done ? "done" : rec->id;
    if (key == iconKey_ && icon_) return;
    iconKey_ = key;
    delete icon_;
    if (!rec) return;
    QWidget* icon = done ? static_cast<QWidget*>(new DoneIcon)
                         : new ItemIcon(q(rec->symbol), Colors::q(rec->tint),
                                        rec->appPath ? std::optional<QString>(q(*rec->appPath)) : std::nullopt,
                                        iconSize);
    icon->setFixedSize(int(iconSize), int(iconSize));
    iconHolder_->layout()->addWidget(icon);
    icon->show();
    icon_ = icon;
}

// Brings the whole card in line with the model. The order matters: the outgoing tint and content
// are captured first, then look_ and shown_ are replaced, then the widgets are filled, and the
// entrance and refit come last, when the new content is in place.
void NextStepCard::sync() {
    const std::vector<Rec> now = model_.nowRecs();
    NextStepLook next = NextStepRules::look(now, model_.acting(), model_.armed());
    // An unreadable home counts only once there has been a scan. It turns the calm card amber, but
    // a recommendation keeps its own tint.
    const bool locked = model_.lastScan() && model_.homeUnreadable();
    if (next.calm && locked) next.tint = Colors::q(Palette::amber);
    // Comparing calm as well catches a switch to or from the calm card without relying on the ids.
    // Finishing an action keeps the id, so the done look appears in place.
    const bool idChanged = next.id != look_.id || next.calm != look_.calm;
    // Only another recommendation moves the card: a sample that keeps the
    // shown one changes its texts in place.
    const bool spring = idChanged;
    if (spring) {
        // Must come before run resets the progress and before look_ changes, since shownTint reads
        // both. Interrupted halfway from green to amber, the next blend starts at that half-mixed
        // colour, with no jump.
        fromTint_ = shownTint();
        change_->run(0, 1, NextStepRules::spring());
        Afterimage::fadeOut(content(), this, NextStepRules::spring());
    }
    look_ = std::move(next);
    shown_ = now.empty() ? std::nullopt : std::optional<Rec>(now.front());

    ready_->setVisible(!look_.calm);
    calm_->setVisible(look_.calm);
    calmCheck_->setVisible(!locked);
    calmLock_->setVisible(locked);
    calmTitle_->setText(NextStepRules::calmTitle(locked));
    calmLine_->setText(NextStepRules::calmLine(locked));
    setIcon(shown_ ? &*shown_ : nullptr, look_.done);
    title_->setText(look_.title);
    line_->setStyle(textStyle(11.5, Weight::regular, look_.lineColor));
    line_->setText(look_.line);
    button_->setDone(look_.done);
    button_->setText(look_.button);
    buttonText_->setText(look_.button);
    spinner_->setVisible(look_.spinner);
    check_->setVisible(look_.done);
    then_->setText(look_.then);
    then_->setVisible(!look_.then.isEmpty());

    if (idChanged) {
        // The shake belongs to one recommendation id, so the old one goes before another is made;
        // the calm card has none.
        delete shake_;
        if (shown_) {
            const auto failed = [this]() -> std::optional<QString> {
                if (!model_.failedRec()) return std::nullopt;
                return q(*model_.failedRec());
            };
            shake_ = failShake(button_, q(shown_->id), failed());
            // The shake is the connection's context object, so deleting it also ends the
            // connection and earlier recommendations leave no handlers behind. The failed id is
            // read from the model at each signal.
            connect(&model_, &AppModel::failedRecChanged, shake_.data(), [this, failed] {
                if (shake_) shake_->failedRecChanged(failed());
            });
        }
    }
    // A card not on screen, or one being rendered, takes its new content without an entrance.
    if (spring && isVisible() && !Env::rendering())
        Presence::insert(content(), Transition::opacity(), NextStepRules::spring());
    refit(spring);
    update();
}

void NextStepCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor tint = shownTint();
    Shape::fill(p, r, radius, Colors::hex(0x23252A));
    // The glow fades out from the top left corner, from 0.14 alpha to none at 260 points; halfway,
    // at 130, about 0.07 is left.
    QRadialGradient glow(r.topLeft(), 260);
    glow.setColorAt(0, Colors::withAlpha(tint, 0.14));
    glow.setColorAt(1, Colors::withAlpha(tint, 0));
    Shape::fill(p, r, radius, glow);
    Shape::strokeInside(p, r, radius, 1, Colors::withAlpha(tint, 0.24));
}

}  // namespace kestrova
