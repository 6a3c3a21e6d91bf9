/*
 * Turns the ticked findings into a plan and asks about it before anything is cleaned.
 * ConfirmPlan::of() splits and sorts the items once, and the plan's text methods word the title,
 * the note and the buttons from the result. ConfirmModal takes its plan at construction, draws a
 * ConfirmGroup for each half that has items, and confirm() sends the plan's own list to the model.
 */
#include "ui/window/ConfirmModal.h"

#include "app/AppModel.h"
#include "core/Fmt.h"
#include "ui/clean/FindingLook.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Icons.h"
#include "ui/design/Surface.h"
#include "ui/design/Typeset.h"
#include "ui/design/ThinScrollBar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

QString bytes(std::int64_t b) { return QString::fromStdString(Fmt::bytes(b)); }

// Adds up the sizes alone, without what a finding keeps; an empty list gives 0.
std::int64_t sum(const std::vector<CleanItem>& items) {
    std::int64_t t = 0;
    for (const auto& i : items) t += i.size;
    return t;
}

QWidget* row(const CleanItem& item) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 7, 0, 7);
    h->setSpacing(10);
    const auto look = FindingLook::kind(item);
    // The symbol is converted by data and length, so it needs no terminating zero.
    h->addWidget(new IconTile(QString::fromUtf8(look.symbol.data(), qsizetype(look.symbol.size())),
                              Colors::q(look.tint), 24));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(new Label(QString::fromStdString(item.name), textStyle(12.5, Weight::semibold, Palette::text)));
    TextStyle where = textStyle(10.5, Weight::regular, Palette::text4);
    where.design = Design::mono;
    where.elide = Elide::middle;
    auto* location = new Label(QString::fromStdString(item.fullLocation()), where);
    // With no minimum width and an ignored size hint, a long path cannot widen the row. It takes
    // the room that is left and is elided in the middle.
    location->setMinimumWidth(0);
    location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(location);
    h->addLayout(names, 1);
    h->addSpacing(8);
    h->addWidget(new Label(bytes(item.size), textStyle(12, Weight::regular, Palette::text2, true)));
    new Hairline(w, Qt::AlignTop, Colors::hex(0x26282E));
    return w;
}

}  // namespace

// Each item lands in exactly one of the two groups, by whether its removal is a move to the Trash.
// Only the groups are sorted; `selected` stays as it came, because that is the list the clean
// receives. The total covers both groups.
ConfirmPlan ConfirmPlan::of(const std::vector<CleanItem>& selectedItems) {
    ConfirmPlan p;
    p.selected = selectedItems;
    for (const auto& i : selectedItems) (i.removal.isTrash() ? p.trashed : p.deleted).push_back(i);
    const auto larger = [](const CleanItem& a, const CleanItem& b) { return a.size > b.size; };
    // The sort has to be stable for equal sizes to keep their order: A 5, B 9, C 5 becomes B, A,
    // C.
    std::stable_sort(p.deleted.begin(), p.deleted.end(), larger);
    std::stable_sort(p.trashed.begin(), p.trashed.end(), larger);
    p.total = sum(selectedItems);
    return p;
}

QString ConfirmPlan::title() const { return "Free " + bytes(total) + "?"; }

QString ConfirmPlan::subtitle() const {
    QString line = trashed.empty() ? "Everything here comes back on its own when it is needed."
                                   : "Caches and build folders are deleted. The rest goes to the Trash.";
    // What is held is summed over both groups and is not part of the total. With a total of 0 and
    // 300 held the line says no space comes back yet; with a total of 500 and 300 held it says 300
    // more comes later. With nothing held the first sentence stands alone.
    std::int64_t held = 0;
    for (const auto& i : selected) held += i.kept;
    // The title promises only what deleting frees now.
    if (held > 0 && total < 1)
        line += " A copy or a snapshot still holds all " + bytes(held) + ": no space back until it goes.";
    else if (held > 0)
        line += " A copy or a snapshot still holds " + bytes(held) + " more: that comes back once it goes.";
    return line;
}

QString ConfirmPlan::count() const {
    // Just 1 takes the singular, so an empty plan reads "0 items".
    const auto n = static_cast<long long>(selected.size());
    return QString("%1 %2").arg(n).arg(n == 1 ? "item" : "items");
}

QString ConfirmPlan::freeTitle() const { return "Free " + bytes(total); }

