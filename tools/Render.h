#pragma once

#include "app/AppModel.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace kestrova {
class RenderScene;
}

namespace kestrova::Tools {

// --render <folder>: this machine's findings, ticks, disk and process
// figures put into a passive model, then each built screen drawn into
// <folder>. Prints "wrote <path>" per picture; a picture that could not be
// written is named on standard error and makes the result false.
bool render(const std::string& folder, bool growth);

namespace RenderJob {

// Sets the process up for --render: the rendering switch alone. The real
// data of this machine is shown in its own time zone and locale; only the
// snapshot harness pins them.
void prepare();

// A scan's result as the model would hold it after one: the findings ticked
// when on by default and not locked, what could not be read, scanned two
// minutes before `now` in 14 seconds.
void putFindings(AppModel& model, FindingsScanner::Result found, Date now);

// One picture: the screen state set before it is drawn and undone after.
struct Picture {
    std::string file;
    std::function<void(AppModel&)> set;
    std::function<void(AppModel&)> reset;
    int menuHeight = 0;  // the tray's panel in the menu form, this high, instead of the window
};

// The pictures in the order they are written.
std::vector<Picture> pictures();

// Sets the picture's state, lets the event loop run for `settleSeconds`
// (deferred work of the views lands; nothing of the passive scene moves),
// draws the picture and undoes its state.
QImage snap(RenderScene& scene, const Picture& picture, double settleSeconds);

}  // namespace RenderJob

}  // namespace kestrova::Tools
