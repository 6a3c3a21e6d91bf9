#include "tests/ui/window/SceneFixture.h"
#include "ui/design/Timeline.h"
#include "ui/design/Typeset.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <string>

namespace kestrova {
namespace {

// The lines a picture draws, as the design system sets them.
QStringList& drawn() {
    static QStringList lines;
    return lines;
}
void record(const QString& line) { drawn() << line; }

struct WatchLines {
    WatchLines() {
        drawn().clear();
        previous = Typeset::setLineWatcher(&record);
    }
    ~WatchLines() { Typeset::setLineWatcher(previous); }
    Typeset::LineWatcher previous;
};

// The names of everything a screen reader finds showing under `iface`.
void names(QAccessibleInterface* iface, QStringList& out, int depth = 0) {
    // As a screen reader sees it over the bus: what is off screen does not show.
    if (!iface || depth > 60 || iface->state().invisible || iface->state().offscreen) return;
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty()) out << name;
    // The buttons of an element read as one are its actions, by their words.
    if (QAccessibleActionInterface* actions = iface->actionInterface())
        for (const QString& action : actions->actionNames())
            if (action != QAccessibleActionInterface::pressAction() &&
                action != QAccessibleActionInterface::toggleAction() &&
                action != QAccessibleActionInterface::setFocusAction())
                out << action;
    for (int i = 0; i < iface->childCount(); ++i) names(iface->child(i), out, depth + 1);
}

// The drawn lines no accessible name holds. A line cut short is checked by
// the parts its ellipsis leaves; marks without a letter or digit (a "·",
// the "•••" of a figure still coming) say nothing to read.
QStringList unread(const QStringList& lines, const QStringList& named) {
    QStringList missing;
    for (const QString& line : lines) {
        bool ok = true;
        for (const QString& part : line.split(QChar(0x2026))) {
            const QString t = part.trimmed();
            if (std::none_of(t.begin(), t.end(), [](QChar c) { return c.isLetterOrNumber(); })) continue;
            const bool found = std::any_of(named.begin(), named.end(),
                                           [&](const QString& n) { return n.contains(t, Qt::CaseInsensitive); });
            ok = ok && found;
        }
        if (!ok && !missing.contains(line)) missing << line;
    }
    return missing;
}

class ReadsEveryTextTest : public test::SceneTest, public ::testing::WithParamInterface<const char*> {
protected:
    ReadsEveryTextTest() : SceneTest("reads") {}
};

// Every text the window draws in a state is the name of something a screen
// reader finds there, or part of one: headlines, figures, chips, rows, chart
// labels and buttons alike.
TEST_P(ReadsEveryTextTest, WindowNamesEveryTextItDraws) {
    ASSERT_TRUE(scene->apply(GetParam()));
    QStringList lines, named;
    {
        WatchLines watch;
        (void)scene->draw();
        lines = drawn();
        // Read at the moment of the picture: a figure counting up moves on.
        names(QAccessible::queryAccessibleInterface(&scene->view()), named);
    }
    ASSERT_FALSE(lines.isEmpty());
    // A figure rolling to its new value still draws the old one on its way
    // out; the name already says the new.
    for (const Label* l : scene->view().findChildren<Label*>())
        if (l->transitionProgress() < 1) named << l->previousText();
    EXPECT_EQ(unread(lines, named), QStringList{}) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(States, ReadsEveryTextTest,
                         ::testing::Values("home-hero-cpu", "home-hero-armed", "home-all-clear",
                                           "home-panels", "home-checking-measuring", "clean-idle",
                                           "clean-expanded", "clean-all-ticked", "clean-banner-failures",
                                           "storage-never", "storage-partial", "storage-open",
                                           "storage-files", "speed-busy", "speed-memory", "speed-clear",
                                           "week-forecast", "week-past-day", "week-not-filling", "week-first",
                                           "week-measuring", "projects-full", "projects-armed",
                                           "projects-waiting", "toast-action"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

class PanelReadsEveryTextTest : public test::SceneTest {
protected:
    PanelReadsEveryTextTest() : SceneTest("panel-reads") {}
};

// The tray's panel, every section shown, on a scene with a slow app and
// findings.
TEST_F(PanelReadsEveryTextTest, PanelNamesEveryTextItDraws) {
    ASSERT_TRUE(scene->apply("home-hero-cpu"));
    Prefs prefs(nullptr);
    const auto shown = this->panel(prefs);
    MenuBarView& panel = *shown;
    QStringList lines;
    {
        WatchLines watch;
        QImage image(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        panel.render(&image);
        lines = drawn();
    }
    ASSERT_FALSE(lines.isEmpty());
    QStringList named;
    names(QAccessible::queryAccessibleInterface(&panel), named);
    EXPECT_EQ(unread(lines, named), QStringList{});
}

}  // namespace
}  // namespace kestrova
