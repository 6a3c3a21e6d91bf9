/*
 * Lays out a fixed-width panel whose sections follow the preferences, above a hint, a hairline and
 * a footer. syncSections does the main work: it compares the sections wanted with the views held
 * in views_, makes and drops views to match, and rebuilds the top of the column. Showing the panel
 * turns on the monitor's live reading, refreshes the disk and asks for a scan if stale; hiding it
 * turns the live reading off. picture renders the same view off screen into an image.
 */
#include "ui/menubar/MenuBarView.h"

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Motion.h"
#include "core/Rendering.h"
#include "ui/design/Buttons.h"
#include "ui/design/CheckButton.h"
#include "ui/design/Colors.h"
#include "ui/design/Presence.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"
#include "ui/menubar/FreeSpaceHeader.h"
#include "ui/menubar/LoginSwitch.h"
#include "ui/menubar/MenuSections.h"
#include "ui/menubar/Prefs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// Sections come and go scaling from 97 % about their top edge while fading.
Transition sectionTransition() {
    // The anchor's y of 0 holds the top edge still: a section 200 by 100 starts at 194 by 97,
    // drawn in 3 at each side and 3 at the bottom.
    Look l{0, {}, 0.97, {0.5, 0}};
    return {l, l};
}

class Rule final : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Colors::hex(0xFFFFFF, 0.07));
    }
};

// The window colour around the panel in a picture.
class MenuForm final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Colors::q(Palette::window));
    }
};

}  // namespace

MenuBarView::MenuBarView(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, bool preview,
                         QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), prefs_(prefs), clock_(clock), preview_(preview) {
    setObjectName("menu-panel");
    setFixedWidth(panelWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    steps_.live = [this](bool on) { monitor_.setLive(liveName, on); };
    steps_.refreshDisk = [this] { model_.refreshDisk(); };
    steps_.scanIfStale = [this] { model_.scanIfStale(); };
    steps_.quit = [] { QCoreApplication::exit(0); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);

    TextStyle hintStyle = textStyle(12, Weight::regular, Palette::text3);
    hintStyle.maxLines = 0;
    hint_ = new Label(hintText, hintStyle);
    hint_->setObjectName("hint");
    // The column's width is fixed, so the wrapped hint's height is too.
    hint_->setFixedHeight(hint_->heightForWidth(panelWidth - 2 * inset));
    column->addWidget(hint_);
    hairline_ = new Rule;
    column->addWidget(hairline_);

    auto* footer = new QWidget;
    footer->setObjectName("footer");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    login_ = new CheckButton("Open at login", Colors::q(Palette::amber), 12);
    bindLoginItem(login_, model_);
    customize_ = new LinkButton(QString::fromUtf8("Customize\u2026"), Colors::q(Palette::text2), 12, Weight::regular);
    quit_ = new LinkButton("Quit", Colors::q(Palette::text2), 12, Weight::regular);
    connect(customize_, &QAbstractButton::clicked, this, [this] { model_.openSettings(); });
    connect(quit_, &QAbstractButton::clicked, this, [this] {
        if (steps_.quit) steps_.quit();
    });
    row->addWidget(login_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(customize_, 0, Qt::AlignVCenter);
    row->addWidget(quit_, 0, Qt::AlignVCenter);
    column->addWidget(footer);

    // A change made while the panel is hidden, or during rendering, is applied at once without
    // animation.
    connect(&prefs_, &Prefs::changed, this, [this] { syncSections(isVisible() && !Tools::rendering); });
    // Needs hint_ to be in the column already: syncSections takes it as the end of the sections
    // and sets its visibility.
    syncSections(false);
}

QWidget* MenuBarView::makeSection(MenuSection s) {
    QWidget* w = nullptr;
    if (s == MenuSection::freeSpace) {
        w = new FreeSpaceHeader(model_);
    } else if (s == MenuSection::openApp) {
        auto* open = new SecondaryButton("Open Kestrova");
        open->setFullWidth(true);
        open->setFixedButtonHeight(34);
        open->setTone(SecondaryTone::plain);
        open->setFontSize(13);
        connect(open, &QAbstractButton::clicked, this, [this] { model_.showWindow(); });
        w = open;
    } else {
        w = makeMenuSection(s, MenuContext{model_, monitor_, prefs_, clock_, preview_});
    }
    // A section whose view is not built keeps its place, empty.
    if (!w) {
        w = new QWidget;
        w->setFixedHeight(0);
    }
    w->setObjectName(QString::fromStdString(MenuSections::raw(s)));
    return w;
}

// Works in a fixed order: note what the column holds, drop views no longer wanted, make missing
// ones, work out the new order, then refill the column and start the arrivals. Views that stay are
// reused, so they keep their state.
void MenuBarView::syncSections(bool animated) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    const std::vector<MenuSection> next = prefs_.visible();

    // The views in the column now, leaving ones included, top to bottom.
    std::vector<QWidget*> before;
    for (int i = 0; i < column->count(); ++i) {
        QWidget* w = column->itemAt(i)->widget();
        if (w == hint_) break;
        before.push_back(w);
    }

    std::vector<QWidget*> leaving;
    for (auto it = views_.begin(); it != views_.end();) {
        if (std::find(next.begin(), next.end(), it->first) != next.end()) {
            ++it;
            continue;
        }
        // The view leaves views_ now but its pointer is still used below. deleteLater keeps it
        // valid until control is back in the event loop.
        leaving.push_back(it->second);
        if (animated)
            Presence::remove(it->second, sectionTransition(), Curve::of(Motion::smooth()));
        else
            it->second->deleteLater();
        it = views_.erase(it);
    }

    std::vector<QWidget*> order;
    std::vector<QWidget*> arriving;
    for (MenuSection s : next) {
        // A section brought back while its old view is still fading out is not found here, so it
        // gets a new view and the old one finishes leaving.
        auto found = views_.find(s);
        if (found == views_.end()) {
            found = views_.emplace(s, makeSection(s)).first;
            arriving.push_back(found->second);
        }
        order.push_back(found->second);
    }
    // A leaving view fades where it stood: after the view that was above it.
    if (animated) {
        // Going top to bottom lets neighbouring leavers find each other. With A, B, C, D in the
        // column and B and C leaving, order starts as A, D; B goes in after A, then C after B,
        // which gives A, B, C, D. A leaver with nothing above it, or whose upper neighbour is not
        // in order, goes to the top.
        for (QWidget* w : before) {
            if (std::find(leaving.begin(), leaving.end(), w) == leaving.end() && !Presence::leaving(w)) continue;
            auto at = std::find(before.begin(), before.end(), w);
            auto place = order.begin();
            if (at != before.begin()) {
                auto above = std::find(order.begin(), order.end(), *(at - 1));
                if (above != order.end()) place = above + 1;
            }
            order.insert(place, w);
        }
    }

    // This takes the views out of the layout only; they stay children of the panel and can be
    // inserted again below.
    for (QWidget* w : before) column->removeWidget(w);
    for (QWidget* w : leaving)
        if (!animated) w->hide();
    for (std::size_t i = 0; i < order.size(); ++i) column->insertWidget(int(i), order[i]);
    // A section moved in the order comes in at its new place as a new one
    // would: the ones that kept their order among the others stay still.
    if (animated)
        for (MenuSection s : MenuSections::moved(shown_, next)) arriving.push_back(views_.at(s));
    // Runs after the insertion above, which gives new views their parent: shown before that, each
    // would open as a window of its own.
    for (QWidget* w : arriving) {
        if (animated)
            Presence::insert(w, sectionTransition(), Curve::of(Motion::smooth()));
        else
            w->show();
    }
    hint_->setVisible(next.empty());
    shown_ = next;
    updateGeometry();
    // A preview lives inside another window, which keeps its own size.
    if (QWidget* window = this->window(); !preview_ && window != this && window->isVisible() && window->isWindow())
        window->adjustSize();
}

std::vector<MenuSection> MenuBarView::shownSections() const { return shown_; }

QWidget* MenuBarView::sectionView(MenuSection s) const {
    auto it = views_.find(s);
    return it == views_.end() ? nullptr : it->second;
}

// isHidden tells whether the hint itself was hidden, so the answer holds even while the panel is
// not on screen, when isVisible would be false.
bool MenuBarView::hintShown() const { return !hint_->isHidden(); }

int MenuBarView::heightForWidth(int w) const {
    // Sections may have changed since the last layout pass; activating first makes the height
    // count the current ones.
    QLayout* column = layout();
    column->activate();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->totalSizeHint().height();
}

QSize MenuBarView::sizeHint() const { return QSize(panelWidth, heightForWidth(panelWidth)); }

bool MenuBarView::acts() const { return !preview_ && !Tools::rendering; }

void MenuBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::q(Palette::panel));
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and are not an
    // opening of the panel. live_ keeps the steps to one run per opening.
    if (event->spontaneous() || live_ || !acts()) return;
    live_ = true;
    if (steps_.live) steps_.live(true);
    if (steps_.refreshDisk) steps_.refreshDisk();
    if (steps_.scanIfStale) steps_.scanIfStale();
}

void MenuBarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Tests live_ rather than acts(), so a live reading that was started is ended even if
    // rendering began in between.
    if (event->spontaneous() || !live_) return;
    live_ = false;
    if (steps_.live) steps_.live(false);
}

// Builds the view with preview false, so acts() hangs on Tools::rendering alone: unless that is
// set, form.show() runs the live, disk and scan steps.
QImage MenuBarView::picture(AppModel& model, Monitor& monitor, Prefs& prefs, const Clock& clock, int heightPoints) {
    constexpr double ratio = 2;
    MenuForm form;
    // Lets show() send the show events and lay out the children without a window appearing.
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.resize(panelWidth, heightPoints);
    auto* view = new MenuBarView(model, monitor, prefs, clock, false, &form);
    form.show();
    // Delivers pending layout requests before the height is measured.
    QCoreApplication::sendPostedEvents();
    const int h = view->heightForWidth(panelWidth);
    // Centres the panel: with 600 points of height and a panel of 400 it starts at 100. A taller
    // panel starts above the top and is cut at both ends.
    view->setGeometry(0, (heightPoints - h) / 2, panelWidth, h);
    // The picture shows end states.
    Timeline& timeline = Timeline::shared();
    // The timeline is shared, so its earlier mode is put back after the jump.
    const bool wasManual = timeline.manual();
    timeline.setManual(true);
    timeline.advance(10);
    timeline.setManual(wasManual);
    QImage image(int(panelWidth * ratio), int(heightPoints * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    form.render(&image);
    return image;
}

}  // namespace kestrova
