#pragma once

#include "core/Finding.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::test {

// Narrows the remover to one root for a test and restores the old roots.
class AllowedRoot {
public:
    explicit AllowedRoot(const std::string& root) : saved_(Remover::allowedRoots()) {
        Remover::setAllowedRoots({root});
    }
    ~AllowedRoot() { Remover::setAllowedRoots(saved_); }
    AllowedRoot(const AllowedRoot&) = delete;
    AllowedRoot& operator=(const AllowedRoot&) = delete;

private:
    std::vector<std::string> saved_;
};

inline CleanItem finding(const std::string& id, std::vector<std::string> paths, Removal removal,
                         std::int64_t size = 1, const std::string& note = "") {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.paths = std::move(paths);
    i.removal = std::move(removal);
    i.size = size;
    i.note = note;
    return i;
}

// A dry-run setting that records its pauses instead of sleeping.
struct RecordedDryRun {
    std::vector<double> pauses;
    DryRunSetting setting(bool on, bool fails) {
        return {on, fails, [this](double s) { pauses.push_back(s); }};
    }
};

}  // namespace kestrova::test

#include "tests/support/ChildRun.h"

#include <cstdlib>
#include <map>

namespace kestrova::test {

// Values read once per process (the dry-run switch, the home and data
// folders) are tested in a fresh copy of this test binary that runs only the
// named disabled test with `env` added. True when it ran and passed.
inline ::testing::AssertionResult passesInFreshProcess(const std::string& test,
                                                       const std::map<std::string, std::string>& env) {
    const auto r =
        runProgram("/proc/self/exe", {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test}, env);
    if (r.status == 0 && r.output.find("[  PASSED  ] 1 test") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << test << " exited with " << r.status << ":\n" << r.output;
}

inline std::string fromEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace kestrova::test
