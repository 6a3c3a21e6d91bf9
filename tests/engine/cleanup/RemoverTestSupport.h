#pragma once

#include "core/Finding.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// The remover's options for a test that acts for real through `ops`.
inline Remover::Options realOptions(FileOps& ops) {
    Remover::Options options;
    options.ops = &ops;
    options.dryRun = DryRunSetting{};
    return options;
}

// Runs `body` in a child of inOwnMounts with a tmpfs of `megabytes` mounted
// at `home`, a disk of the home's own; 77 with the reason where none can be.
inline ChildResult onTmpfsHome(const std::string& home, int megabytes, const std::function<int()>& body) {
    return inOwnMounts([&] {
        const std::string size = "size=" + std::to_string(megabytes) + "m";
        if (::mount("kestrova-home", home.c_str(), "tmpfs", 0, size.c_str()) != 0)
            return skipped("tmpfs cannot be mounted here");
        return body();
    });
}

// Whether anything, a dangling link too, is at `path`.
inline bool present(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

}  // namespace kestrova::test
