/*
 * Lays out the home screen and brings all of it in line with the model and the monitor from one
 * place. Small rules such as split(), title() and mainCard() turn plain values into what is shown
 * and touch no widget. Each signal connected in the constructor runs the same sync(), which reads
 * the current values, feeds the rules and passes the results to the tiles, the card and the
 * panels. syncCard() refreshes the card on show or swaps it for another, going by shownCard_ and
 * shownHero_, which must change together with card_.
 */
#include "ui/window/HomeView.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/PlatformWords.h"
#include "ui/design/Colors.h"
#include "ui/design/Entrance.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Labels.h"
#include "ui/design/Presence.h"
#include "ui/design/SpringBox.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/design/VisualEffect.h"
#include "ui/window/AllClearCard.h"
#include "ui/window/CheckingCard.h"
#include "ui/window/HealthTiles.h"
#include "ui/window/HeroCard.h"
#include "ui/window/RecPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

const QString slowEnding = " keeping the processor busy in the background.";

}  // namespace

// The main card's place: it casts the hero card's shadow under it.
class MainBlock : public QWidget {
public:
    QPointer<QWidget> hero;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!hero || !hero->isVisible() || Presence::leaving(hero)) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow is painted here and not by the card, so it has to take on the opacity of the
        // card's effect itself, or it would stand at full strength under a card still fading in.
        // The cast relies on the hero carrying no other kind of effect than VisualEffect.
        p.setOpacity(hero->graphicsEffect() && hero->graphicsEffect()->isEnabled()
                         ? static_cast<VisualEffect*>(hero->graphicsEffect())->combined().opacity
                         : 1);
        Shadow::paint(p, QRectF(QRect(hero->mapTo(this, QPoint(0, 0)), hero->size())), HeroCard::shadow());
    }
};

