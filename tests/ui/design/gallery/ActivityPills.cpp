// The activity page's toolbar pills and scan checklists, each over a passive
// model whose progress fields are set directly (no scan is ever started).

#include "app/AppModel.h"
#include "core/Palette.h"
#include "tests/ui/design/gallery/GalleryKit.h"
#include "ui/design/ActivityPill.h"
#include "ui/design/ScanSteps.h"
#include "ui/design/Surface.h"

#include <QLocale>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace kestrova::gallery {

namespace {

// The box is a child of root and goes with it, and whatever is put inside is placed in the box's
// own coordinates. ComponentPages.cpp has a helper of the same name; both stand in unnamed
// namespaces, so they link into one program without a clash.
QWidget* panelBox(QWidget* root, QRect g) {
    auto* w = new QWidget(root);
    w->setGeometry(g);
    panel(w);
    return w;
}

// A model showing one activity state; it goes with `owner`.
AppModel* stillModel(QObject* owner, std::optional<CleanProgress> clean, std::optional<ScanProgress> scan) {
    // The services carry only the clock's address, so the clock has to outlive every model built
    // here; being static, it does, and all models share one fixed time.
    static ManualClock clock(100'000);
    ModelServices s;
    s.clock = &clock;
    s.readDisk = [] { return DiskInfo{"Home", 500'000'000'000, 120'000'000'000}; };
    auto* m = new AppModel(std::move(s), owner);
    // An empty optional means that activity is not running. Callers pass either one, both (a clean
    // during a scan) or neither (idle).
    m->setCleanProgress(std::move(clean));
    m->setScanProgress(std::move(scan));
    return m;
}

CleanProgress cleaning(int done, int total) {
    CleanProgress c;
    c.done = done;
    c.total = total;
    return c;
}

ScanProgress scanAt(ScanProgress::Stage stage, int checked, int done = 0, int total = 0) {
    ScanProgress p;
    p.stage = stage;
    p.checked = checked;
    p.done = done;
    p.total = total;
    return p;
}

// A strip of pills, each captioned; `pointed` puts the pointer over each.
void pillRow(QWidget* root, int y, const std::vector<std::pair<AppModel*, QString>>& pills, bool pointed) {
    QWidget* bar = panelBox(root, QRect(40, y, 1020, 70));
    int x = 18;
    for (const auto& [model, note] : pills) {
        auto* pill = new ActivityPill(*model, bar);
        pill->move(x, 12);
        // The last strip includes models with no clean and no scan, so the capsule is tested for
        // null before it is hovered.
        if (pointed && pill->capsule()) pill->capsule()->setHovered(true);
        caption(bar, note, x, 46);
        // The wider of pill and caption sets the step, so neither runs into its neighbour: a pill
        // 100 wide with a caption 140.6 wide moves x by 140 + 28 = 168.
        x += std::max(pill->width(), int(Typeset::width(captionStyle(), note))) + 28;
    }
}

}  // namespace

void activitySections(QWidget* root, int y) {
    using Stage = ScanProgress::Stage;
    section(root, "Activity pill of a clean: done 0, 6 and 12 of 12, and a clean of nothing", 40, y);
    pillRow(root, y + 24,
            {{stillModel(root, cleaning(0, 12), {}), "done 0 of 12"},
             {stillModel(root, cleaning(6, 12), {}), "done 6 of 12"},
             {stillModel(root, cleaning(12, 12), {}), "done 12 of 12"},
             {stillModel(root, cleaning(0, 0), {}), "total 0"}},
            false);
    // A strip starts 24 below its title and is 70 high, so it ends at y + 94 and 16 points stay
    // free before the next title.
    y += 110;
    section(root, "Of a scan: no stored folder count (spinning), then measuring 0 of 80, 27 of 85, 80 of 80", 40, y);
    pillRow(root, y + 24,
            {{stillModel(root, {}, scanAt(Stage::finding, 800)), "finding"},
             {stillModel(root, {}, scanAt(Stage::measuring, 800, 0, 80)), "0 of 80"},
             {stillModel(root, {}, scanAt(Stage::measuring, 800, 27, 85)), "27 of 85"},
             {stillModel(root, {}, scanAt(Stage::measuring, 800, 80, 80)), "80 of 80"}},
            false);
    y += 110;
    section(root, "Pointed at: a scan becomes the stop control, a clean stays as it is; a storage measurement and "
                  "an idle model show no pill",
            40, y);
    // This model is made ahead of the list because it needs one more setter than stillModel
    // offers.
    AppModel* storage = stillModel(root, {}, {});
    storage->setStorageBusy(true);
    pillRow(root, y + 24,
            {{stillModel(root, {}, scanAt(Stage::measuring, 800, 27, 85)), "scan, pointed at"},
             {stillModel(root, cleaning(2, 12), scanAt(Stage::finding, 40)), "clean during a scan, pointed at"},
             {storage, "storage measuring: nothing"},
             {stillModel(root, {}, {}), "idle: nothing"}},
            true);
    y += 110;
    section(root, "ScanSteps: nothing looked at, 12,480 folders looked at, measuring 37 of 120 (en_US), and a narrow "
                  "one",
            40, y);
    // Keeps a copy of the process-wide default locale, which is put back after the loop. In
    // between, en_US makes the digit grouping of 12,480 independent of the machine's settings.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const ScanProgress states[] = {scanAt(Stage::finding, 0), scanAt(Stage::finding, 12480),
                                   scanAt(Stage::measuring, 12480, 37, 120), scanAt(Stage::measuring, 12480, 37, 120)};
    for (int i = 0; i < 4; ++i) {
        int w = i < 3 ? 500 : 300;
        // Two columns, with rows 134 apart: 118 of box and a gap of 16. The last box, i = 3, lands
        // at x 560 and y + 158, and shows the same state as i = 2 so that only the width differs.
        QWidget* box = panelBox(root, QRect(i % 2 ? 560 : 40, y + 24 + (i / 2) * 134, w, 118));
        auto* steps = new ScanSteps(states[i], box);
        steps->setGeometry(18, 16, w - 36, steps->sizeHint().height());
    }
    QLocale::setDefault(before);
}

}  // namespace kestrova::gallery
