/*
 * Flattens the tiers into one vector of rows with running y offsets, and answers painting, hit
 * testing, keyboard and screen reader calls from that vector. A model signal about items, folds or
 * the scan leads to rebuild(), which refills rows_ and sections_ together; a selection signal only
 * starts tick animations, because the rows stay as they are. Row indexes and pointers from
 * finding() hold until the next rebuild, so whatever must outlast one, such as hover fades and the
 * keyboard's row, is remembered by a string key. Clicks, Space and accessible actions meet in
 * activate(), which asks the model for the change and lets its signals bring the result back.
 */
#include "ui/design/RevealText.h"
#include "ui/clean/FindingsList.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "platform/desktop/Reveal.h"
#include "ui/clean/FindingRows.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Env.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Tooltip.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/Words.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrova {

namespace {

// The bar's colour and the tick box move on different springs, which is why Tick holds two
// animations for one finding.
const Curve tickSpring = Curve::spring(0.3, 0.825);
const Curve boxSpring = Curve::spring(0.24, 0.55);

const Curve foldSpring = Curve::spring(0.35, 0.9);

// Both the stored row heights and the y offsets in rebuild() come from here, so what the painters
// draw must fit these values. A new kind needs a case of its own, or its rows get height 0 and
// can't be hit.
double heightOf(FindingsList::RowKind kind) {
    switch (kind) {
    case FindingsList::RowKind::header: return TierHeader::height;
    case FindingsList::RowKind::message:
    case FindingsList::RowKind::unreadable: return TierRows::messageHeight;
    case FindingsList::RowKind::finding: return ItemRow::height;
    case FindingsList::RowKind::more: return MoreRow::height;
    case FindingsList::RowKind::showFewer: return TierRows::showFewerHeight;
    }
    return 0;
}

}  // namespace

// The fades get their animations here because moveFade() uses them unchecked. The closing
// rebuild() runs while the list is still hidden, so the first rows and counts appear without
// animation.
FindingsList::FindingsList(AppModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), tipOwner_(TipController::newOwner()),
      reveal_([](const std::vector<std::string>& paths) { Desktop::reveal(paths); }) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt sends move events only while a button is held, and hover() would not
    // run.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Tab reaches the list; a click acts on a row without taking focus.
    setFocusPolicy(Qt::TabFocus);
    Accessible::attach(this);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    // A thin overlay-style bar, as the platform draws scroll indicators.
    makeThin(verticalScrollBar());
    verticalScrollBar()->setSingleStep(20);
    // Two slots for the row's wash and two for the button or link, so one can fade out while its
    // successor fades in. The animations are children of the list and go with it.
    for (auto* fade : {&rowIn_, &rowOut_, &targetIn_, &targetOut_}) {
        fade->anim = new Anim(0, this);
        connect(fade->anim, &Anim::changed, viewport(), qOverload<>(&QWidget::update));
    }
    // Tooltips need a widget to hang from, but rows are only painted. This empty one is moved over
    // the hovered place, and it lets mouse events through so that it doesn't end the hover it
    // serves.
    auto* anchor = new QWidget(viewport());
    anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    anchor->hide();
    tipAnchor_ = anchor;
    // Starting from the present selection keeps the first change from being compared with an empty
    // set, which would animate findings that were already ticked.
    shownSelection_ = model.selected();
    connect(&model, &AppModel::itemsChanged, this, &FindingsList::rebuild);
    connect(&model, &AppModel::expandedChanged, this, &FindingsList::rebuild);
    connect(&model, &AppModel::lastScanChanged, this, &FindingsList::rebuild);
    connect(&model, &AppModel::homeUnreadableChanged, this, &FindingsList::rebuild);
    connect(&model, &AppModel::unreadableFoldersChanged, this, &FindingsList::rebuild);
    connect(&model, &AppModel::selectedChanged, this, &FindingsList::selectionChanged);
    rebuild();
}

// An empty result means the row is left out, so rebuild() uses this to decide and painting uses it
// for the words.
QString FindingsList::unreadableLine() const {
    // An unreadable home has its own message in every tier.
    if (!model_.lastScan() || model_.homeUnreadable()) return {};
    return QString::fromStdString(Words::unreadableFolders(model_.unreadableFolders(), FS::home()));
}

// The tip controller is shared and outlives the list; the owner token limits the call to this
// list's own tip.
FindingsList::~FindingsList() { TipController::shared().hide(tipOwner_); }

