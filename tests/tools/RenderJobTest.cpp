#include "core/FS.h"
#include "core/Rendering.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ForeignWords.h"
#include "tests/support/ScopedTz.h"
#include "tools/InstallerBackground.h"
#include "tools/Render.h"
#include "ui/design/Theme.h"
#include "ui/design/Typeset.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// The screens need an application; the offscreen platform needs no display.
QApplication& app() {
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tools_tests";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        Theme::install(*made);
        return made;
    }();
    return *a;
}

// --render shows this machine's real data: its dates fall in the machine's
// own zone and its numbers follow the machine's locale. Only the snapshot
// harness pins UTC and en_US.
TEST(RenderJob, KeepsTheMachinesZoneAndLocale) {
    app();
    test::ScopedTz tokyo("JST-9");
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Tools::RenderJob::prepare();
    EXPECT_TRUE(Tools::rendering);
    const char* tz = std::getenv("TZ");
    EXPECT_STREQ(tz, "JST-9");
    // 20:00 UTC is 05:00 the next morning in Tokyo: "yesterday" there.
    const std::time_t at = 1'805'313'600;  // Wednesday 17 March 2027, 20:00 UTC
    std::tm local{};
    ASSERT_TRUE(::localtime_r(&at, &local));
    EXPECT_EQ(local.tm_hour, 5);
    EXPECT_EQ(local.tm_mday, 18);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    QLocale::setDefault(before);
    Tools::rendering = false;
}

// The ticks of --render are those of a first scan, and drawing the screens
// before clean.png (and clean.png itself) changes none of them: a locked
// finding that is on by default stays unticked.
TEST(RenderJob, ALockedDefaultOnFindingStaysUntickedInTheCleanPicture) {
    app();
    RenderScene::prepareProcess();
    test::FakeTree t("render-job");
    RenderScene scene(t.path());
    auto findings = SceneFixtures::findings();
    ASSERT_GE(findings.size(), 3u);
    for (auto& f : findings) f.defaultOn = false;
    findings[0].defaultOn = true;
    findings[0].lockedReason = "In use by a program \u00b7 kept";
    findings[1].defaultOn = true;
    const std::set<std::string> expected{findings[1].id};
    Tools::RenderJob::putFindings(scene.model(), {findings}, RenderScene::fixedNow);
    EXPECT_EQ(scene.model().lastScan(), RenderScene::fixedNow - 120);

    bool drewClean = false;
    for (const auto& picture : Tools::RenderJob::pictures()) {
        const QImage image = Tools::RenderJob::snap(scene, picture, 0);
        EXPECT_FALSE(image.isNull()) << picture.file;
        EXPECT_EQ(scene.model().selected(), expected) << "after " << picture.file;
        if (picture.file == "clean.png") {
            drewClean = true;
            break;
        }
    }
    EXPECT_TRUE(drewClean);
}

QStringList& drawnLines() {
    static QStringList lines;
    return lines;
}

QStringList drawnPicture() {
    app();
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    (void)InstallerBackground::draw(1);
    Typeset::setLineWatcher(previous);
    return drawnLines();
}

// There is no disk image to drag from and no folder of applications to drag
// into: the picture says the program opens from its own file, and how each
// file manager lets a downloaded file run, in its own words.
TEST(DmgBackground, SaysHowALinuxDesktopOpensTheProgram) {
    const QStringList drawn = drawnPicture();
    ASSERT_GE(drawn.size(), 3);
    EXPECT_EQ(drawn.front(), "Open Kestrova from wherever you saved it");
    EXPECT_EQ(drawn[1], "The first time you open it");
    std::vector<std::string> texts;
    for (const QString& line : drawn) texts.push_back(line.toStdString());
    EXPECT_EQ(test::foreignTexts(texts), std::vector<std::string>{});
    EXPECT_FALSE(drawn.join(' ').contains("Drag"));
    EXPECT_FALSE(drawn.join(' ').contains("Applications"));
}

