#include "app/Monitor.h"
#include "core/Fmt.h"
#include "engine/monitor/ProbeSource.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/menubar/MenuFixture.h"
#include "ui/design/Buttons.h"
#include "ui/design/CheckButton.h"
#include "ui/design/Env.h"
#include "ui/design/VisualEffect.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"
#include "ui/menubar/SettingsSheet.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>

#include <filesystem>
#include <functional>

namespace kestrova {
namespace {

using S = MenuSection;

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(w, &e);
}

// The sheet on the real model (virtual time) and a monitor that never
// samples, with the panel's shape in memory.
class SettingsTest : public test::MenuModelTest {
public:  // the cases' steps reach in
    test::NoProbes probes;
    Monitor mon{clock, nullptr, nullptr, probes};
    Prefs prefs{nullptr};
    std::unique_ptr<SettingsSheet> sheet;
    int changes = 0;

    void SetUp() override {
        test::designApp();
        monitor = &mon;
        make();
        QObject::connect(&prefs, &Prefs::changed, [this] { ++changes; });
    }
    void TearDown() override {
        sheet.reset();
        test::flushDeletes();
    }
    SettingsSheet& open() {
        sheet = std::make_unique<SettingsSheet>(*model, mon, prefs, clock);
        sheet->setAttribute(Qt::WA_DontShowOnScreen);
        sheet->resize(int(SettingsSheet::cardWidth), sheet->cardHeight());
        sheet->show();
        QCoreApplication::sendPostedEvents();
        return *sheet;
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        Timeline::shared().advance(2);
        QCoreApplication::sendPostedEvents();
    }
    // Takes the row at index `from` by its body and lets it go `dy` lower.
    void drag(int from, double dy) {
        SectionList* list = sheet->sectionList();
        const QPointF at(60, from * SectionList::pitch + 20);
        mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i)
            mouse(list, QEvent::MouseMove, at + QPointF(0, dy * i / steps), Qt::LeftButton);
        mouse(list, QEvent::MouseButtonRelease, at + QPointF(0, dy), Qt::NoButton);
        settle();
    }
    void flip(S s) {
        sheet->sectionList()->row(s)->toggle()->click();
        settle();
    }
    bool resetEnabled() const {
        const bool on = sheet->resetButton()->isEnabled();
        // Disabled is also drawn at 40 %.
        EXPECT_DOUBLE_EQ(VisualEffect::of(sheet->resetButton())->look("disabled").opacity, on ? 1.0 : 0.4);
        return on;
    }
    std::vector<S> previewShows() const { return sheet->previewPanel()->shownSections(); }
    // A screen reader's Toggle on a style card, as AT-SPI asks it.
    void toggleAsAScreenReader(MenuLabelStyle style) {
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(sheet->card(style));
        ASSERT_TRUE(card && card->actionInterface());
        ASSERT_TRUE(
            card->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        card->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
    }
};

TEST_F(SettingsTest, ResetIsOnlyOfferedAwayFromTheDefaults) {
    const struct {
        const char* what;
        std::function<void(SettingsTest&)> change, undo;
    } cases[] = {
        {"a section switched off and on", [](SettingsTest& t) { t.flip(S::nextStep); },
         [](SettingsTest& t) { t.flip(S::nextStep); }},
        {"a row dragged down and back", [](SettingsTest& t) { t.drag(1, 2 * SectionList::pitch); },
         [](SettingsTest& t) { t.drag(3, -2 * SectionList::pitch); }},
        {"another look, then the old one",
         [](SettingsTest& t) { t.sheet->card(MenuLabelStyle::iconOnly)->click(); },
         [](SettingsTest& t) { t.sheet->card(MenuLabelStyle::freeSpace)->click(); }},
        {"another look, then the old one, through a screen reader's Toggle",
         [](SettingsTest& t) { t.toggleAsAScreenReader(MenuLabelStyle::iconOnly); },
         [](SettingsTest& t) { t.toggleAsAScreenReader(MenuLabelStyle::freeSpace); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.reset();
        open();
        EXPECT_FALSE(resetEnabled());
        c.change(*this);
        EXPECT_FALSE(prefs.isDefault());
        EXPECT_TRUE(resetEnabled());
        c.undo(*this);
        EXPECT_TRUE(prefs.isDefault());
        EXPECT_FALSE(resetEnabled());
    }
}

TEST_F(SettingsTest, DraggingARowMovesItInTheOrderHiddenOnesIncluded) {
    const auto d = Prefs::defaultOrder();  // freeSpace nextStep quickClean openApp | status vitals storage
    const struct {
        const char* what;
        int from;
        double dy;
        std::vector<S> want;
    } cases[] = {
        {"down two places", 1, 2 * SectionList::pitch, {d[0], d[2], d[3], d[1], d[4], d[5], d[6]}},
        {"up to the top", 2, -2 * SectionList::pitch, {d[2], d[0], d[1], d[3], d[4], d[5], d[6]}},
        {"a hidden one up", 6, -5 * SectionList::pitch, {d[0], d[6], d[1], d[2], d[3], d[4], d[5]}},
        {"past the end stays last", 5, 9 * SectionList::pitch, {d[0], d[1], d[2], d[3], d[4], d[6], d[5]}},
        {"less than half a row is its own place", 2, 0.4 * SectionList::pitch, d},
        {"half a row back and forth", 3, -0.3 * SectionList::pitch, d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.reset();
        open();
        changes = 0;
        drag(c.from, c.dy);
        EXPECT_EQ(prefs.menuOrder(), c.want);
        if (c.want == d) {
            EXPECT_EQ(changes, 0) << "a drop on its own place changes nothing";
        }
        // The rows stand in their new order, 44 points apart.
        const auto rows = sheet->sectionList()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->y(), int(i) * SectionList::pitch + SectionList::inset) << i;
    }
}

TEST_F(SettingsTest, TheDraggedRowIsRaisedUntilItIsLetGo) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        Env::setReduceMotion(reduce);
        open();
        SectionList* list = sheet->sectionList();
        SectionRow* taken = list->row(prefs.menuOrder()[1]);
        SectionRow* other = list->row(prefs.menuOrder()[2]);
        const QPointF at(60, SectionList::pitch + 20);
        mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton);
        EXPECT_FALSE(taken->lifted()) << "a press alone is no drag";
        mouse(list, QEvent::MouseMove, at + QPointF(0, 30), Qt::LeftButton);
        EXPECT_TRUE(taken->lifted());
        Timeline::shared().advance(2);
        auto* fx = VisualEffect::of(taken);
        EXPECT_TRUE(fx->isEnabled());
        EXPECT_DOUBLE_EQ(taken->lift(), 1);
        EXPECT_DOUBLE_EQ(fx->look("lift").scale, reduce ? 1.0 : SectionRow::liftScale);
        EXPECT_FALSE(other->lifted());
        EXPECT_FALSE(other->graphicsEffect() && other->graphicsEffect()->isEnabled()) << "the others stay flat";

        mouse(list, QEvent::MouseButtonRelease, at + QPointF(0, 30), Qt::NoButton);
        EXPECT_FALSE(taken->lifted());
        settle();
        EXPECT_DOUBLE_EQ(taken->lift(), 0);
        EXPECT_FALSE(fx->isEnabled()) << "at rest it paints straight again";
        sheet.reset();
        test::flushDeletes();
    }
    Env::setReduceMotion(false);
}

