/*
 * Shows a clean in a card with two faces: a ring over a scrolling list of items while it runs,
 * then a result with badge, counted figure, free-space bar, failures and buttons. CleanSheet
 * listens to the model and swaps the faces, a summary taking precedence over progress. It hands
 * each progress snapshot to CleanRunning, which must store it before CleanRows syncs, because the
 * rows read that stored copy back. CleanDone instead fetches the report and disk figures from the
 * model whenever they change. CleanSums supplies states, wording and shares, and Anim values drive
 * the repaints.
 */
#include "ui/clean/CleanSheet.h"

#include "app/AppModel.h"
#include "core/DryRun.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "ui/clean/FindingLook.h"
#include "ui/design/Accessible.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Layouts.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/DevicePixels.h"
#include "ui/design/Env.h"
#include "ui/design/GlyphBox.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/ThinScrollBar.h"
#include "ui/design/Typeset.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QGraphicsEffect>
#include <QPainterPath>
#include <QShortcut>
#include <QScrollArea>
#include <QTimer>
#include <QScrollBar>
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

// The running list, painted row by row; the current row's spinner is a
// child so it turns. A row that changes state moves to its new look: its
// fade, name and size on Motion.quick when it becomes or stops being the
// current one, its mark on Motion.bouncy when it becomes handled.
class CleanRows : public QWidget {
public:
    explicit CleanRows(CleanRunning& face) : face_(face) {
        setAttribute(Qt::WA_TranslucentBackground);
        // A child widget can turn without repainting the rows. Its angle is also read by
        // paintChange, so the spinner drawn there and this one stay in phase.
        spinner_ = new Spinner(spinnerSize, Colors::q(Palette::amber), std::nullopt, this);
        spinner_->setFixedSize(spinnerSize, spinnerSize);
    }
    // Compares the states of the new snapshot with those last shown and starts a change for each
    // row that differs. The face's progress_ has to be up to date before this runs.
    void sync() {
        const auto& p = face_.progress_;
        const int count = int(p.items.size());
        setFixedHeight(count * CleanRunning::rowHeight);
        std::vector<RS> now;
        for (int i = 0; i < count; ++i) now.push_back(CleanSums::rowState(i, p.done));
        // The first list of a clean shows at rest.
        if (shown_.size() == now.size())
            for (int i = 0; i < count; ++i)
                if (now[std::size_t(i)] != shown_[std::size_t(i)]) begin(i, shown_[std::size_t(i)], now[std::size_t(i)]);
        // Replaced after the comparison, which still needs the old states. A list of another
        // length skips the comparison and takes its new look at once.
        shown_ = std::move(now);
        // The count of handled rows is also the index of the current one. When all are done this
        // lies below the last row, and syncSpinner hides the spinner.
        spinner_->move(3, p.done * CleanRunning::rowHeight + (CleanRunning::rowHeight - spinnerSize) / 2);
        // Has to follow the loop above: a change just begun on the current row hides the child in
        // favour of the painted spinner.
        syncSpinner();
        update();
    }
    // How far the change of row `index` has come: the row's, then its mark's.
    std::optional<std::pair<double, double>> change(int index) const {
        // Empty for a row at rest. The mark's value is passed on unclamped, so it may go past 1
        // while it springs.
        const Change* c = changeAt(index);
        if (!c) return std::nullopt;
        return std::pair{c->row->value(), c->mark->value()};
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& pr = face_.progress_;
        // Limits the work to the rows touched by the update. With rows 40 high, an update from 80
        // to 119 gives first 2 and last 2, since the bottom of a QRect is inclusive.
        const int first = std::max(0, e->rect().top() / CleanRunning::rowHeight);
        const int last = std::min(int(pr.items.size()) - 1, e->rect().bottom() / CleanRunning::rowHeight);
        // Most rows stand still while the clean runs; those on the card's
        // own fill are copied from kept pictures.
        static DevicePixels::OpaqueCache kept(8 << 20);
        // Asked once per paint, as the answer is the same for all rows.
        const bool onCard = onCardFill();
        for (int i = first; i <= last; ++i) {
            const Row row = rowAt(i);
            const QRectF r(0, i * CleanRunning::rowHeight, width(), CleanRunning::rowHeight);
            // Changing rows are painted directly: their look differs from frame to frame, so a
            // kept picture would be of no further use.
            if (const Change* c = changeAt(i)) {
                paintChange(p, r, row, *c);
                continue;
            }
            const auto paint = [&](QPainter& q) { paintRow(q, r, row); };
            // The picture is made over the card's fill, so it is right only where that fill is
            // really behind the row. Elsewhere, or when the cache does not draw it, the row is
            // painted directly.
            if (!onCard || !kept.draw(p, r, row.key(), ModalCard::fill(), paint)) paint(p);
        }
    }

private:
    using RS = CleanSums::RowState;
    static constexpr int spinnerSize = 14;

