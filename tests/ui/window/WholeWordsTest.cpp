#include "app/ModelRules.h"
#include "core/Units.h"
#include "platform/TrashProblems.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/window/SceneFixture.h"
#include "ui/clean/CleanSheet.h"
#include "ui/clean/CleanSums.h"
#include "ui/clean/ReportBanner.h"
#include "ui/design/Buttons.h"
#include "ui/design/Timeline.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/RenderScene.h"
#include "ui/window/ToastView.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cerrno>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// The window at its default size and at the smallest it may take.
const QSize sizes[] = {{1060, 760}, {MainView::minWidth, MainView::minHeight}};

// Failures of moves to the Trash in the words the user reads, the longest
// first; with names as long as files in Downloads get.
std::vector<std::string> notMoved(std::size_t count, bool longNames = false) {
    const struct {
        const char* name;
        int err;
    } moves[] = {
        {"locked-backups", EACCES},   {"Old VM images", ENOTCONN},     {"fedora-39-netinst.iso", EPERM},
        {"Screen recordings", EROFS}, {"Downloads from 2023", ENOSPC},
    };
    const std::string tail =
        " - screen recording of the planning meeting with the whole team, uncut original.mov";
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) {
        const std::string name = moves[k].name + (longNames ? tail : std::string());
        out.push_back(name + ": " + TrashProblems::notMoved(name, moves[k].err));
    }
    return out;
}

// A text that changes reaches the window's layout one view further up each
// round of posted events: as many rounds as views are nested.
void settled() {
    for (int round = 0; round < 12; ++round) QCoreApplication::sendPostedEvents();
}

// The view as the window shows it, at pixel ratio 2.
QImage picture(MainView& v) {
    QImage image(v.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    v.render(&image);
    return image;
}

class WholeWordsTest : public test::SceneTest {
public:
    WholeWordsTest() : SceneTest("whole-words") {}

    // The view at `size` with everything moving at rest.
    MainView& shownAt(QSize size) {
        MainView& v = view();
        v.resize(size);
        settled();
        test::flushDeletes();
        Timeline::shared().advance(5);
        settled();
        return v;
    }

    // Every label shown inside `root`: as high as its wrapped text needs and
    // showing all of it, inside `root`'s own box or the list it scrolls in.
    static void expectWhole(QWidget& root) {
        int seen = 0;
        for (const Label* label : root.findChildren<Label*>()) {
            if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
            ++seen;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_TRUE(test::whole(*label));
            if (label->hasHeightForWidth()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            }
            QWidget* holder = &root;
            for (QWidget* w = label->parentWidget(); w && w != &root; w = w->parentWidget())
                if (auto* list = qobject_cast<QScrollArea*>(w)) holder = list->widget();
            const QRect at(label->mapTo(holder, QPoint(0, 0)), label->size());
            EXPECT_TRUE(holder->rect().contains(at)) << "within what holds it";
        }
        EXPECT_GT(seen, 0);
    }
};

// The result sheet with one, two and five failures of the longest words, at
// the default and the smallest window: every failure has its line, which
// wraps to the lines it needs, the card grows to hold them and stays within the window,
// the title says that nothing moved, and a screen reader reads each line
// whole. Lines that would make the card taller than the smallest window
// holds scroll instead, and the keyboard reaches them then.
// KESTROVA_PICTURES keeps a picture of each.
TEST_F(WholeWordsTest, TheResultSheetShowsEveryFailureLineWhole) {
    const struct {
        std::size_t count;
        bool longNames;
        bool scrolls;
    } cases[] = {{1, false, false}, {2, false, false}, {5, false, true}, {3, true, true}, {5, true, true}};
    for (const auto [count, longNames, scrolls] : cases) {
        // The findings ticked all stayed where they were.
        CleanSummary s;
        s.before = model().disk().available;
        s.report.failures = notMoved(count, longNames);
        s.report.notMoved = int(count);
        for (const auto& line : s.report.failures) {
            CleanItem item;
            item.name = line.substr(0, line.find(':'));
            item.removal = Removal::trash();
            item.tier = Tier::yourCall;
            s.items.push_back(item);
        }
        model().setTab(Tab::clean);
        model().setCleanSummary(s);
        for (QSize size : sizes) {
            const std::string what = std::to_string(count) + (longNames ? "-long" : "");
            SCOPED_TRACE(what + " at " + std::to_string(size.width()));
            MainView& v = shownAt(size);
            ModalLayer* layer = v.layer(MainView::Layer::cleanSheet);
            ASSERT_NE(layer, nullptr);
            auto* sheet = qobject_cast<CleanSheet*>(layer->card());
            ASSERT_NE(sheet, nullptr);
            CleanDone* face = sheet->doneFace();
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->failureTitle(), QString::number(count) + " not moved to the Trash");
            EXPECT_EQ(sheet->height(), sheet->cardHeight()) << "the card holds all it shows";
            EXPECT_TRUE(layer->rect().contains(sheet->geometry())) << "the card stays within the window";
            expectWhole(*sheet);
            QScrollArea* list = face->failureList();
            EXPECT_EQ(list->height() == CleanDone::failureListMax, scrolls);
            EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, scrolls) << "scrolls only when it must";
            EXPECT_EQ(list->focusPolicy() == Qt::TabFocus, scrolls);
            const auto lines = face->failureLines();
            ASSERT_EQ(lines.size(), count) << "every failure named";
            for (std::size_t k = 0; k < lines.size(); ++k) {
                EXPECT_EQ(lines[k], QString::fromStdString(s.report.failures[k]));
                const auto shown = face->findChildren<Label*>();
                const auto label = std::find_if(shown.begin(), shown.end(),
                                                [&](const Label* l) { return l->text() == lines[k]; });
                ASSERT_NE(label, shown.end());
                QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(*label);
                ASSERT_NE(heard, nullptr);
                EXPECT_EQ(heard->text(QAccessible::Name), lines[k]);
            }
            const std::string name = "result-sheet-" + what + "-" + std::to_string(size.width()) + "x" +
                                     std::to_string(size.height());
            test::keepPicture(picture(v), name.c_str());
        }
        model().setCleanSummary(std::nullopt);
        Timeline::shared().advance(5);
        test::flushDeletes();
    }
}

