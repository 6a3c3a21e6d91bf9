/*
 * Draws the card for one recommendation and keeps it in step with the model's record of that
 * recommendation's fix. HeroCard's constructor builds the widgets once; after that setRec() takes
 * in fresh figures and sync() derives texts, colours, spinner, check and button state from the
 * model. A click only tells the model to run or snooze, and sync() later reads back what came of
 * it. Turning done or undone drives two separate animations, doneAnim_ for the card's tint and
 * HeroIcon's own for the icon.
 */
#include "ui/window/HeroCard.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Palette.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/FailShake.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/window/ImpactRow.h"
#include "ui/window/RecText.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

constexpr double radius = 16;  // the shadow's shape
constexpr double actionWidth = 196;

std::optional<RecState> stateOf(const AppModel& model, const Rec& rec) {
    const auto it = model.acting().find(rec.id);
    if (it == model.acting().end()) return std::nullopt;
    return it->second;
}

std::optional<QString> failedOf(const AppModel& model) {
    if (!model.failedRec()) return std::nullopt;
    return QString::fromStdString(*model.failedRec());
}

// Where the stars that fly past the card are drawn: beside the scrolled
// screen that holds it (under the window's dialogs and toast), where no
// layout places them and no view cuts them at the card's box.
QWidget* spillHost(QWidget* card) {
    // The nearest scroll area above the card is the screen, and its parent is returned so that the
    // stars lie outside the scrolled area's clipping. A scroll area that is itself a window serves
    // as the host, and with no scroll area at all the card's window does.
    for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QScrollArea*>(w)) return w->isWindow() ? w : w->parentWidget();
    return card->window();
}

}  // namespace

// ---- icon

