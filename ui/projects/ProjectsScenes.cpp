#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> projectsScenes() {
    return {};
}

}  // namespace kestrova