TEST_F(SettingsTest, TheDropIndexCountsBeforeTheMove) {
    const struct {
        int from, over, want;
    } cases[] = {{1, 1, 1}, {1, 3, 4}, {3, 1, 1}, {0, 6, 7}, {6, 0, 0}};
    for (const auto& c : cases) {
        const int dest = SectionList::destination(c.from, c.over);
        EXPECT_EQ(dest, c.want) << c.from << " over " << c.over;
        // The list's move then puts the row exactly in the slot it was let go over.
        const auto moved = moveOffsets(Prefs::defaultOrder(), {c.from}, dest);
        EXPECT_EQ(moved[c.over], Prefs::defaultOrder()[c.from]);
    }
}

TEST_F(SettingsTest, AHiddenRowMovedThenSwitchedOnShowsAtItsNewPlace) {
    open();
    drag(6, -3 * SectionList::pitch);  // storage, hidden, to the fourth place
    EXPECT_EQ(prefs.menuOrder()[3], S::storage);
    EXPECT_EQ(previewShows(), prefs.visible());
    EXPECT_FALSE(sheet->sectionList()->row(S::storage)->on());

    flip(S::storage);
    EXPECT_TRUE(prefs.isOn(S::storage));
    EXPECT_EQ(previewShows(), (std::vector<S>{S::freeSpace, S::nextStep, S::quickClean, S::storage, S::openApp}));
}

