/*
 * Builds the Storage tab and its first measurement card, and keeps both in step with the model.
 * The model's signals lead to one sync, which rewrites the header and the Trash note, then fills
 * the body from the report the model shows: the card when there is none, otherwise the disk map,
 * category list and side panels. Those body widgets are made on demand and deleted on a change of
 * state, so the pointers to them can be null between syncs. Buttons only ask the model to measure
 * or stop; choosing a category changes the set of open rows and syncs again.
 */
#include "ui/storage/StorageView.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/Rendering.h"
#include "ui/design/Anim.h"
#include "ui/design/Env.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Layouts.h"
#include "ui/design/Presence.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Entrance.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Indicators.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/storage/CategoryList.h"
#include "ui/storage/DiskMap.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StoragePanels.h"
#include "ui/storage/StorageRules.h"
#include "ui/design/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Lays out the widgets from `top` down to `w` at once, so a size that just
// grew holds before the next picture rather than one layout pass later.
void settle(QWidget* w, const QWidget* top) {
    // Collected from the inside out and activated in reverse, so an outer layout gives its child
    // its new size before the inner layout divides that size up. The layout of `top` itself is
    // left alone.
    std::vector<QLayout*> chain;
    for (; w && w != top; w = w->parentWidget())
        if (w->layout()) chain.push_back(w->layout());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->activate();
}

// The amber measuring pill: spinner and count on a faint capsule.
class Pill : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) {
        setFixedHeight(30);
        auto* h = tightRow(8, this);
        h->setContentsMargins(11, 0, 11, 0);
        h->addWidget(new Spinner(12, Colors::q(Palette::amber), {}, this));
        label = new Label("Measuring", textStyle(12, Weight::semibold, Palette::textChip, true), this);
        label->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
        h->addWidget(label);
    }
    // Public because StorageView keeps it as pill_, to write the count and to set the minimum
    // width that makes the capsule grow.
    Label* label;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // Half the height as radius gives round ends: 15 at the fixed height of 30.
        Shape::fill(p, r, r.height() / 2, QColor(255, 255, 255, 14));
        Shape::strokeInside(p, r, r.height() / 2, 1, QColor(255, 255, 255, 20));
    }
};

// The round icon of the first measurement card.
class Disc : public QWidget {
public:
    explicit Disc(QWidget* parent) : QWidget(parent) {
        setFixedSize(92, 92);
        spinner = new Spinner(56, Colors::q(Palette::amber), 5, this);
        // Centred by hand, as the disc has no layout: (92 - 56) / 2 = 18 on each side. The icon
        // below follows the same sum, (92 - 34) / 2 = 29.
        spinner->setGeometry(18, 18, 56, 56);
    }
    Spinner* spinner;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::q(Palette::amber, 0.10));
        p.drawEllipse(QRectF(rect()));
        // The icon takes the spinner's place while that is hidden, so whoever shows or hides the
        // spinner must also repaint the disc.
        if (!spinner->isVisible())
            Glyphs::paint(p, QRectF(29, 29, 34, 34), "chart.pie", Colors::q(Palette::amber), Weight::medium);
    }
};

}  // namespace

// ---- The first measurement card

StorageEmpty::StorageEmpty(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 60, 20, 60);
    v->setSpacing(18);
    v->setAlignment(Qt::AlignHCenter);
    disc_ = new Disc(this);
    v->addWidget(disc_, 0, Qt::AlignHCenter);
    auto* texts = new QWidget(this);
    auto* tv = new QVBoxLayout(texts);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(6);
    title_ = new Label({}, textStyle(19, Weight::bold, Palette::text), texts);
    title_->setAlignment(Qt::AlignHCenter);
    TextStyle explain = textStyle(13, Weight::regular, Palette::text2);
    explain.maxLines = 0;
    auto* body = new Label(
        "Apps, Downloads, videos, photos, projects and app data, sized up and sorted, with the biggest files on top.",
        explain, texts);
    body->setAlignment(Qt::AlignHCenter);
    // This width must stay equal to the 440 that the height below is measured for; with only one
    // of them changed, the text would wrap to a different number of lines than it has room for.
    body->setFixedWidth(440);
    // Centred in its column, the label gets no height for its width: give it its lines.
    body->setFixedHeight(static_cast<int>(std::ceil(Typeset::size(explain, body->text(), 440).height())));
    tv->addWidget(title_, 0, Qt::AlignHCenter);
    tv->addWidget(body, 0, Qt::AlignHCenter);
    v->addWidget(texts, 0, Qt::AlignHCenter);
    auto* button = new PrimaryButton("Measure my disk", this);
    button->setSymbol("sparkle", 12, Weight::bold);
    button->setFixedButtonHeight(38);
    // The click changes nothing on the card itself. The spinner and the new title come with
    // storageBusyChanged, so they also follow a measurement started elsewhere.
    connect(button, &QAbstractButton::clicked, this, [this] { model_.measureStorage(); });
    button_ = button;
    v->addWidget(button_, 0, Qt::AlignHCenter);
    note_ = new Label("Takes a minute or two and runs in the background.",
                      textStyle(11.5, Weight::regular, Palette::text3), this);
    v->addWidget(note_, 0, Qt::AlignHCenter);
    connect(&model, &AppModel::storageBusyChanged, this, &StorageEmpty::sync);
    // Runs last because it touches the disc, title, button and note, and it gives the title its
    // first text.
    sync();
}

