/*
 * Checks the sums, texts and animations of the header, the tier tiles and the footer. The
 * CleanSumsTest cases hand plain numbers to static functions; the HeaderTest cases fill a model
 * through scanFinding, tick through setSelected and read back what the widgets show. Animations
 * move only when the shared timeline is advanced by hand, which makes values in mid-flight exact.
 * Where a widget's layout matters, events are processed before its size is read.
 */
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/clean/CheckBox.h"
#include "ui/clean/CleanFooter.h"
#include "ui/clean/CleanHeader.h"
#include "ui/clean/CleanSums.h"
#include "ui/clean/CleanText.h"
#include "ui/clean/FindingsList.h"
#include "ui/clean/Legend.h"
#include "ui/design/Buttons.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPixmap>
#include <QShortcut>

#include <functional>

namespace kestrova {
namespace {

using test::finding;

// A finding whose bytes count as ticked and cleanable but not as space given back, since they stay
// on the disk in the Trash.
CleanItem trash(const std::string& id, Tier t, std::int64_t size) {
    auto i = finding(id, t, size);
    i.removal = Removal::trash();
    return i;
}

// A finding that is listed but can't be cleaned: the tests below expect its size in no total, even
// when its id is among the selected.
CleanItem locked(const std::string& id, Tier t, std::int64_t size) {
    auto i = finding(id, t, size);
    i.lockedReason = "in use";
    return i;
}

class HeaderTest : public test::CleanModelTest {
protected:
    void SetUp() override { test::designApp(); }
    void TearDown() override { test::flushDeletes(); }

