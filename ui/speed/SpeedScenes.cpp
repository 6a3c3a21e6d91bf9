#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> speedScenes() {
    return {};
}

}  // namespace kestrova
