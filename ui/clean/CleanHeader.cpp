/*
 * Fills and paints the top of the Clean tab from the app model: a disk ring, a title with a
 * sentence, one tile per tier and three legends. Both widgets work the same way: the constructor
 * builds the child widgets once, and sync() rereads the model and writes texts, colours and shares
 * into them, first at the end of construction and then on the model change signals it cares about.
 * Clicking a tile changes the selection in the model and not the tile itself. Each sync() compares
 * the new reading with the one shown last to choose how the change moves.
 */
#include "ui/clean/CleanHeader.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "ui/clean/CheckBox.h"
#include "ui/clean/Legend.h"
#include "ui/design/Anim.h"
#include "ui/design/Layouts.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Hover.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Shape.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/window/PressScale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QString b(std::int64_t n) { return QString::fromStdString(Fmt::bytes(n)); }
// The length is passed along because a string_view need not end in a zero byte.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
Curve smooth() { return Curve::of(Motion::smooth()); }

}  // namespace

// ---- TierTile

CleanSums::Tile TierTile::read(const AppModel& m, Tier tier) {
    // Gathers everything a tile shows in one reading. The click handler and sync() both come
    // through here, so they judge the tier by the same rules.
    CleanSums::Tile t;
    t.total = m.total(tier);
    t.ticked = m.ticked(tier);
    const auto items = m.itemsOf(tier);
    // An empty tier gives false here, just like one whose findings are all locked.
    t.hasUnlocked = std::any_of(items.begin(), items.end(), [](const CleanItem& i) { return !i.isLocked(); });
    t.allTicked = m.allSelected(tier);
    // A locked finding can still have its id in the selection, for instance when it was ticked
    // before it became locked, so locked ones are passed over.
    t.anyTicked = std::any_of(items.begin(), items.end(),
                              [&](const CleanItem& i) { return !i.isLocked() && m.selected().count(i.id) > 0; });
    // True just for a scan with no finished one before it. During a rescan lastScan is set, so the
    // amounts stay visible in place of the skeleton.
    t.measuring = !m.lastScan() && m.isScanning();
    t.compressed = m.compresses(tier);
    return t;
}

TierTile::TierTile(AppModel& model, Tier tier, QWidget* parent)
    : QAbstractButton(parent), model_(model), tier_(tier), hoverAnim_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor tint = Colors::q(TierInfo::color(tier));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(13, 12, 13, 12);
    v->setSpacing(8);
    auto* top = tightRow(9);
    const QString symbol = tier == Tier::safe ? QStringLiteral("custom.broom") : q(TierInfo::symbol(tier));
    top->addWidget(new IconTile(symbol, tint, 24));
    top->addWidget(new Label(q(TierInfo::title(tier)), textStyle(12.5, Weight::semibold, Palette::textChip)));
    top->addStretch(1);
    box_ = new CheckBox(false, false, false, tint, 16);
    top->addWidget(box_);
    v->addLayout(top);

    // The amount, or its skeleton while the first scan runs, in one 25-point place.
    auto* place = new QWidget;
    // The fixed height keeps the tile from changing size when the amount and the skeleton swap
    // places.
    place->setFixedHeight(25);
    auto* stack = new QStackedLayout(place);
    amount_ = new Label({}, textStyle(21, Weight::semibold, Palette::text, true));
    amount_->setContentTransition(ContentTransition::numeric, smooth());
    auto* skeletonPlace = new QWidget;
    auto* sv = new QHBoxLayout(skeletonPlace);
    sv->setContentsMargins(0, 0, 0, 0);
    skeleton_ = new Skeleton(92, 18, 5);
    sv->addWidget(skeleton_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    sv->addStretch(1);
    // The order of these two calls sets the page numbers sync() uses: 0 is the amount, 1 the
    // skeleton.
    stack->addWidget(amount_);
    stack->addWidget(skeletonPlace);
    v->addWidget(place);

    bar_ = new StackedBar({}, 5, 1, Colors::hex(0x2A2C33));
    v->addWidget(bar_);
    status_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text3));
    v->addWidget(status_);
    connect(hoverAnim_, &Anim::changed, this, qOverload<>(&QWidget::update));
    // Mouse events pass through the children to the button, so a press anywhere on the tile
    // counts, the tick box included. This has to come after the layouts are filled, since
    // findChildren sees just the widgets already parented below the tile.
    for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

    pressScale(this);
    hoverLift(this, radius);
    // The tier is read again at the click, so the choice rests on the model's present state and
    // not on what the tile drew last.
    connect(this, &QAbstractButton::clicked, this, [this] {
        const auto t = read(model_, tier_);
        // A tier of locked findings only has nothing to tick.
        if (!t.hasUnlocked) return;
        // A partly ticked tier is completed first: with 2 of 5 ticked, allTicked is false and this
        // asks for all; the next click, with all ticked, unticks them.
        model_.setAll(tier_, !t.allTicked);
    });
    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        if (f == F::items || f == F::selected || f == F::lastScan || f == F::scanProgress) sync();
    });
    // The signal reports later changes only, so the first contents are written here, once every
    // child exists.
    sync();
}