QString StorageEmpty::title() const { return title_->text(); }

void StorageEmpty::sync() {
    busy_ = model_.storageBusy();
    // The cast holds because the constructor makes disc_ as a Disc; the header only knows a
    // QWidget, since Disc is local to this file.
    static_cast<Disc*>(disc_)->spinner->setVisible(busy_);
    title_->setText(busy_ ? "Measuring your disk" : "See what takes your space");
    button_->setVisible(!busy_);
    note_->setVisible(!busy_);
    disc_->update();
}

void StorageEmpty::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Surface::paintPanel(p, QRectF(rect()));
}

// ---- The tab

StorageView::StorageView(AppModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock), open_(start().open), scrolling_(new Anim(1, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeThin(scroll_->verticalScrollBar());
    FocusRing::around(scroll_);
    outer->addWidget(scroll_);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(22, 20, 22, 20);
    column_->setSpacing(16);
    setUnfilledWidget(scroll_, content);

    // Header.
    auto* header = new QWidget(content);
    header_ = header;
    auto* h = tightRow(20, header);
    auto* titles = new QWidget(header);
    auto* tv = new QVBoxLayout(titles);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(5);
    tv->addWidget(new Label("Storage", textStyle(22, Weight::bold, Palette::text), titles));
    subtitle_ = new Label({}, textStyle(13, Weight::regular, Palette::text2), titles);
    tv->addWidget(subtitle_);
    h->addWidget(titles, 0, Qt::AlignBottom);
    h->addStretch(1);

    // The two right-hand groups share one place, so one fades out where the
    // other fades in.
    auto* groups = new QWidget(header);
    auto* stack = new QStackedLayout(groups);
    // The default mode shows only the current widget, which would cut the cross-fade short. With
    // both allowed on screen, showGroups decides which one is seen.
    stack->setStackingMode(QStackedLayout::StackAll);
    busyGroup_ = new QWidget(groups);
    auto* bh = tightRow(10, busyGroup_);
    // The stretch pushes the group to the right edge; the idle group has the same, so both end at
    // one line whatever their widths.
    bh->addStretch(1);
    auto* pill = new Pill(busyGroup_);
    pill_ = pill->label;
    bh->addWidget(pill);
    auto* stop = new SecondaryButton("Stop", busyGroup_);
    connect(stop, &QAbstractButton::clicked, this, [this] { model_.stopStorage(); });
    bh->addWidget(stop);
    stack->addWidget(busyGroup_);

    idleGroup_ = new QWidget(groups);
    auto* ih = tightRow(10, idleGroup_);
    ih->addStretch(1);
    measured_ = new Label({}, textStyle(12, Weight::regular, Palette::text3), idleGroup_);
    ih->addWidget(measured_);
    auto* again = new SecondaryButton("Measure again", idleGroup_);
    again->setSymbol("arrow.clockwise", 11, Weight::bold);
    tip(again, "Walks your whole home folder and your apps again. Takes a minute or two, in the background.",
        TipEdge::bottom);
    connect(again, &QAbstractButton::clicked, this, [this] { model_.measureStorage(); });
    ih->addWidget(again);
    stack->addWidget(idleGroup_);
    h->addWidget(groups, 0, Qt::AlignBottom);
    column_->addWidget(header);
    stagger(header, 0);

    // While the home is away no row offers the Trash: say why.
    TextStyle off = textStyle(12.5, Weight::medium, Palette::amberText);
    off.maxLines = 0;
    trashOff_ = new Label({}, off, content);
    trashOff_->setVisible(false);
    column_->addWidget(trashOff_);

    body_ = new QWidget(content);
    auto* bv = new QVBoxLayout(body_);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(16);
    column_->addWidget(body_);
    // Takes up spare height, so a short body stays at the top instead of spreading over the
    // viewport.
    column_->addStretch(1);

    // scrollTo leaves both ends of the move as properties on the animation, and its value is the
    // share of the way done. From 100 to 500, a value of 0.25 puts the bar at 200.
    connect(scrolling_, &Anim::changed, this, [this] {
        const auto& to = scrolling_->property("to");
        const auto& from = scrolling_->property("from");
        const double t = scrolling_->value();
        scroll_->verticalScrollBar()->setValue(
            static_cast<int>(std::lround(from.toDouble() + (to.toDouble() - from.toDouble()) * t)));
    });
    // The list may have grown under it while it moved.
    connect(scrolling_, &Anim::finished, this,
            [this] { scroll_->verticalScrollBar()->setValue(scrolling_->property("to").toInt()); });

    for (auto signal : {&AppModel::storageChanged, &AppModel::storageLiveChanged,
                        &AppModel::storageBusyChanged, &AppModel::diskChanged, &AppModel::trashOffChanged})
        connect(&model, signal, this, &StorageView::sync);
    // A hidden tab skips the check and catches up in showEvent.
    for (auto signal : {&AppModel::storageChanged, &AppModel::diskChanged})
        connect(&model, signal, this, [this] {
            if (isVisible()) model_.checkTrashOff();
        });
    // The first sync fills the header and builds the body, so the tab is complete before it is
    // first shown.
    sync();
}

// The map, list and both panels are null while the first measurement card stands, and empty() is
// null while they do. Callers must check.
DiskMap* StorageView::diskMap() const { return map_; }
CategoryList* StorageView::list() const { return list_; }
BigFilesPanel* StorageView::bigFiles() const { return files_; }
AppsPanel* StorageView::apps() const { return apps_; }
StorageEmpty* StorageView::empty() const { return empty_; }

// One value shared by the whole program. The open rows are copied when a tab is constructed, but
// the filter, allFiles and hover are read each time sync builds the panels, so set it before
// making the tab.
StorageView::Start& StorageView::start() {
    static Start s;
    return s;
}

// Busy is asked first, so measuring again over an existing report still reads "measuring".
QString StorageView::headerState() const {
    if (model_.storageBusy()) return "measuring";
    return model_.storage() ? "measured" : "";
}

QString StorageView::pillText() const { return q(StorageRules::measuringText(model_.storageLive())); }

// The age is worked out at the moment of the call, so the label in the header keeps its old words
// until the next sync.
QString StorageView::measuredText() const {
    return model_.storage() ? q("Measured " + Fmt::ago(model_.storage()->made, clock_.now())) : QString();
}

// As the model's last check found: it checks again whenever the tab shows
// or its report or disk changes, since the home can go away (another tree
// in its place) at any time.
void StorageView::syncTrashOff() {
    // Without a shown report there are no rows to explain, so the note stays hidden even if the
    // model has a refusal.
    const auto& refused = model_.storageShown() ? model_.trashOff() : std::nullopt;
    if (refused) trashOff_->setText(q(StorageRules::trashOffNote(*refused)));
    trashOff_->setVisible(refused.has_value());
}

// isHidden looks at the label's own flag only. isVisible would also be false whenever the tab is
// not on screen, and the text would be lost.
QString StorageView::trashOffText() const { return trashOff_->isHidden() ? QString() : trashOff_->text(); }

void StorageView::syncHeader() {
    std::string subtitle = "Everything on " + model_.disk().nameInSentence() + ", by where it lives.";
    if (model_.diskAway()) subtitle += std::string(" ") + ModelRules::diskHomeAway + ".";
    subtitle_->setText(q(subtitle));
    showGroups(headerState());
    pill_->setText(pillText());
    // The count grows; the pill grows with it instead of cutting it short.
    const int need = static_cast<int>(std::ceil(Typeset::width(pill_->style(), pill_->text())));
    // Compared for any difference, not just growth, so the minimum also comes down when the text
    // gets shorter. Rounding up keeps a width of 41.2 from being cut to 41.
    if (need != pill_->minimumWidth()) {
        pill_->setMinimumWidth(need);
        settle(pill_, this);
    }
    measured_->setText(measuredText());
}

// The groups come and go with a fade on Motion snappy; the first state and
// pictures stand at once.
void StorageView::showGroups(const QString& state) {
    // groups_ is unset until the first call, so that call goes through even for the state "".
    if (groups_ && state == *groups_) return;
    // Must be read before groups_ is assigned on the next line.
    const bool first = !groups_;
    groups_ = state;
    const Curve curve = Curve::of(Motion::snappy());
    for (auto [group, on] : {std::pair{busyGroup_, state == "measuring"}, std::pair{idleGroup_, state == "measured"}}) {
        // Asked relative to the header, so the answer holds before the tab itself is on screen. A
        // group still fading out counts as not shown; otherwise a quick return to its state would
        // skip it and let it vanish.
        const bool shown = group->isVisibleTo(header_) && !Presence::leaving(group);
        if (on == shown) continue;
        if (first) group->setVisible(on);
        else if (on) Presence::insert(group, Transition::opacity(), curve);
        else Presence::remove(group, Transition::opacity(), curve, true);
    }
}

void StorageView::sync() {
    syncHeader();
    auto* bv = static_cast<QVBoxLayout*>(body_->layout());
    const auto& shown = model_.storageShown();
    syncTrashOff();
    if (!shown) {
        // The list's parent also holds the files and apps panels, so deleting it takes all three
        // and clears their QPointers. The open rows live in open_ and survive a rebuild.
        if (map_) {
            delete map_;
            delete list_->parentWidget();
        }
        if (!empty_) {
            empty_ = new StorageEmpty(model_, body_);
            bv->addWidget(empty_);
            stagger(empty_, 1);
        }
        return;
    }
    if (empty_) delete empty_;
    if (!map_) {
        // The map gets select, which only opens, while the list gets toggle, which also closes.
        map_ = new DiskMap([this](StorageKind k) { select(k); }, Tools::rendering, body_);
        bv->addWidget(map_);
        stagger(map_, 1);
        auto* lower = new QWidget(body_);
        auto* lh = tightRow(12, lower);
        list_ = new CategoryList(model_, [this](StorageKind k) { toggle(k); }, lower);
        lh->addWidget(list_, 1, Qt::AlignTop);
        auto* side = new QWidget(lower);
        side->setFixedWidth(400);
        auto* sv = new QVBoxLayout(side);
        sv->setContentsMargins(0, 0, 0, 0);
        sv->setSpacing(12);
        files_ = new BigFilesPanel(model_, clock_, side);
        apps_ = new AppsPanel(clock_, side);
        sv->addWidget(files_);
        sv->addWidget(apps_);
        sv->addStretch(1);
        lh->addWidget(side, 0, Qt::AlignTop);
        bv->addWidget(lower);
        stagger(lower, 2);
        // Waits for the event loop, so the map grows after this sync has given it its slices. The
        // map is the timer's context, so deleting it first also drops the call.
        if (!Tools::rendering) QTimer::singleShot(0, map_, [map = map_] { map->grow(); });
        if (start().filter) files_->setFilter(start().filter);
        files_->setAll(start().allFiles);
        if (start().hover) map_->enter(q(*start().hover));
    }
    const StorageReport& report = *shown;
    const DiskInfo& disk = model_.disk();
    // A measurement taken while the home was away has no reading of its own.
    map_->set(StorageRules::slices(report, disk), report.diskTotal > 0 ? report.diskTotal : disk.total,
              disk.used(), disk.available, StorageRules::apart(report));
    // open_ is handed over on every sync; that is how a toggled row reaches the list.
    list_->set(report, StorageRules::system(report, disk), StorageRules::swap(report, disk), open_);
    files_->setReport(report);
    apps_->setReport(report);
}

void StorageView::toggle(StorageKind kind) {
    // erase returns how many it removed: 1 means the row was open and is now closed, 0 means it
    // was closed and gets inserted.
    if (!open_.erase(kind)) open_.insert(kind);
    sync();
}

void StorageView::select(StorageKind kind) {
    open_.insert(kind);
    sync();
    // Without a shown report, sync has left no list to scroll to; the category stays in open_ for
    // the next one.
    if (!list_) return;
    // Scroll once the list has its new height.
    QTimer::singleShot(0, this, [this, kind] {
        // Checked again because a sync may have deleted the list before the timer fired.
        if (!list_) return;
        if (auto top = list_->rowTop(kind)) {
            // Scroll bar values count in the content's coordinates, not the list's. With the list
            // 300 down the content and the row 120 down the list, the target is 420.
            const QPoint at = list_->mapTo(scroll_->widget(), QPoint(0, static_cast<int>(*top)));
            scrollTo(at.y());
        }
    });
}

// The reader moves on Motion smooth from where it stands.
void StorageView::scrollTo(int y) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int from = bar->value();
    // Standing on the target is not enough to stop here: a running scroll may only be passing it
    // and has to be redirected.
    if (y == from && !scrolling_->running()) return;
    // Both ends are set before the animation starts, since its handlers read them. Starting from
    // the bar's present value lets a new choice take over mid-scroll without a jump.
    scrolling_->setProperty("from", from);
    scrolling_->setProperty("to", y);
    if (Env::rendering()) scrolling_->jump(1);
    else scrolling_->run(0, 1, Curve::of(Motion::smooth()));
    if (Env::rendering()) bar->setValue(y);
}

void StorageView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    model_.checkTrashOff();
    // Rendered pictures show the state they were given, so they start no measurement of their own.
    if (!Tools::rendering) model_.measureStorageIfStale();
}

}  // namespace kestrova