// Refills sections_ and rows_ in tier order. With no unreadable line and two findings in the first
// tier, its header sits at 0, the findings at 44 and 100, and the next header at 156.
void FindingsList::rebuild() {
    // Read before the loop below overwrites the sections, as it's the one record of which tiers
    // were already open.
    std::set<Tier> wasExpanded;
    for (Tier t : TierInfo::allCases)
        if (section(t).showFewer) wasExpanded.insert(t);
    rows_.clear();
    double y = 0;
    const auto add = [&](RowKind kind, Tier tier, std::size_t index = 0) {
        // y only grows and rows touch without gaps. The binary searches in hitAt() and
        // paintEvent() depend on that order.
        rows_.push_back({kind, tier, index, y, heightOf(kind)});
        y += heightOf(kind);
    };
    // This row belongs to no tier, but a Row must carry one and its key includes it, so the first
    // tier stands in.
    if (!unreadableLine().isEmpty()) add(RowKind::unreadable, TierInfo::allCases.front());
    for (Tier tier : TierInfo::allCases) {
        auto& s = sections_[std::size_t(TierInfo::raw(tier))];
        s = CleanText::section(model_.itemsOf(tier), model_.expanded().count(tier) > 0);
        add(RowKind::header, tier);
        rollCount(tier, static_cast<long long>(s.items.size()));
        if (s.items.empty()) add(RowKind::message, tier);
        for (std::size_t i = 0; i < s.shown; ++i) add(RowKind::finding, tier, i);
        if (s.collapsed) add(RowKind::more, tier);
        if (s.showFewer) add(RowKind::showFewer, tier);
        // Rows a fold just opened come in with the fold's spring.
        if (s.showFewer && !wasExpanded.count(tier) && isVisible()) {
            // The map keeps one animation per tier for later folds. It rests at 1, so rows are
            // fully opaque unless a fold is running.
            auto*& a = unfold_[tier];
            if (!a) {
                a = new Anim(1, this);
                connect(a, &Anim::changed, viewport(), qOverload<>(&QWidget::update));
            }
            a->run(0, 1, foldSpring);
        }
    }
    // Must follow the loop: a smaller range can move the scroll value, which leads through
    // scrollContentsBy() to hover() and a hit test on the new rows. Screen readers are told last,
    // once the current index is right too.
    updateRange();
    keepCurrent();
    viewport()->update();
    Accessible::itemsChanged(this);
}

// Starts the roll from the old count to the new. Going from 7 to 5 keeps 7 in old, puts 5 in shown
// and runs the roll from 0 to 1.
void FindingsList::rollCount(Tier tier, long long count) {
    Count& c = counts_[std::size_t(TierInfo::raw(tier))];
    const long long before = c.shown;
    c.shown = count;
    // The new count is already stored, so a change that isn't animated still becomes the starting
    // point of the next one. A negative value means the first build, which has nothing to roll
    // from.
    if (before < 0 || before == count || !isVisible() || Env::rendering()) return;
    c.old = before;
    if (!c.roll) {
        c.roll = new Anim(1, this);
        // Only the count's capsule repaints while it rolls.
        connect(c.roll, &Anim::changed, this, [this, tier] {
            // The header is looked up at each step, since a rebuild during the roll can shift its
            // index. That is why the lambda captures the tier and not a row.
            for (int i = 0; i < int(rows_.size()); ++i)
                if (rows_[std::size_t(i)].kind == RowKind::header && rows_[std::size_t(i)].tier == tier) {
                    TierHeader::Look look;
                    look.tier = tier;
                    look.count = counts_[std::size_t(TierInfo::raw(tier))].shown;
                    viewport()->update(TierHeader::countRect(rowRect(i), look).toAlignedRect().adjusted(-1, -1, 1, 1));
                }
        });
    }
    c.roll->run(0, 1, Curves::countBadge());
}

// A tier whose count has not rolled yet has no animation and reads as finished.
double FindingsList::countRoll(Tier tier) const {
    const Count& c = counts_[std::size_t(TierInfo::raw(tier))];
    return c.roll ? std::clamp(c.roll->value(), 0.0, 1.0) : 1.0;
}

