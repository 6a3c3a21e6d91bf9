/*
 * Builds a throwaway home on disk together with the ScanContext that describes it, so that scan
 * tests control the files, their ages, the clock, the processes and the running apps. A test fills
 * a ScanHome first, then asks it for a Scanner, which is built from that context. The free
 * functions read the results: they run one source over the scanner's input, list row ids in order,
 * or find a row by id.
 */
#pragma once

#include "core/Clock.h"
#include "core/FS.h"
#include "engine/cleanup/CatalogueSources.h"
#include "engine/cleanup/Scanner.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

namespace test {

// The dot is spelled as its two UTF-8 bytes, and the space after it also ends the hex escape.
inline const std::string middleDot = " \xC2\xB7 ";
constexpr std::time_t kDay = 86'400;

// A fake home with a fixed scan time and nothing running. Rel paths are
// relative to the home folder.
struct ScanHome {
    // Members are initialised in the order declared, which matters here: `home` needs `tree`, and
    // `clock` needs `now`.
    FakeTree tree{"scan"};
    std::string home = tree.folder("home");
    std::time_t now = std::time(nullptr);
    ManualClock clock{static_cast<Date>(now)};
    ScanContext ctx;
    std::map<std::int32_t, std::vector<std::string>> args;
    std::map<std::string, std::string> installed;  // bundle id -> app path

    // The context keeps a pointer to `clock` and callbacks that capture `this`, so the ScanHome
    // has to stay in place and outlive their use.
    ScanHome() {
        ctx.home = home;
        ctx.clock = &clock;
        ctx.now = static_cast<Date>(now);
        ctx.paths.applications = tree.folder("Applications");
        ctx.paths.applicationFolders = {ctx.paths.applications};
        ctx.paths.dockerApp = ctx.paths.applications + "/Docker.app";
        ctx.paths.brewCandidates = {};
        // The lookup happens at call time, so arguments added after construction are found. An
        // unknown pid gives an empty list.
        ctx.arguments = [this](std::int32_t pid) {
            auto it = args.find(pid);
            return it == args.end() ? std::vector<std::string>{} : it->second;
        };
        ctx.appPath = [this](const std::string& id) -> std::optional<std::string> {
            auto it = installed.find(id);
            if (it == installed.end()) return std::nullopt;
            return it->second;
        };
    }

    std::string path(const std::string& rel) const { return home + "/" + rel; }
    std::string dir(const std::string& rel) { return tree.folder("home/" + rel); }
    std::string file(const std::string& rel, std::int64_t bytes = 0, const std::string& content = "") {
        return tree.file("home/" + rel, bytes, content);
    }
    // Sets the entry's modification time to `ago` seconds before the scan.
    void age(const std::string& rel, std::time_t ago) { tree.setTimes("home/" + rel, now - ago); }
    // Ages a folder and every entry directly inside it.
    void ageAll(const std::string& rel, std::time_t ago) {
        for (const auto& name : FS::children(path(rel))) age(rel + "/" + name, ago);
        age(rel, ago);
    }
    void process(std::int32_t pid, std::string name, std::string cwd, std::string exe = "",
                 std::vector<std::string> arguments = {}) {
        ctx.processes.push_back({pid, std::move(name), std::move(cwd), std::move(exe)});
        args[pid] = std::move(arguments);
    }
    void runningApp(std::string id, std::string name) {
        RunningApp a;
        // Pids count up from 9000 by position: the first app gets 9000, the second 9001. Tests
        // should keep their own process pids clear of that range.
        a.pid = 9000 + static_cast<std::int32_t>(ctx.running.size());
        a.bundleIdentifier = std::move(id);
        a.name = std::move(name);
        ctx.running.push_back(std::move(a));
    }
    // The token stays the caller's. Without one the scanner gets null.
    std::unique_ptr<Scanner> scanner(const ScanToken* token = nullptr) const {
        return std::make_unique<Scanner>(ctx, token);
    }
};

// One catalogue source's rows over the scanner's input.
inline std::vector<Candidate> rowsOf(const CatalogueSource& source, const Scanner& s) {
    return source.rows(s.input());
}

template <typename Row>
std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// The pointer leads into `rows`, so it is good only while that vector lives unchanged. The first
// match wins, and no match gives null.
template <typename Row>
const Row* byId(const std::vector<Row>& rows, const std::string& id) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace test
}  // namespace kestrova
