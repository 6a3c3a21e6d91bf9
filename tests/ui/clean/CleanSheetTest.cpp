#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/clean/CleanSheet.h"
#include "ui/clean/CleanSums.h"
#include "ui/clean/CleanView.h"
#include "ui/clean/ReportBanner.h"
#include "ui/design/Buttons.h"
#include "ui/design/Curve.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <tuple>

namespace kestrova {
namespace {

using test::finding;
using RS = CleanSums::RowState;

CleanProgress progress(int count, int done) {
    CleanProgress p;
    for (int k = 0; k < count; ++k) p.items.push_back(finding("f" + std::to_string(k), Tier::safe, 1 * GB));
    p.total = count;
    p.done = done;
    p.label = done < count ? p.items[std::size_t(done)].name : std::string();
    return p;
}

class SheetTest : public test::CleanModelTest {
protected:
    void SetUp() override { test::designApp(); }
    void TearDown() override { test::flushDeletes(); }
    static void settle() { Timeline::shared().advance(3); }
};

TEST(SheetRulesTest, RowStatesAndPosition) {
    struct Case {
        int index, done;
        RS state;
    };
    for (const auto& c : {Case{0, 2, RS::handled}, Case{2, 2, RS::current}, Case{3, 2, RS::waiting},
                          Case{4, 5, RS::handled}})  // done = total: all handled
        EXPECT_EQ(CleanSums::rowState(c.index, c.done), c.state) << c.index << " " << c.done;
    EXPECT_EQ(CleanSums::position(0, 12), 1);
    EXPECT_EQ(CleanSums::position(11, 12), 12);
    EXPECT_EQ(CleanSums::position(12, 12), 12);
}

TEST(SheetRulesTest, StatusLineFinishesUpAtTheEndAndForAnEmptyName) {
    EXPECT_EQ(CleanSums::statusLine(progress(12, 2)), "3 of 12, f2");
    EXPECT_EQ(CleanSums::statusLine(progress(12, 12)), "12 of 12, finishing up");
    EXPECT_EQ(CleanSums::statusLine(progress(1, 1)), "1 of 1, finishing up");
    auto unnamed = progress(3, 1);
    unnamed.label.clear();
    EXPECT_EQ(CleanSums::statusLine(unnamed), "2 of 3, finishing up");
    EXPECT_EQ(CleanSums::titleBytes(progress(3, 0).items), 3 * GB);
}

TEST(SheetRulesTest, ScrollsOnlyOnAChangeBeforeTheEnd) {
    EXPECT_EQ(CleanSums::scrollTarget(std::nullopt, 4, 12), std::nullopt);  // first show
    EXPECT_EQ(CleanSums::scrollTarget(4, 4, 12), std::nullopt);
    EXPECT_EQ(CleanSums::scrollTarget(4, 5, 12), 5);
    EXPECT_EQ(CleanSums::scrollTarget(11, 12, 12), std::nullopt);  // all handled
}

TEST_F(SheetTest, RunningFaceCentresTheCurrentRowWhenTheCleanMovesOn) {
    CleanRunning face(progress(20, 8));
    face.resize(416, 400);
    face.show();
    settle();
    EXPECT_EQ(face.title(), "Clearing 20.0 GB");
    EXPECT_EQ(face.status(), "9 of 20, f8");
    EXPECT_EQ(face.list()->height(), CleanRunning::listMax);
    EXPECT_EQ(face.list()->verticalScrollBar()->value(), 0);  // not on first show
    face.setProgress(progress(20, 10));
    settle();
    EXPECT_EQ(face.list()->verticalScrollBar()->value(), face.centredOffset(10));
    EXPECT_GT(face.centredOffset(10), 0);
    const int there = face.list()->verticalScrollBar()->value();
    face.setProgress(progress(20, 20));
    settle();
    EXPECT_EQ(face.list()->verticalScrollBar()->value(), there);
    EXPECT_EQ(face.status(), "20 of 20, finishing up");
}

// A row that changes state moves to its new look: the row on Motion.quick
// when it becomes or stops being the current one, its mark on Motion.bouncy
// when it becomes handled; in the end it looks as a row shown at rest.
TEST_F(SheetTest, RowsChangeStateOnTheirCurves) {
    const auto face = [](int done) {
        auto f = std::make_unique<CleanRunning>(progress(3, done));
        f->resize(416, 300);
        f->show();
        settle();
        return f;
    };
    const auto row = [](CleanRunning& f, int index) {
        const QImage all = f.grab().toImage();
        const QPoint at = f.list()->viewport()->mapTo(&f, QPoint(0, index * CleanRunning::rowHeight));
        return all.copy(QRect(at, QSize(f.list()->viewport()->width(), CleanRunning::rowHeight)));
    };
    auto f = face(0);
    const QImage currentBefore = row(*f, 0), waitingBefore = row(*f, 1);
    f->setProgress(progress(3, 1));
    const double t = 0.05;
    Timeline::shared().advance(t);
    const Curve quick = Curve::of(Motion::quick()), bouncy = Curve::of(Motion::bouncy());
    const auto handled = f->rowChange(0), current = f->rowChange(1);
    ASSERT_TRUE(handled && current);
    EXPECT_NEAR(handled->first, quick.at(t), 1e-9);
    EXPECT_NEAR(handled->second, bouncy.at(t), 1e-9);
    EXPECT_NEAR(current->first, quick.at(t), 1e-9);
    EXPECT_NEAR(current->second, quick.at(t), 1e-9);
    EXPECT_FALSE(f->rowChange(2)) << "still waiting";
    const QImage handledMid = row(*f, 0), currentMid = row(*f, 1);
    settle();
    EXPECT_FALSE(f->rowChange(0) || f->rowChange(1));
    auto rest = face(1);
    EXPECT_EQ(row(*f, 0), row(*rest, 0));
    for (const auto& [what, mid, before, after] :
         {std::tuple{"turning handled", handledMid, currentBefore, row(*rest, 0)},
          std::tuple{"turning current", currentMid, waitingBefore, row(*rest, 1)}}) {
        SCOPED_TRACE(what);
        EXPECT_NE(mid, before);
        EXPECT_NE(mid, after);
    }
}

// ---- Result

CleanSummary summary(std::int64_t freed, std::int64_t trashed, std::vector<Tier> tiers) {
    CleanSummary s;
    s.before = 40 * GB;
    s.report.freed = freed;
    s.report.trashed = trashed;
    s.report.removedCount = int(tiers.size());
    for (std::size_t k = 0; k < tiers.size(); ++k) s.items.push_back(finding("i" + std::to_string(k), tiers[k], GB));
    return s;
}

QString sentenceOf(const CleanSummary& s, std::int64_t freeNow) {
    return CleanSums::resultSentence(s, s.report, freeNow);
}

TEST(ResultRulesTest, Sentences) {
    EXPECT_EQ(sentenceOf(summary(5 * GB, 2 * GB, {Tier::safe}), 50 * GB),
              "You have 50.0 GB free now. 2.0 GB is in the Trash until you empty it.");
    EXPECT_EQ(sentenceOf(summary(5 * GB, 0, {Tier::safe, Tier::safe}), 50 * GB),
              "You have 50.0 GB free now. Apps refill their caches as you use them.");
    EXPECT_EQ(sentenceOf(summary(5 * GB, 0, {Tier::safe, Tier::rebuildable}), 50 * GB),
              "You have 50.0 GB free now.");
}

TEST(ResultRulesTest, DryRunFreeNowAndTheBar) {
    const auto s = summary(3 * GB, 0, {Tier::safe});
    EXPECT_EQ(CleanSums::freeNow(s, s.report, 40 * GB, true), 43 * GB);
    EXPECT_EQ(CleanSums::freeNow(s, s.report, 41 * GB, false), 41 * GB);
    const auto bar = CleanSums::freeBar(40 * GB, 43 * GB, 100 * GB);
    EXPECT_DOUBLE_EQ(bar.solid, 0.40);
    EXPECT_DOUBLE_EQ(bar.gained, 0.03);  // exactly the pretended bytes
    const auto fell = CleanSums::freeBar(40 * GB, 38 * GB, 100 * GB);
    EXPECT_DOUBLE_EQ(fell.solid, 0.38);
    EXPECT_EQ(fell.gained, 0.0);
    const auto empty = CleanSums::freeBar(0, 5, 0);  // a total of 0 counts as 1 byte
    EXPECT_DOUBLE_EQ(empty.gained, 5.0);
}

// The title says what happened to each failed finding: nothing moved to the
// Trash, nothing removed, or only part removed; the same words for one as
// for many. A line counted as neither went in part.
TEST(ResultRulesTest, TheFailureTitleSaysWhatWentOfEach) {
    const struct {
        int lines, notMoved, notRemoved;
        const char* title;
    } cases[] = {
        {1, 0, 0, "1 not fully removed"},
        {1, 1, 0, "1 not moved to the Trash"},
        {5, 5, 0, "5 not moved to the Trash"},
        {2, 0, 2, "2 not removed"},
        {2, 1, 0, "1 not moved to the Trash, 1 not fully removed"},
        {4, 2, 1, "2 not moved to the Trash, 1 not removed, 1 not fully removed"},
        {1, 3, 2, "1 not moved to the Trash"},  // never more than there are lines
    };
    for (const auto& c : cases) {
        CleanReport r;
        r.failures.assign(std::size_t(c.lines), "x: y");
        r.notMoved = c.notMoved;
        r.notRemoved = c.notRemoved;
        EXPECT_EQ(CleanSums::failureTitle(r), c.title);
    }
}

TEST_F(SheetTest, ResultShowsEveryFailureAndDoneAloneWhenNothingWentToTheTrash) {
    auto& m = make();
    auto s = summary(5 * GB, 0, {Tier::safe});
    for (int k = 0; k < 5; ++k) s.report.failures.push_back("f" + std::to_string(k) + ": busy");
    CleanDone face(m, s);
    settle();
    EXPECT_EQ(face.failureTitle(), "5 not fully removed");
    EXPECT_EQ(face.failureLines(),
              (std::vector<QString>{"f0: busy", "f1: busy", "f2: busy", "f3: busy", "f4: busy"}));
    EXPECT_EQ(face.emptyTrash(), nullptr);
    EXPECT_EQ(face.counter()->text(), "Freed 5.0 GB");  // counted up to its end
    EXPECT_EQ(face.bar()->caption(), "40.0 GB \u2192 50.0 GB free");

    CleanDone withTrash(m, summary(5 * GB, 2 * GB, {Tier::yourCall}));
    ASSERT_NE(withTrash.emptyTrash(), nullptr);
    EXPECT_EQ(withTrash.emptyTrash()->text(), "Empty Trash, 2.0 GB");
}

// The result sentence wraps as the card's inside allows, never with one
// word alone on its last line, and in no more lines than it needs.
TEST_F(SheetTest, TheResultSentenceLeavesNoWordAloneOnItsLastLine) {
    auto& m = make();
    const double inside = 460 - 2 * 22;
    const struct {
        std::int64_t freed, trashed;
    } cases[] = {{6'200 * MB, 2'140 * MB}, {5 * GB, 2 * GB}, {21'400 * MB, 12'800 * MB}, {900 * MB, 120 * MB},
                 {3'400 * MB, 0}};
    for (const auto& c : cases) {
        CleanDone face(m, summary(c.freed, c.trashed, {Tier::safe, Tier::yourCall}));
        SCOPED_TRACE(face.sentence().toStdString());
        face.setAttribute(Qt::WA_DontShowOnScreen);
        face.resize(int(inside), face.heightForWidth(int(inside)));
        face.show();
        settle();
        static QStringList drawn;
        drawn.clear();
        const auto previous = Typeset::setLineWatcher([](const QString& line) { drawn << line; });
        face.grab();
        Typeset::setLineWatcher(previous);
        // The sentence's lines among everything the face drew.
        QStringList lines;
        for (const QString& line : drawn)
            if (face.sentence().contains(line)) lines << line;
        EXPECT_EQ(lines.join(' '), face.sentence()) << drawn.join(" | ").toStdString();
        TextStyle style = textStyle(13, Weight::regular, Palette::text2);
        style.maxLines = 0;
        EXPECT_EQ(lines.size(), Typeset::lines(style, face.sentence(), inside).size());
        for (const QString& line : lines) EXPECT_TRUE(line.contains(' ')) << "alone: " << line.toStdString();
    }
}

TEST_F(SheetTest, DoneAndTheDimBothClearTheSummary) {
    auto& m = make();
    m.setCleanSummary(summary(5 * GB, 0, {Tier::safe}));
    CleanSheet sheet(m);
    ASSERT_NE(sheet.doneFace(), nullptr);
    EXPECT_EQ(sheet.running(), nullptr);
    sheet.doneFace()->done()->click();
    EXPECT_FALSE(m.cleanSummary());

    m.setCleanProgress(progress(3, 0));
    ASSERT_NE(sheet.running(), nullptr);
    m.setCleanProgress(std::nullopt);
    m.setCleanSummary(summary(5 * GB, 0, {Tier::safe}));
    ASSERT_NE(sheet.doneFace(), nullptr);
    sheet.pressReturn();  // Return under the sheet is Done's
    EXPECT_FALSE(m.cleanSummary());
}

// ---- Banner

TEST_F(SheetTest, BannerLinesFollowTheReport) {
    auto& m = make();
    CleanReport r;
    r.freed = 6 * GB;
    r.trashed = 2 * GB;
    r.failures = {"Slack cache: open"};
    ReportBanner banner(m, r);
    EXPECT_EQ(banner.firstLine(), "Freed 6.0 GB");
    EXPECT_EQ(banner.secondLine(), "2.0 GB is in the Trash. Empty it to get that space too.");
    EXPECT_EQ(banner.failures(), "1 not fully removed");
    EXPECT_FALSE(banner.emptyTrash()->isHidden());
    r.trashed = 0;
    r.failures = {"a: x", "b: y"};
    banner.setReport(r);
    EXPECT_EQ(banner.secondLine(), "You have 50.0 GB free now.");
    EXPECT_EQ(banner.failureTip(), "a: x\n\nb: y");
    EXPECT_TRUE(banner.emptyTrash()->isHidden());
    banner.dismiss()->click();
    EXPECT_FALSE(m.report());
}

TEST_F(SheetTest, EmptyingTheTrashReplacesTheReportNotTheSummary) {
    auto& m = make();
    CleanView view(m);
    auto s = summary(5 * GB, 2 * GB, {Tier::yourCall});
    m.setReport(s.report);
    m.setCleanSummary(s);
    ASSERT_NE(view.reportBanner(), nullptr);
    view.reportBanner()->emptyTrash()->click();
    EXPECT_TRUE(view.reportBanner()->emptyTrash()->isEnabled());  // stays enabled while emptying
    remover.emptied.done = Expunged{1, 2 * GB, 0, 0};
    disk.available = 52'500 * MB;  // another program wrote meanwhile: free space is no measure of what went
    executor.finishAll();
    scheduler.advance(AppModel::trashSettleSeconds);
    ASSERT_TRUE(m.report());
    EXPECT_EQ(m.report()->freed, 7 * GB);
    EXPECT_EQ(view.reportBanner()->firstLine(), "Freed 7.0 GB");
    EXPECT_EQ(view.reportBanner()->secondLine(), "You have 52.5 GB free now.");
    EXPECT_TRUE(view.reportBanner()->emptyTrash()->isHidden());
    EXPECT_EQ(m.cleanSummary()->report.trashed, 2 * GB);  // the sheet's summary is unchanged

    // A failed emptying that removed nothing adds a line and keeps the button.
    auto again = s.report;
    m.setReport(again);
    remover.emptied = TrashEmptied{"the Trash could not be read", {}};
    view.reportBanner()->emptyTrash()->click();
    executor.finishAll();
    scheduler.advance(AppModel::trashSettleSeconds);
    EXPECT_EQ(view.reportBanner()->failures(), "1 not removed");
    EXPECT_FALSE(view.reportBanner()->checked());
    EXPECT_EQ(view.reportBanner()->failureTip(), "Empty Trash: the Trash could not be read");
    EXPECT_FALSE(view.reportBanner()->emptyTrash()->isHidden());
}

// Once the Trash is emptied from the result, the sheet says what the banner
// behind it says: what went, with the new freed total, and what stayed and
// why; its Trash sentence and button go with what they named.
TEST_F(SheetTest, TheSheetSaysWhatEmptyingTheTrashDid) {
    struct Case {
        const char* what;
        TrashEmptied outcome;
        const char* counter;
        const char* sentence;
        const char* banner;
        const char* button;  // the sheet's Empty Trash label, "" when it goes
        const char* failure;
        const char* title = "";  // the failures' title, on the sheet and the banner
        bool checked = true;     // the green check, where everything went
        std::int64_t cleaned = 5 * GB;  // what the clean freed before the emptying
    };
    const Case cases[] = {
        {"every entry went", {std::nullopt, Expunged{3, 2 * GB, 0, 0}}, "Freed 7.0 GB", "You have 52.5 GB free now.",
         "You have 52.5 GB free now.", "", ""},
        // Replaced by another file, or the same file whose record another
        // program saved again: either way it has changed.
        {"one had changed and stayed", {std::nullopt, Expunged{2, 1'500 * MB, 1, 0}}, "Freed 6.5 GB",
         "You have 52.5 GB free now. 1 item stayed in the Trash: it has changed since this clean.",
         "You have 52.5 GB free now. 1 item stayed in the Trash: it has changed since this clean.", "", "", "",
         false},
        {"none was the clean's any more", {std::nullopt, Expunged{0, 0, 3, 0}}, "Freed 5.0 GB",
         "You have 52.5 GB free now. Nothing was emptied. 3 items stayed in the Trash: they have changed since this "
         "clean.",
         "You have 52.5 GB free now. Nothing was emptied. 3 items stayed in the Trash: they have changed since this "
         "clean.",
         "", "", "", false},
        // Of a clean that only moved to the Trash: nothing at all went.
        {"none was the clean's any more, nothing else freed", {std::nullopt, Expunged{0, 0, 2, 0}},
         "Nothing was emptied",
         "You have 52.5 GB free now. 2 items stayed in the Trash: they have changed since this clean.",
         "You have 52.5 GB free now. 2 items stayed in the Trash: they have changed since this clean.", "", "", "",
         false, 0},
        {"one could not be told apart", {std::nullopt, Expunged{1, 1 * GB, 0, 0, 1}}, "Freed 6.0 GB",
         "You have 52.5 GB free now. 1 item stayed in the Trash: Kestrova could not tell it apart from another one.",
         "You have 52.5 GB free now. 1 item stayed in the Trash: Kestrova could not tell it apart from another one.",
         "", "", "", false},
        // One read on a home that did not answer is said as such, not as changed.
        {"one had changed, one could not be told apart", {std::nullopt, Expunged{1, 1 * GB, 1, 0, 1}},
         "Freed 6.0 GB",
         "You have 52.5 GB free now. 1 item stayed in the Trash: it has changed since this clean. 1 item stayed in "
         "the Trash: Kestrova could not tell it apart from another one.",
         "You have 52.5 GB free now. 1 item stayed in the Trash: it has changed since this clean. 1 item stayed in "
         "the Trash: Kestrova could not tell it apart from another one.",
         "", "", "", false},
        {"all had gone already", {std::nullopt, Expunged{0, 0, 0, 3}}, "Freed 5.0 GB",
         "You have 52.5 GB free now. Nothing was left to empty: this clean\u2019s items had already left the Trash.",
         "You have 52.5 GB free now. Nothing was left to empty: this clean\u2019s items had already left the Trash.",
         "", ""},
        // The counter adds what went; the Trash figures give what is still there.
        {"it failed part-way", {"files/a: Permission denied.", Expunged{1, 1 * GB, 0, 0}}, "Freed 6.0 GB",
         "You have 52.5 GB free now. 1.0 GB is in the Trash until you empty it.",
         "1.0 GB is in the Trash. Empty it to get that space too.", "Empty Trash, 1.0 GB",
         "Empty Trash: files/a: Permission denied.", "1 not fully removed", false},
        // Nothing went: the emptying stopped at the Trash itself.
        {"it failed on a read-only disk",
         {"the disk the Trash is on is read-only. Once that disk can be written, try again.", Expunged{}},
         "Freed 5.0 GB",
         "You have 52.5 GB free now. 2.0 GB is in the Trash until you empty it.",
         "2.0 GB is in the Trash. Empty it to get that space too.", "Empty Trash, 2.0 GB",
         "Empty Trash: the disk the Trash is on is read-only. Once that disk can be written, try again.",
         "1 not removed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk.available = 50 * GB;
        auto& m = make();
        CleanView view(m);
        CleanSheet sheet(m);
        auto s = summary(c.cleaned, 2 * GB, {Tier::yourCall});
        m.setReport(s.report);
        m.setCleanSummary(s);
        CleanDone* face = sheet.doneFace();
        ASSERT_NE(face, nullptr);
        settle();
        ASSERT_NE(face->emptyTrash(), nullptr);
        EXPECT_EQ(face->sentence(), "You have 50.0 GB free now. 2.0 GB is in the Trash until you empty it.");

        remover.emptied = c.outcome;
        face->emptyTrash()->click();
        EXPECT_EQ(face->emptyTrash()->text(), "Emptying the Trash");
        disk.available = 52'500 * MB;
        executor.finishAll();
        scheduler.advance(AppModel::trashSettleSeconds);
        settle();

        EXPECT_EQ(face->counter()->text(), c.counter);
        EXPECT_EQ(view.reportBanner()->firstLine(), c.counter);
        EXPECT_EQ(face->sentence(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(view.reportBanner()->secondLine(), QString::fromUtf8(c.banner));
        EXPECT_EQ(face->emptyTrash() ? face->emptyTrash()->text() : QString(), c.button);
        EXPECT_EQ(view.reportBanner()->emptyTrash()->isHidden(), !*c.button);
        EXPECT_EQ(face->done()->fullWidth(), !*c.button);
        // One failure line, one title, in the sheet and on the banner; the
        // green check only where everything went.
        EXPECT_EQ(face->failureTitle(), c.title);
        EXPECT_EQ(view.reportBanner()->failures(), c.title);
        EXPECT_EQ(face->failureLines(), *c.failure ? std::vector<QString>{c.failure} : std::vector<QString>{});
        EXPECT_EQ(face->checked(), c.checked);
        EXPECT_EQ(view.reportBanner()->checked(), c.checked);
        // Spoken as it reads now, not as the clean ended.
        EXPECT_EQ(face->accessibleName(),
                  QString(c.counter) + ", " + face->sentence() + (*c.title ? QString(", ") + c.title : QString()));
        m.setCleanSummary(std::nullopt);
        test::flushDeletes();
    }
}

}  // namespace
}  // namespace kestrova
