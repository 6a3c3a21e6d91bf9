#include "tools/Tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kestrova::Tools {

namespace {
bool has(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

void unavailable(const char* option) {
    std::fprintf(stderr, "kestrova: %s is not available in this build yet\n", option);
}

template <typename F, typename... A>
void runOr(const F& job, const char* option, A&&... a) {
    if (job)
        job(std::forward<A>(a)...);
    else
        unavailable(option);
}
}  // namespace

std::optional<std::string> valueAfter(const std::vector<std::string>& args, const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
    const std::string& next = *std::next(it);
    if (next.rfind("--", 0) == 0) return std::nullopt;
    return next;
}

Dispatch dispatch(const std::vector<std::string>& args, const Jobs& jobs) {
    if (has(args, "--scan")) return runOr(jobs.scanReport, "--scan"), Dispatch{true, {}};
    if (has(args, "--speed")) return runOr(jobs.speedReport, "--speed"), Dispatch{true, {}};
    if (has(args, "--projects")) return runOr(jobs.projectsReport, "--projects"), Dispatch{true, {}};
    if (has(args, "--growth")) return runOr(jobs.growthReport, "--growth"), Dispatch{true, {}};
    if (has(args, "--storage")) return runOr(jobs.storageReport, "--storage"), Dispatch{true, {}};
    if (auto folder = valueAfter(args, "--render")) {
        runOr(jobs.render, "--render", *folder, !has(args, "--no-growth"));
        return {true, {}};
    }
    if (auto folder = valueAfter(args, "--make-icon"))
        return runOr(jobs.makeIcon, "--make-icon", *folder), Dispatch{true, {}};
    if (auto folder = valueAfter(args, "--dmg-background")) {
        runOr(jobs.dmgBackground, "--dmg-background", *folder);
        return {true, {}};
    }
    if (auto folder = valueAfter(args, "--selftest")) {
        if (!jobs.selftest) return unavailable("--selftest"), Dispatch{true, 1};
        return {true, jobs.selftest(*folder) ? 0 : 1};
    }
    if (has(args, "--test-actions")) {
        if (!jobs.testActions) return unavailable("--test-actions"), Dispatch{true, 1};
        return {true, jobs.testActions() ? 0 : 1};
    }
    return {};
}

bool handle(const std::vector<std::string>& args) {
    Dispatch d = dispatch(args, liveJobs());
    if (d.exitStatus) {
        std::fflush(stdout);
        std::exit(*d.exitStatus);
    }
    return d.handled;
}

}  // namespace kestrova::Tools
