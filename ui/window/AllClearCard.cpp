/*
 * Builds the card that stands in for a next step and, as a separate widget, the footer about
 * background watching. The card gets its green or amber form in the constructor and keeps it.
 * After that doneTodayChanged runs sync(), which has labels() sort the model's list and strip
 * repeats, then passes the first few texts to the chip row. The footer takes no data: its size,
 * painting and spoken text come from one set of styled runs, and lines() places the same runs
 * again to tell where the lines break.
 */
#include "ui/window/AllClearCard.h"

#include "app/AppModel.h"
#include "core/Palette.h"
#include "core/PlatformWords.h"
#include "ui/design/Accessible.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Typeset.h"
#include "ui/design/Words.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova {

namespace {

// Two green discs with a dark check drawn in; amber ones with a lock for
// a home folder that cannot be read.
class Badge : public QWidget {
public:
    explicit Badge(bool locked) : locked_(locked) {
        setFixedSize(58, 58);
        if (locked) {
            auto* lock = new Glyph(QStringLiteral("lock.fill"), 20, Colors::hex(0x2A1D05), Weight::bold, this);
            // Placed by hand, without a layout: 19 + 20 + 19 fills the badge's 58, and 18 + 22 +
            // 18 does so for the check below.
            lock->setGeometry(19, 19, 20, 20);
            return;
        }
        auto* check = new DrawnCheck(22, Colors::hex(0x0D2A1B), 3.2, this);
        check->setGeometry(18, 18, 22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const Color tint = locked_ ? Palette::amber : Palette::green;
        // The faint disc goes first because the solid one covers its middle: 9 + 40 + 9 = 58
        // leaves a ring 9 wide. The glyph is a child widget and paints on top.
        p.setBrush(Colors::q(tint, 0.14));
        p.drawEllipse(QRectF(0, 0, 58, 58));
        p.setBrush(Colors::q(tint));
        p.drawEllipse(QRectF(9, 9, 40, 40));
    }

private:
    bool locked_;
};

// A row of chips that keeps every chip at its own width: what does not fit
// is cut at the row's edge, never wrapped.
class ChipRow : public QWidget {
public:
    ChipRow() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); }
    void set(const QStringList& texts) {
        // Deleted at once and not with deleteLater(), because place() and sizeHint() look the
        // chips up among the children and would still count the old ones.
        qDeleteAll(findChildren<Chip*>(Qt::FindDirectChildrenOnly));
        for (const auto& t : texts) {
            auto* chip = new Chip(t, QStringLiteral("checkmark"), ChipStyle::ok, false, std::nullopt, 24, 11.5, this);
            // A child added to a parent already on screen stays hidden until it is shown itself.
            chip->show();
        }
        place();
        updateGeometry();
    }
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (auto* c : findChildren<Chip*>(Qt::FindDirectChildrenOnly)) {
            // The gap of 6 goes only before a chip that follows another: widths 50, 70 and 40 give
            // 50 + 76 + 46 = 172.
            w += (w ? 6 : 0) + c->sizeHint().width();
            h = std::max(h, c->sizeHint().height());
        }
        return {w, h};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        int x = 0;
        // Children come back in the order they were made, which is the order of the texts. Chips
        // 50, 70 and 40 wide start at 0, 56 and 132.
        for (auto* c : findChildren<Chip*>(Qt::FindDirectChildrenOnly)) {
            const QSize s = c->sizeHint();
            c->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
            x += s.width() + 6;
        }
    }
};

}  // namespace

QStringList AllClearCard::labels(const std::vector<std::string>& doneToday) {
    // std::string orders by bytes, not by the locale.
    const std::set<std::string> distinct(doneToday.begin(), doneToday.end());
    QStringList out;
    // Given "b", "A", "b", the set holds "A" and "b" in that order.
    for (const auto& s : distinct) out << QString::fromStdString(s);
    return out;
}

QString AllClearCard::sentence(bool anyDone) {
    const QString watching =
        QString("Kestrova keeps watching and tells you when something starts to slow your ") + PlatformWords::computer +
        ".";
    return anyDone ? "Here is what you fixed today. " + watching : watching;
}

QString AllClearCard::title(bool homeUnreadable) {
    return homeUnreadable ? QString::fromUtf8(Words::homeUnreadable) : QStringLiteral("Nothing needs you right now");
}

QString AllClearCard::unreadableSentence() {
    return QString("Its permissions keep Kestrova from seeing what takes space in it, so nothing there can be "
                   "cleared. Memory and the processor are still watched.");
}