    // All a row shows.
    struct Row {
        RS state;
        QString name, size;
        bool trash;
        FindingLook::Kind look;
        QString key() const {
            // The name goes in last. Chained arg calls replace the lowest marker left, so a name
            // containing something like %6 would be filled in by a later call if it came earlier.
            return QStringLiteral("%1|%2|%3|%4|%5|%6")
                .arg(int(state))
                .arg(size)
                .arg(trash)
                .arg(q(look.symbol))
                .arg(Colors::q(look.tint).rgba(), 0, 16)
                .arg(name);
        }
    };

    // A row on its way from one state to another.
    struct Change {
        int index;
        RS from, to;
        // Drives the row's opacity and the cross-fade of name and size.
        Anim* row;
        // Drives the cross-fade of the mark and the growth of the new one.
        Anim* mark;
    };

    Row rowAt(int i) const {
        const auto& pr = face_.progress_;
        const CleanItem& item = pr.items[std::size_t(i)];
        return {CleanSums::rowState(i, pr.done), q(item.name), b(item.size), item.removal.isTrash(),
                FindingLook::kind(item)};
    }

    // The pointer leads into changes_, so it must not be kept across begin() or end(), which add
    // to and erase from that vector.
    const Change* changeAt(int index) const {
        for (const Change& c : changes_)
            if (c.index == index) return &c;
        return nullptr;
    }

    void begin(int index, RS from, RS to) {
        // A row can change again before its last change is over. Dropping the old entry keeps one
        // per row, and the new change starts from 0.
        end(index);
        // True when exactly one of the two states is the current one. Waiting to current gives
        // current alone, current to handled gives both, and waiting to handled gives handled
        // alone.
        const bool current = (from == RS::current) != (to == RS::current);
        const bool handled = (from == RS::handled) != (to == RS::handled);
        if (!current && !handled) return;
        Change c{index, from, to, new Anim(0, this), new Anim(0, this)};
        const Curve quick = Curve::of(Motion::quick());
        // In a step straight from waiting to handled the row's value jumps to 1, so name, size and
        // opacity take their final look at once and just the mark moves.
        if (current)
            c.row->run(0, 1, quick);
        else
            c.row->jump(1);
        // The mark follows the row unless it turns handled: then it springs.
        c.mark->run(0, 1, handled ? Curve::of(Motion::bouncy()) : quick);
        // Each frame repaints this row's strip alone, which leaves the other rows untouched.
        for (Anim* a : {c.row, c.mark}) {
            connect(a, &Anim::changed, this, [this, index] {
                update(0, index * CleanRunning::rowHeight, width(), CleanRunning::rowHeight);
            });
            connect(a, &Anim::finished, this, [this, index] {
                const Change* c = changeAt(index);
                // Row and mark run on different curves and may stop at different times. Whichever
                // finishes last ends the change; ending at the first would cut the other short.
                if (c && !c->row->running() && !c->mark->running()) end(index);
            });
        }
        changes_.push_back(c);
        // Nothing is to move while rendering, so the row goes straight to its resting look.
        if (Env::rendering()) end(index);
    }

    void end(int index) {
        const auto at = std::find_if(changes_.begin(), changes_.end(), [index](const Change& c) { return c.index == index; });
        if (at == changes_.end()) return;
        // deleteLater rather than delete, because this can be called from the finished signal of
        // one of these very objects.
        at->row->deleteLater();
        at->mark->deleteLater();
        changes_.erase(at);
        // Called after the erase, since the spinner stays hidden as long as its row has an entry
        // in changes_.
        syncSpinner();
        update(0, index * CleanRunning::rowHeight, width(), CleanRunning::rowHeight);
    }

    // The turning spinner marks the current row at rest; while that row
    // changes, its paint draws the spinner fading in.
    void syncSpinner() {
        const int done = face_.progress_.done;
        spinner_->setVisible(done >= 0 && done < int(face_.progress_.items.size()) && !changeAt(done));
    }

    // Whether the rows lie straight on the card's opaque fill: no view in
    // between draws itself apart (a fading face goes through a picture of
    // its own, transparent where the card would show).
    bool onCardFill() const {
        for (const QWidget* w = this; w; w = w->parentWidget()) {
            // The card is tested before its own effect, so an effect on the card itself does not
            // count, just those between it and the rows. Rows without a card above them end in
            // false.
            if (qobject_cast<const ModalCard*>(w)) return true;
            if (w->graphicsEffect() && w->graphicsEffect()->isEnabled()) return false;
        }
        return false;
    }

    static double opacityOf(RS state) { return state == RS::waiting ? 0.75 : 1; }
    static TextStyle nameStyle(RS state) {
        return textStyle(12.5, state == RS::current ? Weight::semibold : Weight::regular,
                         state == RS::waiting ? Palette::text3 : Palette::text);
    }
    static TextStyle sizeStyle(RS state) {
        return textStyle(12, Weight::regular, state == RS::handled ? Palette::text3 : Palette::text2, true);
    }
    // A square of 20 at the left edge, centred on the row's height. The icon and name are placed
    // from its right side, so its width moves them as well.
    static QRectF markBox(const QRectF& r) { return QRectF(r.left(), r.center().y() - 10, 20, 20); }

