/*
 * Checks what the main window does on opening and closing, how a window's picture is written when
 * an environment variable asks for it, and how long a toast stays. Each fixture runs a
 * VirtualScheduler on a ManualClock, so a case steps through delays by advancing the scheduler
 * instead of waiting. Results are read from hooks that record calls, from a log file in the
 * fixture's own tree, and from the model and its view.
 */
#include "core/Rendering.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Slurp.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"
#include "ui/design/Buttons.h"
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
        // opened() and closed() do nothing while this flag is on, so the cases need it off unless
        // they test just that.
        Tools::rendering = false;
        env.logPath = tree.path("log.txt");
        scene->model().hooks.setActivationPolicy = [this](ActivationPolicy p) { policies.push_back(p); };
        scene->model().hooks.activate = [this] { ++activations; };
        // Comes after logPath is set, so the environment handed over already names the log file.
        scene->view().setLife({&scheduler, env});
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so without this reset the scheduler, env and
        // policies would go before the scene whose hooks and life were given them.
        scene.reset();
        DesignTest::TearDown();
    }
    // A log that was never created reads as empty, so comparing with "" also covers the case where
    // nothing was written.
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
    // A scan 300 seconds old is still fresh and one 600 seconds old is not; the limit lies
    // somewhere between and is not pinned more closely here.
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
    // The variable is set so that a snapshot would be due on opening; zero pending tasks then
    // shows that the rendering flag held it back.
    test::ScopedEnv asked({{WindowSnapshot::variable, tree.path("shot.png")}});
    Tools::rendering = true;
    // Far older than the 600 seconds that start a scan in the case above, so only the flag can
    // explain that none starts.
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
        // Made here: the application exists only once the base set-up ran.
        wideWindow = std::make_unique<QWidget>();
        narrowWindow = std::make_unique<QWidget>();
        // Lets show() make the widget visible to Qt without putting a window on the screen.
        wideWindow->setAttribute(Qt::WA_DontShowOnScreen);
        wideWindow->resize(1000, 700);
        narrowWindow->setAttribute(Qt::WA_DontShowOnScreen);
        narrowWindow->resize(320, 600);
        wideWindow->show();
        narrowWindow->show();
        wide = wideWindow.get();
        narrow = narrowWindow.get();
    }
    std::string log() { return fs::exists(tree.path("log.txt")) ? test::slurp(tree.path("log.txt")) : ""; }

    test::FakeTree tree{"window-shot"};
    ManualClock clock{0};
    test::VirtualScheduler scheduler{clock};
    Environment env;
    std::unique_ptr<QWidget> wideWindow, narrowWindow;
    QWidget* wide = nullptr;
    QWidget* narrow = nullptr;
};

TEST_F(WindowSnapshotTest, UnsetAsksNothing) {
    test::ScopedEnv unset({{WindowSnapshot::variable, std::nullopt}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{wide}; });
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WindowSnapshotTest, SetWritesTheWideWindowAfterFourSeconds) {
    const std::string shot = tree.path("shot.png");
    test::ScopedEnv set({{WindowSnapshot::variable, shot}});
    // The narrow window comes first, so taking the first of the list would fail the width check
    // below.
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{narrow, wide}; });
    scheduler.advance(3.9);
    EXPECT_FALSE(fs::exists(shot));
    scheduler.advance(0.1);
    ASSERT_TRUE(fs::exists(shot));
    // The picture is measured in device pixels: at a pixel ratio of 2 the 1000 wide window gives
    // 2000.
    EXPECT_EQ(QImage(QString::fromStdString(shot)).width(), 1000 * int(wide->devicePixelRatioF()));
    EXPECT_NE(log().find("window snapshot written to " + shot), std::string::npos);
}

TEST_F(WindowSnapshotTest, EmptyPathIsLoggedAsNotWritten) {
    test::ScopedEnv empty({{WindowSnapshot::variable, ""}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{wide}; });
    scheduler.advance(4);
    EXPECT_NE(log().find("window snapshot not written to : "), std::string::npos) << log();
    // The failure message has "not" before "written", so this search finds only the message of
    // success.
    EXPECT_EQ(log().find("window snapshot written"), std::string::npos) << log();
}

