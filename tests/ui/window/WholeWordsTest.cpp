#include "core/Units.h"
#include "platform/TrashProblems.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/window/SceneFixture.h"
#include "ui/clean/CleanSheet.h"
#include "ui/clean/ReportBanner.h"
#include "ui/design/Typeset.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/ToastView.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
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

class WholeWordsTest : public test::SceneTest {
public:
    WholeWordsTest() : SceneTest("whole-words") {}

    // The view at `size` with everything moving at rest.
    MainView& shownAt(QSize size) {
        MainView& v = view();
        v.resize(size);
        QCoreApplication::sendPostedEvents();
        test::flushDeletes();
        Timeline::shared().advance(5);
        QCoreApplication::sendPostedEvents();
        return v;
    }

    // The view as the window shows it, at pixel ratio 2.
    static QImage picture(MainView& v) {
        QImage image(v.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        v.render(&image);
        return image;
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
// the default and the smallest window: every failure line wraps to the
// lines it needs, the card grows to hold them and stays within the window,
// the title says that nothing moved, and a screen reader reads each line
// whole. Lines that would make the card taller than the smallest window
// holds scroll instead, and the keyboard reaches them then.
// KESTROVA_PICTURES keeps a picture of each.
TEST_F(WholeWordsTest, TheResultSheetShowsEveryFailureLineWhole) {
    const struct {
        std::size_t count;
        bool longNames;
    } cases[] = {{1, false}, {2, false}, {5, false}, {3, true}};
    for (const auto [count, longNames] : cases) {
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
            EXPECT_EQ(list->height() == CleanDone::failureListMax, longNames);
            EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, longNames) << "scrolls only when it must";
            EXPECT_EQ(list->focusPolicy() == Qt::TabFocus, longNames);
            const auto lines = face->failureLines();
            ASSERT_EQ(lines.size(), std::min<std::size_t>(count, CleanSums::failureLines));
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
// title; its lines, shown on hover, are read out with the title.
TEST_F(WholeWordsTest, TheBannerSaysTheSameWhole) {
    CleanReport r;
    r.freed = 3 * GB;
    r.trashed = 2 * GB;
    r.failures = notMoved(2);
    r.failures.push_back("Docker images: not cleared, a disk is mounted there");
    r.failures.push_back("Slack cache: partly cleared, the app is still open");
    r.notMoved = 2;
    r.notRemoved = 1;
    model().setTab(Tab::clean);
    model().setReport(r);
    for (QSize size : sizes) {
        SCOPED_TRACE(size.width());
        MainView& v = shownAt(size);
        auto* banner = v.findChild<ReportBanner*>();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->failures(), "2 not moved to the Trash, 1 not removed, 1 not fully removed");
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
        const std::string name = "banner-" + std::to_string(size.width());
        test::keepPicture(picture(v), name.c_str());
    }
}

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
