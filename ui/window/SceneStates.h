#pragma once

#include "app/AppModel.h"
#include "engine/monitor/MonitorCore.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

// A named state of the render scene: what it sets on the passive model and
// on the monitor's state (restored after it runs). The scene's clock stands
// at RenderScene::fixedNow.
struct SceneState {
    std::string name;
    std::function<void(AppModel&, MonitorCore::State&)> set;
};

// Each screen keeps its own states beside it.
std::vector<SceneState> windowScenes();
std::vector<SceneState> homeScenes();
std::vector<SceneState> storageScenes();
std::vector<SceneState> cleanScenes();
std::vector<SceneState> projectsScenes();
std::vector<SceneState> speedScenes();
std::vector<SceneState> weekScenes();
std::vector<SceneState> settingsScenes();

// Shared fixtures for the states.
namespace SceneFixtures {
// Twelve findings over the three tiers, a command among them.
std::vector<CleanItem> findings();
// One application busy enough to be slow.
AppUsage slowApp();
// The monitor every state starts from: booted 5 h 40 ago, 23 % processor,
// a swap file on the disk nearly full.
MonitorCore::State monitor();
}  // namespace SceneFixtures

}  // namespace kestrova
