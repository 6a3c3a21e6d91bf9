/*
 * Shows the disk-full forecast as a column of text on the left and a strip of thirty day cells
 * with a legend on the right. sync() does the updating: it runs at the end of construction and on
 * each disk or vitals signal, reads the model, asks RunwayLogic for words and colors, and writes
 * them into the widgets. build() replaces the left column's widgets when the state changes;
 * between changes they are updated in place. The strip paints the cells, while hover rings and the
 * chip float above the layouts and follow their anchors through event filters.
 */
#include "ui/storage/RunwayPanel.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Fmt.h"
#include "ui/clean/Legend.h"
#include "ui/design/Layouts.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr double cellRadius = 3;
// The hatching of a day whose disk is full, on a dark red.
const QColor fullBack = Colors::hex(0x3A2226);

// The legend's "Full" swatch: the red hatching, finer than the cells'.
class FullSwatch : public QWidget {
public:
    FullSwatch() { setFixedSize(9, 9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, 9, 9);
        p.setClipPath(Shape::rounded(r, 3));
        Stripes::paint(p, r, Colors::q(Palette::red), fullBack, 2, 2);
    }
};

constexpr int columnWidth = 236;

// Lifts the line limit so that fitHeight() can make room for the whole text. A style set later on
// the same label has to go through here too.
TextStyle wrapping(TextStyle s) {
    s.maxLines = 0;
    return s;
}

// The column's width is fixed, so a wrapping text's height is known: as
// tall as its lines, never cut.
void fitHeight(Label* label, int width) { label->setFixedHeight(label->heightForWidth(width)); }

}  // namespace

RunwayCell::RunwayCell(int day, QWidget* parent) : QWidget(parent), day_(day) {
    // Ignored drops the cell's own width hint, so the equal stretch in the strip's layout alone
    // decides how wide each day is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(34);
    hint_ = tip(this, {}, TipEdge::top);
}

void RunwayCell::setCell(const RunwayLogic::Cell& cell) {
    cell_ = cell;
    hint_->setText(q(cell.tip));
    // The strip draws the cell, so the strip's area under it is what gets repainted. Before the
    // cell is put in a layout it has no parent and nothing to repaint.
    if (parentWidget()) parentWidget()->update(geometry());
}

// Draws with the strip's painter, so `r` is the cell's rectangle in the strip's coordinates, not
// its own.
void RunwayCell::paint(QPainter& p, const QRectF& r) const {
    p.setRenderHint(QPainter::Antialiasing);
    if (cell_.full) {
        // Every full cell looks the same: the hatching is drawn once per size.
        const qreal ratio = p.device()->devicePixelRatioF();
        // The ratio is part of the key because it sets the pixel count: 20 x 34 at ratio 2 needs a
        // pixmap of 40 x 68. The hatching's colors are fixed, so they are not in it.
        const QString key = QString("kestrova-full-cell-%1x%2@%3").arg(r.width()).arg(r.height()).arg(ratio);
        QPixmap pm;
        // The cache may drop an entry at any time, so each paint looks it up again and redraws the
        // hatching on a miss.
        if (!QPixmapCache::find(key, &pm)) {
            pm = QPixmap((r.size() * ratio).toSize());
            pm.setDevicePixelRatio(ratio);
            // A new pixmap's pixels are undefined; clearing them keeps the corners outside the
            // rounded clip see-through.
            pm.fill(Qt::transparent);
            QPainter q(&pm);
            q.setRenderHint(QPainter::Antialiasing);
            const QRectF local(QPointF(), r.size());
            q.setClipPath(Shape::rounded(local, cellRadius));
            Stripes::paint(q, local, Colors::q(Palette::red), fullBack, 3, 3);
            // Painting has to end before the pixmap is shared with the cache and drawn.
            q.end();
            QPixmapCache::insert(key, pm);
        }
        p.drawPixmap(r.topLeft(), pm);
        return;
    }
    Shape::fill(p, r, cellRadius, Colors::q(cell_.color));
}

// The row of cells: it paints them all at once (one painter for thirty
// days), while each cell keeps its own hover and tooltip.
class CellStrip : public QWidget {
public:
    explicit CellStrip(const std::vector<RunwayCell*>& cells) : cells_(cells) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const auto* cell : cells_) cell->paint(p, QRectF(cell->geometry()));
    }

private:
    // A reference, because the strip is made while the list is still empty; a copy would never see
    // the cells added afterwards.
    const std::vector<RunwayCell*>& cells_;
};

// The ring is a sibling of its cell, not a child, so it can reach past the cell's edge. The cell
// must already sit in the strip, or the ring would have no parent.
CellHover::CellHover(QWidget* cell) : QWidget(cell->parentWidget()), cell_(cell) {
    // Without this the ring would take the pointer from the cell it covers, the cell would get a
    // Leave, and the ring would hide again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->installEventFilter(this);
    place();
    hide();
}

void CellHover::setHover(bool on) {
    hover_ = on;
    setVisible(on);
    if (on) raise();
}

