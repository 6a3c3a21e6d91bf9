/*
 * Builds the two cards that show how storage grew: one for the selected day and one for the
 * largest additions of the whole period. Both are made from the same heading and place rows, and
 * differ in whether a row carries a bar, a folder or both. The day card follows the model: its
 * weekDayChanged signal leads to sync(), which picks the index, builds a card for it and fades it
 * in over the old one. A new report takes the same path but replaces the card at once.
 */
#include "ui/storage/DayPanels.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/design/Accessible.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Icons.h"
#include "ui/design/Presence.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"
#include "ui/storage/GrowthChart.h"
#include "ui/storage/GrowthLogic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

TextStyle titleStyle() { return textStyle(13.5, Weight::semibold, Palette::text); }
TextStyle figureStyle() { return textStyle(12, Weight::regular, Palette::text3, true); }

// The stack both cards share: margins, no spacing, the standard panel.
QVBoxLayout* cardLayout(QWidget* card) {
    panel(card);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(0);
    return v;
}

}  // namespace

// Lays out icon, name, optional location, optional bar and bytes from left to right. Without a
// fraction no bar is made and bar() stays null. Bar and bytes have fixed widths, so they line up
// from row to row.
PlaceRow::PlaceRow(const GrowthPlace& place, std::optional<double> fraction, bool showLocation, QWidget* parent)
    : QWidget(parent), showLocation_(showLocation) {
    setFixedHeight(rowHeight);
    const GrowthLogic::PlaceLook look = GrowthLogic::look(place);
    const QColor tint = Colors::q(look.color);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new IconTile(q(look.symbol), tint, 24), 0, Qt::AlignVCenter);
    auto* name = new Label(q(place.name), textStyle(12.5, Weight::regular, Palette::text));
    h->addWidget(name, 0, Qt::AlignVCenter);
    // At least 8 points between the name and what follows.
    h->addSpacing(8);
    h->addStretch(1);
    if (showLocation) {
        TextStyle s = textStyle(11, Weight::regular, Palette::text4);
        s.design = Design::mono;
        s.elide = Elide::middle;
        auto* location = new Label(q(place.location), s);
        location->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Ignored keeps a long path from widening the row. With a stretch of 1000 against the
        // spacer's 1, the label still gets nearly all the spare width and elides within it.
        location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(location, 1000, Qt::AlignVCenter);
    }
    if (fraction) {
        // The place, not its name: two projects of one name are two bars.
        BarSegment segment{q(place.name + "\n" + place.location), GrowthLogic::barFraction(*fraction), tint, false,
                           false};
        bar_ = new StackedBar({segment}, 4, 1, Colors::hex(0x2A2C33));
        bar_->setFixedWidth(90);
        h->addWidget(bar_, 0, Qt::AlignVCenter);
    }
    auto* bytes = new Label(q(Fmt::bytes(place.bytes)), textStyle(12.5, Weight::semibold, Palette::text, true));
    bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bytes->setFixedWidth(62);
    h->addWidget(bytes, 0, Qt::AlignVCenter);
}

void PlaceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Surface::paintHairline(p, rect(), Qt::AlignTop);
}

HeadingRow::HeadingRow(const QString& title, const QString& figure, QWidget* parent)
    : QWidget(parent), title_(title), figure_(figure) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Painted: read as the heading with its figure.
    Accessible::setRole(this, QAccessible::Heading);
    setAccessibleName(figure.isEmpty() ? title : title + ", " + figure);
}

// The width that shows both texts whole with 8 points between them: a title of 180 and a figure of
// 60 ask for 248. Fractions round up so that neither text is cut short.
QSize HeadingRow::sizeHint() const {
    const double w = Typeset::width(titleStyle(), title_) + 8 + Typeset::width(figureStyle(), figure_);
    const double h = std::max(Typeset::lineHeight(titleStyle()), Typeset::lineHeight(figureStyle()));
    return {int(std::ceil(w)), int(std::ceil(h))};
}

// The width may shrink to nothing because paintEvent() elides the title; the height does not give
// way.
QSize HeadingRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void HeadingRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle t = titleStyle(), f = figureStyle();
    const double baseline = std::max(Typeset::ascent(t), Typeset::ascent(f));
    const double figureWidth = Typeset::width(f, figure_);
    Typeset::drawLine(p, QPointF(width() - figureWidth, baseline), f, figure_);
    // The figure is drawn whole and the title gets what is left: a width of 200 with a figure of
    // 60 leaves 132.
    const double room = std::max(width() - figureWidth - 8, 0.0);
    Typeset::drawLine(p, QPointF(0, baseline), t, Typeset::elided(t, title_, room));
}

