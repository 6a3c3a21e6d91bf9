/*
 * Draws one project card from a copy of its figures. The constructor builds the card top to
 * bottom: header, chips, application cells if there are any, then the stats row with its one
 * action. The texts and bars then stay as built, while three things follow later events: the cells
 * when the model's freed set changes, the action when the card starts or ends stopping or its key
 * is armed, and the border on hover. Clicks go to ProjectActions with the card, and the results
 * come back as signals from the model and from ProjectActions.
 */
#include "ui/projects/ProjectCardView.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "core/Palette.h"
#include "ui/design/Accessible.h"
#include "ui/design/Anim.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/FlowLayout.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Labels.h"
#include "ui/design/Shape.h"
#include "ui/design/Surface.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/projects/ProjectActions.h"
#include "ui/projects/ProjectsText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// A system symbol set as text of `points` gets a glyph box that draws it at
// that size (glyphs fill 0.82 of their box).
double symbolBox(double points) { return points / 0.82; }

QString q(const std::string& text) { return QString::fromStdString(text); }

// An absent symbol or mono text stays an empty optional, so the chip can tell "none" from an empty
// string. The chip has no parent yet: the layout it is added to gives it one.
Chip* chipOf(const ChipSpec& spec, double height = 24, double size = 11.5) {
    std::optional<QString> symbol, mono;
    if (spec.symbol) symbol = q(*spec.symbol);
    if (spec.mono) mono = q(*spec.mono);
    return new Chip(q(spec.text), symbol, spec.style, spec.live, mono, height, size);
}

// The coloured square with the project's initial (or count).
class ProjectTile : public QWidget {
public:
    ProjectTile(QString text, QColor accent) : text_(std::move(text)), accent_(accent) { setFixedSize(38, 38); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The square is the accent at 18% strength, and the letter on it is the same accent in
        // full.
        Shape::fill(p, QRectF(rect()), 11, Colors::withAlpha(accent_, 0.18));
        Typeset::draw(p, QRectF(rect()), textStyle(16, Weight::bold, accent_), text_, Qt::AlignCenter);
    }

private:
    QString text_;
    QColor accent_;
};