    // A footer alone in a shown window, laid out.
    static CleanFooter* shownFooter(AppModel& m, QWidget& window) {
        // The window owns the footer, so the returned pointer is good only while the caller's
        // window lives. No layout sizes it, hence the resize by hand, and events are processed so
        // that callers can read settled widths.
        auto* footer = new CleanFooter(m, &window);
        window.resize(900, CleanFooter::footerHeight);
        footer->resize(window.size());
        window.show();
        QApplication::processEvents();
        return footer;
    }
};

// Until a scan has finished the amount is ignored: 5 GB found so far still reads as measuring.
// After it, zero is what turns the title to nothing left.
TEST(CleanSumsTest, TitleFollowsTheScanAndTheCleanable) {
    struct Case {
        bool scanned;
        std::int64_t cleanable;
        const char* title;
    };
    for (const auto& c : {Case{false, 0, "Measuring what can go"}, Case{false, 5 * GB, "Measuring what can go"},
                          Case{true, 5 * GB, "Up to 5.0 GB can go"}, Case{true, 0, "Nothing left to clean"}})
        EXPECT_EQ(CleanSums::title(c.scanned, c.cleanable), c.title) << c.cleanable;
}

TEST(CleanSumsTest, OtherNeverGoesBelowZero) {
    EXPECT_EQ(CleanSums::other(100 * GB, 30 * GB, 10 * GB), 60 * GB);
    EXPECT_EQ(CleanSums::other(100 * GB, 95 * GB, 10 * GB), 0);
}

TEST(CleanSumsTest, SentenceAddsOnlyWhatLeavesTheDisk) {
    const std::vector<CleanItem> mixed{finding("del", Tier::safe, 5 * GB), trash("t", Tier::yourCall, 2 * GB)};
    // Of the ticked 7 GB only the 5 GB to be deleted add to the free space: 50 + 5 = 55. The Trash
    // alone leaves 50, but still gets the full sentence, because something is ticked; only zero
    // for both amounts gives the hint.
    const auto t = CleanSums::ticked(mixed);
    EXPECT_EQ(CleanSums::sentence(50 * GB, t.bytes, t.toTrash), "Clearing what is ticked leaves 55.0 GB free");
    const auto onlyTrash = CleanSums::ticked({trash("t", Tier::yourCall, 2 * GB)});
    EXPECT_EQ(CleanSums::sentence(50 * GB, onlyTrash.bytes, onlyTrash.toTrash),
              "Clearing what is ticked leaves 50.0 GB free");
    EXPECT_EQ(CleanSums::sentence(50 * GB, 0, 0), "Tick something to see what you would get back");
}

TEST_F(HeaderTest, TitleAndSentenceFollowTheModel) {
    auto& m = make();
    CleanHeader h(m);
    EXPECT_EQ(h.title(), "Measuring what can go");
    EXPECT_EQ(h.sentence(), "Tick something to see what you would get back");

    // The title counts 5 + 2 = 7 GB, as the Trash-bound finding can go too, and leaves out the
    // locked 9 GB. The sentence below adds only the deleted 5 GB to the 50 GB that are free.
    scanFinding({finding("a", Tier::safe, 5 * GB), trash("b", Tier::yourCall, 2 * GB), locked("c", Tier::safe, 9 * GB)});
    EXPECT_EQ(h.title(), "Up to 7.0 GB can go");
    m.setSelected({"a", "b", "c"});  // the locked one is ignored
    EXPECT_EQ(h.sentence(), "Clearing what is ticked leaves 55.0 GB free");
    // Ticking nothing but a locked finding must read the same as ticking nothing at all.
    m.setSelected({"c"});
    EXPECT_EQ(h.sentence(), "Tick something to see what you would get back");

    // A scan that finds only locked findings ends with the same title as one that finds nothing.
    scanFinding({locked("c", Tier::safe, 9 * GB)});
    EXPECT_EQ(h.title(), "Nothing left to clean");
    scanFinding({});
    EXPECT_EQ(h.title(), "Nothing left to clean");
}

// A snapshot of the home, or a copy of the files, holds the blocks of every
// finding: each tier lists its findings, none says it has nothing left, and
// every promise is what deleting frees now (nothing), saying that a copy or
// a snapshot holds the rest (Kestrova cannot tell which).
TEST_F(HeaderTest, FindingsASnapshotHoldsAreListedAndPromiseNothing) {
    auto& m = make();
    // The size is what deleting frees now, here 0; kept, set below, is what stays held elsewhere.
    // Four findings with 100 MB each make the 400 MB of the header's title.
    std::vector<CleanItem> held{finding("pip", Tier::safe, 0), finding("npm", Tier::safe, 0),
                                finding("target", Tier::rebuildable, 0), trash("download:big.iso", Tier::yourCall, 0)};
    for (auto& i : held) i.kept = 100 * MB;
    scanFinding(held);
    // Leaves npm unticked, so the safe tier is only partly ticked and the footer speaks of 3 x 100
    // = 300 MB rather than 400.
    m.setSelected({"pip", "target", "download:big.iso"});
    CleanHeader header(m);
    CleanFooter footer(m);
    FindingsList list(m);
    list.resize(1000, 600);
    for (Tier t : TierInfo::allCases) {
        SCOPED_TRACE(TierInfo::title(t).data());
        int findings = 0, messages = 0;
        for (const auto& r : list.rows())
            if (r.tier == t) {
                // The comparison adds 1 for a match and 0 otherwise. A message row would be the
                // note that a tier is empty, which must not appear beside held findings.
                findings += r.kind == FindingsList::RowKind::finding;
                messages += r.kind == FindingsList::RowKind::message;
            }
        EXPECT_EQ(findings, t == Tier::safe ? 2 : 1);
        EXPECT_EQ(messages, 0) << CleanText::emptyMessage(true).toStdString();
        // Uses at(), so a tier without findings throws here instead of reading past the end.
        const CleanItem item = m.itemsOf(t).at(0);
        const auto badge = CleanText::badge(item, std::nullopt);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text, "Copy or snapshot");
        EXPECT_EQ(badge->tooltip,
                  "A copy of these files or a snapshot of your home still holds 100 MB of this, "
                  "so deleting it gives no space back until that copy or snapshot goes.");
    }
    EXPECT_EQ(header.title(), "A copy or a snapshot still holds all 400 MB found");
    // Not "None ticked": pip is ticked, though its size is 0, so the status can't be told from the
    // bytes alone.
    EXPECT_EQ(CleanSums::status(TierTile::read(m, Tier::safe)), "0 bytes ticked");
    EXPECT_TRUE(CleanSums::partial(TierTile::read(m, Tier::safe)));
    EXPECT_EQ(footer.headline(), "0 bytes ticked");
    EXPECT_EQ(footer.sentence(), "A copy or a snapshot still holds all 300 MB: no space back until it goes.");
    EXPECT_EQ(footer.button()->text(), "Free 0 bytes");

