/*
 * Runs the cleaning flow from ticked findings to the shown result against a remover in dry-run
 * mode. scanFinding and setSelected fill the model, ConfirmModal starts the run,
 * executor.finishAll completes the queued work, and advancing the scheduler by the settle time
 * lets the summary appear. The views share nothing but the model, so each stage is read from what
 * they show after it changes. In both tests cleaner and dryRun are set before make() hands out the
 * model.
 */
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "app/Monitor.h"
#include "core/FS.h"
#include "engine/monitor/ProbeSource.h"
#include "engine/cleanup/Remover.h"
#include "ui/clean/CleanFooter.h"
#include "ui/clean/CleanSheet.h"
#include "ui/clean/CleanView.h"
#include "ui/clean/ReportBanner.h"
#include "ui/design/Buttons.h"
#include "ui/design/SparkleBurst.h"
#include "ui/window/ConfirmModal.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"

#include <QApplication>

namespace kestrova {
namespace {

// The real remover in a dry run over the fixture home: nothing is touched.
struct DryRemover final : FindingsRemover {
    // Built afresh for each call, so run and emptyTrash work under the same dry-run setting and
    // nothing carries over between them.
    Remover::Options options() {
        Remover::Options o;
        o.dryRun = DryRunSetting{true, false, [](double) {}};
        return o;
    }
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return Remover::order(std::move(items)); }
    RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress& progress) override {
        return Remover::run(items, progress, options());
    }
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries) override {
        return Remover::emptyTrash(entries, options());
    }
    // Answers with a default outcome, and putBack below with no message; neither reaches a file.
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
};

// Gives the monitor a machine with nothing running and nothing left over, so the window test does
// not depend on the processes of the host.
struct NoProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

// Removal allowed inside the fixture home for a test.
struct AllowedRootsGuard {
    // The old roots are copied in the initialiser, which runs before the body replaces them; read
    // any later, the copy would hold the test's own root.
    explicit AllowedRootsGuard(const std::string& root) : saved(Remover::allowedRoots()) {
        Remover::setAllowedRoots({root});
    }
    // Runs on an early return too, so a failed ASSERT in a test does not leave its roots in force
    // for the next one.
    ~AllowedRootsGuard() { Remover::setAllowedRoots(saved); }
    std::vector<std::string> saved;
};

// The deferred deletions are flushed in TearDown, which runs once the locals of the test body, its
// widgets among them, are gone.
class CleanFlowTest : public test::CleanModelTest {
protected:
    void SetUp() override { test::designApp(); }
    void TearDown() override { test::flushDeletes(); }
};

TEST_F(CleanFlowTest, DryRunFromFreeThroughTheSheetToTheBanner) {
    DryRemover dry;
    cleaner = &dry;
    dryRun = true;
    auto& m = make();
    const std::string cache = tree.file("home/.cache/thing/blob", 1000);
    const std::string download = tree.file("home/Downloads/big.iso", 1000);
    const AllowedRootsGuard guard{tree.folder("home")};
    // The findings claim gigabytes while the files behind them are tiny: the sums expected below
    // come from these claimed sizes, not from the disk.
    auto a = test::finding("cache", Tier::safe, 3 * GB);
    a.paths = {tree.folder("home/.cache/thing")};
    auto t = test::finding("iso", Tier::yourCall, 2 * GB);
    t.paths = {download};
    t.removal = Removal::trash();
    scanFinding({a, t});
    m.setSelected({"cache", "iso"});

    CleanView view(m);
    CleanSheet sheet(m);
    auto* footer = view.findChild<CleanFooter*>();
    ASSERT_NE(footer, nullptr);
    // Freeing only opens the confirmation; nothing runs until that is confirmed.
    footer->free();
    ASSERT_TRUE(m.confirming());
    // The modal is a temporary and is gone after this statement, while the run it started lives on
    // in the model, where the sheet finds it. The title then counts both findings, 3 + 2 = 5 GB,
    // whether they are deleted or go to the Trash.
    ConfirmModal(m).confirm();
    m.setConfirming(false);
    ASSERT_NE(sheet.running(), nullptr);
    EXPECT_EQ(sheet.running()->title(), "Clearing 5.0 GB");
    // Finishing the work is not enough: the result shows after the settle time, which passes only
    // when the scheduler is advanced by hand.
    executor.finishAll();
    scheduler.advance(AppModel::cleanSettleSeconds);

    ASSERT_NE(sheet.doneFace(), nullptr);
    // The pretended bytes of the deletion count as freed; the Trash-bound file does not.
    EXPECT_EQ(m.cleanSummary()->report.freed, 3 * GB);
    EXPECT_EQ(m.cleanSummary()->report.trashed, 2 * GB);
    EXPECT_TRUE(sheet.doneFace()->sentence().endsWith("2.0 GB is in the Trash until you empty it."));
    EXPECT_TRUE(FS::exists(cache));  // a dry run pretends
    EXPECT_TRUE(FS::exists(download));
    // Dismissing the result clears the summary, and the same two sums then move to the banner in
    // the view behind.
    sheet.pressReturn();
    EXPECT_FALSE(m.cleanSummary());
    ASSERT_NE(view.reportBanner(), nullptr);
    EXPECT_EQ(view.reportBanner()->firstLine(), "Freed 3.0 GB");
    EXPECT_EQ(view.reportBanner()->secondLine(), "2.0 GB is in the Trash. Empty it to get that space too.");
}