QString TierTile::status() const { return status_->text(); }

QString TierTile::amount() const { return amount_->text(); }

void TierTile::sync() {
    const auto t = read(model_, tier_);
    // The texts move on Motion smooth when what is ticked changed; a scan
    // that only finishes sets them at once.
    status_->setContentTransition(shownTicked_ >= 0 && t.ticked != shownTicked_ ? ContentTransition::opacity : ContentTransition::none,
                                  smooth());
    // Stored after the comparison above and before the next sync. The initial -1 makes the first
    // sync set its text without a fade.
    shownTicked_ = t.ticked;
    box_->setOn(t.allTicked);
    box_->setPartial(CleanSums::partial(t));
    amount_->setText(CleanSums::amount(t));
    // The cast holds because the constructor put the amount label in a widget whose layout is a
    // QStackedLayout; moving the label elsewhere breaks it.
    auto* stack = static_cast<QStackedLayout*>(amount_->parentWidget()->layout());
    stack->setCurrentIndex(t.measuring ? 1 : 0);
    bar_->setSegments({{"t", CleanSums::fraction(t), Colors::q(TierInfo::color(tier_))}});
    status_->setText(CleanSums::status(t));
    setAccessibleName(CleanSums::accessibleName(t, tier_));
}

// Enter and leave both end here. A repeated state returns early, so the running animation isn't
// started again.
void TierTile::setHover(bool on) {
    if (on == hover_) return;
    hover_ = on;
    hoverAnim_->to(on ? 1 : 0, Curve::of(Motion::hover()));
}

void TierTile::enterEvent(QEnterEvent* e) {
    setHover(true);
    QAbstractButton::enterEvent(e);
}

void TierTile::leaveEvent(QEvent* e) {
    setHover(false);
    QAbstractButton::leaveEvent(e);
}

namespace {

// Blends two palette colours by the hover animation's value. At or beyond either end the exact
// palette colour is returned, so a value outside 0 to 1 never reaches the mix.
QColor hoverMix(Color off, Color on, double t) {
    if (t <= 0) return Colors::q(off);
    if (t >= 1) return Colors::q(on);
    return Colors::mix(Colors::q(off), Colors::q(on), t);
}

}  // namespace

QColor TierTile::fillColor() const { return hoverMix(Palette::panel, Palette::panelHover, hoverAnim_->value()); }

QColor TierTile::strokeColor() const {
    return hoverMix(Palette::panelStroke, Palette::panelStrokeHover, hoverAnim_->value());
}

// Draws just the card's background and border; the icon, texts and bar are child widgets that
// paint themselves on top.
void TierTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    Shape::fill(p, r, radius, fillColor());
    Shape::strokeInside(p, r, radius, 1, strokeColor());
}

// ---- CleanHeader

std::vector<std::int64_t> CleanHeader::ringValues(const AppModel& m) {
    // The order is a contract with sync(), which pairs each position with a colour and an id and
    // reads positions 0 and 1 for the legends: other, swap, the three tiers, free.
    const auto& disk = m.disk();
    const std::int64_t swap = disk.swapOnDisk;
    return {CleanSums::other(disk.used(), m.cleanable(), swap), swap, m.total(Tier::safe),
            m.total(Tier::rebuildable), m.total(Tier::yourCall), disk.available};
}

