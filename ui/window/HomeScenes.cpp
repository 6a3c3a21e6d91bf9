#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> homeScenes() {
    return {};
}

}  // namespace kestrova