// One pixel larger on each side: a cell at x 23, 20 wide, gets a ring at x 22, 22 wide. The
// strip's spacing of 3 keeps it off the next cell.
void CellHover::place() { setGeometry(cell_->geometry().adjusted(-1, -1, 1, 1)); }

bool CellHover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cell_) {
        switch (event->type()) {
        case QEvent::Enter: setHover(true); break;
        case QEvent::Leave: setHover(false); break;
        case QEvent::Move:
        // No layout manages the ring, so it has to follow the cell itself when the strip is
        // resized.
        case QEvent::Resize: place(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CellHover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Shape::strokeInside(p, rect(), 4, 1.5, QColor(255, 255, 255, 153));
}

RunwayPanel::RunwayPanel(AppModel& model, Monitor& monitor, const Clock& clock, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    panel(this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(18, 16, 18, 16);
    h->setSpacing(26);

    left_ = new QWidget;
    left_->setFixedWidth(columnWidth);
    left_->installEventFilter(this);
    h->addWidget(left_, 0, Qt::AlignVCenter);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(8);
    auto* ends = tightRow(0);
    ends->addWidget(new Label("Today", textStyle(11.5, Weight::regular, Palette::text3)));
    ends->addStretch(1);
    end_ = new Label({}, textStyle(11.5, Weight::regular, Palette::text3));
    ends->addWidget(end_);
    right->addLayout(ends);

    auto* strip = new CellStrip(cells_);
    auto* cells = new QHBoxLayout(strip);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(3);
    for (int d = 0; d < RunwayLogic::stripDays; ++d) {
        auto* cell = new RunwayCell(d);
        cells->addWidget(cell, 1);
        cells_.push_back(cell);
    }
    // Runs after the cells are in the layout, which has made the strip their parent; CellHover
    // takes its own parent from there.
    for (auto* cell : cells_) new CellHover(cell);
    right->addWidget(strip);

    auto* legend = tightRow(16);
    legend->addWidget(new Legend(Colors::q(Palette::green), std::nullopt, "More than 10 GB free", {}));
    legend->addWidget(new Legend(Colors::q(Palette::amber), std::nullopt, "Under 10 GB", {}));
    legend->addWidget(new Legend(Colors::q(Palette::red), std::nullopt, "Under 5 GB", {}));
    auto* full = tightRow(6);
    full->addWidget(new FullSwatch, 0, Qt::AlignVCenter);
    full->addWidget(new Label("Full", textStyle(11.5, Weight::regular, Palette::text2)), 0, Qt::AlignVCenter);
    legend->addLayout(full);
    legend->addStretch(1);
    right->addLayout(legend);
    h->addLayout(right, 1);

    connect(&model, &AppModel::diskChanged, this, [this] { sync(); });
    connect(&monitor, &Monitor::vitalsChanged, this, [this] { sync(); });
    sync();
}

void RunwayPanel::build(RunwayLogic::State state) {
    using RunwayLogic::State;
    // A widget takes a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so the loop below removes them.
    delete left_->layout();
    for (auto* child : left_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    // The chip is a child of the panel, so the loop above does not reach it. Its slot was in the
    // column and is already deleted, which is why that pointer is only cleared.
    delete chip_;
    chipSlot_ = nullptr;
    chipText_.clear();
    info_ = nullptr;

    auto* v = new QVBoxLayout(left_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    const char* symbol = state == State::forecast ? "calendar" : state == State::notFilling ? "checkmark.circle"
                                                                                             : "hourglass";
    auto* head = tightRow(6);
    glyph_ = new Glyph(symbol, 13, Colors::q(Palette::text2), Weight::semibold);
    head->addWidget(glyph_, 0, Qt::AlignVCenter);
    head_ = new Label({}, wrapping(textStyle(12.5, Weight::semibold, Palette::text2)));
    head->addWidget(head_, 1, Qt::AlignVCenter);
    v->addLayout(head);

    big_ = new Label({}, textStyle(30, Weight::bold, Palette::text, true));
    v->addWidget(big_);

    line_ = new Label({}, wrapping(textStyle(12, Weight::regular, Palette::text2)));
    if (state == State::forecast) {
        auto* rate = tightRow(6);
        rate->addWidget(line_, 0, Qt::AlignVCenter);
        // Made for a forecast only; in the other states info_ stays null, and sync() reads that as
        // the line having the full column width.
        info_ = new InfoTip({}, TipEdge::bottom);
        rate->addWidget(info_, 0, Qt::AlignVCenter);
        rate->addStretch(1);
        v->addLayout(rate);
    } else {
        v->addWidget(line_);
    }
}

void RunwayPanel::setChip(const std::optional<std::string>& text) {
    const QString want = text ? q(*text) : QString();
    // sync() runs on every signal, so an unchanged chip is left alone. The presence test matters
    // too: no chip and an empty text look the same in chipText_.
    if (want == chipText_ && (chip_ != nullptr) == text.has_value()) return;
    delete chip_;
    // This also takes the slot out of the column's layout, but the extra spacing added with the
    // first chip stays. The column then counts 4 items, not 3, so the spacing is not added twice.
    delete chipSlot_;
    chipText_ = want;
    if (!text) return;
    // Relies on build() having given the column its QVBoxLayout, so it must run first.
    auto* v = static_cast<QVBoxLayout*>(left_->layout());
    // The chip keeps its full width even where that runs past the column
    // into the gap beside it, so it lives on the panel over a slot that
    // holds its place in the column.
    chip_ = new Chip(want, QString("checkmark"), ChipStyle::ok, false, std::nullopt, 22, 11, this);
    chipSlot_ = new QWidget;
    // A chip 250 wide gets a slot of 236, the column's width, and runs 14 into the gap of 26.
    chipSlot_->setFixedSize(std::min(chip_->sizeHint().width(), columnWidth), chip_->sizeHint().height());
    chipSlot_->installEventFilter(this);
    // The chip sits 6 points further down than the column's spacing.
    if (v->count() == 3) v->addSpacing(6);
    v->addWidget(chipSlot_, 0, Qt::AlignLeft);
    // A child added to a parent that is already visible stays hidden until it is shown.
    chip_->show();
    placeChip();
}

void RunwayPanel::placeChip() {
    if (!chip_ || !chipSlot_) return;
    chip_->move(chipSlot_->mapTo(this, QPoint(0, 0)));
    chip_->raise();
}

bool RunwayPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    // Both are watched because a move event tells of a position within the parent only: when the
    // column shifts in the panel, the slot inside it gets no event. The slot's own events come
    // once the layout has placed it.
    if (moved && (watched == chipSlot_ || watched == left_)) placeChip();
    return QWidget::eventFilter(watched, event);
}

void RunwayPanel::sync() {
    using namespace RunwayLogic;
    const Date now = clock_.now();
    const std::int64_t free = model_.disk().available;
    const std::optional<Pace> pace = model_.pace();
    const State s = RunwayLogic::state(pace);
    const bool fresh = !built_ || s != state_;
    if (fresh) {
        // Has to come before any text is set, since it replaces the labels written to below.
        build(s);
        built_ = true;
        state_ = s;
    }
    const std::optional<double> r = rate(pace);
    const History* history = model_.history();
    std::optional<std::int64_t> left;
    switch (s) {
    case State::forecast: {
        // `r` has a value here because state() chose forecast by the same rate().
        left = daysLeft(free, *r);
        const QColor c = Colors::q(forecastColor(left));
        glyph_->setColor(c);
        head_->setText(q(fullText(now, *left)));
        head_->setStyle(wrapping(textStyle(12.5, Weight::semibold, c)));
        big_->setText(q(countText(*left)));
        big_->setStyle(textStyle(30, Weight::bold, c, true));
        line_->setText(q(rateText(*r)));
        info_->hint()->setText(q(paceTip(pace->since)));
        const std::vector<CleanRecord> none;
        setChip(movedText(moved(history ? history->data().cleans : none, *r, now)));
        break;
    }
    // A missing pace counts as learning, so `pace` is set here. No call to setChip() is needed:
    // entering this state went through build(), which removed the chip.
    case State::notFilling: {
        const QColor green = Colors::q(Palette::green);
        glyph_->setColor(green);
        head_->setText("Not filling up");
        head_->setStyle(wrapping(textStyle(12.5, Weight::semibold, green)));
        big_->setText(q(Fmt::bytes(free)));
        big_->setStyle(textStyle(30, Weight::bold, green, true));
        line_->setText(q(notFillingText(pace->since)));
        break;
    }
    case State::learning: {
        // The colors are left as build() set them, since each change of state starts with new
        // widgets.
        head_->setText("Learning your pace");
        big_->setText(q(Fmt::bytes(free)));
        const std::vector<FreeSample> none;
        line_->setText(q(learningText(history ? history->data().samples : none, now)));
        break;
    }
    }
    // Comes after texts and styles, as both decide the number of lines. The 19 taken off is the 13
    // glyph and the 6 beside it, leaving 217.
    fitHeight(head_, columnWidth - 19);
    fitHeight(line_, info_ ? columnWidth - 24 : columnWidth);
    // The big figure rolls when it changes, not when it first shows.
    if (fresh) big_->setContentTransition(ContentTransition::numeric, Curve::of(Motion::smooth()));
    end_->setText(q(stripEnd(now)));
    // Every cell gets the same `free`, rate and time as the text on the left, so both sides tell
    // of one moment. Without a forecast `r` is empty and all days look alike.
    for (auto* cell : cells_) cell->setCell(RunwayLogic::cell(cell->day(), free, r, now));
}

Chip* RunwayPanel::chip() const { return chip_; }

QStringList RunwayPanel::texts() const {
    QStringList out{head_->text(), big_->text(), line_->text()};
    if (chip_) out << chipText_;
    return out;
}

}  // namespace kestrova