// The window's clean sheet is one card from the first finding to the result:
// the layer is never taken down in between and no second one rises.
TEST_F(CleanFlowTest, TheWindowsSheetTurnsToItsResultInPlace) {
    DryRemover dry;
    cleaner = &dry;
    dryRun = true;
    auto& m = make();
    const AllowedRootsGuard guard{tree.folder("home")};
    tree.file("home/.cache/thing/blob", 1000);
    auto a = test::finding("cache", Tier::safe, 3 * GB);
    a.paths = {tree.folder("home/.cache/thing")};
    scanFinding({a});
    m.setSelected({"cache"});

    NoProbes probes;
    Monitor mon{clock, nullptr, nullptr, probes};
    MainView window(m, mon, clock);
    // Qt treats the window as shown, so it is laid out, visible to isVisible and can be grabbed,
    // without appearing on a desktop.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1060, 760);
    window.show();
    ConfirmModal(m).confirm();
    QApplication::processEvents();
    // Moves the animations on by a second before the running card is measured.
    Timeline::shared().advance(1);
    ModalLayer* layer = window.layer(MainView::Layer::cleanSheet);
    ASSERT_NE(layer, nullptr);
    auto* sheet = qobject_cast<CleanSheet*>(layer->card());
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->running(), nullptr);
    const int runningHeight = sheet->height();

    // Notes the layer at every change the model signals. Comparing only before and after would
    // miss a sheet that was taken down for a moment. It has to be connected before the work
    // finishes.
    std::vector<ModalLayer*> seen;
    QObject::connect(&m, &AppModel::changed, &window,
                     [&] { seen.push_back(window.layer(MainView::Layer::cleanSheet)); });
    executor.finishAll();
    scheduler.advance(AppModel::cleanSettleSeconds);
    ASSERT_TRUE(m.cleanSummary());
    ASSERT_FALSE(m.cleanProgress());
    // Without a recorded change the loop below would pass having checked nothing.
    ASSERT_FALSE(seen.empty());
    for (ModalLayer* l : seen) EXPECT_EQ(l, layer);
    EXPECT_EQ(window.layer(MainView::Layer::cleanSheet), layer);
    EXPECT_EQ(layer->card(), sheet);
    ASSERT_NE(sheet->doneFace(), nullptr);
    EXPECT_EQ(sheet->running(), nullptr);

    // Mid-flight the burst's stars fly out past the card's edge, under the
    // card's texts; the badge keeps its height.
    Timeline::shared().advance(0.35);
    QApplication::processEvents();
    ASSERT_NE(sheet->burst(), nullptr);
    EXPECT_TRUE(sheet->burst()->fired());
    const QWidget* spill = sheet->burst()->spill();
    ASSERT_NE(spill, nullptr);
    EXPECT_TRUE(spill->isVisible());
    // The burst's whole frame around the badge, not cut at the card.
    const QRect spilled(spill->mapTo(&window, QPoint()), spill->size());
    const QWidget* badge = sheet->doneFace()->badge();
    // Half the side of the burst's square frame, measured from the badge's centre. If the overflow
    // were 40, the reach would be 125 and the frame 250 by 250.
    const int reach = 85 + int(SparkleBurst::overflow());
    EXPECT_EQ(spilled.size(), QSize(2 * reach, 2 * reach));
    // Two pixels of slack, as QRect::center rounds to whole pixels for each rectangle.
    EXPECT_LE((spilled.center() - badge->mapTo(&window, badge->rect().center())).manhattanLength(), 2);
    const QRect cardAt(sheet->mapTo(&window, QPoint()), sheet->size());
    // Tests a point 20 pixels above the middle of the card's top edge. The visible region is
    // clipped by the parents, so this fails if the card, or another ancestor, cuts the burst off.
    EXPECT_TRUE(spill->visibleRegion().contains(spill->mapFrom(&window, QPoint(cardAt.center().x(), cardAt.top() - 20))));
    EXPECT_EQ(badge->height(), 76);
    const QImage flying = window.grab().toImage();
    test::keepPicture(flying, "clean-result-burst");
    Timeline::shared().advance(2);
    QApplication::processEvents();
    const QImage after = window.grab().toImage();
    const double dpr = flying.devicePixelRatio();
    const QRect card = QRect(sheet->mapTo(&window, QPoint()), sheet->size());
    // The grabbed pictures are in device pixels and the widget geometry is not, hence the factor.
    // The strip starts 60 above the card and is 55 high, so it stops 5 short of the edge and
    // leaves the card itself out of the comparison.
    const QRect above(card.left() * dpr, (card.top() - 60) * dpr, card.width() * dpr, 55 * dpr);
    EXPECT_GT(test::maxDifference(flying.copy(above), after.copy(above)), 20) << "stars past the card's top edge";

    QApplication::processEvents();
    // Widgets given to deleteLater still count as children until their deletion is delivered, so
    // the counts below need this flush first.
    test::flushDeletes();
    EXPECT_EQ(window.findChildren<ModalLayer*>().size(), 1u);
    EXPECT_EQ(window.findChildren<CleanSheet*>().size(), 1u);
    EXPECT_TRUE(sheet->findChildren<CleanRunning*>().empty());  // the running face has faded away
    // The card took its result's height and stays centred.
    EXPECT_NE(sheet->height(), runningHeight);
    EXPECT_EQ(sheet->geometry(), layer->cardRect());
}

}  // namespace
}  // namespace kestrova