    // Some of one finding is its own: that much can go, and the rest waits.
    held[0].size = 5 * MB;
    // With 5 MB of its own, pip makes the cleanable sum more than zero, and the title goes back to
    // its usual form. The footer now names only pip's 100 MB, as the other findings are no longer
    // ticked.
    scanFinding(held);
    m.setSelected({"pip"});
    EXPECT_EQ(header.title(), "Up to 5 MB can go");
    EXPECT_EQ(CleanSums::status(TierTile::read(m, Tier::safe)), "5 MB ticked");
    EXPECT_EQ(footer.sentence(),
              "A copy or a snapshot still holds 100 MB more: that comes back once it goes.");
    EXPECT_EQ(
        CleanText::badge(m.itemsOf(Tier::safe).at(0), std::nullopt)->tooltip,
        "A copy of these files or a snapshot of your home still holds 100 MB of this. Deleting it gives "
        "back 5 MB now, the rest only once that copy or snapshot goes.");
}

TEST_F(HeaderTest, RingCountsOnlyTheSwapOnThisDisk) {
    // Set before make(), so the model starts with this disk: 500 GB in all, 50 GB free and 4 GB of
    // swap on it.
    disk = DiskInfo{"Home", 500 * GB, 50 * GB, 4 * GB};
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 6 * GB), finding("r", Tier::rebuildable, 3 * GB)});
    // The order is other, swap, the three tiers, free. Used is 500 - 50 = 450, so other is 450 - 9
    // - 4 = 437, and the six shares add up to the whole 500 GB.
    const std::vector<std::int64_t> want{450 * GB - 9 * GB - 4 * GB, 4 * GB, 6 * GB, 3 * GB, 0, 50 * GB};
    EXPECT_EQ(CleanHeader::ringValues(m), want);
    CleanHeader h(m);
    EXPECT_EQ(h.swapLegend()->value(), "4.0 GB");
    EXPECT_EQ(h.freeText(), "50.0 GB");
    // More cleanable and swap than used: the grey share is gone.
    m.setDisk(DiskInfo{"Home", 500 * GB, 495 * GB, 4 * GB});
    // Only 5 GB are used now, against 9 GB cleanable and 4 GB of swap: 5 - 9 - 4 is below zero and
    // is held at 0.
    EXPECT_EQ(CleanHeader::ringValues(m)[0], 0);
    EXPECT_EQ(h.otherLegend()->value(), "0 bytes");
}

// Returns where the arc with this id ends as drawn at the moment, or -1 if there is none. A
// missing arc would give -1 before and after a change, which the check that the two values differ
// would catch.
double arcEnd(const Ring& ring, const QString& id) {
    for (const auto& a : ring.shownArcs())
        if (a.id == id) return a.to;
    return -1;
}