    // The state mark; the check grows from `grow` of its size. The current
    // row's spinner is drawn only when `spinner` holds its turn.
    static void paintMark(QPainter& p, const QRectF& mark, RS state, double grow, std::optional<double> spinner) {
        if (state == RS::waiting) {
            p.setPen(QPen(QColor(255, 255, 255, int(255 * 0.16)), 1.5));
            p.setBrush(Qt::NoBrush);
            // The inset is half the pen's 1.5, which keeps the whole stroke inside the box instead
            // of half outside it.
            p.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
        } else if (state == RS::handled) {
            p.setPen(Qt::NoPen);
            p.setBrush(Colors::q(Palette::green, 0.16));
            p.drawEllipse(mark);
            // At a grow of 0 there is no glyph to draw. At 0.4, where a change starts, the box is
            // 9.5 * 0.4 = 3.8.
            if (grow > 0)
                Glyphs::paint(p, Glyphs::boxAt(mark.center(), 9.5 * grow), "checkmark", Colors::q(Palette::green),
                              Weight::heavy);
        } else if (spinner) {
            // The same place as the child spinner: 3 from the left, as (20 - 14) / 2, and centred
            // in height. If the two differed, the spinner would jump when the change ends.
            const QRectF box(mark.left() + 3, mark.center().y() - spinnerSize / 2.0, spinnerSize, spinnerSize);
            Spinner::paint(p, box, Colors::q(Palette::amber), Spinner::lineWidthFor(spinnerSize, std::nullopt),
                           *spinner, !Env::rendering());
        }
    }

    // The size, struck through once handled, and where the name ends.
    static double paintSize(QPainter& p, const QRectF& r, const Row& row, RS state) {
        const TextStyle style = sizeStyle(state);
        const double sw = Typeset::width(style, row.size);
        const double right = r.right() - 12;  // clear of the scroll indicator
        // Laid out from the right. With r.right() at 400 and a size 50 wide, the text spans 338 to
        // 388 and the method returns 328, which leaves a gap of 10.
        const QRectF sizeRect(right - sw, r.top(), sw, r.height());
        Typeset::draw(p, sizeRect, style, row.size, Qt::AlignRight | Qt::AlignVCenter);
        if (state == RS::handled) {
            p.setPen(QPen(Colors::q(Palette::text4), 1));
            p.drawLine(QPointF(sizeRect.left(), r.center().y()), QPointF(sizeRect.right(), r.center().y()));
        }
        return right - sw - 10;
    }

    // The finding's icon and "to Trash", which no state changes; where the
    // name ends.
    static double paintFixed(QPainter& p, const QRectF& r, const Row& row, double right) {
        const QRectF mark = markBox(r);
        IconTile::paint(p, QRectF(mark.right() + 10, r.center().y() - 12, 24, 24), q(row.look.symbol),
                        Colors::q(row.look.tint));
        // The words take their place between name and size, so the name's limit moves left by
        // their width and another gap of 10.
        if (row.trash) {
            const TextStyle trashStyle = textStyle(11, Weight::regular, Colors::q(Palette::purpleText, 0.8));
            const QString t = QStringLiteral("to Trash");
            const double tw = Typeset::width(trashStyle, t);
            Typeset::draw(p, QRectF(right - tw, r.top(), tw, r.height()), trashStyle, t);
            right -= tw + 10;
        }
        return right;
    }

    static void paintName(QPainter& p, const QRectF& r, const Row& row, RS state, double right) {
        // Mark 20, gap 10, icon 24, gap 10: the name starts 64 from the row's left. These figures
        // have to match the tile drawn in paintFixed.
        const double nameLeft = markBox(r).right() + 10 + 24 + 10;
        // The limit already holds a gap of 10, of which 8 is kept: a limit of 328 lets the name
        // reach 330, 8 short of a size starting at 338. The maximum with 0 avoids a negative width
        // in a narrow row.
        Typeset::draw(p, QRectF(nameLeft, r.top(), std::max(0.0, right - 8 + 10 - nameLeft), r.height()),
                      nameStyle(state), row.name);
    }

    static void paintRow(QPainter& p, const QRectF& r, const Row& row) {
        p.save();
        p.setOpacity(opacityOf(row.state));
        // No spinner turn is passed, so a current row at rest leaves its mark empty for the child
        // widget that turns there. That also keeps the turning angle out of the kept picture.
        paintMark(p, markBox(r), row.state, 1, std::nullopt);
        const double right = paintFixed(p, r, row, paintSize(p, r, row, row.state));
        paintName(p, r, row, row.state, right);
        p.restore();
    }