// Finds the ids whose tick differs from what was last shown and animates just those. With {a, b}
// shown and {b, c} selected now, changed is {a, c}: a goes to 0 and c to 1.
void FindingsList::selectionChanged() {
    const auto& now = model_.selected();
    std::vector<std::string> changed;
    // Both inputs must be sorted, as sets are. The output is sorted as well, which announceTicks()
    // needs for its binary search.
    std::set_symmetric_difference(shownSelection_.begin(), shownSelection_.end(), now.begin(), now.end(),
                                  std::back_inserter(changed));
    for (const auto& id : changed) {
        Tick& t = ticks_[id];
        // A first animation starts from the old state, so shownSelection_ must not be updated
        // until this loop is done.
        for (Anim** a : {&t.box, &t.bar})
            if (!*a) {
                *a = new Anim(shownSelection_.count(id) ? 1 : 0, this);
                connect(*a, &Anim::changed, viewport(), qOverload<>(&QWidget::update));
            }
        const double to = now.count(id) ? 1 : 0;
        t.box->to(to, boxSpring);
        t.bar->to(to, tickSpring);
    }
    shownSelection_ = now;
    viewport()->update();
    announceTicks(changed);
}

// Findings whose tick has not changed since the list was made have no entry, and their value comes
// straight from the selection as 0 or 1.
double FindingsList::ticked(const std::string& id) const {
    if (auto it = ticks_.find(id); it != ticks_.end()) return it->second.box->value();
    return model_.selected().count(id) ? 1 : 0;
}

double FindingsList::barTicked(const std::string& id) const {
    if (auto it = ticks_.find(id); it != ticks_.end()) return it->second.bar->value();
    return model_.selected().count(id) ? 1 : 0;
}

// Null for rows of other kinds. The pointer leads into sections_, so a rebuild invalidates it;
// copy the item if a call in between may change the model.
const CleanItem* FindingsList::finding(const Row& row) const {
    if (row.kind != RowKind::finding) return nullptr;
    const auto& items = section(row.tier).items;
    return row.index < items.size() ? &items[row.index] : nullptr;
}

// The last row's bottom edge is the full height, because rows are stacked in order.
double FindingsList::contentHeight() const {
    return (rows_.empty() ? 0 : rows_.back().y + rows_.back().height) + bottomPadding;
}

// The largest scroll value puts the end of the content at the viewport's bottom: 812 of content in
// a 600 high viewport gives 212. Content shorter than the page gives 0, so there is nothing to
// scroll.
void FindingsList::updateRange() {
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - page));
}

void FindingsList::scrollTo(double y) { verticalScrollBar()->setValue(int(std::round(y))); }

void FindingsList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateRange();
}

// Rows are painted at offsets taken from the scroll bar, so a repaint is all the scrolling there
// is. A resting pointer sends no move event, yet another row may now lie under it, hence the new
// hover().
void FindingsList::scrollContentsBy(int, int) {
    viewport()->update();
    if (hovered_.row >= 0) hover(viewport()->mapFromGlobal(QCursor::pos()));
}

// Finds the last header at or above the scroll position. With headers at 0 and 156, a value of 0
// gives -1, 10 gives the first header, and 156 gives -1 again because the second sits exactly at
// the top.
int FindingsList::pinnedRow() const {
    const double top = verticalScrollBar()->value();
    int pinned = -1;
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (rows_[i].y > top) break;
        if (rows_[i].kind == RowKind::header) pinned = rows_[i].y < top ? i : -1;
    }
    return pinned;
}

// For the pinned header this is where it is pinned, not its place in the content. Other rows may
// get a place outside the viewport.
QRectF FindingsList::rowRect(int row) const {
    const double w = viewport()->width();
    const int pinned = pinnedRow();
    if (row == pinned) {
        // Pushed up by the next section's header as it arrives.
        double y = 0;
        for (int i = row + 1; i < int(rows_.size()); ++i)
            if (rows_[i].kind == RowKind::header) {
                // With the next header at 156 and a scroll value of 130, 156 - 130 - 44 = -18, so
                // the pinned one is 18 out of view. At 100 the sum is 12, and the minimum holds it
                // at 0.
                y = std::min(0.0, rows_[i].y - verticalScrollBar()->value() - TierHeader::height);
                break;
            }
        return QRectF(0, y, w, TierHeader::height);
    }
    const Row& r = rows_[std::size_t(row)];
    return QRectF(0, r.y - verticalScrollBar()->value(), w, r.height);
}

