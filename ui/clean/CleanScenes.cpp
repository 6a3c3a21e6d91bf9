#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> cleanScenes() {
    return {};
}

}  // namespace kestrova