// The ring is keyed on the free space and the footer's bar on the ticked
// total: each springs from what it shows to the new value on its own curve,
// lands there, and a change that leaves its key alone (or moves nothing a
// user could see) starts nothing.
TEST_F(HeaderTest, RingAndFooterBarSpringOnTheirKeysOnly) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB), finding("b", Tier::rebuildable, 1 * GB)});
    m.setSelected({});
    QWidget window;
    auto* header = new CleanHeader(m, &window);
    auto* footer = new CleanFooter(m, &window);
    footer->move(0, 300);
    window.resize(1000, 400);
    window.show();
    QApplication::processEvents();
    Timeline::shared().advance(3);  // the ring has drawn in

    // One animated value with the steps that test it. The same loop runs for the ring and the bar,
    // so the two are held to the same rules, each with its own curve.
    struct Case {
        const char* name;
        Curve curve;
        std::function<void()> change;   // changes the key
        std::function<void()> sameKey;  // leaves it alone
        std::function<double()> shown;
        std::function<bool()> moving;
    };
    // The order of the cases matters, as both act on the same model. The ring's last step leaves
    // only b ticked, so the bar's first share starts at 0; ticking a alone then changes the total
    // from 1 to 2 GB and takes that share to 1.
    const std::vector<Case> cases{
        {"ring", CleanHeader::freeSpring(), [&] { m.setDisk(DiskInfo{"Home", 500 * GB, 100 * GB}); },
         [&] {
             // Ticking changes the footer's key but not the ring's.
             m.setSelected({"b"});
             m.setDisk(DiskInfo{"Home", 500 * GB, 100 * GB + 4096});  // a few blocks: the arcs stay
         },
         [&] { return arcEnd(*header->ring(), "other"); }, [&] { return header->ring()->moving(); }},
        {"footer bar", CleanFooter::totalSpring(), [&] { m.setSelected({"a"}); },
         [&] {
             auto items = m.items();
             // An unticked finding changes the model's items but not the ticked total, so the bar
             // must stay still.
             items.push_back(finding("c", Tier::yourCall, 3 * GB));  // not ticked
             m.setItems(items);
         },
         [&] { return footer->bar()->shownFractions()[0]; }, [&] { return footer->bar()->moving(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lets movement left over from the previous case end, so that the starting value is a
        // settled one.
        Timeline::shared().advance(3);
        const double from = c.shown();
        c.change();
        ASSERT_TRUE(c.moving());
        Timeline::shared().advance(0.12);
        const double mid = c.shown();
        Timeline::shared().advance(3);
        const double to = c.shown();
        EXPECT_NE(from, to);
        // The formula needs the final value, so it is checked only after landing. For a curve at
        // 0.4, a move from 0 to 1 would have to show 0.4 here.
        EXPECT_NEAR(mid, from + (to - from) * c.curve.at(0.12), 1e-6);
        // These two rule out a value that has not left its start or has already jumped to its end.
        EXPECT_GT(std::abs(mid - from), 0.0);
        EXPECT_GT(std::abs(to - mid), 0.0);
        EXPECT_FALSE(c.moving());
        c.sameKey();
        EXPECT_FALSE(c.moving());
        // Some slack is needed for the ring: 4096 bytes more are less than a ten-millionth of a
        // 500 GB disk, too little to see but not exactly zero.
        EXPECT_NEAR(c.shown(), to, 1e-4);
    }
    EXPECT_EQ(header->freeText(), "100 GB");
}

// The Free button's text cross-fades on the total's spring, repainting the
// button alone; a footer nobody sees lands at once, and a new selection with
// the same total starts nothing.
TEST_F(HeaderTest, FreeButtonTextFadesOnTheTotalOnly) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB), finding("b", Tier::safe, 1 * GB),
                 finding("c", Tier::rebuildable, 2 * GB)});
    m.setSelected({"a"});
    QWidget window;
    auto* footer = shownFooter(m, window);
    // Has no window and is never shown, so it stands for the footer nobody sees.
    CleanFooter unseen(m);
    auto* button = footer->button();
    EXPECT_EQ(button->text(), "Free 2.0 GB");
    Timeline::shared().advance(3);

    m.setSelected({"a", "b"});
    // text() gives the new label at once; only its picture fades, which textProgress and the grabs
    // below follow.
    EXPECT_EQ(button->text(), "Free 3.0 GB");
    // The hidden footer is already at the end of its fade, before the timeline has moved at all.
    EXPECT_EQ(unseen.button()->textProgress(), 1.0);
    QApplication::processEvents();
    Timeline::shared().advance(0.1);
    const double mid = button->textProgress();
    EXPECT_NEAR(mid, CleanFooter::totalSpring().at(0.1), 1e-6);
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
    // Grabbed partway to prove that the fade is really painted: it must differ from the settled
    // picture, not just report another progress.
    const QImage partway = button->grab().toImage();
    Timeline::shared().advance(3);
    EXPECT_EQ(button->textProgress(), 1.0);
    const QImage settled = button->grab().toImage();
    EXPECT_NE(partway, settled);

    // From 2 + 1 to 1 + 2 GB: the split between the tiers changes while the total, which the fade
    // is keyed on, does not.
    m.setSelected({"b", "c"});  // another split, the same 3.0 GB
    EXPECT_EQ(button->text(), "Free 3.0 GB");
    EXPECT_EQ(button->textProgress(), 1.0);
    // The pictures must match to the pixel, so not even a faint trace of a new fade may be drawn.
    EXPECT_EQ(button->grab().toImage(), settled);
}