ConfirmGroup::ConfirmGroup(const QString& title, const QString& sub, const QString& symbol, const Color& color,
                           const std::vector<CleanItem>& items, QWidget* parent)
    : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 4);
    header->setSpacing(8);
    header->addWidget(new Glyph(symbol, 13, Colors::q(color), Weight::semibold));
    header->addWidget(new Label(title, textStyle(12, Weight::semibold, Palette::textChip)));
    header->addWidget(new Label(sub, textStyle(11.5, Weight::regular, Palette::text3)));
    header->addStretch(1);
    // The header's figure is summed from the same items as the rows below it, so the two agree.
    header->addWidget(new Label(bytes(sum(items)), textStyle(12, Weight::semibold, Palette::text, true)));
    v->addLayout(header);
    for (const auto& item : items) {
        v->addWidget(row(item));
        ++rows_;
    }
}

// The plan is a copy made as the modal is built. Title, list, button and clean all use it, so
// ticks changed in the model later do not alter what this card shows or hands over.
ConfirmModal::ConfirmModal(AppModel& model, QWidget* parent)
    : ModalCard(cardWidth, parent), model_(model), plan_(ConfirmPlan::of(model.selectedItems())) {
    auto* body = this->body();

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new IconTile("sparkle", Colors::q(Palette::amber), 38));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new Label(plan_.title(), textStyle(18, Weight::bold, Palette::text, true)));
    // Two lines: what a copy or a snapshot holds follows the first sentence.
    TextStyle subtitleStyle = textStyle(12.5, Weight::regular, Palette::text2);
    subtitleStyle.maxLines = 2;
    titles->addWidget(new Label(plan_.subtitle(), subtitleStyle));
    header->addLayout(titles, 1);
    body->addLayout(header);

    auto* content = new QWidget;
    auto* groups = new QVBoxLayout(content);
    groups->setContentsMargins(0, 0, 10, 0);  // room for the scroll bar
    groups->setSpacing(14);
    // A group without items is left out altogether, header included.
    if (!plan_.deleted.empty())
        groups->addWidget(new ConfirmGroup("Deleted now", "comes back on its own", "custom.broom", Palette::amber,
                                           plan_.deleted));
    if (!plan_.trashed.empty())
        groups->addWidget(new ConfirmGroup("Moved to the Trash", "you can still get it back", "trash",
                                           Palette::purple, plan_.trashed));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    setUnfilledWidget(scroll, content);
    // A thin overlay-style bar, as the platform draws scroll indicators.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    makeThin(scroll->verticalScrollBar());
    FocusRing::around(scroll);
    // The rows' height is asked for at the width they are expected to get, 560 - 44 = 516, because
    // wrapping text grows taller as it gets narrower. The 44 has to follow the card's side
    // margins.
    const int contentWidth = static_cast<int>(cardWidth) - 44;
    const int wanted = content->layout()->hasHeightForWidth() ? content->layout()->heightForWidth(contentWidth)
                                                              : content->sizeHint().height();
    // A short list gets just its own height and a long one stops at the limit and scrolls: 200
    // wanted gives 200, 900 gives 360.
    scroll->setFixedHeight(std::min(wanted, listMaxHeight));
    // With nothing ticked there is no group to show, so the scroll area is hidden rather than left
    // as an empty strip.
    if (plan_.deleted.empty() && plan_.trashed.empty()) scroll->hide();
    body->addWidget(scroll);
    list_ = scroll;

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addWidget(new Label(plan_.count(), textStyle(12, Weight::regular, Palette::text3)));
    footer->addStretch(1);
    auto* cancel = modalButton("Cancel");
    auto* free = new PrimaryButton(plan_.freeTitle());
    free->setFixedButtonHeight(36);
    footer->addWidget(cancel);
    footer->addWidget(free);
    body->addLayout(footer);
    cancel_ = cancel;
    free_ = free;

    // Cancel only lowers the model's confirming flag; the card does not close itself here.
    connect(cancel, &QAbstractButton::clicked, &model, [&model] { model.setConfirming(false); });
    connect(free, &QAbstractButton::clicked, this, [this] { confirm(); });
}

// Passes the unsorted list, not the two sorted groups, so the display order has no effect on the
// clean.
void ConfirmModal::confirm() { model_.clean(plan_.selected, std::string(CleanSource::window)); }

}  // namespace kestrova
