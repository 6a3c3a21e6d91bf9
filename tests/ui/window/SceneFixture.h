#pragma once

#include "core/Rendering.h"
#include "tests/support/FakeTree.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Timeline.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"

#include <QCoreApplication>

#include <memory>
#include <string>

namespace kestrova::test {

// The window on the passive render scene in a temp folder of its own,
// shown offscreen at 1060x760 when first asked for.
class SceneTest : public DesignTest {
public:  // the cases' steps reach in
    explicit SceneTest(const std::string& name) : tree(name) {}
    void SetUp() override {
        DesignTest::SetUp();
        Tools::rendering = true;
        beforeScene();
        scene = std::make_unique<RenderScene>(tree.folder("scene"));
    }
    void TearDown() override {
        scene.reset();
        DesignTest::TearDown();
    }
    // What a test needs in place before the scene is made.
    virtual void beforeScene() {}

    AppModel& model() { return scene->model(); }
    MainView& view() {
        MainView& v = scene->view();
        if (!v.isVisible()) {
            v.setAttribute(Qt::WA_DontShowOnScreen);
            v.resize(1060, 760);
            v.show();
        }
        return v;
    }

    // The tray's panel on the scene, shown offscreen with every section and
    // its entrance done; `prefs` must outlive it.
    std::unique_ptr<MenuBarView> panel(Prefs& prefs) {
        prefs.setMenuHidden({});
        auto panel = std::make_unique<MenuBarView>(model(), scene->monitor(), prefs, scene->clock(), false);
        panel->setSteps({[](bool) {}, [] {}, [] {}, [] {}});
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        panel->resize(MenuBarView::panelWidth, panel->heightForWidth(MenuBarView::panelWidth));
        panel->show();
        QCoreApplication::sendPostedEvents();
        Timeline& timeline = Timeline::shared();
        timeline.setManual(true);
        timeline.advance(10);
        timeline.setManual(false);
        return panel;
    }

    FakeTree tree;
    std::unique_ptr<RenderScene> scene;
};

}  // namespace kestrova::test