TEST_F(HeaderTest, FreeButtonWidthMovesOnTheTotal) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB), finding("b", Tier::safe, 1 * GB),
                 finding("c", Tier::rebuildable, 2 * GB), finding("d", Tier::safe, 900 * GB)});
    m.setSelected({"a"});
    QWidget window;
    auto* footer = shownFooter(m, window);
    auto* button = footer->button();
    // The first build lands at its own width.
    EXPECT_EQ(button->width(), button->sizeHint().width());
    // Read before the selection grows, as the lower bound for the width in mid-flight.
    const int before = button->width();
    Timeline::shared().advance(3);

    // Many more bytes make a wider label, which the button grows into.
    m.setSelected({"a", "b", "c", "d"});
    // A footer that is never shown lands at once, so its button tells the width the visible one
    // has to end at.
    const int after = CleanFooter(m).button()->sizeHint().width();
    // Widths are whole pixels: with a gap of more than 4 there is room for a width strictly
    // between the two.
    ASSERT_GT(after, before + 4);
    QApplication::processEvents();
    Timeline::shared().advance(0.1);
    // The timeline moves the value, but the button's geometry is read only after Qt has handled
    // the events that follow from it.
    QApplication::processEvents();
    EXPECT_GT(button->width(), before);
    EXPECT_LT(button->width(), after);
    Timeline::shared().advance(3);
    QApplication::processEvents();
    EXPECT_EQ(button->width(), after);

    m.setSelected({"a", "b", "c", "d"});  // the same total again
    // The same ids in another order are the same selection. Neither call may restart the growth or
    // the fade, which the unchanged width and full progress confirm.
    m.setSelected({"b", "c", "a", "d"});
    EXPECT_EQ(button->sizeHint().width(), after);
    QApplication::processEvents();
    Timeline::shared().advance(0.1);
    QApplication::processEvents();
    EXPECT_EQ(button->width(), after);
    EXPECT_EQ(button->textProgress(), 1.0);
}