// The status pill: icon and one word on a tinted capsule, the sentence in
// its tooltip.
class StatusCapsule : public QWidget {
public:
    // The card and the time are read here once and only fill_ is kept for painting, so a new
    // status or a later day needs a new capsule. One switch picks text colour, fill and icon
    // together to keep them in step.
    StatusCapsule(const ProjectCard& card, Date now) {
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(5);
        QColor color;
        switch (ProjectsText::status(card)) {
        case ProjectsText::Status::running:
            color = Colors::q(Palette::greenText2);
            fill_ = Colors::q(Palette::green, 0.12);
            row->addWidget(new LiveDot(Colors::q(Palette::green), 6), 0, Qt::AlignVCenter);
            break;
        case ProjectsText::Status::leftovers:
            color = Colors::q(Palette::amberText);
            fill_ = Colors::q(Palette::amber, 0.14);
            row->addWidget(new Glyph("custom.ghost", 12, color), 0, Qt::AlignVCenter);
            break;
        case ProjectsText::Status::idle:
            color = Colors::q(Palette::text2);
            fill_ = Colors::hex(0x2A2C33);
            // The clock is set as 10-point text, so its box is 10 / 0.82, about 12.2.
            row->addWidget(new Glyph("clock", symbolBox(10), color, Weight::bold), 0, Qt::AlignVCenter);
            break;
        }
        row->addWidget(new Label(q(ProjectsText::pillLabel(card)), textStyle(11.5, Weight::semibold, color)), 0,
                       Qt::AlignVCenter);
        tip(this, Typeset::oneLine(q(ProjectsText::statusSentence(card, now))), TipEdge::bottom);
        // Read as the word and the sentence its tooltip shows on hover.
        Accessible::combine(this, QAccessible::StaticText,
                            q(ProjectsText::pillLabel(card)) + ". " + q(ProjectsText::statusSentence(card, now)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shape::capsule(QRectF(rect())), fill_);
    }

private:
    QColor fill_;
};

// 150 points wide where the card has the room; a narrow card narrows it
// down to what its title and value need, so the action keeps its label.
class StatView final : public QWidget {
public:
    // stat() caps the minimum at 150, so its views ask for 150. The Preferred policy then lets the
    // row shrink them as far as that minimum.
    QSize sizeHint() const override { return {std::max(150, minimumWidth()), QWidget::sizeHint().height()}; }
};

// One measure: a symbol, the title and value over a thin bar.
QWidget* stat(const QString& symbol, QColor symbolColor, const QString& title, const QString& value,
              double fraction, QColor barColor, StackedBar** made) {
    auto* w = new StatView;
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    w->setMaximumWidth(150);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* glyph = new Glyph(symbol, 14, symbolColor);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    auto* titleLabel = new Label(title, textStyle(11.5, Weight::regular, Colors::q(Palette::text3)));
    auto* valueLabel = new Label(value, textStyle(11.5, Weight::semibold, Colors::q(Palette::text), true));
    line->addWidget(titleLabel);
    line->addStretch(1);
    line->addWidget(valueLabel);
    column->addLayout(line);
    // A zero maximum makes the caller's division give NaN or infinity; clampFraction turns these
    // into an empty and a full bar.
    auto* bar = new StackedBar({BarSegment{title, ProjectsText::clampFraction(fraction), barColor, false, false}}, 4, 1,
                               Colors::hex(0x2A2C33));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(bar);
    *made = bar;
    row->addLayout(column, 1);
    // The narrowest width that shows symbol, title and value uncut: 8 is the row's spacing, 6 the
    // least gap between the texts. With hints of 14, 80 and 40 it is 14 + 8 + 80 + 6 + 40 = 148.
    // The cap at 150 keeps the minimum from passing the maximum width set above.
    const int least = glyph->sizeHint().width() + 8 + titleLabel->sizeHint().width() + 6 +
                      valueLabel->sizeHint().width();
    w->setMinimumWidth(std::min(150, least));
    return w;
}

// A button's label is never cut: it keeps the width of its whole label,
// and the stats give way.
void keepWholeLabel(SecondaryButton* button) {
    // The minimum is a snapshot of the present label, so this has to run again after each change
    // of text, as syncArmed does.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumWidth(button->sizeHint().width());
}

// Shared by sizeHint and paintEvent: the hint is right only while both count the same padding, dot
// and gap.
constexpr double cellPadX = 10, cellPadY = 8, cellDot = 7, cellGap = 8;

// The name is what gives way in a narrow cell, so it is cut at its end; paintEvent leaves the
// value its full width.
TextStyle cellName() {
    TextStyle s = textStyle(12, Weight::medium, Colors::q(Palette::text));
    s.elide = Elide::end;
    return s;
}
TextStyle cellValue() { return textStyle(11.5, Weight::regular, Colors::q(Palette::text2), true); }

}  // namespace

// ---- ProjectAppCell

ProjectAppCell::ProjectAppCell(const ProjectApp& app, bool freed, QWidget* parent)
    : QWidget(parent), app_(app), freed_(freed) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set once, since app_ and freed_ do not change after construction; syncApps makes new cells
    // instead.
    Accessible::setText(this, q(app_.name) + ", " + value());
}

QString ProjectAppCell::value() const { return freed_ ? "freed" : q(Fmt::bytes(app_.build)); }

// Adds up the parts in the order paintEvent places them. A name 60 wide and a value 40 wide give
// 20 + 7 + 8 + 60 + 4 + 40 = 139. Rounding up keeps a fraction of a pixel from cutting the name.
QSize ProjectAppCell::sizeHint() const {
    const double line = std::max(Typeset::lineHeight(cellName()), Typeset::lineHeight(cellValue()));
    const double w = 2 * cellPadX + cellDot + cellGap + Typeset::width(cellName(), q(app_.name)) + 4 +
                     Typeset::width(cellValue(), value());
    return {int(std::ceil(w)), int(std::ceil(line + 2 * cellPadY))};
}

// Lets the grid squeeze a cell to almost nothing in width, as a long name can be cut, but keeps
// the full line height.
QSize ProjectAppCell::minimumSizeHint() const { return {10, sizeHint().height()}; }

void ProjectAppCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades background, dot and both texts alike.
    if (freed_) p.setOpacity(0.5);
    const QRectF r(rect());
    Shape::fill(p, r, 10, Colors::q(Palette::sunken));
    QColor dot = Colors::q(Palette::idleDot);
    // Running wins over freed: an application that started again after its folders were freed
    // shows the full green dot.
    if (app_.running)
        dot = Colors::q(Palette::green);
    else if (freed_)
        dot = Colors::q(Palette::green, 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(cellPadX, r.center().y() - cellDot / 2, cellDot, cellDot));
    const QString size = value();
    // The value is measured first and the name gets what is left. In a cell 200 wide with a value
    // 40 wide, the value starts at 150 and the name has 150 - 4 - 25 = 121. The lower bound of 0
    // keeps the rectangle from turning negative in a very narrow cell.
    const double sizeWidth = Typeset::width(cellValue(), size);
    const QRectF valueRect(r.right() - cellPadX - sizeWidth, 0, sizeWidth, r.height());
    Typeset::draw(p, valueRect, cellValue(), size, Qt::AlignRight | Qt::AlignVCenter);
    const double nameLeft = cellPadX + cellDot + cellGap;
    const QRectF nameRect(nameLeft, 0, std::max(0.0, valueRect.left() - 4 - nameLeft), r.height());
    Typeset::draw(p, nameRect, cellName(), q(app_.name), Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- ProjectCardView

ProjectCardView::ProjectCardView(AppModel& model, ProjectActions& actions, const Clock& clock,
                                 const ProjectCard& card, std::int64_t maxMem, std::int64_t maxBuild, QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(actions),
      clock_(clock),
      card_(card),
      maxMem_(maxMem),
      maxBuild_(maxBuild),
      border_(new Anim(0, this)) {
    setAttribute(Qt::WA_Hover);
    // Cards of a row share its width equally, whatever their content asks for.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Made before border_ is connected, because applyBorder reads and writes this panel.
    panel_ = panel(this, 14, Colors::q(Palette::panel), Colors::q(Palette::panelStroke));
    connect(border_, &Anim::changed, this, &ProjectCardView::applyBorder);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 15, 16, 15);
    column->setSpacing(12);
    column->addWidget(header());
    column->addWidget(chips());
    // A card without applications keeps grid_ null, which syncApps takes as nothing to do.
    if (!card_.apps.empty()) {
        grid_ = new QGridLayout;
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(8);
        column->addLayout(grid_);
        syncApps();
    }
    column->addWidget(stats(), 1);

    // Every card hears every change, so armedShown_ filters out the ones that don't concern it.
    // When the key moves from card A to card B, A shows true against false and B false against
    // true, so both update; a third card has false on both sides and is left alone. Passing this
    // as context ends the connection with the card.
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field f) {
        // Only the Free button shows whether its key is armed.
        if (f == AppModel::Field::armed && ProjectsText::action(card_) == ProjectsText::Action::free &&
            armedShown_ != (model_.armed() == ProjectsText::armKey(card_)))
            syncArmed();
        if (f == AppModel::Field::freedProjects) syncApps();
    });
    connect(&actions_, &ProjectActions::stoppingChanged, this, [this](const std::string& id) {
        // The signal names one card, and the others keep their buttons.
        if (id == card_.id) syncAction();
    });
}

QWidget* ProjectCardView::header() {
    auto* w = new QWidget;
    Accessible::combine(w);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ProjectTile(ProjectsText::tileText(card_), Colors::q(ProjectsText::accent(card_))));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new Label(q(card_.name), textStyle(14.5, Weight::semibold, Colors::q(Palette::text)));
    // An ignored width keeps a long name or path from widening the header and pushing the status
    // capsule out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    names->addWidget(name);
    TextStyle where = textStyle(11, Weight::regular, Colors::q(Palette::text4));
    where.design = Design::mono;
    where.elide = Elide::middle;
    auto* path = new Label(q(card_.path), where);
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    names->addWidget(path);
    row->addLayout(names, 1);
    row->addSpacing(8);
    row->addWidget(new StatusCapsule(card_, clock_.now()), 0, Qt::AlignVCenter);
    return w;
}