// The banner the clean leaves on the Clean tab says the same, whole beside
// its buttons at the default and the smallest window, with the longest
// title and names, the Trash still to empty or emptied with two of the
// clean's entries kept; its lines, shown on hover, are read out with the
// title, and the bubble shows each whole, set apart from the next.
TEST_F(WholeWordsTest, TheBannerSaysTheSameWhole) {
    const struct {
        const char* what;
        std::int64_t trashed;
        std::optional<Expunged> emptied;
    } cases[] = {
        {"to empty", 2 * GB, std::nullopt},
        {"kept", 0, Expunged{2, 1 * GB, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        CleanReport r;
        r.freed = 3 * GB;
        r.trashed = c.trashed;
        r.emptied = c.emptied;
        r.failures = notMoved(2, true);
        r.failures.push_back("Docker images: not cleared, a disk is mounted there");
        r.failures.push_back("Slack cache: partly cleared, the app is still open");
        r.failures.push_back("Empty Trash: \u201c" + std::string(60, 'x') + ".iso\u201d: Permission denied.");
        r.notMoved = 2;
        r.notRemoved = 1;
        model().setTab(Tab::clean);
        model().setReport(r);
        for (QSize size : sizes) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()));
            MainView& v = shownAt(size);
            auto* banner = v.findChild<ReportBanner*>();
            ASSERT_NE(banner, nullptr);
            EXPECT_EQ(banner->failures(), CleanSums::failureTitle(r));
            EXPECT_EQ(banner->emptyTrash()->isVisible(), c.trashed > 0);
            expectWhole(*banner);
            const auto labels = banner->findChildren<Label*>();
            const auto title = std::find_if(labels.begin(), labels.end(),
                                            [&](const Label* l) { return l->text() == banner->failures(); });
            ASSERT_NE(title, labels.end());
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(*title);
            ASSERT_NE(heard, nullptr);
            EXPECT_EQ(heard->text(QAccessible::Name), banner->failures());
            for (const auto& line : r.failures)
                EXPECT_TRUE(heard->text(QAccessible::Description).contains(QString::fromStdString(line))) << line;

            // Each entry in lines of whole words, an empty line after it.
            const QStringList shown = Tip::lines(banner->failureTip());
            QStringList entries{QString()};
            for (const QString& line : shown) {
                if (line.isEmpty())
                    entries << QString();
                else
                    entries.back() += (entries.back().isEmpty() ? "" : " ") + line;
            }
            std::vector<std::string> read;
            for (const QString& entry : entries) read.push_back(entry.toStdString());
            EXPECT_EQ(read, r.failures);

            const std::string name = "banner-" + std::string(c.what) + "-" + std::to_string(size.width());
            test::keepPicture(picture(v), name.c_str());
        }
    }
    std::vector<std::string> five = notMoved(5, true);
    five.back() = "Empty Trash: \u201c" + std::string(60, 'x') + ".iso\u201d: Permission denied.";
    const QString text = CleanSums::bannerTip(five);
    const QSizeF size = Tip::bubbleSize(text);
    QImage image((size.toSize() + QSize(24, 24)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter p(&image);
    TipBubble::paint(p, QRectF(QPointF(12, 12), size), text);
    p.end();
    test::keepPicture(image, "banner-tip");
}

// Labels inside `root` that do not show their words whole: a label that
// wraps lower than its lines need or cut to fewer lines, one kept to a line
// that is cut short (a path that elides in its middle aside), or one that
// reaches past a view it lies in (the list a label scrolls in holds it
// whole).
std::vector<std::string> cutLabels(QWidget& root) {
    std::vector<std::string> out;
    for (const Label* label : root.findChildren<Label*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->width() <= 0) continue;
        const std::string what = "\"" + label->text().toStdString() + "\" ";
        if (label->hasHeightForWidth() && label->height() < label->heightForWidth(label->width()))
            out.push_back(what + "lower than its lines");
        if (label->style().maxLines != 1 && !test::whole(*label)) out.push_back(what + "cut short");
        // A path or name that keeps to one line gives up its middle by design.
        if (label->style().maxLines == 1 && label->style().elide != Elide::middle && !test::whole(*label))
            out.push_back(what + "wider than its box");
        QRect at(QPoint(0, 0), label->size());
        for (const QWidget* w = label; w != &root && w->parentWidget(); w = w->parentWidget()) {
            if (qobject_cast<const QScrollArea*>(w->parentWidget()->parentWidget())) break;
            at.translate(w->pos());
            if (!w->parentWidget()->rect().contains(at)) {
                out.push_back(what + "past " + w->parentWidget()->metaObject()->className());
                break;
            }
        }
    }
    return out;
}