// The scrolled column: never lower than the window, so the footer sits at
// the bottom, and never lower than its content.
class HomeColumn : public QWidget {
public:
    void setFloor(int floor) {
        if (floor == floor_) return;
        floor_ = floor;
        updateGeometry();
    }
    // All three answers are raised, so the floor holds whichever of them the layout asks for: with
    // a floor of 700, content of 520 gives 700 and content of 900 stays 900.
    QSize sizeHint() const override { return raised(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return raised(QWidget::minimumSizeHint()); }
    int heightForWidth(int w) const override { return std::max(QWidget::heightForWidth(w), floor_); }

private:
    QSize raised(QSize s) const { return {s.width(), std::max(s.height(), floor_)}; }
    int floor_ = 0;
};

// ---- rules

HomeView::Split HomeView::split(const std::vector<Rec>& recs) {
    // The model's order is kept and serves as the ranking: only the first recommendation with now
    // set becomes the hero. Three that are now, not now and now go to hero, can wait and next up.
    Split s;
    for (const auto& rec : recs) {
        if (!rec.now)
            s.canWait.push_back(rec);
        else if (!s.hero)
            s.hero = rec;
        else
            s.nextUp.push_back(rec);
    }
    return s;
}

QString HomeView::title(const std::vector<AppUsage>& slow, const std::optional<Rec>& hero) {
    // Slow apps outrank the hero's reason; sentence() tests in the same order, so that headline
    // and sentence speak of the same thing.
    if (!slow.empty()) return QString("Your ") + PlatformWords::computer + " is slow right now";
    if (!hero) return "Nothing urgent right now";
    switch (hero->reason) {
    case RecReason::memory: return "Memory is tight";
    case RecReason::disk: return "Free space is running low";
    default: return "A few things would help";
    }
}

QString HomeView::sentence(const std::vector<AppUsage>& slow, const std::optional<Rec>& hero,
                           const DiskInfo& disk, const SwapPlaces& places) {
    // One or two apps are named, and from three on only their number is given. Each branch
    // supplies its own verb, since slowEnding starts after it.
    if (slow.size() == 1) return q(slow[0].name) + " is" + slowEnding;
    if (slow.size() == 2) return q(slow[0].name) + " and " + q(slow[1].name) + " are" + slowEnding;
    if (slow.size() >= 3) return QString::number(slow.size()) + " apps you are not using are" + slowEnding;
    if (!hero) return QString("Kestrova keeps watching and tells you when something starts to slow your ") +
               PlatformWords::computer + " or fill your disk.";
    switch (hero->reason) {
    case RecReason::memory:
        return QString("Your ") + PlatformWords::computer +
               (places.zram && places.disk ? " is moving memory to zram and onto the disk"
                : places.zram              ? " is compressing memory into zram"
                : places.disk              ? " is moving memory onto the disk"
                                           : " is running out of memory") +
               ", which makes switching apps slow.";
    case RecReason::disk: return "Only " + q(Fmt::bytes(disk.available)) + " is free on " + q(disk.nameInSentence()) + ".";
    default: return q(hero->why);
    }
}

std::optional<QString> HomeView::freedChip(std::int64_t freedToday) {
    if (freedToday < freedChipFrom) return std::nullopt;
    return "You freed " + q(Fmt::bytes(freedToday)) + " today";
}

// The order decides: a hero beats everything, and checking shows only while a scan runs with no
// earlier one to go by, so a later scan does not bring that card back. With no last scan and none
// running, the result is the all-clear.
HomeView::MainCard HomeView::mainCard(bool hero, std::optional<Date> lastScan, bool scanning, bool homeUnreadable) {
    if (hero) return MainCard::hero;
    if (!lastScan && scanning) return MainCard::checking;
    // Nothing found in a home that could not be read is no all-clear.
    if (lastScan && homeUnreadable) return MainCard::unreadable;
    return MainCard::allClear;
}

HomeView::EyebrowText HomeView::eyebrow(MainCard card) {
    switch (card) {
    case MainCard::hero: return {"Best next step", Palette::amber};
    case MainCard::checking: return {"Checking", Palette::amber};
    case MainCard::allClear: return {"All clear", Palette::green};
    case MainCard::unreadable: return {"Home folder unreadable", Palette::amber};
    }
    return {};
}

// ---- view

HomeView::HomeView(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QScrollArea(parent), model_(model), monitor_(monitor), clock_(clock) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    makeThin(verticalScrollBar());
    FocusRing::around(this);
    setWidgetResizable(true);
    setAutoFillBackground(false);

    column_ = new HomeColumn;
    auto* v = new QVBoxLayout(column_);
    v->setContentsMargins(22, 20, 22, 16);
    v->setSpacing(16);

    // Headline.
    auto* headline = new QWidget;
    headline_ = new QHBoxLayout(headline);
    headline_->setContentsMargins(0, 0, 0, 0);
    headline_->setSpacing(20);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    title_ = new Label({}, textStyle(22, Weight::bold, Palette::text));
    title_->setContentTransition(ContentTransition::opacity, Curve::of(Motion::smooth()));
    titles->addWidget(title_);
    // A long app's name takes a second line beside the chip, never an ellipsis.
    TextStyle say = textStyle(13, Weight::regular, Palette::text2);
    say.maxLines = 0;
    say.balanced = true;
    sentence_ = new Label({}, say);
    // Ignored makes the layout disregard the text's own width, so a long sentence wraps in the
    // space left and does not push the row wider.
    sentence_->setSizePolicy(QSizePolicy::Ignored, sentence_->sizePolicy().verticalPolicy());
    titles->addWidget(sentence_);
    headline_->addLayout(titles, 1);
    // The second argument numbers the blocks from top to bottom, 0 to 4; a block added in between
    // needs the later ones renumbered.
    stagger(headline, 0);
    v->addWidget(headline);

    // Health tiles.
    auto* tiles = new QWidget;
    auto* t = new QHBoxLayout(tiles);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(12);
    speed_ = new SpeedTile(model, monitor, clock);
    memory_ = new MemoryTile(model, monitor);
    disk_ = new DiskTile(model);
    t->addWidget(speed_, 1, Qt::AlignVCenter);
    t->addWidget(memory_, 1, Qt::AlignVCenter);
    t->addWidget(disk_, 1, Qt::AlignVCenter);
    stagger(tiles, 1);
    v->addWidget(tiles);

    // The main card under its eyebrow.
    main_ = new MainBlock;
    auto* main = main_;
    auto* m = new QVBoxLayout(main);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(9);
    eyebrow_ = new Eyebrow({});
    m->addWidget(eyebrow_, 0, Qt::AlignLeft);
    // One card at a time, centred; a card of another height grows or
    // shrinks the area on the same curve as the cards' change.
    cardArea_ = new SpringBox(Curve::of(Motion::smooth()), Qt::AlignVCenter);
    // main_ paints the hero's shadow, so it has to repaint whenever the card area places its card
    // anew, or the shadow would stay behind.
    connect(cardArea_, &SpringBox::placed, main_, qOverload<>(&QWidget::update));
    m->addWidget(cardArea_);
    stagger(main, 2);
    v->addWidget(main);

    // The two panels.
    auto* panels = new QWidget;
    auto* p = new QHBoxLayout(panels);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(12);
    nextUp_ = new RecPanel(model, "Next up", "Nothing else right now.", true);
    canWait_ = new RecPanel(model, "Can wait", "Nothing waiting.", false,
                            QString("Worth doing, but nothing is slow or full because of them yet. Kestrova moves "
                                    "them up when they start to matter."));
    p->addWidget(nextUp_, 1, Qt::AlignTop);
    p->addWidget(canWait_, 1, Qt::AlignTop);
    stagger(panels, 3);
    v->addWidget(panels);

    v->addStretch(1);
    auto* footer = new WatchingFooter;
    stagger(footer, 4);
    v->addWidget(footer);

    setUnfilledWidget(this, column_);

    connect(&model, &AppModel::changed, this, [this] { sync(); });
    for (auto signal : {&Monitor::vitalsChanged, &Monitor::appsChanged, &Monitor::leftoversChanged,
                        &Monitor::measuredAtChanged})
        connect(&monitor, signal, this, &HomeView::sync);
    sync();
}

QWidget* HomeView::column() const { return column_; }

// shownCard_ tells the type behind card_, so the cast holds as long as syncCard() sets the two
// together.
HeroCard* HomeView::heroCard() const { return shownCard_ == MainCard::hero ? static_cast<HeroCard*>(card_.data()) : nullptr; }

void HomeView::sync() {
    // A change announced while the view brings itself in line is picked up
    // by the pass under way.
    if (syncing_) return;
    // Cleared only at the end of this method, so a return added in between would stop the view
    // from ever updating again.
    syncing_ = true;
    const Split s = split(model_.recs());
    const std::vector<AppUsage> slow = monitor_.slowApps();

    title_->setText(title(slow, s.hero));
    sentence_->setText(sentence(slow, s.hero, model_.disk(), monitor_.vitals().swapPlaces));
    const std::int64_t freed = model_.history() ? model_.history()->freedToday(clock_.now()) : 0;
    const auto chip = freedChip(freed);
    // The chip is built anew only when its text changes, as sync() runs at every signal. Deleting
    // the old one also takes it out of the headline's layout.
    if (chip && (!chip_ || *chip != chipText_)) {
        delete chip_;
        chip_ = new Chip(*chip, QStringLiteral("checkmark"), ChipStyle::ok, false, std::nullopt, 30, 12);
        tip(chip_, "Space Kestrova gave back today, counted from free space before and after each clean.",
            TipEdge::bottom);
        headline_->addWidget(chip_, 0, Qt::AlignBottom);
        chipText_ = *chip;
    } else if (!chip && chip_) {
        delete chip_;
        chipText_.clear();
    }

    speed_->sync();
    memory_->sync();
    disk_->sync();

    const MainCard kind = mainCard(s.hero.has_value(), model_.lastScan(), model_.isScanning(), model_.homeUnreadable());
    const EyebrowText e = eyebrow(kind);
    eyebrow_->set(e.text, Colors::q(e.color));
    syncCard(s.hero, kind);

    nextUp_->setRecs(s.nextUp);
    canWait_->setRecs(s.canWait);
    syncing_ = false;
}

// A card counts as the same if its kind and the hero's id are the same: it is then refreshed in
// place, which leaves its running animations alone. Anything else, such as a hero with another id,
// is a swap. All-clear and unreadable share a class but are told apart by a constructor argument,
// so going from one to the other makes a new card.
void HomeView::syncCard(const std::optional<Rec>& hero, MainCard kind) {
    const std::string heroId = hero ? hero->id : std::string();
    if (card_ && kind == shownCard_ && heroId == shownHero_) {
        switch (kind) {
        // hero has a value here, as mainCard() gives this kind only when there is one; the kinds
        // being equal also settles the type behind card_.
        case MainCard::hero: static_cast<HeroCard*>(card_.data())->setRec(*hero); break;
        case MainCard::checking: static_cast<CheckingCard*>(card_.data())->sync(); break;
        case MainCard::allClear:
        case MainCard::unreadable: static_cast<AllClearCard*>(card_.data())->sync(); break;
        }
        return;
    }
    // Has to be read before card_ is replaced below. The first card is simply shown, with no
    // transition, as there is nothing for it to take over from.
    const bool first = !card_;
    const Curve curve = Curve::of(Motion::smooth());
    if (card_) Presence::remove(card_, Transition::rise(), curve);
    QWidget* made = nullptr;
    switch (kind) {
    case MainCard::hero: made = new HeroCard(*hero, model_, monitor_, clock_); break;
    case MainCard::checking: made = new CheckingCard(model_); break;
    case MainCard::allClear: made = new AllClearCard(model_); break;
    case MainCard::unreadable: made = new AllClearCard(model_, true); break;
    }
    // Must come before show(): a widget without a parent would open as a window of its own. From
    // here the card area owns the card.
    made->setParent(cardArea_);
    if (first)
        made->show();
    else
        Presence::insert(made, Transition::rise(), curve);
    cardArea_->refit(!first);
    card_ = made;
    main_->hero = kind == MainCard::hero ? made : nullptr;
    main_->update();
    shownCard_ = kind;
    shownHero_ = heroId;
}

void HomeView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // The floor is the viewport's height, so a column with little in it is stretched and the
    // footer stays at the bottom, while a taller one scrolls.
    column_->setFloor(viewport()->height());
}

}  // namespace kestrova
