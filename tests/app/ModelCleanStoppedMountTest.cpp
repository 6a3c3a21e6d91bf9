// A clean that took part of a finding in a FUSE mount measures what is left
// of it; should the mount's server have stopped since (a dropped network
// leaves sshfs so), the clean still ends: that finding's line says what is
// left was not measured, and the list keeps the size it was found with.
// Should the measurement wait on the server, the server goes on after a
// minute, so the run fails instead of hanging.
#include "app/ModelServices.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/app/ModelFixture.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::finding;

// The real operations, but for the finding at `part`, of which a delete
// takes part only; `removing` runs before any other delete.
struct PartOps final : FileOps {
    PartOps(Trash trash, std::string part) : real(std::move(trash)), part(std::move(part)) {}
    bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) override {
        if (entry.path == part) {
            if (left) {
                left->someWent = true;
                left->err = EACCES;
            }
            return false;
        }
        if (removing) removing();
        return real.remove(entry, error, left);
    }
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) override {
        return real.moveToTrash(entry, error);
    }
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) override {
        return real.putBack(trashed, original, error);
    }
    bool emptyTrash(std::string* error) override { return real.emptyTrash(error); }
    bool expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                          Expunged* done) override {
        return real.expungeFromTrash(entries, error, done);
    }
    void holdTrashFor(std::uint64_t holding) override { real.holdTrashFor(holding); }

    RealFileOps real;
    std::string part;
    std::function<void()> removing;
};

class ModelCleanStoppedMount : public test::ModelTest {};

TEST_F(ModelCleanStoppedMount, WhatIsLeftOfAFindingInAMountStoppedSinceIsNotMeasuredAndTheCleanEnds) {
    const std::string home = tree.folder("home");
    tree.file("served/pip/wheel", 0, "the user's wheel");
    tree.folder("home/.cache");
    tree.file("home/Documents/old/a.log", 0, "old");
    const std::string cache = home + "/.cache";
    const std::string pidFile = tree.path("server.pid");
    auto r = test::inOwnMounts([&] {
        test::BindfsMount mount(tree.path("served"), cache, {"-o", "attr_timeout=0"});
        if (const auto why = mount.notStoppable()) return test::skipped(*why);
        const int server = mount.serverPid();
        test::ChildChecks check;
        test::AllowedRoot only(home);
        PartOps ops(Trash::home(home + "/.local/share"), cache + "/pip");
        Remover::Options options;
        options.ops = &ops;
        options.dryRun = DryRunSetting{};
        options.mountBound = std::chrono::milliseconds(200);
        LiveFindingsRemover live(options);
        useRemover = &live;
        auto& m = make();
        auto pip = finding("pip", Tier::safe, 5000);
        pip.paths = {cache + "/pip"};
        auto logs = finding("old logs", Tier::safe, 3);
        logs.paths = {home + "/Documents/old"};
        scanFinding({pip, logs});
        // The server stops once pip went in part, as the next finding goes.
        std::optional<test::StoppedServer> stopped;
        ops.removing = [&] {
            if (!stopped) stopped.emplace(server, pidFile);
        };
        check.expect(test::endsWhileStopped(server,
                                            [&] {
                                                m.clean(m.items(), std::string(CleanSource::window));
                                                executor.finishAll();
                                            }),
                     "the clean waited on the stopped mount until it went on");
        disk = test::diskWith(disk.available);
        scheduler.advance(AppModel::cleanSettleSeconds);
        check.expect(stopped.has_value(), "the server was never stopped");
        const std::string words =
            "pip: partly cleared, you may not change it or what it holds. The disk or mount at " + cache +
            " does not answer now (its server or its connection stopped), so Kestrova did "
            "not measure what is left of it. Once it answers again, scan again to see what "
            "is left.";
        check.expect(m.report() && m.report()->failures == std::vector<std::string>{words},
                     "said: " + (m.report() ? ::testing::PrintToString(m.report()->failures) : "nothing"));
        check.expect(m.report() && m.report()->removedIDs == std::set<std::string>{"old logs"},
                     "the other finding was not cleared");
        check.expect(m.items().size() == 1 && m.items().front().id == "pip" && m.items().front().size == 5000,
                     "the list does not keep pip at the size it was found with");
        stopped.reset();
        check.expect(test::slurp(tree.path("served/pip/wheel")) == "the user's wheel",
                     "the finding in the stopped mount lost something");
        useRemover = nullptr;
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    model.reset();
}

}  // namespace
}  // namespace kestrova