AllClearCard::AllClearCard(AppModel& model, QWidget* parent) : AllClearCard(model, false, parent) {}

AllClearCard::AllClearCard(AppModel& model, bool homeUnreadable, QWidget* parent)
    : GlowCard(Colors::q(homeUnreadable ? Palette::amber : Palette::green), 0.15, 0.3, parent),
      model_(model),
      homeUnreadable_(homeUnreadable) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(20, 18, 20, 18);
    h->setSpacing(18);
    h->addWidget(new Badge(homeUnreadable), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    text->addStretch(1);
    text->addWidget(new Label(title(homeUnreadable), textStyle(20, Weight::bold, Colors::q(Palette::text))));
    TextStyle say = textStyle(13, Weight::regular, Colors::q(Palette::textSoft));
    say.lineSpacing = 2;
    say.maxLines = 0;
    sentence_ = new Label({}, say);
    text->addWidget(sentence_);
    auto* chips = new ChipRow;
    chips_ = chips;
    text->addWidget(chips_);
    text->addStretch(1);
    h->addLayout(text, 1);
    connect(&model, &AppModel::doneTodayChanged, this, &AllClearCard::sync);
    // Comes last because it writes to sentence_ and chips_; the label has no text until then.
    sync();
}

void AllClearCard::sync() {
    if (homeUnreadable_) {
        sentence_->setText(unreadableSentence());
        chips_->setVisible(false);
        return;
    }
    QStringList all = labels(model_.doneToday());
    sentence_->setText(sentence(!all.isEmpty()));
    // These are the first in byte order, not the most recent ones.
    const QStringList first = all.mid(0, maxChips);
    // The chips are rebuilt only when their texts change or the row's own visibility is out of
    // step. isHidden() looks at the row itself, while isVisible() is also false whenever the
    // window is hidden and would force needless rebuilds.
    if (first != shown_ || chips_->isHidden() != first.isEmpty()) {
        shown_ = first;
        static_cast<ChipRow*>(chips_)->set(first);
        chips_->setVisible(!first.isEmpty());
    }
}

// ---- footer

namespace {

std::vector<Typeset::TextRun> footerRuns() {
    TextStyle lead = textStyle(12, Weight::semibold, Colors::hex(0xC9CCD2));
    lead.lineSpacing = 2;
    lead.balanced = true;  // no "10 GB." alone on the last line
    TextStyle rest = textStyle(12, Weight::regular, Colors::q(Palette::text3));
    rest.lineSpacing = 2;
    return {{lead, "Watching in the background. "},
            {rest, "You get an alert when an app you are not using keeps the processor busy, or memory stays "
                   "tight, for 10 minutes, or when free space drops under 10 GB."}};
}

class FooterText : public QWidget {
public:
    FooterText() {
        QString spoken;
        for (const auto& run : footerRuns()) spoken += run.text;
        Accessible::setText(this, spoken.trimmed());
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return int(std::ceil(Typeset::runsSize(footerRuns(), w).height()));
    }
    QSize sizeHint() const override {
        // At a width the text never reaches it stays on one line, and that is the preferred size.
        // Narrower widths get their height from heightForWidth().
        const QSizeF s = Typeset::runsSize(footerRuns(), 1e9);
        return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        Typeset::drawRuns(p, QRectF(rect()), footerRuns());
    }
};

}  // namespace

WatchingFooter::WatchingFooter(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(10);
    h->addWidget(new LiveDot(Colors::q(Palette::green), 6), 0, Qt::AlignVCenter);
    text_ = new FooterText;
    h->addWidget(text_, 1);
}

std::vector<WatchingFooter::Line> WatchingFooter::lines() const {
    const auto runs = footerRuns();
    std::vector<Line> out;
    double y = 0;
    for (const auto& piece : Typeset::placeRuns(runs, text_->width())) {
        // A new line starts when the baseline moves: pieces at 12, 12 and 28 make two lines. This
        // needs the pieces in reading order, with exactly the same baseline within a line. The
        // test for an empty list covers a first piece whose baseline is 0, the starting value of
        // y.
        if (out.empty() || piece.baseline.y() != y) out.emplace_back();
        y = piece.baseline.y();
        Line& line = out.back();
        line.text += (line.text.isEmpty() ? "" : " ") + piece.text;
        // Each piece overwrites the width, so the last one decides how far the line reaches:
        // starting at 40 and 30 wide, it gives 70.
        line.width = piece.baseline.x() + Typeset::width(runs[piece.run].style, piece.text);
    }
    return out;
}

}  // namespace kestrova