HeroIcon::HeroIcon(QWidget* parent) : QWidget(parent), change_(new Anim(1, this)) {
    setFixedSize(58, 58);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(change_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

double HeroIcon::progress() const { return change_->value(); }

QColor HeroIcon::fill() const {
    // The icon's curve springs past 1, and a mix needs a share from 0 to 1. done_ already holds
    // the new state here, so the starting colour is that of the opposite state: turning done at t
    // = 0.25 gives three parts tint to one part green.
    const double t = std::clamp(change_->value(), 0.0, 1.0);
    const QColor from = Colors::q(done_ ? rec_.tint : Palette::green);
    const QColor to = Colors::q(done_ ? Palette::green : rec_.tint);
    return Colors::withAlpha(Colors::mix(from, to, t), 0.16);
}

void HeroIcon::set(const Rec& rec, bool done) {
    rec_ = rec;
    // An application that has gone from the disk falls back to the glyph, and its icon is not
    // asked for.
    const bool app = rec.appPath && QFileInfo::exists(QString::fromStdString(*rec.appPath));
    if (app) AppIcons::request(QString::fromStdString(*rec.appPath));
    const Shows shows = done ? Shows::done : app ? Shows::appIcon : Shows::glyph;
    // A card made for a finished fix shows it at once.
    if (done != done_ && set_) {
        // before_ must be taken before shows_ is overwritten below, as paintEvent() fades from it.
        // Only a change of done animates: a glyph giving way to an application icon swaps at once.
        before_ = shows_;
        change_->run(0, 1, Curves::heroIcon());
    }
    done_ = done;
    set_ = true;
    shows_ = shows;
    if (done && !check_) {
        check_ = new DrawnCheck(30, Colors::q(Palette::green), 3, this);
        check_->setGeometry(14, 14, 30, 30);
        check_->show();
    } else if (!done && check_) {
        // check_ is a QPointer and turns null by itself here, so the next finished fix makes a new
        // one.
        delete check_;
    }
    update();
}

void HeroIcon::paintContent(QPainter& p, Shows shows, double opacity) {
    if (opacity <= 0) return;
    p.setOpacity(opacity);
    switch (shows) {
    case Shows::done: break;  // the check is a child
    case Shows::appIcon: {
        const QRectF box(7, 7, 44, 44);
        // The pixmap is asked for at the screen's pixel ratio and the source rectangle is in its
        // own pixels: at a ratio of 2, a picture of 88 by 88 pixels fills the 44 by 44 box and
        // stays sharp.
        const double dpr = p.device()->devicePixelRatioF();
        const QPixmap pm = AppIcons::icon(QString::fromStdString(*rec_.appPath))
                               .pixmap(QSize(44, 44), dpr);
        p.drawPixmap(box, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
        break;
    }
    case Shows::glyph:
        Glyphs::paint(p, QRectF((58 - 27) / 2.0, (58 - 27) / 2.0, 27, 27), QString::fromStdString(rec_.symbol),
                      Colors::q(rec_.tint));
        break;
    }
    p.setOpacity(1);
}

void HeroIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(rect());
    Shape::fill(p, r, 16, fill());
    // Old and new content cross over: at t = 0.25 the old shows at 0.75 and the new at 0.25. While
    // the spring is past 1 the clamp keeps the old at 0, and at rest the new is painted in full
    // whatever the value.
    const double t = std::clamp(change_->value(), 0.0, 1.0);
    if (change_->running() && before_ != shows_) paintContent(p, before_, 1 - t);
    paintContent(p, shows_, change_->running() ? t : 1.0);
}

// ---- card

ShadowStyle HeroCard::shadow() {
    ShadowStyle s;
    s.color = QColor(0, 0, 0, int(std::lround(0.22 * 255)));
    s.blur = 15;
    s.offset = QPointF(0, 10);
    s.radius = radius;
    return s;
}

QString HeroCard::label(const Rec& rec, std::optional<RecState> state, const std::optional<std::string>& armed) {
    return RecText::heroLabel(rec, state, armed);
}

HeroCard::HeroCard(const Rec& rec, AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : GlowCard(Colors::q(rec.tint), 0.15, 0.3, parent), rec_(rec), model_(model), doneAnim_(new Anim(0, this)) {

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 18, 18, 18);
    h->setSpacing(18);

    icon_ = new HeroIcon;
    h->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(7);
    tags_ = new QWidget;
    auto* tagRow = new QHBoxLayout(tags_);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->setSpacing(6);
    text->addWidget(tags_);
    // A long title wraps rather than losing its end.
    TextStyle titleStyle = textStyle(20, Weight::bold, Colors::q(Palette::text));
    titleStyle.maxLines = 0;
    title_ = new Label({}, titleStyle);
    text->addWidget(title_);
    TextStyle lineStyle = textStyle(13, Weight::regular, Colors::q(Palette::textSoft));
    lineStyle.lineSpacing = 2;
    lineStyle.maxLines = 0;
    line_ = new Label({}, lineStyle);
    line_->setContentTransition(ContentTransition::opacity, Curve::easeOut(0.2));
    text->addWidget(line_);
    impact_ = new ImpactRow(rec, model, monitor, clock);
    text->addSpacing(3);
    text->addWidget(impact_);
    h->addLayout(text, 1);

    auto* actions = new QWidget;
    actions->setFixedWidth(int(actionWidth));
    auto* a = new QVBoxLayout(actions);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(8);
    a->addStretch(1);
    main_ = new PrimaryButton({});
    main_->setFullWidth(true);
    main_->setFixedButtonHeight(40);
    // The label lives in its own view so a new text cross-fades.
    auto* content = new QWidget;
    auto* label = new QHBoxLayout(content);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    label->addStretch(1);
    spinner_ = new Spinner(12, Colors::q(Palette::onAmber));
    label->addWidget(spinner_, 0, Qt::AlignVCenter);
    check_ = new Glyph(QStringLiteral("checkmark"), 12 / 0.82, main_->labelStyle().color, Weight::heavy);
    label->addWidget(check_, 0, Qt::AlignVCenter);
    mainLabel_ = new Label({}, main_->labelStyle());
    mainLabel_->setContentTransition(ContentTransition::opacity, Curve::easeOut(0.2));
    label->addWidget(mainLabel_, 0, Qt::AlignVCenter);
    label->addStretch(1);
    main_->setContent(content);
    a->addWidget(main_);
    notNow_ = new SecondaryButton("Not now");
    notNow_->setFullWidth(true);
    notNow_->setFixedButtonHeight(32);
    a->addWidget(notNow_);
    auto* why = new Label("Why this first?", textStyle(12, Weight::medium, Colors::q(Palette::text2)));
    why->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    whyTip_ = tip(why, QString::fromStdString(rec.tip), TipEdge::bottom);
    a->addSpacing(2);
    a->addWidget(why);
    a->addStretch(1);
    h->addWidget(actions, 0, Qt::AlignVCenter);

    shake_ = failShake(main_, QString::fromStdString(rec.id), failedOf(model));
    connect(&model, &AppModel::failedRecChanged, shake_, [this] { shake_->failedRecChanged(failedOf(model_)); });
    // Reads rec_ at the click, so the model is handed the latest figures from setRec() and not
    // those the card was built with.
    connect(main_, &QAbstractButton::clicked, this, [this] { model_.run(rec_); });
    connect(notNow_, &QAbstractButton::clicked, this, [this] { model_.snooze(rec_); });
    // Runs on each step of the turn to green or back, between calls of sync(): the tint follows
    // the animation's value, and the button's label colour is checked again.
    connect(doneAnim_, &Anim::changed, this, [this] {
        setTint(doneTint());
        syncLabelColour();
    });

    buildTags();
    sync();
}

bool HeroCard::showsSpinner() const { return !spinner_->isHidden(); }

QColor HeroCard::doneTint() const {
    return Colors::mix(Colors::q(rec_.tint), Colors::q(Palette::green), std::clamp(doneAnim_->value(), 0.0, 1.0));
}

void HeroCard::buildTags() {
    auto* row = static_cast<QHBoxLayout*>(tags_->layout());
    // takeAt() gives up the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting a null pointer does nothing.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    row->addWidget(new ReasonTag(RecText::reasonLook(rec_.reason)));
    if (rec_.safe)
        row->addWidget(new Tag("Nothing to save", QStringLiteral("checkmark"), Colors::q(Palette::greenText),
                               Colors::q(Palette::green, 0.12)));
    if (rec_.caveat)
        row->addWidget(new Tag(QString::fromStdString(*rec_.caveat), QStringLiteral("arrow.clockwise"),
                               Colors::hex(0xC9CCD2)));
    row->addStretch(1);
}

void HeroCard::setRec(const Rec& rec) {
    // Compared before rec_ is overwritten. Fresh figures alone leave the tags standing, so they
    // are not torn down at every call.
    const bool tagsChange = rec.reason != rec_.reason || rec.safe != rec_.safe || rec.caveat != rec_.caveat;
    rec_ = rec;
    if (tagsChange) buildTags();
    impact_->setRec(rec);
    sync();
}

void HeroCard::sync() {
    state_ = stateOf(model_, rec_);
    const bool done = state_ == RecState::done;
    // Only a change of done starts the animation, so repeated calls do not restart it. A card made
    // for a finished fix passes here too, as done_ begins false: its tint still turns and it gets
    // its burst.
    if (done != done_) {
        done_ = done;
        doneAnim_->to(done ? 1 : 0, Curve::easeOut(0.4));
        if (done && !burst_) {
            // Under the icon's drawn check and the card's texts and buttons;
            // what flies past the card is drawn beside it.
            burst_ = new SparkleBurst(SparkleBurst::defaultColors(), this);
            burst_->lower();
            burst_->centreOn(icon_, QSize(120, 120));
            burst_->spillPast(this, spillHost(this));
            burst_->show();
        }
    }
    title_->setText(QString::fromStdString(rec_.title));
    whyTip_->setText(QString::fromStdString(rec_.tip));
    // What stayed of its last clean, in amber, until it runs again.
    const auto stayed = done ? model_.recStayed().end() : model_.recStayed().find(rec_.id);
    const bool said = stayed != model_.recStayed().end();
    TextStyle lineStyle = line_->style();
    // Done wins over what stayed, which wins over the plain reason; the text below picks in the
    // same order, so the two must change together.
    lineStyle.color = Colors::q(done ? Palette::greenText : said ? Palette::amberText : Palette::textSoft);
    line_->setStyle(lineStyle);
    line_->setText(done   ? RecText::doneLine(rec_)
                   : said ? QString::fromStdString(stayed->second)
                          : QString::fromStdString(rec_.why));

    const QString text = label(rec_, state_, model_.armed());
    // The button takes its done look before syncLabelColour() reads labelStyle() from it; the
    // other way round the label's colour would lag behind.
    main_->setDone(done);
    main_->setText(text);
    spinner_->setVisible(state_ == RecState::queued || state_ == RecState::busy);
    check_->setVisible(done);
    mainLabel_->setText(text);
    syncLabelColour();
    main_->update();
    // The style dims a disabled button itself: once, not again here.
    notNow_->setEnabled(!state_.has_value());
    impact_->sync();
    icon_->set(rec_, done_);
    // Needed even when done has not changed: rec_ may have come with another tint, and no
    // animation step would pass it on.
    setTint(doneTint());
}

void HeroCard::syncLabelColour() {
    // The button's text colour turns with its done look.
    const TextStyle style = main_->labelStyle();
    // This runs on each animation step, so the label is restyled only when the colour really
    // differs. The check starts with the same colour and changes only here, so comparing the
    // label's is enough for both.
    if (mainLabel_->style().color != style.color) {
        TextStyle s = mainLabel_->style();
        s.color = style.color;
        mainLabel_->setStyle(s);
        check_->setColor(style.color);
    }
}


}  // namespace kestrova
