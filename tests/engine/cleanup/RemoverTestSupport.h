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
