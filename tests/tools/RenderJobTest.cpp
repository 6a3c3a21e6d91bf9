#include "tests/support/FakeTree.h"
#include "tools/Render.h"
#include "ui/design/Theme.h"
#include "ui/window/RenderScene.h"
#include "ui/window/SceneStates.h"

#include <QApplication>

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
    Tools::RenderJob::putFindings(scene.model(), findings, RenderScene::fixedNow);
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

}  // namespace
}  // namespace kestrova