    // A row between two states: what differs fades from the one to the
    // other, what is the same is drawn once.
    void paintChange(QPainter& p, const QRectF& r, const Row& row, const Change& c) const {
        const double t = std::clamp(c.row->value(), 0.0, 1.0);
        // Left unclamped for the size of the mark, so a spring that overshoots shows: at 1.1 the
        // check is 0.4 + 0.6 * 1.1 = 1.06 of its size. Opacity uses the clamped value.
        const double m = c.mark->value();
        const double shown = std::clamp(m, 0.0, 1.0);
        // Halfway from waiting to current this is 0.75 + 0.25 * 0.5 = 0.875. The fades below
        // multiply it, so they end at the opacity of the resting row.
        const double base = opacityOf(c.from) + (opacityOf(c.to) - opacityOf(c.from)) * t;
        const double turn = spinner_->angle();
        p.save();
        p.setOpacity(base * (1 - shown));
        paintMark(p, markBox(r), c.from, 1, turn);
        p.setOpacity(base * shown);
        paintMark(p, markBox(r), c.to, 0.4 + 0.6 * m, turn);
        // The size looks different only in the handled state. Otherwise it is drawn once, since
        // two half-transparent copies of the same text would look fainter midway than one.
        const bool sizeChanges = (c.from == RS::handled) != (c.to == RS::handled);
        if (sizeChanges) {
            p.setOpacity(base * (1 - t));
            paintSize(p, r, row, c.from);
            p.setOpacity(base * t);
        } else {
            p.setOpacity(base);
        }
        // Both size styles differ in colour alone, so the text is equally wide in each, and the
        // limit returned here also holds for the fading one.
        double right = paintSize(p, r, row, c.to);
        p.setOpacity(base);
        right = paintFixed(p, r, row, right);
        // Every change of state changes the name's weight or colour.
        p.setOpacity(base * (1 - t));
        paintName(p, r, row, c.from, right);
        p.setOpacity(base * t);
        paintName(p, r, row, c.to, right);
        p.restore();
    }

    // The rows keep no items of their own; painting and sync read progress_ from here.
    CleanRunning& face_;
    Spinner* spinner_;
    // The states as of the last sync, empty until the first one.
    std::vector<RS> shown_;
    std::vector<Change> changes_;
};

// ---- CleanRunning

