#include "core/Rendering.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Slurp.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/window/WindowSnapshot.h"

#include <filesystem>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class WindowLifeTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        scene = std::make_unique<RenderScene>(tree.folder("scene"));
        Tools::rendering = false;
        env.logPath = tree.path("log.txt");
        scene->model().hooks.setActivationPolicy = [this](ActivationPolicy p) { policies.push_back(p); };
        scene->model().hooks.activate = [this] { ++activations; };
        scene->view().setLife({&scheduler, env});
    }
    void TearDown() override {
        scene.reset();
        DesignTest::TearDown();
    }
    std::string log() { return fs::exists(tree.path("log.txt")) ? test::slurp(tree.path("log.txt")) : ""; }

    test::FakeTree tree{"window-life"};
    std::unique_ptr<RenderScene> scene;
    ManualClock clock{RenderScene::fixedNow};
    test::VirtualScheduler scheduler{clock};
    Environment env;
    std::vector<ActivationPolicy> policies;
    int activations = 0;
};

TEST_F(WindowLifeTest, OpeningScansOnlyWhenTheLastScanIsOld) {
    AppModel& m = scene->model();
    m.setLastScan(RenderScene::fixedNow - 300);
    scene->view().opened();
    EXPECT_FALSE(m.isScanning());
    EXPECT_EQ(policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    EXPECT_EQ(activations, 1);

    m.setLastScan(RenderScene::fixedNow - 600);
    scene->view().opened();
    EXPECT_TRUE(m.isScanning());
}

TEST_F(WindowLifeTest, ClosingGoesBackToTheTrayAndSaysSo) {
    scene->view().closed();
    EXPECT_EQ(policies, std::vector<ActivationPolicy>{ActivationPolicy::accessory});
    EXPECT_NE(log().find("window closed, back to menu bar only"), std::string::npos);
}

TEST_F(WindowLifeTest, WhileRenderingOpeningAndClosingDoNothing) {
    test::ScopedEnv asked({{WindowSnapshot::variable, tree.path("shot.png")}});
    Tools::rendering = true;
    scene->model().setLastScan(RenderScene::fixedNow - 9000);
    scene->view().opened();
    scene->view().closed();
    EXPECT_TRUE(policies.empty());
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(scene->model().isScanning());
    EXPECT_EQ(scheduler.pending(), 0u) << "no snapshot request";
    EXPECT_EQ(log(), "");
}

class WindowSnapshotTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        env.logPath = tree.path("log.txt");
        wide.setAttribute(Qt::WA_DontShowOnScreen);
        wide.resize(1000, 700);
        narrow.setAttribute(Qt::WA_DontShowOnScreen);
        narrow.resize(320, 600);
        wide.show();
        narrow.show();
    }
    std::string log() { return fs::exists(tree.path("log.txt")) ? test::slurp(tree.path("log.txt")) : ""; }

    test::FakeTree tree{"window-shot"};
    ManualClock clock{0};
    test::VirtualScheduler scheduler{clock};
    Environment env;
    QWidget wide, narrow;
};

TEST_F(WindowSnapshotTest, UnsetAsksNothing) {
    test::ScopedEnv unset({{WindowSnapshot::variable, std::nullopt}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{&wide}; });
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WindowSnapshotTest, SetWritesTheWideWindowAfterFourSeconds) {
    const std::string shot = tree.path("shot.png");
    test::ScopedEnv set({{WindowSnapshot::variable, shot}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{&narrow, &wide}; });
    scheduler.advance(3.9);
    EXPECT_FALSE(fs::exists(shot));
    scheduler.advance(0.1);
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(QImage(QString::fromStdString(shot)).width(), 1000 * int(wide.devicePixelRatioF()));
    EXPECT_NE(log().find("window snapshot written to " + shot), std::string::npos);
}

TEST_F(WindowSnapshotTest, EmptyPathIsLoggedWithoutAFile) {
    test::ScopedEnv empty({{WindowSnapshot::variable, ""}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{&wide}; });
    scheduler.advance(4);
    EXPECT_NE(log().find("window snapshot written to \n"), std::string::npos) << log();
}

TEST_F(WindowSnapshotTest, OnlyNarrowWindowsGiveNothing) {
    const std::string shot = tree.path("shot.png");
    test::ScopedEnv set({{WindowSnapshot::variable, shot}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{&narrow}; });
    scheduler.advance(4);
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace kestrova