namespace {

// Hit testing, tooltips, painting and the screen reader share this look, so the link and the mark
// are found where they are drawn. The roll's fields keep their defaults; paintRow() fills them in.
TierHeader::Look headerLook(const AppModel& model, const CleanText::Section& s, Tier tier) {
    TierHeader::Look look;
    look.tier = tier;
    look.count = static_cast<long long>(s.items.size());
    look.total = model.total(tier);
    look.hasUnlocked = std::any_of(s.items.begin(), s.items.end(), [](const CleanItem& i) { return !i.isLocked(); });
    look.allTicked = model.allSelected(tier);
    return look;
}

// The note can decide a finding's badge, so each place that builds a badge passes it, keeping the
// badge's text and rectangle in agreement.
std::optional<std::string> refillNote(const AppModel& model, const CleanItem& item) {
    if (!model.history()) return std::nullopt;
    return model.history()->refillNote(item);
}

}  // namespace

// Finds the row first, then the part of it. A miss leaves row at -1, which callers check before
// indexing rows_.
FindingsList::Hit FindingsList::hitAt(QPointF at) const {
    Hit hit;
    if (at.x() < 0 || at.y() < 0 || at.x() >= viewport()->width() || at.y() >= viewport()->height()) return hit;
    const int pinned = pinnedRow();
    // Asked first because the pinned header is painted over the rows that scroll beneath it, and a
    // point there must not reach them.
    if (pinned >= 0 && rowRect(pinned).contains(at)) {
        hit.row = pinned;
        hit.pinned = true;
    } else {
        const double y = at.y() + verticalScrollBar()->value();
        // Finds the first row that starts below the point, then steps back. With rows at 0, 44,
        // 100 and 156, a y of 120 stops at 156 and goes back to the row at 100.
        auto it = std::upper_bound(rows_.begin(), rows_.end(), y, [](double v, const Row& r) { return v < r.y; });
        if (it == rows_.begin()) return hit;
        --it;
        // Past the last row's end lies the bottom padding, which belongs to no row.
        if (y >= it->y + it->height) return hit;
        hit.row = int(it - rows_.begin());
    }
    const Row& row = rows_[std::size_t(hit.row)];
    const QRectF rect = rowRect(hit.row);
    hit.target = Target::row;
    if (row.kind == RowKind::header) {
        const auto look = headerLook(model_, section(row.tier), row.tier);
        if (TierHeader::infoRect(rect, look).contains(at)) hit.target = Target::info;
        else if (auto link = TierHeader::linkRect(rect, look); link && link->contains(at)) hit.target = Target::link;
    } else if (const CleanItem* item = finding(row)) {
        ItemRow::Look look;
        look.item = item;
        // badgeRect() works from the look, so the badge has to be filled in before asking for its
        // place.
        look.badge = CleanText::badge(*item, refillNote(model_, *item));
        if (ItemRow::finderRect(rect).contains(at)) hit.target = Target::finder;
        else if (auto badge = ItemRow::badgeRect(rect, look); badge && badge->contains(at)) hit.target = Target::badge;
    } else if (row.kind == RowKind::message || row.kind == RowKind::unreadable) {
        // The row index stays set although the target is none, so callers can't take a valid row
        // to mean something clickable.
        hit.target = Target::none;
    }
    return hit;
}

QString FindingsList::tooltipAt(QPointF at) const {
    const Hit hit = hitAt(at);
    if (hit.row < 0) return {};
    const Row& row = rows_[std::size_t(hit.row)];
    switch (hit.target) {
    case Target::info: return CleanText::tierInfo(row.tier);
    case Target::finder: return RevealText::tip();
    case Target::badge: {
        // Not null here, since hitAt() reports a badge on finding rows only.
        const CleanItem* item = finding(row);
        if (auto badge = CleanText::badge(*item, refillNote(model_, *item))) return badge->tooltip;
        return {};
    }
    default: return {};
    }
}

// A click on a finding's badge goes on to activate() just like one on its body.
void FindingsList::click(QPointF at) {
    const Hit hit = hitAt(at);
    if (hit.row < 0) return;
    const Row& row = rows_[std::size_t(hit.row)];
    // A header acts through its link only; a finding's reveal button reveals.
    if (row.kind == RowKind::header && hit.target != Target::link) return;
    if (row.kind == RowKind::finding && hit.target == Target::finder) {
        // setRevealer() may have stored an empty function, and calling that would throw.
        if (reveal_) reveal_(finding(row)->reveal);
        return;
    }
    activate(hit.row);
}