CleanRunning::CleanRunning(const CleanProgress& progress, QWidget* parent)
    : QWidget(parent), scroll_to_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    auto* head = tightRow(14);
    ring_ = new ProgressRing(0.0, 38, 4);
    head->addWidget(ring_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    title_ = new Label({}, textStyle(18, Weight::bold, Palette::text, true));
    status_ = new Label({}, textStyle(12.5, Weight::regular, Palette::text2, true));
    status_->setContentTransition(ContentTransition::numeric, smooth());
    lines->addWidget(title_);
    lines->addWidget(status_);
    head->addLayout(lines, 1);
    v->addLayout(head);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    FocusRing::around(scroll_);
    // A thin indicator instead of the platform's bar with its arrows.
    scroll_->setStyleSheet(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    // Handed over by reference while this constructor is still running, so the rows must not be
    // synced before setProgress has stored the progress.
    auto* rows = new CleanRows(*this);
    rows_ = rows;
    setUnfilledWidget(scroll_, rows_);
    v->addWidget(scroll_);

    auto* foot = tightRow(7);
    foot->addWidget(new Glyph("lock.shield", Glyphs::box(11), Colors::q(Palette::text3), Weight::semibold), 0, Qt::AlignVCenter);
    foot->addWidget(new Label("Nothing in use is touched. Items for the Trash can be put back.",
                              textStyle(11.5, Weight::regular, Palette::text3)),
                    1);
    v->addLayout(foot);

    // Scrolling is animated through a number of its own, rounded because the scroll bar takes
    // whole pixels.
    connect(scroll_to_, &Anim::changed, this,
            [this] { scroll_->verticalScrollBar()->setValue(int(std::lround(scroll_to_->value()))); });
    progress_ = progress;
    setProgress(progress);
}

void CleanRunning::setProgress(const CleanProgress& progress) {
    // Read before progress_ is overwritten, as the scroll decision needs the old and the new
    // position.
    const int before = progress_.done;
    // The title is empty until the first call sets it, which makes it the sign that nothing has
    // been shown yet.
    const bool first = title_->text().isEmpty();
    progress_ = progress;
    // The maximum avoids a division by zero: a total of 0 gives 0 / 1, and 3 of 8 gives 0.375.
    ring_->setFraction(double(progress.done) / double(std::max(progress.total, 1)));
    title_->setText(QStringLiteral("Clearing ") + b(CleanSums::titleBytes(progress.items)));
    status_->setText(CleanSums::statusLine(progress));
    const int count = int(progress.items.size());
    // A short list takes just the height of its rows; a longer one stops at listMax and scrolls.
    scroll_->setFixedHeight(std::min(listMax, count * rowHeight));
    static_cast<CleanRows*>(rows_)->sync();
    // The first snapshot leaves the list where it is, as there is no earlier position to move
    // from.
    if (first) return;
    if (auto target = CleanSums::scrollTarget(before, progress.done, count)) {
        const int to = centredOffset(*target);
        // Starts from where the bar stands now, so a list the user has scrolled by hand moves on
        // from there without a jump.
        scroll_to_->run(scroll_->verticalScrollBar()->value(), to, smooth());
    }
}

int CleanRunning::centredOffset(int index) const {
    const int count = int(progress_.items.size());
    const int view = std::min(listMax, count * rowHeight);
    const int most = std::max(0, count * rowHeight - view);
    // Puts the middle of the row in the middle of the view. With rows of 40, 20 of them and a view
    // of 200, row 6 gives 240 + 20 - 100 = 160. Row 1 gives -40, held at 0, and row 19 gives 680,
    // held at 600.
    return std::clamp(index * rowHeight + rowHeight / 2 - view / 2, 0, most);
}

std::optional<std::pair<double, double>> CleanRunning::rowChange(int index) const {
    return static_cast<const CleanRows*>(rows_)->change(index);
}

QString CleanRunning::title() const { return title_->text(); }
QString CleanRunning::status() const { return status_->text(); }

// ---- CountingBytes

CountingBytes::CountingBytes(const QString& prefix, QWidget* parent)
    : Label(format(prefix, 0), textStyle(26, Weight::bold, Palette::text, true), parent),
      prefix_(prefix),
      value_(new Anim(0, this)) {
    setAlignment(Qt::AlignCenter);
    connect(value_, &Anim::changed, this, &CountingBytes::present);
}

// A title set by setTitle hides the figure but does not stop the count. Setting an empty title
// brings back the figure at the value reached by then.
void CountingBytes::present() { setText(title_.isEmpty() ? format(prefix_, value_->value()) : title_); }

void CountingBytes::setTitle(const QString& title) {
    title_ = title;
    present();
}

QString CountingBytes::format(const QString& prefix, double value) {
    // Cut off rather than rounded, so the count does not show a whole byte before it is reached:
    // 1999.9 is shown as 1999.
    return prefix + b(static_cast<std::int64_t>(std::trunc(value)));
}

void CountingBytes::countTo(double value, const Curve& curve) {
    value_->to(value, curve);
    present();
}

double CountingBytes::value() const { return value_->value(); }

// ---- FreeSpaceBar

FreeSpaceBar::FreeSpaceBar(std::int64_t before, std::int64_t after, std::int64_t total, QWidget* parent)
    : QWidget(parent), before_(before), after_(after), total_(total), grown_(new Anim(0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(grown_, &Anim::changed, this, qOverload<>(&QWidget::update));
    grown_->to(1, smooth(), 0.2 * Motion::slow());
    Accessible::setText(this, caption());
}

void FreeSpaceBar::setAfter(std::int64_t after) {
    // The caption is painted, not a label, so the accessible name has to be renewed along with the
    // repaint.
    after_ = after;
    setAccessibleName(caption());
    update();
}

double FreeSpaceBar::grown() const { return grown_->value(); }

QString FreeSpaceBar::caption() const { return b(before_) + QStringLiteral(" \u2192 ") + b(after_) + " free"; }

QSize FreeSpaceBar::sizeHint() const {
    const TextStyle s = textStyle(11.5, Weight::regular, Palette::text3);
    // Bar 8, gap 6, then one line of text. paintEvent starts the caption at 14, the sum of the
    // first two, so these figures change together.
    return {200, int(std::ceil(8 + 6 + Typeset::lineHeight(s)))};
}

void FreeSpaceBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), 8);
    const QPainterPath clip = Shape::capsule(bar);
    p.fillPath(clip, Colors::q(Palette::other));
    // The fills below are plain rectangles; the clip gives them the round ends of the capsule.
    p.setClipPath(clip);
    const auto f = CleanSums::freeBar(before_, after_, total_);
    const double solid = bar.width() * f.solid;
    // The share gained grows with the animation, and the upper limit of 1.2 leaves room for a
    // value that runs past 1.
    const double gained = bar.width() * f.gained * std::clamp(grown_->value(), 0.0, 1.2);
    const QRectF g(bar.right() - gained, 0, gained, 8);
    // The gain sits at the right end and pushes the solid part left. On a bar of 400 with shares
    // 0.3 and 0.1, half grown, the gain covers 380 to 400 and the solid part 260 to 380; fully
    // grown they cover 360 to 400 and 240 to 360.
    const QRectF s(g.left() - solid, 0, solid, 8);
    p.fillRect(s, Colors::q(Palette::green));
    if (gained > 0) {
        p.fillRect(g, Colors::q(Palette::green, 0.55));
        p.setOpacity(0.45);
        Stripes::paint(p, g, Colors::q(Palette::green, 0.9), Qt::transparent, 2.2, 2.2);
        p.setOpacity(1);
    }
    // The caption lies below the capsule and would be cut away with the clip still on.
    p.setClipping(false);
    const TextStyle used = textStyle(11.5, Weight::regular, Palette::text3);
    const TextStyle free = textStyle(11.5, Weight::regular, Palette::greenText, true);
    // This name hides the caption() method, hence the this-> further down.
    const QRectF caption(0, 14, width(), height() - 14);
    Typeset::draw(p, caption, used, "Used", Qt::AlignLeft | Qt::AlignVCenter);
    Typeset::draw(p, caption, free, this->caption(), Qt::AlignRight | Qt::AlignVCenter);
}