// A link at the snapshot's name is replaced by the picture, never written
// through; a folder that cannot be written is said in the log.
TEST_F(WindowSnapshotTest, ALinkAtTheNameIsReplacedAndAFailureIsLogged) {
    const std::string canary = tree.file("elsewhere/canary", 0, "keep");
    const std::string shot = tree.symlink(canary, "shots/shot.png");
    {
        // The block ends this setting before the second one is made, so the two overrides never
        // overlap.
        test::ScopedEnv set({{WindowSnapshot::variable, shot}});
        WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{wide}; });
        scheduler.advance(4);
    }
    // Had the write followed the link, the picture would have replaced this text.
    EXPECT_EQ(test::slurp(canary), "keep");
    EXPECT_FALSE(fs::is_symlink(shot));
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

    // A plain file stands where the path needs a folder, so nothing can be created below it,
    // whatever the user's permissions.
    const std::string blocked = tree.file("not-a-folder", 0, "x") + "/shot.png";
    test::ScopedEnv set({{WindowSnapshot::variable, blocked}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{wide}; });
    scheduler.advance(4);
    EXPECT_NE(log().find("window snapshot not written to " + blocked + ": "), std::string::npos) << log();
}

TEST_F(WindowSnapshotTest, OnlyNarrowWindowsGiveNothing) {
    const std::string shot = tree.path("shot.png");
    test::ScopedEnv set({{WindowSnapshot::variable, shot}});
    WindowSnapshot::ifAsked(scheduler, env, [&] { return QList<QWidget*>{narrow}; });
    scheduler.advance(4);
    EXPECT_FALSE(fs::exists(shot));
    // Finding no window wide enough is silent, unlike a failed write, which leaves a line in the
    // log.
    EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// The toast's timing with the model's timers on virtual time.
class ToastTimingTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        Tools::rendering = false;
        // The scene takes the scheduler here, which puts the model's timers under the control of
        // wait().
        scene = std::make_unique<RenderScene>(tree.folder("scene"), &scheduler);
        MainView& v = scene->view();
        v.setAttribute(Qt::WA_DontShowOnScreen);
        v.resize(1060, 760);
        v.show();
    }
    void TearDown() override {
        scene.reset();
        DesignTest::TearDown();
    }
    void wait(double seconds) {
        // Both clocks move together: the model's timers and the view's bar.
        scheduler.advance(seconds);
        advance(seconds);
        // Widgets queued for deletion go now, so the next check does not meet a toast that has
        // already been dismissed.
        test::flushDeletes();
    }
    AppModel& model() { return scene->model(); }
    ToastView* toast() { return scene->view().toast(); }

    test::FakeTree tree{"toast"};
    std::unique_ptr<RenderScene> scene;
    // The model's timers run on this clock; only their distances matter here.
    ManualClock clock{RenderScene::fixedNow};
    test::VirtualScheduler scheduler{clock};
};

TEST_F(ToastTimingTest, HoverHoldsAndLeavingGivesTwoSeconds) {
    model().say("Moved", Toast::Kind::info, "Undo", [] {});
    ASSERT_NE(toast(), nullptr);
    wait(5);
    // A toast with an action lasts 7 seconds, so after 5 the bar stands at 2/7, about 0.29.
    EXPECT_NEAR(toast()->left(), 2.0 / 7.0, 0.02);
    toast()->setHovered(true);
    // Longer than the 2 seconds that were left, so the toast survives only if hovering stops its
    // timer.
    wait(10);
    ASSERT_NE(toast(), nullptr) << "held while hovered";
    toast()->setHovered(false);
    // The full bar now stands for the 2 seconds granted on leaving, not the original 7: the toast
    // is there after 1.9 and gone after 2.1.
    EXPECT_NEAR(toast()->left(), 1.0, 1e-9) << "the bar refills";
    wait(1.9);
    ASSERT_NE(toast(), nullptr);
    wait(0.2);
    EXPECT_EQ(toast(), nullptr);
    EXPECT_FALSE(model().toast().has_value());
}

TEST_F(ToastTimingTest, ItsButtonRemovesThenRuns) {
    bool toastGoneWhenRun = false;
    // The callback looks at the model while it runs, which proves the order: the toast is cleared
    // first, then the action is called.
    model().say("Moved", Toast::Kind::info, "Undo", [&] { toastGoneWhenRun = !model().toast().has_value(); });
    ASSERT_NE(toast(), nullptr);
    toast()->actionButton()->click();
    EXPECT_TRUE(toastGoneWhenRun);
}

TEST_F(ToastTimingTest, ANewToastRestartsTheBar) {
    model().say("First", Toast::Kind::info);
    wait(2);
    // Less than half is left after 2 seconds, so a toast without an action gets under 4 seconds,
    // against 7 with one.
    EXPECT_LT(toast()->left(), 0.5);
    model().say("Second", Toast::Kind::ok);
    test::flushDeletes();
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast()->toast().text, "Second");
    // The second toast starts from a full bar and does not inherit the 2 seconds the first had
    // used.
    EXPECT_NEAR(toast()->left(), 1.0, 1e-9);
    wait(3.9);
    EXPECT_EQ(toast(), nullptr);
}

}  // namespace
}  // namespace kestrova
