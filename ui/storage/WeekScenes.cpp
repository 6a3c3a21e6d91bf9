#include "ui/window/SceneStates.h"

namespace kestrova {

std::vector<SceneState> weekScenes() {
    return {};
}

}  // namespace kestrova