// ---- CleanDone

namespace {

// The green badge: a halo and a disc that grow in, a check drawn on top;
// the amber disc of ui/design with its exclamation mark instead where
// something did not go. As high as the halo: the burst behind it adds no
// height.
class Badge : public QWidget {
public:
    Badge() : drawn_(new Anim(0, this)) {
        setFixedSize(76, 76);
        setAttribute(Qt::WA_TranslucentBackground);
        check_ = new DrawnCheck(26, Colors::hex(0x0D2A1B), 3.4, this);
        // Centres the check of 26 in the 76 square; the amber disc of 52 is centred in the same
        // way.
        check_->setGeometry(38 - 13, 38 - 13, 26, 26);
        alert_ = new AlertDisc(52, 24, this);
        alert_->move(38 - 26, 38 - 26);
        alert_->hide();
        connect(drawn_, &Anim::changed, this, qOverload<>(&QWidget::update));
        drawn_->to(1, Curve::of(Motion::bouncy()));
    }

    void setAllWent(bool all) {
        // isHidden tells what was asked of the check itself. isVisible would also be false while
        // the badge's parents are not on screen, and the state would be misread.
        if (all == !check_->isHidden()) return;
        check_->setVisible(all);
        alert_->setVisible(!all);
        update();
    }
    bool allWent() const { return !check_->isHidden(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = drawn_->value();
        const QPointF c(38, 38);
        // Radii: from t = 0 to 1 the halo goes from 22.8 to 38 and the disc from 10.4 to 26, so
        // the halo fills the widget exactly at the end.
        const double halo = 76 * (0.6 + 0.4 * t) / 2, disc = 52 * (0.4 + 0.6 * t) / 2;
        const bool all = allWent();
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::q(all ? Palette::green : Palette::amber, 0.12));
        p.drawEllipse(c, halo, halo);
        // The amber disc is a child that paints itself, so just the halo is needed here.
        if (!all) return;
        p.setBrush(Colors::q(Palette::green));
        p.drawEllipse(c, disc, disc);
    }

private:
    Anim* drawn_;
    QWidget* check_;
    QWidget* alert_;
};

class FailureBox : public QWidget {
public:
    FailureBox() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Shape::fill(p, QRectF(rect()), 10, Colors::q(Palette::amber, 0.08));
    }
};

}  // namespace

// Builds all parts first and fills them in sync(), which uses every one of them and therefore
// comes near the end. Later changes in the model go through the same sync().
CleanDone::CleanDone(AppModel& model, const CleanSummary& summary, QWidget* parent)
    : QWidget(parent), model_(model), summary_(summary) {
    setAttribute(Qt::WA_TranslucentBackground);
    Accessible::setRole(this, QAccessible::AlertMessage);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    badge_ = new Badge;
    v->addWidget(badge_, 0, Qt::AlignHCenter);

    auto* counterBlock = new QVBoxLayout;
    counterBlock->setSpacing(5);
    counter_ = new CountingBytes(QStringLiteral("Freed "));
    counter_->countTo(double(report().freed), Curve::easeOut(Motion::slow()));
    // Tells sync() that the count to this figure is already under way, so its first run does not
    // start it again.
    counted_ = report().freed;
    sentence_ = new Label({}, textStyle(13, Weight::regular, Palette::text2));
    TextStyle wrap = sentence_->style();
    wrap.maxLines = 0;
    sentence_->setStyle(wrap);
    sentence_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    counterBlock->addWidget(counter_);
    counterBlock->addWidget(sentence_, 0, Qt::AlignHCenter);
    v->addLayout(counterBlock);

    // Starts with no gain, before to before; sync() sets the real figure once the report and disk
    // are read.
    bar_ = new FreeSpaceBar(summary.before, summary.before, model.disk().total);
    auto* barRow = tightRow(0);
    barRow->setContentsMargins(6, 0, 6, 0);
    barRow->addWidget(bar_);
    v->addLayout(barRow);

    // The failures the report holds, and those Empty Trash adds to it.
    failureBox_ = new FailureBox;
    auto* bv = new QVBoxLayout(failureBox_);
    bv->setContentsMargins(12, 12, 12, 12);
    bv->setSpacing(6);
    auto* head = tightRow(6);
    head->addWidget(new Glyph("exclamationmark.triangle.fill", Glyphs::box(12), Colors::q(Palette::amberText)), 0,
                    Qt::AlignVCenter);
    // Every line as many lines high as its words need: what it says is what
    // the user can do, so none of it is cut.
    TextStyle title = textStyle(12, Weight::semibold, Palette::amberText);
    title.maxLines = 0;
    failureTitle_ = new Label({}, title);
    head->addWidget(failureTitle_, 1);
    bv->addLayout(head);
    failureList_ = new QScrollArea;
    failureList_->setFrameShape(QFrame::NoFrame);
    failureList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    failureList_->setWidgetResizable(true);
    FocusRing::around(failureList_);
    failureList_->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    makeThin(failureList_->verticalScrollBar());
    auto* lines = new QWidget;
    tightColumn(6, lines);
    setUnfilledWidget(failureList_, lines);
    bv->addWidget(failureList_);
    v->addWidget(failureBox_);

    // Two buttons keep their own widths, side by side in the middle; Done
    // alone is full width. Empty Trash goes once the Trash holds nothing of
    // the clean's.
    buttons_ = tightRow(10);
    buttons_->addStretch(1);
    empty_ = new SecondaryButton({});
    empty_->setFixedButtonHeight(36);
    empty_->setFontSize(13);
    buttons_->addWidget(empty_);
    connect(empty_, &QAbstractButton::clicked, &model, &AppModel::emptyTrash);
    done_ = new PrimaryButton(QStringLiteral("Done"));
    done_->setDone(true);
    buttons_->addWidget(done_);
    buttons_->addStretch(1);
    // The face does not close itself: it clears the summary in the model and leaves the rest to
    // whoever listens there.
    connect(done_, &QAbstractButton::clicked, &model, [&model] { model.setCleanSummary(std::nullopt); });
    // The sheet is the top layer while this face shows: Return is Done's.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, done_, &QAbstractButton::click);
    }
    v->addLayout(buttons_);

    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        if (f == AppModel::Field::disk || f == AppModel::Field::emptyingTrash) sync();
        // What Empty Trash did is spoken as the result was.
        if (f == AppModel::Field::report) {
            // sync() comes first because it composes the accessible name for the new result.
            sync();
            Accessible::announce(this);
        }
    });
    sync();
    // Put off to the next turn of the event loop, when the caller has had time to place the face.
    // With this as context, nothing runs if the face is gone by then.
    QTimer::singleShot(0, this, [this] { Accessible::announce(this); });
}