// Each file manager's line names the control its own Properties window
// shows, where it shows it, as read from its Debian 12 package: GNOME Files
// 43 has a switch on the Properties page itself, PCManFM a list of who may
// execute under Permissions, the others a check box there. Each line is
// drawn whole, beside the name of the file manager it is for.
TEST(DmgBackground, EachFileManagerGetsTheWordsItsPropertiesShow) {
    struct Case {
        const char* managers;
        const char* control;  // as the program labels it
        bool permissionsTab;  // on the Permissions tab, not the first page
    };
    const Case cases[] = {
        {"GNOME Files", "turn on \u201CExecutable as Program\u201D", false},
        {"Nemo, Caja", "tick \u201CAllow executing file as program\u201D", true},
        {"Dolphin", "tick \u201CIs executable\u201D", true},
        {"Thunar", "tick \u201CAllow this file to run as a program\u201D", true},
        {"PCManFM-Qt", "tick \u201CMake the file executable\u201D", true},
        {"PCManFM", "set \u201CExecute:\u201D to \u201COnly owner\u201D", true},
    };
    const QStringList drawn = drawnPicture();
    const auto& ways = InstallerBackground::texts().ways;
    ASSERT_EQ(ways.size(), std::size(cases));
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.managers);
        const InstallerBackground::Way& way = ways[i];
        EXPECT_EQ(way.managers, c.managers);
        const QString place = c.permissionsTab ? QStringLiteral("Properties \u203A Permissions: ")
                                               : QStringLiteral("Properties: ");
        EXPECT_EQ(way.steps, place + QString::fromUtf8(c.control));
        const qsizetype name = drawn.indexOf(way.managers);
        ASSERT_GE(name, 0) << drawn.join(" | ").toStdString();
        EXPECT_TRUE(drawn.mid(name + 1).contains(way.steps)) << drawn.join(" | ").toStdString();
    }
}

// Nothing is drawn for a drag: over the backdrop and its glow lie only the
// card and the texts, the title and the card one block in the middle. Away
// from the texts and the card's edge the picture changes no more than a
// gradient does from one pixel to the next.
TEST(DmgBackground, DrawsNothingButTheCardAndItsTexts) {
    app();
    const InstallerBackground::Layout at = InstallerBackground::layout();
    ASSERT_FALSE(at.texts.empty());
    const QRectF canvas(0, 0, InstallerBackground::widthPoints, InstallerBackground::heightPoints);
    const QRectF title = at.texts.front().rect;
    EXPECT_TRUE(canvas.contains(at.card));
    EXPECT_GT(at.card.top(), title.bottom());
    EXPECT_NEAR(title.top(), canvas.bottom() - at.card.bottom(), 1) << "the block sits in the middle";
    for (const auto& text : at.texts)
        EXPECT_TRUE(text.text == InstallerBackground::texts().title ? canvas.contains(text.rect) : at.card.contains(text.rect))
            << text.text.toStdString();

    // Where a step may show: a text, the card's edge and its rounded corners.
    const QRectF outer = at.card.adjusted(-2, -2, 2, 2), inner = at.card.adjusted(2, 2, -2, -2);
    const auto marked = [&](QPoint px) {
        const QPointF c(px.x() + 0.5, px.y() + 0.5);
        for (const auto& text : at.texts)
            if (text.rect.adjusted(-2, -2, 2, 2).contains(c)) return true;
        if (!outer.contains(c)) return false;
        const bool nearSide = c.x() < inner.left() + 12 || c.x() > inner.right() - 12;
        const bool nearEnd = c.y() < inner.top() + 12 || c.y() > inner.bottom() - 12;
        return !inner.contains(c) || (nearSide && nearEnd);
    };
    const QImage image = InstallerBackground::draw(1).convertToFormat(QImage::Format_ARGB32);
    const auto step = [&](QPoint a, QPoint b) {
        const QRgb p = image.pixel(a), n = image.pixel(b);
        return std::max({std::abs(qRed(p) - qRed(n)), std::abs(qGreen(p) - qGreen(n)),
                         std::abs(qBlue(p) - qBlue(n))});
    };
    int marks = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QPoint here(x, y), right(x + 1, y), below(x, y + 1);
            if (marked(here) || marked(right) || marked(below)) continue;
            if (std::max(step(here, right), step(here, below)) > 2 && marks++ < 5)
                ADD_FAILURE() << "something drawn at " << x << "," << y;
        }
    EXPECT_EQ(marks, 0);
}

// The Clean picture names the folders the scan could not read, as the tab
// does after a scan.
TEST(RenderJob, TheCleanPictureNamesTheFoldersTheScanCouldNotRead) {
    app();
    RenderScene::prepareProcess();
    test::FakeTree t("render-unreadable");
    RenderScene scene(t.path());
    FindingsScanner::Result found{SceneFixtures::findings()};
    found.unreadable = {{FS::home() + "/.cache/pip", FS::home() + "/Downloads/old"}, 3};
    Tools::RenderJob::putFindings(scene.model(), found, RenderScene::fixedNow);
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    bool drewClean = false;
    for (const auto& picture : Tools::RenderJob::pictures())
        if (picture.file == "clean.png") {
            EXPECT_FALSE(Tools::RenderJob::snap(scene, picture, 0).isNull());
            drewClean = true;
        }
    Typeset::setLineWatcher(previous);
    EXPECT_TRUE(drewClean);
    EXPECT_TRUE(drawnLines().join(' ').contains("Kestrova cannot read ~/.cache/pip and two more folders."))
        << drawnLines().join(" | ").toStdString();
}

}  // namespace
}  // namespace kestrova