TEST_F(SettingsTest, SwitchingTheLastSectionOffLeavesThePreviewsHint) {
    open();
    for (S s : std::vector<S>{S::nextStep, S::freeSpace, S::openApp}) flip(s);
    EXPECT_EQ(previewShows(), std::vector<S>{S::quickClean});
    EXPECT_FALSE(sheet->previewPanel()->hintShown());
    flip(S::quickClean);
    EXPECT_TRUE(previewShows().empty());
    EXPECT_TRUE(sheet->previewPanel()->hintShown());
    // The scrolled preview follows the panel's new height, 12 points above and below.
    MenuBarView* panel = sheet->previewPanel();
    EXPECT_EQ(panel->height(), panel->heightForWidth(MenuBarView::panelWidth));
    EXPECT_EQ(sheet->previewScroll()->widget()->height(), panel->height() + 24);
    EXPECT_EQ(panel->y(), 12);
    // The rows stay, drawn off.
    EXPECT_EQ(sheet->sectionList()->rows().size(), 7u);
    EXPECT_FALSE(sheet->sectionList()->row(S::quickClean)->on());
}

TEST_F(SettingsTest, TheCardSaysThirtyThreePercentTheStripTheLiveReading) {
    disk = test::diskWith(61'000'000'000);
    model->refreshDisk();
    MonitorCore::State st;
    st.vitals.freePercent = 57;
    mon.core().restore(st);
    open();
    const QString free = QString::fromStdString(Fmt::menuBytes(61'000'000'000));
    const QString dot = QString::fromUtf8(" \u00B7 ");
    EXPECT_EQ(sheet->card(MenuLabelStyle::freeAndMemory)->sample(), free + dot + "33%");
    EXPECT_EQ(sheet->card(MenuLabelStyle::freeSpace)->sample(), free);
    EXPECT_EQ(sheet->card(MenuLabelStyle::iconOnly)->sample(), "");
    EXPECT_EQ(sheet->stripText(), free);

    sheet->card(MenuLabelStyle::freeAndMemory)->click();
    EXPECT_EQ(prefs.labelStyle(), MenuLabelStyle::freeAndMemory);
    EXPECT_EQ(sheet->stripText(), free + dot + "57%");
    EXPECT_TRUE(sheet->card(MenuLabelStyle::freeAndMemory)->isChecked());
    EXPECT_FALSE(sheet->card(MenuLabelStyle::freeSpace)->isChecked());

    st.vitals.freePercent = 12;
    mon.core().restore(st);
    emit mon.vitalsChanged();
    EXPECT_EQ(sheet->stripText(), free + dot + "12%");
    EXPECT_EQ(sheet->card(MenuLabelStyle::freeAndMemory)->sample(), free + dot + "33%");

    sheet->card(MenuLabelStyle::iconOnly)->click();
    EXPECT_EQ(sheet->stripText(), "") << "the drive symbol alone";
}

// A screen reader's Toggle chooses a look as a click does: the cards read
// checked as the preferences say, the strip shows it, and toggling the
// chosen card again leaves it chosen.
TEST_F(SettingsTest, AScreenReadersToggleChoosesALookAsAClickDoes) {
    open();
    toggleAsAScreenReader(MenuLabelStyle::iconOnly);
    EXPECT_EQ(prefs.labelStyle(), MenuLabelStyle::iconOnly);
    EXPECT_EQ(changes, 1) << "saved once";
    EXPECT_EQ(sheet->stripText(), "") << "the drive symbol alone";
    EXPECT_TRUE(sheet->card(MenuLabelStyle::iconOnly)->isChecked());
    EXPECT_FALSE(sheet->card(MenuLabelStyle::freeSpace)->isChecked());

    toggleAsAScreenReader(MenuLabelStyle::iconOnly);
    EXPECT_EQ(prefs.labelStyle(), MenuLabelStyle::iconOnly);
    EXPECT_TRUE(sheet->card(MenuLabelStyle::iconOnly)->isChecked());
    EXPECT_FALSE(sheet->card(MenuLabelStyle::freeSpace)->isChecked());
}

TEST_F(SettingsTest, ResetBringsBackTheShapeButNotTheLoginItem) {
    model->setLoginItem(true);
    ASSERT_TRUE(model->loginItemOn());
    open();
    EXPECT_TRUE(sheet->loginBox()->isChecked());
    sheet->card(MenuLabelStyle::freeAndMemory)->click();
    flip(S::vitals);
    drag(0, 3 * SectionList::pitch);
    ASSERT_FALSE(prefs.isDefault());

    sheet->resetButton()->click();
    settle();
    EXPECT_TRUE(prefs.isDefault());
    EXPECT_TRUE(model->loginItemOn());
    EXPECT_TRUE(sheet->loginBox()->isChecked());
    EXPECT_TRUE(sheet->card(MenuLabelStyle::freeSpace)->isChecked());
    EXPECT_FALSE(sheet->sectionList()->row(S::vitals)->on());
    EXPECT_EQ(sheet->sectionList()->row(S::freeSpace)->y(), SectionList::inset);

    // Unticking removes the launch file, and the box shows the file.
    sheet->loginBox()->click();
    EXPECT_FALSE(model->loginItemOn());
    EXPECT_FALSE(sheet->loginBox()->isChecked());
}

TEST_F(SettingsTest, ThePreviewStartsNothingAndTakesNoPointer) {
    open();
    MenuBarView* panel = sheet->previewPanel();
    ASSERT_TRUE(panel->preview());
    EXPECT_TRUE(mon.core().liveViews().empty());
    EXPECT_EQ(scanner.runs, 0);

    // What lies under the panel's "Open Kestrova" is the scrolling box, not the button.
    QWidget* openButton = panel->sectionView(S::openApp);
    ASSERT_NE(openButton, nullptr);
    const QPoint inSheet = openButton->mapTo(sheet.get(), openButton->rect().center());
    QWidget* hit = sheet->childAt(inSheet);
    EXPECT_NE(hit, openButton);
    EXPECT_FALSE(hit && panel->isAncestorOf(hit));
    // The sheet's own size is the window's business, never the panel's.
    EXPECT_EQ(sheet->previewScroll()->height(), SettingsSheet::previewHeight);
}


// The rows, switches and style cards copy their last pixels when painted
// again over the same pixels: drawn before the sections, the label's look
// and a row's hover changed, they must still match a sheet drawn afresh,
// over the same colour and over another. The fresh sheet is drawn a few
// points over, where nothing was kept. (The preview's panel lays out its own
// changes and is left out.)
TEST_F(SettingsTest, RowsAndCardsDrawnAgainAfterChangesMatchFreshOnes) {
    const auto picture = [](SettingsSheet& w, QColor under, int shift = 0) {
        QImage img((w.size() + QSize(shift, shift)) * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(under);
        w.render(&img, QPoint(shift, shift));
        QRect left = w.sectionList()->geometry();
        left.moveTopLeft(w.sectionList()->mapTo(&w, QPoint(0, 0)));
        for (MenuLabelStyle style : MenuLabelStyles::all) {
            const LabelStyleCard* c = w.card(style);
            left |= QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
        }
        return img.copy(QRect((left.topLeft() + QPoint(shift, shift)) * 2, left.size() * 2));
    };
    const QColor dark(28, 29, 34), other(90, 20, 20);
    SettingsSheet& kept = open();
    settle();
    for (int i = 0; i < 3; ++i) (void)picture(kept, dark);
    flip(S::nextStep);
    flip(S::storage);
    prefs.setLabelStyle(MenuLabelStyle::freeAndMemory);
    kept.sectionList()->row(S::quickClean)->setHovered(true);
    settle();
    const QImage again = picture(kept, dark), copied = picture(kept, dark), elsewhere = picture(kept, other);

    sheet.reset();
    SettingsSheet& fresh = open();
    fresh.sectionList()->row(S::quickClean)->setHovered(true);
    settle();
    // A faded row's translucent rim drawn first through the rasteriser and
    // later from kept rim pixels may round two levels apart; a stale row
    // (its hover left out of what it is kept by) differs by 71.
    EXPECT_LE(test::maxDifference(again, picture(fresh, dark, 3)), 2);
    EXPECT_TRUE(copied == again);
    EXPECT_LE(test::maxDifference(elsewhere, picture(fresh, other, 5)), 2);
}

}  // namespace
}  // namespace kestrova
