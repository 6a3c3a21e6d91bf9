/*
 * Schedules a single picture of a window when the environment variable is set, and does nothing
 * otherwise.
 */
#include "ui/window/WindowSnapshot.h"

#include "core/Log.h"
#include "ui/design/PictureFile.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace kestrova {

void WindowSnapshot::ifAsked(Scheduler& scheduler, const Environment& env, Windows windows) {
    const char* asked = std::getenv(variable);
    if (!asked) return;
    // Copied at once, since the pointer from getenv may not outlive later changes to the
    // environment.
    const std::string path = asked;
    if (!windows) windows = [] { return QApplication::topLevelWidgets(); };
    // Everything is captured by value because this runs after the call has returned. The windows
    // are listed then, so ones opened during the delay count.
    scheduler.after(delaySeconds, [path, env, windows] {
        QWidget* window = nullptr;
        for (QWidget* w : windows())
            if (w && w->isVisible() && w->width() > minWidth) {
                window = w;
                break;
            }
        if (!window) return;
        if (const auto failure = PictureFile::write(window->grab().toImage(), path))
            Log::note("window snapshot not written to " + path + ": " + *failure, env);
        else
            Log::note("window snapshot written to " + path, env);
    });
}

}  // namespace kestrova