// Names a row, or one target in it, without its index, so a fade stays with its row when a rebuild
// moves it. The link in the header of the tier with raw value 1 becomes "0:1:t5".
QString FindingsList::keyOf(const Hit& hit, bool target) const {
    if (hit.row < 0) return {};
    const Row& row = rows_[std::size_t(hit.row)];
    QString key = QString::number(int(row.kind)) + ":" + QString::number(TierInfo::raw(row.tier));
    if (const CleanItem* item = finding(row)) key += ":" + QString::fromStdString(item->id);
    if (target) key += ":t" + QString::number(int(hit.target));
    return key;
}

// Gives 0 for a key that no slot holds. Slots with nothing to show hold an empty key, so an empty
// one must not match.
double FindingsList::fadeOf(const QString& key) const {
    double v = 0;
    for (const Fade* f : {&rowIn_, &rowOut_, &targetIn_, &targetOut_})
        if (!key.isEmpty() && f->key == key) v = std::max(v, f->anim->value());
    return std::clamp(v, 0.0, 1.0);
}

void FindingsList::moveFade(Fade& in, Fade& out, const QString& key) {
    // Moves within the same row or button end here; otherwise each mouse move would restart the
    // fade at 0.
    if (in.key == key) return;
    // The old one fades out from where it stands; the new one fades in.
    std::swap(in, out);
    out.anim->to(0, Curves::hoverWash());
    in.key = key;
    // The reused animation may have stopped partway, so it's set to 0 before it rises.
    in.anim->jump(0);
    if (!key.isEmpty()) in.anim->to(1, Curves::hoverWash());
}

// No position means the pointer has left: the empty Hit gives empty keys, both washes fade out and
// the tip is hidden.
void FindingsList::hover(std::optional<QPointF> at) {
    Hit hit = at ? hitAt(*at) : Hit{};
    const bool washes = hit.row >= 0 && rows_[std::size_t(hit.row)].kind != RowKind::header &&
                        rows_[std::size_t(hit.row)].kind != RowKind::message &&
                        rows_[std::size_t(hit.row)].kind != RowKind::unreadable;
    moveFade(rowIn_, rowOut_, washes ? keyOf(hit, false) : QString());
    const bool targets = hit.target == Target::finder || hit.target == Target::info || hit.target == Target::link;
    moveFade(targetIn_, targetOut_, targets ? keyOf(hit, true) : QString());
    // Compared before hovered_ is replaced. The tip is touched only when the row or target
    // changes, not on each move.
    const bool moved = hit.row != hovered_.row || hit.target != hovered_.target;
    hovered_ = hit;
    if (moved) showTip(hit);
    viewport()->update();
}

// Rebuilds the same rectangles hitAt() tested, so the tip hangs from the part under the pointer.
// Targets without a text, such as the link or a plain row, hide this list's tip.
void FindingsList::showTip(const Hit& hit) {
    TipController& tips = TipController::shared();
    if (hit.row < 0 || !tipAnchor_) return tips.hide(tipOwner_);
    const Row& row = rows_[std::size_t(hit.row)];
    const QRectF rect = rowRect(hit.row);
    QRectF place;
    TipEdge edge = TipEdge::top;
    QString text;
    if (hit.target == Target::info) {
        place = TierHeader::infoRect(rect, headerLook(model_, section(row.tier), row.tier));
        edge = TipEdge::bottom;
        text = CleanText::tierInfo(row.tier);
    } else if (hit.target == Target::finder) {
        place = ItemRow::finderRect(rect);
        text = RevealText::tip();
    } else if (hit.target == Target::badge) {
        const CleanItem* item = finding(row);
        ItemRow::Look look;
        look.item = item;
        look.badge = CleanText::badge(*item, refillNote(model_, *item));
        if (auto badge = ItemRow::badgeRect(rect, look)) place = *badge;
        edge = TipEdge::trailing;
        text = look.badge ? look.badge->tooltip : QString();
    }
    if (text.isEmpty()) return tips.hide(tipOwner_);
    // The place is in viewport coordinates, which fit because the anchor is a child of the
    // viewport. It's put in position before the tip is shown at its edge.
    tipAnchor_->setGeometry(place.toAlignedRect());
    tipAnchor_->show();
    tips.show(text, tipOwner_, tipAnchor_, edge);
}

void FindingsList::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) pressed_ = hitAt(e->position());
}

// A press and its release must meet on the same row and target, so dragging off a button cancels
// the click. Two misses also compare equal, but click() ignores row -1.
void FindingsList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const Hit hit = hitAt(e->position());
    const bool same = hit.row == pressed_.row && hit.target == pressed_.target;
    pressed_ = {};
    if (same) click(e->position());
}