// Holds references to the model and the clock, so both must outlive the panel. setReport() builds
// the first card before the constructor returns.
DayPanel::DayPanel(AppModel& model, const Clock& clock, GrowthReport report, QWidget* parent)
    : QWidget(parent), model_(model), clock_(clock) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&model, &AppModel::weekDayChanged, this, [this] { sync(); });
    setReport(std::move(report));
}

void DayPanel::setReport(GrowthReport report) {
    report_ = std::move(report);
    // The index may stay the same while its data is new, so clearing built_ gets past the early
    // return in sync(). It also rules out the fade there.
    built_ = false;
    sync();
}

// Returns a child of the panel that is not yet placed, shown or stored; sync() does that. A given
// index must lie within report_.days, as the lookup is unchecked.
QWidget* DayPanel::makeCard(std::optional<int> index) {
    auto* card = new QWidget(this);
    auto* v = cardLayout(card);
    if (!index) {
        // A stored report without days has no date to name.
        auto* none = new Label("Nothing new that day.", textStyle(12.5, Weight::regular, Palette::text3));
        none->setFixedHeight(34);
        v->addWidget(none);
        return card;
    }
    const GrowthDay& day = report_.days[static_cast<std::size_t>(*index)];
    const bool today = GrowthLogic::isToday(day.date, clock_.now());
    v->addWidget(new HeadingRow(q(GrowthLogic::dayName(day.date, clock_.now())),
                                q(GrowthLogic::dayAmount(day.total(), today))));
    v->addSpacing(8);
    if (day.top.empty()) {
        auto* none = new Label("Nothing new that day.", textStyle(12.5, Weight::regular, Palette::text3));
        none->setFixedHeight(34);
        v->addWidget(none);
    }
    // Bars are scaled within this day alone: with `largest` at 400 MB, a place of 100 MB passes
    // 0.25 to its row.
    const double largest = GrowthLogic::largest(day);
    for (const auto& place : day.top)
        v->addWidget(new PlaceRow(place, static_cast<double>(place.bytes) / largest,
                                  GrowthLogic::sharesName(day.top, place)));
    return card;
}

void DayPanel::sync() {
    const auto index = GrowthLogic::selectedIndex(model_.weekDay(), report_.days.size());
    // Two absent indexes compare equal as well, so a report without days is not rebuilt at each
    // signal.
    if (built_ && index == shown_) return;
    QWidget* old = card_;
    const bool fade = built_ && old;
    built_ = true;
    shown_ = index;
    card_ = makeCard(index);
    card_->setGeometry(rect());
    if (fade) {
        // The old card goes to Presence instead of being deleted here, as it must stay visible
        // while it fades. Both calls use the same spring, so the cards cross over in step.
        Presence::remove(old, Transition::opacity(), GrowthChart::clickSpring());
        Presence::insert(card_, Transition::opacity(), GrowthChart::clickSpring());
    } else {
        delete old;
        card_->show();
    }
    card_->raise();
    // The panel has no layout of its own, so its parent's layout must be told that the size hint
    // now comes from another card.
    updateGeometry();
}

QSize DayPanel::sizeHint() const { return card_ ? card_->sizeHint() : QSize(); }

QSize DayPanel::minimumSizeHint() const { return card_ ? QSize(0, card_->minimumSizeHint().height()) : QSize(); }

void DayPanel::resizeEvent(QResizeEvent*) {
    // This reaches a card that is still leaving too, so both cards fill the panel during a fade.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
}

BiggestPanel::BiggestPanel(const GrowthReport& report, QWidget* parent) : QWidget(parent) {
    // The layout must exist before setReport() runs, which fetches it through layout() and casts
    // it to this type.
    auto* v = cardLayout(this);
    (void)v;
    setReport(report);
}

void BiggestPanel::setReport(const GrowthReport& report) {
    auto* v = static_cast<QVBoxLayout*>(layout());
    // Deleting the widget also takes it out of the layout and frees its rows. On the first call
    // content_ is null and nothing happens.
    delete content_;
    content_ = new QWidget;
    auto* c = new QVBoxLayout(content_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(new HeadingRow("Biggest additions in 14 days", q(GrowthLogic::totalText(report.total()))));
    c->addSpacing(8);
    for (const auto& place : report.biggest) c->addWidget(new PlaceRow(place, std::nullopt, true));
    v->addWidget(content_);
}

}  // namespace kestrova