TEST(CleanSumsTest, TileStatusLines) {
    using T = CleanSums::Tile;
    // The first two values of a tile are the tier's total and its ticked amount, as the fractions
    // below show with 1 of 4.
    struct Case {
        T tile;
        const char* status;
    };
    // A tile still measuring says so whatever its amounts are. Two of the cases have zero ticked:
    // the last flag tells findings that are ticked but free nothing now from a tier where none is
    // ticked.
    for (const auto& c : {Case{T{0, 0, false, false, true}, "Measuring\u2026"},
                          Case{T{0, 0, false, false, false}, "Nothing here"},
                          Case{T{3 * GB, 1 * GB, true, false, false}, "1.0 GB ticked"},
                          Case{T{3 * GB, 0, true, false, false}, "None ticked"},
                          Case{T{0, 0, true, false, false, true}, "0 bytes ticked"},  // held by a snapshot
                          Case{T{3 * GB, 3 * GB, true, true, false}, "All ticked"}})
        EXPECT_EQ(CleanSums::status(c.tile), QString::fromUtf8(c.status));
    // An empty tier has a fraction of 0, not the result of dividing by zero.
    EXPECT_EQ(CleanSums::fraction(T{0, 0, false, false, false}), 0.0);
    EXPECT_DOUBLE_EQ(CleanSums::fraction(T{4, 1, true, false, false}), 0.25);
    EXPECT_TRUE(CleanSums::partial(T{4, 1, true, false, false}));
    EXPECT_FALSE(CleanSums::partial(T{4, 4, true, true, false}));
    // Here the amounts are both 0 and can't show a part. The last flag makes the tile partial all
    // the same, while 4 of 4 above is not.
    EXPECT_TRUE(CleanSums::partial(T{0, 0, true, false, false, true}));
}

TEST_F(HeaderTest, TileOfLockedFindingsOnlyHasNothingToTick) {
    auto& m = make();
    scanFinding({locked("c", Tier::rebuildable, 9 * GB)});
    // The tier's only finding is locked, so its 9 GB count neither in the amount nor in the
    // status.
    TierTile tile(m, Tier::rebuildable);
    EXPECT_EQ(tile.amount(), "0 bytes");
    EXPECT_EQ(tile.status(), "Nothing here");
    // There is nothing the click could tick: the selection stays empty and the box must not show a
    // tick.
    tile.click();
    EXPECT_TRUE(m.selected().empty());
    EXPECT_FALSE(tile.box()->on());
}

TEST_F(HeaderTest, TileClickTicksAllThenUnticksAll) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB), finding("b", Tier::safe, 1 * GB)});
    TierTile tile(m, Tier::safe);
    m.setSelected({"b"});
    EXPECT_EQ(tile.status(), "1.0 GB ticked");
    EXPECT_EQ(tile.accessibleName(), "Tick all Safe to clear");
    // With only b ticked the click completes the tier instead of clearing it; it unticks only when
    // all are ticked. The accessible name tells which of the two the next click will do, so it has
    // to change along with the selection.
    tile.click();
    EXPECT_EQ(m.selected(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(tile.status(), "All ticked");
    EXPECT_TRUE(tile.box()->on());
    EXPECT_EQ(tile.accessibleName(), "Untick all Safe to clear");
    tile.click();
    EXPECT_TRUE(m.selected().empty());
    EXPECT_EQ(tile.status(), "None ticked");
}

TEST_F(HeaderTest, TileHoverMovesOnTheHoverCurveAndTextsOnSmooth) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB), finding("b", Tier::safe, 1 * GB)});
    m.setSelected({});
    TierTile tile(m, Tier::safe);
    tile.resize(220, 110);
    tile.show();
    QApplication::processEvents();
    const QColor off = Colors::q(Palette::panel), on = Colors::q(Palette::panelHover);
    EXPECT_EQ(tile.fillColor(), off);
    // Sent straight to the tile, so the test needs no real pointer.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&tile, &enter);
    const Curve hover = Curve::of(Motion::hover());
    Timeline::shared().advance(hover.seconds() / 2);
    const double part = hover.at(hover.seconds() / 2);
    // Makes sure that halfway in time is a true in-between value; at 0 or 1 the colour check below
    // would prove nothing about the curve.
    ASSERT_GT(part, 0.0);
    ASSERT_LT(part, 1.0);
    // The fill mixes the two colours by the curve's value. The tolerance is about half a step of
    // an 8-bit channel, 1/510, enough for rounding but not for a different curve.
    EXPECT_NEAR(tile.fillColor().greenF(), off.greenF() + (on.greenF() - off.greenF()) * part, 0.002);
    EXPECT_GT(tile.strokeColor().greenF(), Colors::q(Palette::panelStroke).greenF());
    EXPECT_LT(tile.strokeColor().greenF(), Colors::q(Palette::panelStrokeHover).greenF());
    // Another full length after the half already passed, so the hover has surely ended and the
    // colours must match exactly.
    Timeline::shared().advance(hover.seconds());
    EXPECT_EQ(tile.fillColor(), on);
    EXPECT_EQ(tile.strokeColor(), Colors::q(Palette::panelStrokeHover));

    // A tick changes the status line over Motion smooth.
    m.setSelected({"b"});
    EXPECT_EQ(tile.status(), "1.0 GB ticked");
    // The new text is set at once, yet its transition starts at 0 and waits for the timeline.
    EXPECT_EQ(tile.statusLabel()->transitionProgress(), 0.0);
    Timeline::shared().advance(0.1);
    EXPECT_GT(tile.statusLabel()->transitionProgress(), 0.0);
    EXPECT_LT(tile.statusLabel()->transitionProgress(), 1.0);
    Timeline::shared().advance(Curve::of(Motion::smooth()).seconds());
    EXPECT_EQ(tile.statusLabel()->transitionProgress(), 1.0);
}