void FindingsList::mouseMoveEvent(QMouseEvent* e) { hover(e->position()); }

bool FindingsList::viewportEvent(QEvent* e) {
    // The viewport's own events arrive here, and its Leave is the sign to drop the washes and the
    // tip.
    if (e->type() == QEvent::Leave) hover(std::nullopt);
    return QAbstractScrollArea::viewportEvent(e);
}

// Paints in local coordinates, with the row's corner at the origin as drawRow() sets it up.
void FindingsList::paintRow(QPainter& p, int index, const QRectF& rect) {
    const Row& row = rows_[std::size_t(index)];
    const auto& s = section(row.tier);
    // A made-up hit, used to build the same keys hover() stored, so fadeOf() can tell how strongly
    // this row or its button is lit.
    Hit self{index, Target::row, false};
    switch (row.kind) {
    case RowKind::header: {
        auto look = headerLook(model_, s, row.tier);
        look.oldCount = counts_[std::size_t(TierInfo::raw(row.tier))].old;
        look.countRoll = countRoll(row.tier);
        self.target = Target::info;
        look.infoHover = fadeOf(keyOf(self, true));
        self.target = Target::link;
        look.linkHover = fadeOf(keyOf(self, true));
        TierHeader::paint(p, rect, look);
        return;
    }
    case RowKind::message: {
        // The lock goes with an unreadable home once there has been a scan; without one, the
        // message is painted with the tick.
        const bool unreadable = model_.lastScan() && model_.homeUnreadable();
        TierRows::paintMessage(p, rect, CleanText::emptyMessage(model_.lastScan().has_value(), unreadable), unreadable);
        return;
    }
    case RowKind::unreadable: TierRows::paintMessage(p, rect, unreadableLine(), true); return;
    case RowKind::more: {
        const auto hidden = s.hidden();
        MoreRow::paint(p, rect, hidden, CleanText::more(hidden, model_.selected()), fadeOf(keyOf(self, false)));
        return;
    }
    case RowKind::showFewer: TierRows::paintShowFewer(p, rect, fadeOf(keyOf(self, false))); return;
    case RowKind::finding: {
        const CleanItem* item = finding(row);
        ItemRow::Look look;
        look.item = item;
        look.ticked = ticked(item->id);
        look.barTicked = barTicked(item->id);
        look.maxSize = s.maxSize;
        look.badge = CleanText::badge(*item, refillNote(model_, *item));
        look.hover = fadeOf(keyOf(self, false));
        self.target = Target::finder;
        look.finderHover = fadeOf(keyOf(self, true));
        ItemRow::paint(p, rect, look);
        return;
    }
    }
}

void FindingsList::drawRow(QPainter& p, int index, const QRectF& rect) {
    double opacity = 1;
    const Row& row = rows_[std::size_t(index)];
    // Only rows beyond the preview fade in, as those before it were visible while the tier was
    // folded.
    if (row.kind == RowKind::finding && row.index >= CleanText::preview)
        if (auto it = unfold_.find(row.tier); it != unfold_.end()) opacity = std::clamp(it->second->value(), 0.0, 1.0);
    // On the window's colour, so the pinned row hides the rows that scroll
    // under it.
    p.fillRect(rect, Colors::q(Palette::window));
    // The fill above is done at full opacity, so a row that is still fading in covers what lies
    // beneath it.
    p.save();
    p.setOpacity(opacity);
    p.translate(rect.topLeft());
    paintRow(p, index, QRectF(0, 0, rect.width(), rect.height()));
    p.restore();
}

void FindingsList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    painted_ = 0;
    // Stepping back from the first row below the top edge includes the one cut by that edge: with
    // the top at 120, painting starts at the row at 100.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), top, [](double v, const Row& r) { return v < r.y; });
    if (it != rows_.begin()) --it;
    for (; it != rows_.end() && it->y < bottom; ++it) {
        const int index = int(it - rows_.begin());
        // Uses the row's own place rather than rowRect(), which would put the pinned header at the
        // top here as well.
        drawRow(p, index, QRectF(0, it->y - top, viewport()->width(), it->height));
        ++painted_;
    }
    // Drawn after the rows so that it covers them. A header that is still partly in view is drawn
    // in both places and counts twice in painted_.
    if (const int pinned = pinnedRow(); pinned >= 0) {
        drawRow(p, pinned, rowRect(pinned));
        ++painted_;
    }
    // Comes last so the pinned header can't cover the ring; when that header is itself current,
    // the ring follows it to the top.
    if (FocusRing::shows(this) && current_ >= 0 && current_ < int(rows_.size())) {
        const Row& row = rows_[std::size_t(current_)];
        const QRectF at = current_ == pinnedRow() ? rowRect(current_) : QRectF(0, row.y - top, viewport()->width(), row.height);
        FocusRing::paint(p, at.adjusted(6, 1, -6, -1), 8);
    }
}

