#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "core/FS.h"
#include "engine/cleanup/Remover.h"
#include "ui/clean/CleanFooter.h"
#include "ui/clean/CleanSheet.h"
#include "ui/clean/CleanView.h"
#include "ui/clean/ReportBanner.h"
#include "ui/design/Buttons.h"
#include "ui/window/ConfirmModal.h"

namespace kestrova {
namespace {

// The real remover in a dry run over the fixture home: nothing is touched.
struct DryRemover final : FindingsRemover {
    Remover::Options options() {
        Remover::Options o;
        o.dryRun = DryRunSetting{true, false, [](double) {}};
        return o;
    }
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return Remover::order(std::move(items)); }
    RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress& progress) override {
        return Remover::run(items, progress, options());
    }
    std::optional<std::string> emptyTrash() override { return Remover::emptyTrash(options()); }
    TrashOutcome trash(const std::string&) override { return {}; }
    std::optional<std::string> putBack(const std::string&, const std::string&) override { return std::nullopt; }
};

// Removal allowed inside the fixture home for a test.
struct AllowedRootsGuard {
    explicit AllowedRootsGuard(const std::string& root) : saved(Remover::allowedRoots()) {
        Remover::setAllowedRoots({root});
    }
    ~AllowedRootsGuard() { Remover::setAllowedRoots(saved); }
    std::vector<std::string> saved;
};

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
    footer->free();
    ASSERT_TRUE(m.confirming());
    ConfirmModal(m).confirm();
    m.setConfirming(false);
    ASSERT_NE(sheet.running(), nullptr);
    EXPECT_EQ(sheet.running()->title(), "Clearing 5.0 GB");
    executor.finishAll();
    scheduler.advance(AppModel::cleanSettleSeconds);

    ASSERT_NE(sheet.doneFace(), nullptr);
    // The pretended bytes of the deletion count as freed; the Trash-bound file does not.
    EXPECT_EQ(m.cleanSummary()->report.freed, 3 * GB);
    EXPECT_EQ(m.cleanSummary()->report.trashed, 2 * GB);
    EXPECT_TRUE(sheet.doneFace()->sentence().endsWith("2.0 GB is in the Trash until you empty it."));
    EXPECT_TRUE(FS::exists(cache));  // a dry run pretends
    EXPECT_TRUE(FS::exists(download));
    sheet.pressReturn();
    EXPECT_FALSE(m.cleanSummary());
    ASSERT_NE(view.reportBanner(), nullptr);
    EXPECT_EQ(view.reportBanner()->firstLine(), "Freed 3.0 GB");
    EXPECT_EQ(view.reportBanner()->secondLine(), "2.0 GB is in the Trash. Empty it to get that space too.");
}

}  // namespace
}  // namespace kestrova