CleanHeader::CleanHeader(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(22, 18, 22, 16);
    h->setSpacing(26);

    auto* block = new QWidget;
    block->setFixedSize(172, 172);
    ring_ = new Ring({}, 18);
    // The ring is placed by hand and not by the layout, so the labels can share its square. Being
    // parented before them, it lies beneath them.
    ring_->setParent(block);
    ring_->setGeometry(0, 0, 172, 172);
    auto* centre = new QVBoxLayout(block);
    centre->setSpacing(2);
    centre->addStretch(1);
    free_ = new Label({}, textStyle(30, Weight::semibold, Palette::text, true));
    free_->setContentTransition(ContentTransition::numeric, freeSpring());
    free_->setAlignment(Qt::AlignCenter);
    of_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text3));
    of_->setAlignment(Qt::AlignCenter);
    centre->addWidget(free_, 0, Qt::AlignHCenter);
    centre->addWidget(of_, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    tip(block,
        "The ring is your whole disk. Grey is apps and your files, striped is swap files, colour is what "
        "Kestrova can clear, green is free.",
        TipEdge::bottom);
    h->addWidget(block, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(13);
    auto* first = tightRow(6);
    title_ = new Label({}, textStyle(19, Weight::semibold, Palette::text));
    const TextStyle sentenceStyle = textStyle(12.5, Weight::regular, Palette::text2, true);
    sentence_ = new Label({}, sentenceStyle);
    sentence_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // Both sit on one baseline: the smaller text is lifted by the difference of the descents.
    const TextStyle titleStyle = title_->style();
    // Line height less ascent is the descent. With descents of 5 and 3, for example, the sentence
    // gets a bottom margin of 2.
    const double lift = (Typeset::lineHeight(titleStyle) - Typeset::ascent(titleStyle)) -
                        (Typeset::lineHeight(sentenceStyle) - Typeset::ascent(sentenceStyle));
    // Margins are whole pixels, so the lift is rounded, and a negative one becomes 0.
    sentence_->setContentsMargins(0, 0, 0, std::max(0, int(std::lround(lift))));
    first->addWidget(title_, 0, Qt::AlignBottom);
    first->addStretch(1);
    first->addWidget(sentence_, 0, Qt::AlignBottom);
    column->addLayout(first);

    auto* tiles = tightRow(12);
    // Equal stretch gives the tiles equal shares of the row, in the order of allCases. Each tile
    // follows the model by itself, so the header's sync() doesn't touch them.
    for (Tier t : TierInfo::allCases) {
        auto* tile = new TierTile(model, t);
        tiles_.push_back(tile);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);

    auto* legends = tightRow(16);
    other_ = new Legend(Colors::q(Palette::other), Colors::q(Palette::otherStroke), "Apps and your files", {});
    tip(other_, QString("Apps, ") + PlatformWords::theSystem + " and your own documents. Kestrova never suggests these.",
        TipEdge::top);
    swap_ = new LegendStripes("Swap", {});
    tip(swap_,
        "Swap files on your disk. They keep their size after a restart; the Speed tab shows the memory in "
        "them.",
        TipEdge::top);
    freeLegend_ = new Legend(Colors::q(Palette::green), std::nullopt, "Free", {});
    tip(freeLegend_, "What counts as available: the space free for your files, as df counts it.", TipEdge::top);
    legends->addWidget(other_);
    legends->addWidget(swap_);
    legends->addWidget(freeLegend_);
    legends->addStretch(1);
    column->addLayout(legends);
    h->addLayout(column, 1);

    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        using F = AppModel::Field;
        // Scan progress is left out, unlike in the tiles, because nothing the header shows here is
        // read from it.
        if (f == F::disk || f == F::items || f == F::selected || f == F::lastScan) sync();
    });
    sync();
}

QString CleanHeader::title() const { return title_->text(); }
QString CleanHeader::sentence() const { return sentence_->text(); }
QString CleanHeader::freeText() const { return free_->text(); }

void CleanHeader::sync() {
    const auto& disk = model_.disk();
    const auto v = ringValues(model_);
    // This array and the ids below run parallel to ringValues(); a segment added or moved there
    // must be added or moved in both, or the loop pairs wrong colours or reads past their ends.
    const QColor tiers[] = {Colors::q(Palette::other), Colors::q(Palette::orange), Colors::q(Palette::amber),
                            Colors::q(Palette::blue), Colors::q(Palette::purple), Colors::q(Palette::green)};
    const char* ids[] = {"other", "swap", "safe", "rebuild", "yours", "free"};
    // The ring shares of the whole disk: each value over the sum of the six.
    double sum = 0;
    // Dividing by the sum makes the shares add up to 1: a value of 100 in a sum of 400 takes 0.25
    // of the ring. If the sum is 0, each share is 0 and the division is skipped. Position 1, swap,
    // is the one flagged in its segment.
    for (auto x : v) sum += double(x);
    std::vector<RingSegment> segments;
    for (std::size_t k = 0; k < v.size(); ++k)
        segments.push_back({ids[k], sum > 0 ? double(v[k]) / sum : 0.0, tiers[k], k == 1});
    // Keyed on the free space: a new reading moves the arcs with the centre
    // number; other changes keep the ring's own spring.
    if (disk.available != shownAvailable_)
        ring_->setSegments(std::move(segments), freeSpring());
    else
        ring_->setSegments(std::move(segments));
    // Updated after the comparison, or a new reading would never be noticed. It starts at -1, so a
    // first reading of 0 or more counts as new.
    shownAvailable_ = disk.available;

    // The style is copied and put back with just its colour changed, which keeps the size and
    // weight from the constructor.
    TextStyle freeStyle = free_->style();
    freeStyle.color = Colors::q(model_.freeColor());
    free_->setStyle(freeStyle);
    free_->setText(b(disk.available));
    of_->setText(QStringLiteral("free of ") + b(disk.total));

    title_->setText(
        CleanSums::title(model_.lastScan().has_value(), model_.cleanable(), CleanSums::held(model_.items())));
    // The sentence combines the free space now with the sums over the ticked findings, which is
    // why a change of selection also runs sync().
    const auto t = CleanSums::ticked(model_.selectedItems());
    sentence_->setText(CleanSums::sentence(disk.available, t.bytes, t.toTrash, t.compressed));

    // These reuse the ring's own values, so a legend's number and its arc come from the same
    // reading.
    other_->setValue(b(v[0]));
    swap_->setValue(b(v[1]));
    freeLegend_->setValue(b(disk.available));
}

}  // namespace kestrova