// ---- what a screen reader and the keyboard get

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QString bytesText(std::int64_t b) { return q(Fmt::bytes(b)); }

}  // namespace

// Also how keepCurrent() finds its row again. A finding's key leaves out the tier, and the "f:"
// keeps it apart from the other rows, whose kinds occur at most once per tier.
QString FindingsList::accessibleKey(int index) const {
    const Row& row = rows_[std::size_t(index)];
    if (const CleanItem* item = finding(row)) return "f:" + QString::fromStdString(item->id);
    return QString::number(int(row.kind)) + ":" + QString::number(TierInfo::raw(row.tier));
}

Accessible::Item FindingsList::accessibleItem(int index) const {
    const Row& row = rows_[std::size_t(index)];
    const auto& s = section(row.tier);
    Accessible::Item a;
    a.key = accessibleKey(index);
    // Adding the viewport's position turns viewport coordinates into those of the list widget.
    a.rect = QRectF(0, row.y - verticalScrollBar()->value(), viewport()->width(), row.height)
                 .translated(viewport()->pos())
                 .toAlignedRect();
    switch (row.kind) {
    case RowKind::header: {
        const auto look = headerLook(model_, s, row.tier);
        a.role = QAccessible::Heading;
        a.name = q(TierInfo::title(row.tier)) + ", " + QString::number(look.count) + ", " + bytesText(look.total);
        a.hint = CleanText::tierInfo(row.tier);
        // A tier with nothing but locked findings offers no action, just as its link is not shown.
        if (look.hasUnlocked) a.actions = a.buttons = {TierHeader::linkText(look.allTicked)};
        break;
    }
    case RowKind::message:
        a.name = CleanText::emptyMessage(model_.lastScan().has_value(), model_.homeUnreadable());
        break;
    case RowKind::unreadable: a.name = unreadableLine(); break;
    case RowKind::more: {
        const auto hidden = s.hidden();
        const auto more = CleanText::more(hidden, model_.selected());
        a.role = QAccessible::Button;
        a.name = more.count + ", " + more.ticks + ", " + bytesText(more.total);
        a.expandable = true;
        a.actions = {QAccessibleActionInterface::pressAction()};
        break;
    }
    case RowKind::showFewer:
        a.role = QAccessible::Button;
        a.name = QStringLiteral("Show fewer");
        a.expandable = a.expanded = true;
        a.actions = {QAccessibleActionInterface::pressAction()};
        break;
    case RowKind::finding: {
        const CleanItem& item = *finding(row);
        const bool on = model_.selected().count(item.id) > 0;
        // The row read as one: name, badge, note, place and size.
        QStringList parts{q(item.name)};
        if (auto badge = CleanText::badge(item, refillNote(model_, item))) parts << badge->text;
        parts << CleanText::noteLine(item) << q(item.shortLocation()) << bytesText(item.size);
        if (item.kept > 0) parts << CleanText::heldWords(item.size, item.kept);
        a.role = QAccessible::CheckBox;
        a.name = parts.join(", ");
        a.checkable = !item.isLocked();
        // A locked finding is reported as unchecked even if its id is in the selection.
        a.checked = on && !item.isLocked();
        a.value = CleanText::accessibilityValue(on, item.isLocked());
        // The order matters: accessibleAction() takes index 1 as the reveal button and sends
        // others to activate().
        a.actions = {QAccessibleActionInterface::toggleAction(), ItemRow::finderLabel(item)};
        break;
    }
    }
    return a;
}

// The index comes from outside and may be older than the last rebuild, so it is checked before
// use.
void FindingsList::accessibleAction(int index, int action) {
    if (index < 0 || index >= int(rows_.size())) return;
    const Row row = rows_[std::size_t(index)];
    if (row.kind == RowKind::finding && action == 1) {
        if (reveal_) reveal_(finding(row)->reveal);
        return;
    }
    activate(index);
}