TEST_F(HeaderTest, TileShowsTheSkeletonOnlyWhileTheFirstScanRuns) {
    auto& m = make();
    // Progress without any earlier scan: there are no totals to show yet, so the tile says it is
    // measuring.
    m.setScanProgress(ScanProgress{});
    TierTile tile(m, Tier::safe);
    EXPECT_EQ(tile.status(), "Measuring\u2026");
    m.setScanProgress(std::nullopt);
    // From here on a scan has been completed. The next progress is then a rescan, and the tile
    // keeps its last result instead of going back to measuring.
    m.setLastScan(t0);
    m.setScanProgress(ScanProgress{});  // a rescan keeps the totals
    EXPECT_EQ(tile.status(), "Nothing here");
}

// ---- Footer

TEST(CleanSumsTest, FooterSentences) {
    auto del = [](const std::string& id) { return finding(id, Tier::safe, 1 * GB); };
    auto tr = [](const std::string& id) { return trash(id, Tier::yourCall, 1 * GB); };
    // A finding cleared by running a command. In the sentences it counts as deleted, never as
    // going to the Trash.
    auto cmd = [](const std::string& id) {
        auto i = finding(id, Tier::rebuildable, 1 * GB);
        i.removal = Removal::command({"/usr/bin/true"});
        return i;
    };
    struct Case {
        std::vector<CleanItem> ticked;
        const char* sentence;
    };
    // The wording depends on the mix: only deletions, only the Trash, with its verb in the
    // singular or plural, or both with a count of each. In the last case the locked finding is
    // dropped, leaving one item.
    const std::vector<Case> cases{
        {{del("a")}, "1 item. All of it comes back on its own."},
        {{tr("a")}, "1 item goes to the Trash."},
        {{tr("a"), tr("b"), tr("c")}, "3 items go to the Trash."},
        {{del("a"), del("b"), tr("c")}, "2 deleted, 1 to the Trash."},
        {{cmd("a"), tr("c")}, "1 deleted, 1 to the Trash."},
        {{del("a"), locked("l", Tier::safe, 5 * GB)}, "1 item. All of it comes back on its own."},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanSums::footerSentence(CleanSums::counts(c.ticked), false), c.sentence);
    // Takes the last case, 1 GB that can go and 5 GB locked: the total, the headline and the
    // button must all say 1 GB, not 6.
    const auto withLocked = CleanSums::counts(cases.back().ticked);
    EXPECT_EQ(withLocked.total, 1 * GB);
    EXPECT_EQ(CleanSums::headline(withLocked), "1.0 GB ticked");
    EXPECT_EQ(CleanSums::freeLabel(withLocked), "Free 1.0 GB");
    EXPECT_EQ(CleanSums::headline({}), "Nothing ticked");
    EXPECT_EQ(CleanSums::freeLabel({}), "Free space");
    EXPECT_EQ(CleanSums::footerSentence({}, false), "Tick what you want gone");
    // The second argument picks the firmer hint, the one shown after Free was pressed with nothing
    // ticked.
    EXPECT_EQ(CleanSums::footerSentence({}, true), "Tick something in the list first");
}

