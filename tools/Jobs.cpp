/*
 * Fills a table of callable jobs with the tools' entry functions, so that a caller can start one
 * through the table without naming the tool.
 */
#include "tools/ActionTests.h"
#include "tools/AppIcon.h"
#include "tools/GrowthReport.h"
#include "tools/InstallerBackground.h"
#include "tools/ProjectsReport.h"
#include "tools/Render.h"
#include "tools/ScanReport.h"
#include "tools/SelfTest.h"
#include "tools/SpeedReport.h"
#include "tools/StorageReport.h"
#include "tools/Tools.h"

namespace kestrova::Tools {

// Each job is wired in here as it is built.
const Jobs& liveJobs() {
    // The lambda runs once, on the first call; later calls return the same table, so the reference
    // stays good until the program ends.
    static const Jobs jobs = [] {
        Jobs j;
        j.storageReport = storageReport;
        j.growthReport = growthReport;
        j.scanReport = scanReport;
        j.speedReport = speedReport;
        j.projectsReport = projectsReport;
        j.render = render;
        j.makeIcon = makeIcon;
        j.dmgBackground = dmgBackground;
        j.selftest = [](const std::string& folder) { return selftest(folder); };
        j.testActions = [] { return ActionTests::run(); };
        return j;
    }();
    return jobs;
}

}  // namespace kestrova::Tools