// What Space does on a row, and a click on its body.
void FindingsList::activate(int index) {
    // A copy, because the model's signals can run rebuild() during the calls below and replace
    // rows_.
    const Row row = rows_[std::size_t(index)];
    switch (row.kind) {
    case RowKind::header:
        // When allSelected() is false, setAll() gets true, so the link ticks the tier before it
        // can untick it.
        if (headerLook(model_, section(row.tier), row.tier).hasUnlocked)
            model_.setAll(row.tier, !model_.allSelected(row.tier));
        return;
    case RowKind::message:
    case RowKind::unreadable: return;
    // The rows don't change here; they follow when expandedChanged reaches rebuild().
    case RowKind::more: model_.modifyExpanded([&](std::set<Tier>& e) { e.insert(row.tier); }); return;
    case RowKind::showFewer: model_.modifyExpanded([&](std::set<Tier>& e) { e.erase(row.tier); }); return;
    case RowKind::finding: {
        // Copied for the same reason as the row: the original lives in sections_.
        const CleanItem item = *finding(row);
        if (item.isLocked())
            model_.say(CleanText::lockedToast(item).toStdString(), Toast::Kind::lock);
        else
            model_.toggle(item);
        return;
    }
    }
}

// Out of range indexes are clamped, so Up on the first row stays there, and either arrow starts at
// row 0 when nothing is current yet.
void FindingsList::setCurrent(int index) {
    if (rows_.empty()) return;
    current_ = std::clamp(index, 0, int(rows_.size()) - 1);
    currentKey_ = accessibleKey(current_);
    // Into view, below the header pinned at the top.
    const Row& row = rows_[std::size_t(current_)];
    const double top = verticalScrollBar()->value();
    // Leaves room for the pinned header. A row at 100 with the top at 120 scrolls to 100 - 44 =
    // 56, which puts it just below the header. Near the start this can turn negative, and the
    // scroll bar limits it to 0.
    const double pinnedBelow = row.kind == RowKind::header ? 0 : TierHeader::height;
    if (row.y - pinnedBelow < top) scrollTo(row.y - pinnedBelow);
    else if (row.y + row.height > top + viewport()->height()) scrollTo(row.y + row.height - viewport()->height());
    viewport()->update();
    Accessible::itemFocused(this, current_);
}

void FindingsList::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Up: setCurrent(current_ - 1); return;
    case Qt::Key_Down: setCurrent(current_ + 1); return;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(int(rows_.size()) - 1); return;
    case Qt::Key_Space:
        // There may be no current row yet, as it starts at -1.
        if (current_ >= 0 && current_ < int(rows_.size())) activate(current_);
        return;
    default: QAbstractScrollArea::keyPressEvent(e);
    }
}

void FindingsList::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    if (current_ < 0 || current_ >= int(rows_.size())) {
        // The first finding, else the first row.
        auto first = std::find_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.kind == RowKind::finding; });
        setCurrent(first == rows_.end() ? 0 : int(first - rows_.begin()));
    } else {
        // setCurrent() reports the focused row itself, so only a return to a known row has to be
        // reported here.
        Accessible::itemFocused(this, current_);
    }
    viewport()->update();
}

void FindingsList::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

// The keyboard's row stays on the same row while rows come and go.
void FindingsList::keepCurrent() {
    // No key means the keyboard has not been on a row, so there is nothing to keep.
    if (currentKey_.isEmpty()) return;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (accessibleKey(i) == currentKey_) {
            current_ = i;
            return;
        }
    // The row is gone, so its old index is kept as far as the list still reaches: from row 5 with
    // five rows left, it becomes 4. The view isn't scrolled.
    current_ = std::min(current_, int(rows_.size()) - 1);
    currentKey_ = current_ >= 0 ? accessibleKey(current_) : QString();
}

// Expects changed in sorted order. Findings folded away behind More have no row and are passed
// over.
void FindingsList::announceTicks(const std::vector<std::string>& changed) {
    if (changed.empty()) return;
    QAccessible::State checked;
    // The same flag goes out for ticked and unticked findings alike: it names the state that
    // changed, not its new value.
    checked.checked = true;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const CleanItem* item = finding(rows_[std::size_t(i)]);
        if (!item || !std::binary_search(changed.begin(), changed.end(), item->id)) continue;
        Accessible::itemStateChanged(this, i, checked);
        Accessible::itemValueChanged(this, i);
    }
}

}  // namespace kestrova