const CleanReport& CleanDone::report() const {
    // The model's report is this clean's while the sheet shows; Empty Trash changes it.
    return model_.report() ? *model_.report() : summary_.report;
}

void CleanDone::sync() {
    const CleanReport& r = report();
    // sync() also runs for disk and Trash changes; without this test each of them would start the
    // count again.
    if (r.freed != counted_) {
        counted_ = r.freed;
        counter_->countTo(double(r.freed), Curve::easeOut(Motion::slow()));
    }
    const std::int64_t now = CleanSums::freeNow(summary_, r, model_.disk().available, DryRun::on());
    sentence_->setText(CleanSums::resultSentence(summary_, r, now));
    // The face is as wide as the card's inside: its lines are known up front.
    // A sentence that wraps is set as narrow as its lines allow, so the last
    // line is never one word alone.
    const double inside = 460 - 2 * 22;
    const double width = std::ceil(Typeset::balancedWidth(sentence_->style(), sentence_->text(), inside));
    sentence_->setMaximumWidth(int(width));
    sentence_->setMinimumHeight(int(std::ceil(Typeset::size(sentence_->style(), sentence_->text(), width).height())));
    bar_->setAfter(now);

    const auto& failures = r.failures;
    static_cast<Badge*>(badge_)->setAllWent(CleanSums::allWent(r));
    // Done is green with the check only.
    done_->setDone(CleanSums::allWent(r));
    // An empty title hands the label back to the counted figure; a title replaces it when nothing
    // went.
    counter_->setTitle(ModelRules::cleanEnd(r) == ModelRules::CleanEnd::nothingWent ? CleanSums::resultTitle(r)
                                                                                      : QString());
    failureBox_->setVisible(!failures.empty());
    failureTitle_->setText(failures.empty() ? QString() : CleanSums::failureTitle(r));
    // Every failure has its line: the list scrolls rather than leave one out.
    QLayout* lines = failureList_->widget()->layout();
    // Labels are added but not removed. When the report shrinks from three failures to one, the
    // other two are hidden and emptied below, and failureLines() relies on their text being empty.
    while (failures_.size() < failures.size()) {
        TextStyle line = textStyle(11.5, Weight::regular, Palette::text2);
        line.maxLines = 0;
        failures_.push_back(new Label({}, line));
        lines->addWidget(failures_.back());
    }
    for (std::size_t k = 0; k < failures_.size(); ++k) {
        failures_[k]->setVisible(k < failures.size());
        failures_[k]->setText(k < failures.size() ? QString::fromStdString(failures[k]) : QString());
    }
    // The list is as high as its lines at the box's inside width, up to
    // where it scrolls instead; the keyboard reaches it only then.
    lines->setContentsMargins(0, 0, 0, 0);
    // Measured at 416 - 24 = 392, the inside width less the failure box's margins of 12 on each
    // side.
    const int needed = lines->totalHeightForWidth(int(inside) - 2 * 12);
    const bool scrolls = needed > failureListMax;
    failureList_->setFixedHeight(std::min(needed, failureListMax));
    failureList_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    failureList_->setFocusPolicy(scrolls ? Qt::TabFocus : Qt::NoFocus);
    // Clear of the scroll indicator.
    lines->setContentsMargins(0, 0, scrolls ? 10 : 0, 0);

    const bool trash = r.trashed >= 1;
    empty_->setVisible(trash);
    done_->setFullWidth(!trash);
    // With both buttons the outer stretches share the spare room and centre the pair. With Done
    // alone they give it up, and item 2, the button, takes it all.
    buttons_->setStretch(0, trash ? 1 : 0);
    buttons_->setStretch(2, trash ? 0 : 1);
    buttons_->setStretch(3, trash ? 1 : 0);
    const bool busy = model_.emptyingTrash();
    empty_->setSymbol(busy ? QString() : QStringLiteral("trash"), 13);
    empty_->setSpinner(busy ? 10 : 0);
    empty_->setText(busy ? QStringLiteral("Emptying the Trash") : QStringLiteral("Empty Trash, ") + b(r.trashed));
    // Disabled while the Trash is being emptied, so a second click cannot call emptyTrash again.
    empty_->setEnabled(!busy);
    empty_->updateGeometry();

    // Spoken with the figure the counter counts up to.
    QStringList spoken{CleanSums::resultTitle(r), sentence_->text()};
    if (!failures.empty()) spoken << failureTitle_->text();
    // Empty parts are dropped, or the joined text would hold stray commas with nothing between
    // them.
    spoken.removeAll(QString());
    setAccessibleName(spoken.join(", "));
}

