#pragma once

#include "core/Rendering.h"
#include "tests/support/FakeTree.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"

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

    FakeTree tree;
    std::unique_ptr<RenderScene> scene;
};

}  // namespace kestrova::test
