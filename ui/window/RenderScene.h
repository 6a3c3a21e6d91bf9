#pragma once

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Clock.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class DefaultsStore;
class History;
class StorageStore;
class MainView;
class Prefs;
class ProcessFixes;

// The real model and monitor, built passively for pictures: nothing runs on
// its own (no timer fires, no work starts, the monitor never samples,
// nothing is saved), the clock stands at a fixed moment, and every field is
// set by hand. The main view drawn from it shows each screen's end state.
class RenderScene {
public:
    // Wednesday 17 March 2027, 10:00 UTC.
    static constexpr Date fixedNow = 1'805'277'600;
    static constexpr int widthPoints = 1060;
    static constexpr int heightPoints = 760;
    static constexpr double pixelRatio = 2;

    // Sets the process up for pictures once: the rendering switch, UTC and
    // en_US. Call before any view exists.
    static void prepareProcess();

    // `folder`: where the model's history and defaults live (never written).
    // `scheduler`: the model's timers; none means timers that never fire
    // (tests hand in one on the scene's clock to drive toasts).
    // `storedIn`: a support folder whose history and storage measurement the
    // model loads as it would in the application (read, never written).
    // `fixes`: none, or the process fixes the model follows (tests hand in
    // the live ones on a bus of their own).
    explicit RenderScene(const std::string& folder, Scheduler* scheduler = nullptr,
                         const std::string& storedIn = {}, ProcessFixes* fixes = nullptr);
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

    AppModel& model() { return *model_; }
    Monitor& monitor() { return *monitor_; }
    ManualClock& clock() { return clock_; }

    // The named states, each on a fresh scene.
    static const std::vector<std::string>& states();
    // Puts the model and the monitor into `state`; false for a name it does not know.
    bool apply(const std::string& state);

    // The main view at 1060x760 points, pixel ratio 2.
    QImage draw();
    MainView& view();
    // The tray's panel in the menu form: 320 points wide, `heightPoints`
    // high, pixel ratio 2, in the shape of `prefs` (none: the shared one).
    QImage drawPanel(int heightPoints, Prefs* prefs = nullptr);

private:
    struct Passive;
    ManualClock clock_{fixedNow};
    std::unique_ptr<Passive> passive_;
    std::unique_ptr<History> history_;
    std::unique_ptr<StorageStore> storage_;
    std::unique_ptr<DefaultsStore> defaults_;
    std::unique_ptr<Monitor> monitor_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainView> view_;
};

}  // namespace kestrova