QString CleanDone::sentence() const { return sentence_->text(); }

bool CleanDone::checked() const { return static_cast<const Badge*>(badge_)->allWent(); }

// Asks for hidden rather than visible, so the answer is right even when the sheet itself is not on
// screen.
QString CleanDone::failureTitle() const { return failureTitle_->isHidden() ? QString() : failureTitle_->text(); }

std::vector<QString> CleanDone::failureLines() const {
    std::vector<QString> out;
    for (auto* l : failures_)
        if (!l->text().isEmpty()) out.push_back(l->text());
    return out;
}

SecondaryButton* CleanDone::emptyTrash() const { return empty_->isHidden() ? nullptr : empty_; }

// ---- CleanSheet

CleanSheet::CleanSheet(AppModel& model, QWidget* parent) : ModalCard(460, parent), model_(model) {
    setObjectName("CleanSheet");
    connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
        // Other fields concern the result face, which has its own connection to the model.
        if (f == AppModel::Field::cleanProgress || f == AppModel::Field::cleanSummary) sync();
    });
    sync();
}

void CleanSheet::pressReturn() {
    // Does nothing while the clean still runs, as there is no result face then. Going through
    // click() keeps it the same as pressing the button.
    if (done_) done_->done()->click();
}

// Brings the card in line with the model. With neither summary nor progress set, the face last
// shown stays.
void CleanSheet::sync() {
    const auto& summary = model_.cleanSummary();
    const auto& progress = model_.cleanProgress();
    if (summary) {
        // The same card turns to its result: the running face fades away over
        // it while the result grows from 0.97 and fades in.
        const bool turning = running_ && !Env::rendering();
        if (running_) {
            const QRect at = running_->geometry();
            body()->removeWidget(running_);
            if (turning) {
                // Out of the layout, the old face no longer has a place given to it. It gets its
                // former one back and is raised, so that it fades over the result added below.
                running_->setGeometry(at);
                running_->raise();
                Presence::remove(running_, Transition::opacity(), Curve::of(Motion::smooth()));
            } else {
                delete running_.data();
            }
            // From here on the fading face gets no more progress, and a later clean builds a new
            // one.
            running_ = nullptr;
        }
        if (!done_) {
            done_ = new CleanDone(model_, *summary);
            body()->addWidget(done_);
            // The burst fires once from behind the badge, under the face's
            // texts and buttons; what flies past the card is drawn beside it.
            // No celebration where something stayed.
            if (done_->checked()) {
                burst_ = new SparkleBurst(SparkleBurst::defaultColors(), this);
                burst_->lower();
                burst_->centreOn(done_->badge(), QSize(170, 170));
                burst_->spillPast(this);
                burst_->show();
            }
            if (turning) Presence::insert(done_, Transition::riseFade(0, 0.97, 0), Curve::of(Motion::smooth()));
        }
    } else if (progress) {
        // A new clean after a result: the old face goes at once, without a fade, before the
        // running one is added.
        if (done_) {
            body()->removeWidget(done_);
            delete done_.data();
        }
        if (running_) {
            running_->setProgress(*progress);
        } else {
            running_ = new CleanRunning(*progress);
            body()->addWidget(running_);
        }
    }
}

}  // namespace kestrova
