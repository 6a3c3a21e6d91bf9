#include "tools/Tools.h"

namespace kestrova::Tools {

// Each job is wired in here as it is built.
const Jobs& liveJobs() {
    static const Jobs jobs = [] {
        Jobs j;
        return j;
    }();
    return jobs;
}

}  // namespace kestrova::Tools
