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

// There is no disk image to drag from and no folder of applications to drag
// into: the picture says the program opens from its own file, and how each
// file manager lets a downloaded file run, in its own words.
TEST(DmgBackground, SaysHowALinuxDesktopOpensTheProgram) {
    app();
    drawnLines().clear();
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    (void)InstallerBackground::draw(1);
    Typeset::setLineWatcher(previous);
    ASSERT_GE(drawnLines().size(), 3);
    EXPECT_EQ(drawnLines().front(), "Open Kestrova from wherever you saved it");
    EXPECT_EQ(drawnLines()[1], "The first time you open it");
    const QString advice = drawnLines().mid(2).join(' ');
    for (const char* words : {"Properties", "Permissions", "\u201CAllow executing file as program\u201D (Files",
                              "\u201CIs executable\u201D (Dolphin)",
                              "\u201CAllow this file to run as a program\u201D (Thunar)"})
        EXPECT_TRUE(advice.contains(QString::fromUtf8(words))) << words << " in " << advice.toStdString();
    std::vector<std::string> texts;
    for (const QString& line : drawnLines()) texts.push_back(line.toStdString());
    EXPECT_EQ(test::foreignTexts(texts), std::vector<std::string>{});
    EXPECT_FALSE(drawnLines().join(' ').contains("Drag"));
    EXPECT_FALSE(drawnLines().join(' ').contains("Applications"));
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