TEST(CleanSumsTest, FooterBarFractions) {
    // Each tier's part of the ticked total, so 2 of 4 gives 0.5. A total of zero gives empty
    // shares and not a division by zero.
    EXPECT_EQ(CleanSums::tierFractions({2, 0, 0}, 2), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(CleanSums::tierFractions({2, 2, 0}, 4), (std::vector<double>{0.5, 0.5, 0}));
    EXPECT_EQ(CleanSums::tierFractions({0, 0, 0}, 0), (std::vector<double>{0, 0, 0}));
}

TEST_F(HeaderTest, FreeWithNothingTickedShakesAndHintsInstead) {
    auto& m = make();
    scanFinding({finding("a", Tier::safe, 2 * GB)});
    m.setSelected({});
    CleanFooter f(m);
    // With nothing ticked the press must not open the confirmation; it shakes the footer and swaps
    // the sentence for the firmer hint.
    f.button()->click();
    EXPECT_FALSE(m.confirming());
    EXPECT_TRUE(f.nudge());
    EXPECT_EQ(f.shakes(), 1);
    EXPECT_EQ(f.sentence(), "Tick something in the list first");
    Timeline::shared().advance(0.2);
    EXPECT_NE(f.shakeOffset(), 0.0);
    Timeline::shared().advance(0.8);  // 1 s after the first press
    // A second press while the first is still recent counts as a shake of its own.
    f.button()->click();
    EXPECT_EQ(f.shakes(), 2);
    Timeline::shared().advance(0.85);  // 1.85 s after the first
    // The hint goes away by itself, with no tick needed, and both the sentence and the footer's
    // position return to rest.
    EXPECT_FALSE(f.nudge());
    EXPECT_EQ(f.sentence(), "Tick what you want gone");
    EXPECT_EQ(f.shakeOffset(), 0.0);

    m.setSelected({"a"});
    EXPECT_EQ(f.headline(), "2.0 GB ticked");
    // The same button opens the confirmation once there is something to free.
    f.button()->click();
    EXPECT_TRUE(m.confirming());
}

TEST_F(HeaderTest, ReturnBelongsToTheTopLayerOnly) {
    auto& m = make();
    // Asked of the model alone, without a footer, so the rule can be checked apart from the
    // shortcut that follows it.
    EXPECT_TRUE(CleanFooter::ownsReturn(m));
    CleanFooter f(m);
    EXPECT_TRUE(f.returnKey()->isEnabled());
    // Left at its defaults: having a summary at all is what puts the sheet on top, whatever it
    // says.
    CleanSummary s;
    m.setCleanSummary(s);  // the sheet is over the tab: its Done takes Return
    EXPECT_FALSE(CleanFooter::ownsReturn(m));
    // The shortcut follows the model's change on its own. If two enabled shortcuts shared Return
    // in one window, Qt would report the key as ambiguous and trigger neither as usual.
    EXPECT_FALSE(f.returnKey()->isEnabled());
    m.setCleanSummary(std::nullopt);
    // The confirmation is the other layer that takes Return. Each is tested with the other one
    // absent, so both conditions are proved separately, and closing it gives the key back to the
    // footer.
    m.setConfirming(true);
    EXPECT_FALSE(f.returnKey()->isEnabled());
    m.setConfirming(false);
    EXPECT_TRUE(f.returnKey()->isEnabled());
}

}  // namespace
}  // namespace kestrova