// Every state of every screen, at the default and the smallest window, and
// the tray's panel in it: no label is lower than its lines or cut.
class NoWordCutTest : public test::SceneTest, public ::testing::WithParamInterface<std::string> {
protected:
    NoWordCutTest() : SceneTest("no-word-cut") {}
};

TEST_P(NoWordCutTest, InEveryState) {
    for (QSize size : sizes) {
        SCOPED_TRACE(size.width());
        scene = std::make_unique<RenderScene>(tree.folder(std::to_string(size.width())));
        ASSERT_TRUE(scene->apply(GetParam()));
        (void)scene->draw();
        MainView& v = scene->view();
        v.resize(size);
        settled();
        Timeline& timeline = Timeline::shared();
        timeline.setManual(true);
        timeline.advance(10);
        timeline.setManual(false);
        settled();
        EXPECT_EQ(cutLabels(v), std::vector<std::string>{});
        if (!qgetenv("KESTROVA_PICTURES").isEmpty())
            test::keepPicture(picture(v), (GetParam() + "-" + std::to_string(size.width())).c_str());
    }
    Prefs prefs(nullptr);
    const auto shown = panel(prefs);
    EXPECT_EQ(cutLabels(*shown), std::vector<std::string>{}) << "the tray's panel";
}

INSTANTIATE_TEST_SUITE_P(States, NoWordCutTest, ::testing::ValuesIn(RenderScene::states()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// A toast is as tall as its wrapped text, with an action or without, at
// the default and the smallest window.
TEST_F(WholeWordsTest, EveryToastIsAsTallAsItsText) {
    const std::string gnome =
        "Your desktop's restart dialog should be open now. If none is, restart from the desktop's own menu.";
    const std::string trash = "fedora-39-netinst.iso could not go to the Trash: " +
                              TrashProblems::notMoved("fedora-39-netinst.iso", ENOTCONN);
    const struct {
        const char* what;
        std::string text;
        Toast::Kind kind;
        std::optional<std::string> action;
    } cases[] = {
        {"GNOME's unanswered restart", gnome, Toast::Kind::info, std::nullopt},
        {"a move to the Trash that failed", trash, Toast::Kind::problem, std::nullopt},
        {"a long one with an action", trash, Toast::Kind::ok, "Undo"},
        {"a short one", "Caches cleared.", Toast::Kind::ok, std::nullopt},
        {"a home mounted from another host's name",
         ModelRules::homeAway(
             ModelRules::storageHomeAway, "Storage",
             std::pair{std::string("nas.local:/export/alice"), std::string("nas:/export/alice")}),
         Toast::Kind::problem, std::nullopt},
    };
    for (const auto& c : cases) {
        for (QSize size : sizes) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(size.width()));
            if (c.action)
                model().say(c.text, c.kind, *c.action, [] {});
            else
                model().say(c.text, c.kind);
            MainView& v = shownAt(size);
            ToastView* toast = v.toast();
            ASSERT_NE(toast, nullptr);
            EXPECT_LE(toast->width(), ToastView::maxWidth);
            expectWhole(*toast);
            const std::string name = std::string("toast-") + (c.kind == Toast::Kind::info ? "note-" : "") +
                                     std::to_string(&c - cases) + "-" + std::to_string(size.width());
            test::keepPicture(picture(v), name.c_str());
            model().setToast(std::nullopt);
            Timeline::shared().advance(5);
            test::flushDeletes();
        }
    }
}

}  // namespace
}  // namespace kestrova
