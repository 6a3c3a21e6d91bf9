/*
 * Matches command-line options to jobs and turns their results into the process's exit status.
 * handle passes the arguments to dispatch, which runs the first matching job and describes the
 * outcome as a Dispatch value. handle then makes sure the output was delivered before it exits or
 * returns. dispatch itself never ends the process, so it can be run with any set of jobs.
 */
#include "tools/Tools.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace kestrova::Tools {

namespace {
// Compares whole arguments, so "--scan=x" does not count as "--scan".
bool has(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

void unavailable(const char* option) {
    std::fprintf(stderr, "kestrova: %s is not available in this build yet\n", option);
}

// Runs a job that reports by printing. Success and a job this build lacks both leave the status
// empty, so handle returns normally; a job that gives false sets status 1.
Dispatch report(const std::function<bool()>& job, const char* option) {
    if (!job) return unavailable(option), Dispatch{true, {}};
    if (job()) return {true, {}};
    return {true, 1};
}

// Everything printed must have reached standard output: a full disk or a
// reader that went away is a failure, not a report.
bool outputWritten() {
    // The flush pushes out what is still buffered. ferror is asked as well, because an earlier
    // failed write leaves its flag set even when the last flush succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fputs("kestrova: the output could not be written\n", stderr);
    return false;
}
}  // namespace

std::optional<std::string> valueAfter(const std::vector<std::string>& args, const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
    const std::string& next = *std::next(it);
    // rfind with position 0 tests the beginning alone, so a folder named "a--b" is still accepted.
    if (next.rfind("--", 0) == 0) return std::nullopt;
    return next;
}

// The order of the tests decides, not the order of the arguments: "--speed --scan" runs the scan
// report. An option that needs a folder but has none is passed over, and the later options are
// still tried.
Dispatch dispatch(const std::vector<std::string>& args, const Jobs& jobs) {
    if (has(args, "--scan")) return report(jobs.scanReport, "--scan");
    if (has(args, "--speed")) return report(jobs.speedReport, "--speed");
    if (has(args, "--projects")) return report(jobs.projectsReport, "--projects");
    if (has(args, "--growth")) return report(jobs.growthReport, "--growth");
    if (has(args, "--storage")) return report(jobs.storageReport, "--storage");
    if (auto folder = valueAfter(args, "--render")) {
        const bool growth = !has(args, "--no-growth");
        // A lambda is never empty, so wrapping a missing job would hide that it is missing. An
        // empty function is passed instead, which lets report say so. Capturing by reference works
        // because report calls the lambda before this statement ends.
        return report(jobs.render ? std::function<bool()>([&] { return jobs.render(*folder, growth); })
                                  : std::function<bool()>(),
                      "--render");
    }
    // A renderer's picture that could not be written fails the run.
    const auto withFolder = [](const std::function<bool(const std::string&)>& job, const std::string& folder) {
        return job ? std::function<bool()>([&job, folder] { return job(folder); }) : std::function<bool()>();
    };
    if (auto folder = valueAfter(args, "--make-icon")) return report(withFolder(jobs.makeIcon, *folder), "--make-icon");
    if (auto folder = valueAfter(args, "--dmg-background"))
        return report(withFolder(jobs.dmgBackground, *folder), "--dmg-background");
    if (auto folder = valueAfter(args, "--selftest")) {
        if (!jobs.selftest) return unavailable("--selftest"), Dispatch{true, 1};
        // Success also sets a status here, so a self-test ends the process through handle with 0.
        return {true, jobs.selftest(*folder) ? 0 : 1};
    }
    if (has(args, "--test-actions")) {
        if (!jobs.testActions) return unavailable("--test-actions"), Dispatch{true, 1};
        return {true, jobs.testActions() ? 0 : 1};
    }
    return {};
}

bool reportWrite(const std::optional<std::string>& failure, const std::string& path) {
    if (!failure)
        std::printf("wrote %s\n", path.c_str());
    else
        std::fprintf(stderr, "kestrova: could not write %s: %s\n", path.c_str(), failure->c_str());
    return !failure;
}

bool handle(const std::vector<std::string>& args) {
    // A parent may leave SIGPIPE ignored; a closed pipe then still ends a
    // report at once, as it ends any command-line program.
    std::signal(SIGPIPE, SIG_DFL);
    Dispatch d = dispatch(args, liveJobs());
    if (!d.handled) return false;
    const int status = d.exitStatus.value_or(0);
    // An output failure turns a status of 0 into 1, but a status the job already set is kept.
    if (!outputWritten()) std::exit(status != 0 ? status : 1);
    if (d.exitStatus) std::exit(status);
    return true;
}

}  // namespace kestrova::Tools
