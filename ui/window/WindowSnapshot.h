#pragma once

#include "core/Environment.h"
#include "core/Scheduler.h"

#include <QList>

#include <functional>

class QWidget;

namespace kestrova {

// When BRUSHWHEEL_SNAPSHOT names a path (read afresh on each call), a
// picture of the main window's content, drawn toolbar included, is written
// there 4 seconds later and the log says so. The window is the first visible
// top-level one wider than 900 points; with none, nothing happens.
namespace WindowSnapshot {

inline constexpr const char* variable = "BRUSHWHEEL_SNAPSHOT";
inline constexpr double delaySeconds = 4.0;
inline constexpr int minWidth = 900;  // narrower windows (the tray panel) are never taken

using Windows = std::function<QList<QWidget*>()>;

void ifAsked(Scheduler& scheduler, const Environment& env, Windows windows = {});

}  // namespace WindowSnapshot

}  // namespace kestrova