QWidget* ProjectCardView::chips() {
    auto* w = new QWidget;
    // Holds the height of one chip even when there are none, as for a running project with no
    // sessions, servers or editors to name.
    w->setMinimumHeight(24);
    auto* flow = new FlowLayout(w, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& spec : ProjectsText::cardChips(card_, clock_.now())) flow->addWidget(chipOf(spec));
    return w;
}

QWidget* ProjectCardView::stats() {
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(0);
    // The bars and the action line up at the bottom of cards that share a row.
    column->addStretch(1);
    // Has to exist before syncAction runs, which returns at once without it.
    statsRow_ = new QHBoxLayout;
    statsRow_->setSpacing(18);
    // Read while the row is built. Until a first scan is on record the build value shows an
    // ellipsis instead of a size.
    const bool scanned = model_.lastScan().has_value();
    // Bars are shares of the largest card's figure, not of the machine's memory: 600 MB where the
    // maximum is 2,400 MB fills a quarter. The total counts leftover trees too.
    statsRow_->addWidget(stat("memorychip", Colors::q(Palette::blueText), "Memory", q(ProjectsText::memoryValue(card_)),
                              double(ProjectsText::memoryTotal(card_)) / double(maxMem_), Colors::q(Palette::blue),
                              &memoryBar_));
    statsRow_->addWidget(stat("shippingbox", Colors::q(Palette::pink), "Build folders",
                              q(ProjectsText::buildValue(card_, scanned)), double(card_.build) / double(maxBuild_),
                              Colors::q(Palette::pink), &buildBar_));
    statsRow_->addStretch(1);
    column->addLayout(statsRow_);
    // Comes after the stretch is added, since syncAction appends to the row and the action belongs
    // at its far end.
    syncAction();
    return w;
}

// Reads the old card's bars during the call, so that card must still be alive; it can go
// afterwards.
void ProjectCardView::springBarsFrom(const ProjectCardView& before) {
    memoryBar_->springFrom(before.memoryBar_->shownFractions());
    buildBar_->springFrom(before.buildBar_->shownFractions());
}

// Rebuilds all cells from the card and the model's freed set, at construction and whenever that
// set changes.
void ProjectCardView::syncApps() {
    if (!grid_) return;
    while (QLayoutItem* item = grid_->takeAt(0)) {
        // takeAt hands over the layout item, and deleting the item does not delete its widget, so
        // both are deleted here.
        delete item->widget();
        delete item;
    }
    const int columns = ProjectsText::columns(card_);
    // Equal stretch and a small minimum keep the columns the same width, even where the last row
    // is not full or a name is long.
    for (int c = 0; c < columns; ++c) {
        grid_->setColumnStretch(c, 1);
        grid_->setColumnMinimumWidth(c, 10);
    }
    const auto& freed = model_.freedProjects();
    for (std::size_t i = 0; i < card_.apps.size(); ++i) {
        const auto& app = card_.apps[i];
        // The freed set holds application ids, not the ids of their cleanup items.
        auto* cell = new ProjectAppCell(app, freed.count(app.id) > 0);
        // Fills row by row: with 3 columns, index 4 lands in row 1, column 1.
        grid_->addWidget(cell, int(i) / columns, int(i) % columns);
        // Needed for cells added to a card already on screen; during construction the card is not
        // visible, and its cells show along with it.
        if (isVisible()) cell->show();
    }
}

