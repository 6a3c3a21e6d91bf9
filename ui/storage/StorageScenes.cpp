#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> storageScenes() {
    return {};
}

}  // namespace kestrova
