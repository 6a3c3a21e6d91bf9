/*
 * Checks what the model does after start(): when it opens the window, scans, runs the growth check
 * and rereads the disk. Time moves through scheduler.advance() and queued work ends in
 * executor.finishAll(), so delays can be probed just short of their end and again at it. A
 * foreground start opens the window once menuBarReady() has also been called, in either order.
 */
#include "tests/app/ModelFixture.h"

namespace kestrova::test {
namespace {

class ModelStartup : public ModelTest {
protected:
    void SetUp() override {
        make();
        // The hooks belong to the model, so they are set after make() and again for each model
        // made.
        model->hooks.setActivationPolicy = [this](ActivationPolicy p) { policies.push_back(p); };
        model->hooks.activate = [this] { ++activations; };
    }
    std::function<void()> opener() {
        return [this] { ++windowOpens; };
    }

    std::vector<ActivationPolicy> policies;
    int activations = 0;
    int windowOpens = 0;
};

TEST_F(ModelStartup, ForegroundStartOpensTheWindowOnceAndScans) {
    struct Case {
        const char* what;
        bool labelFirst;
    };
    for (const Case c : {Case{"label first", true}, Case{"start first", false}}) {
        // googletest has already run SetUp() once; this call gives each case its own model. The
        // counters carry over, so windowOpens is zeroed by hand and policies is read by its last
        // entry.
        SetUp();
        windowOpens = 0;
        if (c.labelFirst) model->menuBarReady(opener());
        model->start(false);
        if (!c.labelFirst) model->menuBarReady(opener());
        EXPECT_EQ(windowOpens, 1) << c.what;
        EXPECT_FALSE(model->wantsWindowAtLaunch) << c.what;
        EXPECT_TRUE(model->isScanning()) << c.what;
        EXPECT_EQ(policies.back(), ActivationPolicy::regular);
        executor.finishAll();
    }
}

TEST_F(ModelStartup, ForegroundGrowthCheckAfterTwentySeconds) {
    model->start(false);
    executor.finishAll();
    scheduler.advance(19.9);
    EXPECT_FALSE(model->growthRunning());
    scheduler.advance(0.1);
    EXPECT_TRUE(model->growthRunning());  // no report yet
}

TEST_F(ModelStartup, BackgroundStartScansLaterAndOpensNothing) {
    model->menuBarReady(opener());
    model->start(true);
    EXPECT_EQ(windowOpens, 0);
    EXPECT_FALSE(model->isScanning());
    scheduler.advance(119.9);
    EXPECT_FALSE(model->isScanning());
    scheduler.advance(0.1);
    EXPECT_TRUE(model->isScanning());
    executor.finishAll();
    // Counted from the scan at 120 s, so the growth check comes 120 + 480 = 600 s after a
    // background start, against 20 s in the foreground.
    scheduler.advance(479.9);
    EXPECT_FALSE(model->growthRunning());
    scheduler.advance(0.1);
    EXPECT_TRUE(model->growthRunning());
}

TEST_F(ModelStartup, DiskIsReadEveryThirtySeconds) {
    model->start(true);
    disk = diskWith(40 * GB);
    scheduler.advance(29.9);
    EXPECT_EQ(model->disk().available, 50 * GB);
    scheduler.advance(0.1);
    EXPECT_EQ(model->disk().available, 40 * GB);
    disk = diskWith(30 * GB);
    scheduler.advance(30);
    EXPECT_EQ(model->disk().available, 30 * GB);
}

TEST_F(ModelStartup, AShowRequestBeforeTheLabelClearsThePendingWindow) {
    model->start(false);
    executor.finishAll();
    // No opener exists yet, so this switches the tab and activates the app but opens nothing. It
    // also drops the wish for a window, which is why the opener handed over later is not called.
    model->showWindow(Tab::speed);
    EXPECT_EQ(model->tab(), Tab::speed);
    EXPECT_EQ(windowOpens, 0);
    EXPECT_EQ(activations, 1);
    model->menuBarReady(opener());
    EXPECT_EQ(windowOpens, 0);
    EXPECT_NE(log().find("show window, can open: false"), std::string::npos);
    EXPECT_NE(log().find("menu bar ready, wants window: false"), std::string::npos);
}

TEST_F(ModelStartup, OpenSettingsShowsTheWindowThenTheSheet) {
    model->menuBarReady(opener());
    model->openSettings();
    EXPECT_EQ(windowOpens, 1);
    EXPECT_TRUE(model->settingsOpen());
    EXPECT_EQ(count(AppModel::Field::settingsOpen), 1);
    model->openSettings();
    EXPECT_EQ(windowOpens, 2);
    EXPECT_EQ(count(AppModel::Field::settingsOpen), 1);  // unchanged: told once
}

}  // namespace
}  // namespace kestrova::test