// Replaces the whole control to match the card's action. Runs at construction, when this card's
// stopping state changes, and as the fallback of syncArmed.
void ProjectCardView::syncAction() {
    if (!statsRow_) return;
    if (action_) {
        // The old control may still be sending the click that led here, so it is taken out and
        // hidden now but deleted later, from the event loop.
        statsRow_->removeWidget(action_);
        action_->hide();
        action_->deleteLater();
    }
    // The old widget still exists until that deletion, so the pointer is cleared by hand; the case
    // without an action returns with it null.
    action_ = nullptr;
    const QColor amberText = Colors::q(Palette::amberText);
    switch (ProjectsText::action(card_)) {
    case ProjectsText::Action::none: return;
    case ProjectsText::Action::stop: {
        auto* button = new SecondaryButton(q(ProjectsText::stopLabel(card_)));
        button->setTone(SecondaryTone::warn);
        // While stopping, the spinner and a copy of the label take the place of the plain symbol
        // and text, in the button's own label style.
        if (actions_.stopping(card_.id)) {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addStretch(1);
            row->addWidget(new Spinner(10, amberText), 0, Qt::AlignVCenter);
            row->addWidget(new Label(button->text(), button->labelStyle()), 0, Qt::AlignVCenter);
            row->addStretch(1);
            button->setContent(content);
        } else {
            button->setSymbol("custom.ghost", 13 * 0.82, Weight::medium);
        }
        tip(button, ProjectsText::stopTip, TipEdge::leading);
        connect(button, &QAbstractButton::clicked, this, [this] { actions_.stop(card_); });
        action_ = button;
        break;
    }
    case ProjectsText::Action::free: {
        auto* button = new SecondaryButton({});
        // The name is how syncArmed tells this button from the stop button, which has the same
        // class.
        button->setObjectName("free");
        button->setSymbol("custom.broom", 13 * 0.82, Weight::medium);
        tip(button, Typeset::oneLine(q(ProjectsText::freeTip(card_))), TipEdge::leading);
        connect(button, &QAbstractButton::clicked, this, [this] { actions_.free(card_); });
        // Has to be set before syncArmed: with no free button in action_, that method calls
        // syncAction again, and the two would call each other without end.
        action_ = button;
        syncArmed();
        break;
    }
    case ProjectsText::Action::kept: {
        auto* kept = new QWidget;
        auto* row = new QHBoxLayout(kept);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QColor blue = Colors::q(Palette::blueText);
        row->addWidget(new Glyph("lock.fill", symbolBox(10), blue, Weight::bold), 0, Qt::AlignVCenter);
        row->addWidget(new Label("Kept", textStyle(12, Weight::regular, blue)), 0, Qt::AlignVCenter);
        tip(kept, ProjectsText::keptTip, TipEdge::leading);
        action_ = kept;
        break;
    }
    }
    // The "Kept" note is a plain widget, so the cast gives null and it is left as it is.
    if (auto* button = qobject_cast<SecondaryButton*>(action_)) keepWholeLabel(button);
    statsRow_->addWidget(action_, 0, Qt::AlignVCenter);
    // A widget added to a shown card waits for the event loop to show it.
    if (isVisible()) action_->show();
}

// The Free button arms and disarms in place: its countdown bar fades out
// instead of going with a rebuilt button.
void ProjectCardView::syncArmed() {
    auto* button = qobject_cast<SecondaryButton*>(action_.data());
    if (!button || button->objectName() != "free") return syncAction();
    // The model holds the armed key, and the button just mirrors it; armedShown_ remembers what
    // was last shown for the check in the constructor's handler.
    const bool armed = model_.armed() == ProjectsText::armKey(card_);
    armedShown_ = armed;
    button->setText(armed ? ProjectsText::freeArmed : q(ProjectsText::freeOffer(card_)));
    button->setTone(armed ? SecondaryTone::warn : SecondaryTone::plain);
    button->setArmed(armed);
    // "Click again to free" may be wider than the offer it replaces.
    keepWholeLabel(button);
    button->updateGeometry();
}

void ProjectCardView::setHovered(bool on) {
    // A repeated call with the same state must not start the animation over.
    if (on == hover_) return;
    hover_ = on;
    // A fixed ease-out, not slowed with the motion tokens.
    border_->to(on ? 1 : 0, Curve::easeOut(0.2));
}

double ProjectCardView::hoverAmount() const { return border_->value(); }

// Runs at each step of the hover animation. It changes the stroke alone in the panel's present
// look, so the other settings survive, and the clamp keeps the mix between the two stroke colours.
void ProjectCardView::applyBorder() {
    PanelLook look = panel_->look();
    look.stroke = Colors::mix(Colors::q(Palette::panelStroke), Colors::q(Palette::panelStrokeHover),
                              std::clamp(border_->value(), 0.0, 1.0));
    panel_->setLook(look);
}

void ProjectCardView::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    setHovered(true);
}

void ProjectCardView::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    setHovered(false);
}

}  // namespace kestrova
