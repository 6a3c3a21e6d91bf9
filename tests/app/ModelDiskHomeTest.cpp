// The free-space reading is of the home Kestrova holds: with another tree, a
// tmpfs or an empty mount point at the home's path when the reading is due,
// nothing of that disk is recorded into the history, shown as the user's or
// warned about, and no scan starts; once the home is back the reading is
// the home's again.
#include "tests/app/ModelFixture.h"

#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kestrova {
namespace {

// How something else comes to stand at the home's path (`at`, where the
// home's disk `disk` is bound), and how the home comes back.
struct Stand {
    const char* name;
    std::function<std::optional<std::string>(const std::string& other, const std::string& at)> replace;
    std::function<std::optional<std::string>(const std::string& disk, const std::string& at)> restore;
};

void PrintTo(const Stand& stand, std::ostream* out) { *out << stand.name; }

std::optional<std::string> detach(const std::string& at) {
    if (::umount2(at.c_str(), MNT_DETACH) != 0) return "the mount at " + at + " cannot be detached";
    return std::nullopt;
}

std::optional<std::string> bind(const std::string& folder, const std::string& at) {
    if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no bind mount here";
    return std::nullopt;
}

// A small disk nearly full: a reading of it would warn and start a scan.
std::optional<std::string> smallTmpfs(const std::string& at) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=8m") != 0) return "no tmpfs here";
    std::ofstream(at + "/theirs.bin") << std::string(6 * 1024 * 1024, 'x');
    return std::nullopt;
}

const Stand kStands[] = {
    {"AnotherTreeBoundOverIt", [](const std::string& other, const std::string& at) { return bind(other, at); },
     [](const std::string&, const std::string& at) { return detach(at); }},
    {"ATmpfsOverIt", [](const std::string&, const std::string& at) { return smallTmpfs(at); },
     [](const std::string&, const std::string& at) { return detach(at); }},
    {"AnEmptyMountPoint", [](const std::string&, const std::string& at) { return detach(at); },
     [](const std::string& disk, const std::string& at) { return bind(disk, at); }},
    {"AnotherMountInItsPlace",
     [](const std::string&, const std::string& at) -> std::optional<std::string> {
         if (auto why = detach(at)) return why;
         return smallTmpfs(at);
     },
     [](const std::string& disk, const std::string& at) -> std::optional<std::string> {
         if (auto why = detach(at)) return why;
         return bind(disk, at);
     }},
};

class ModelDiskHome : public test::ModelTest, public ::testing::WithParamInterface<Stand> {};

TEST_P(ModelDiskHome, TheReadingIsOfTheHomeHeld) {
    const Stand& stand = GetParam();
    const std::string disk = tree.folder("disk"), other = tree.folder("other"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        // The home's disk: a roomy tmpfs, bound at the home's path.
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64g") != 0) return test::skipped("no tmpfs here");
        if (auto why = bind(disk, home)) return test::skipped(*why);
        // The reading the app takes reads the process's home.
        for (const auto& [name, value] : {std::pair{"HOME", home},
                                          {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"},
                                          {"XDG_CACHE_HOME", home + "/.cache"}})
            ::setenv(name, value.c_str(), 1);
        LiveRefreshWork live(nullptr);
        moreServices = [&live](ModelServices& s) {
            s.readDisk = nullptr;
            s.work = &live;
        };
        auto& m = make();
        m.measureStorage();
        executor.finishAll();
        const std::optional<StorageReport> measured = m.storage();
        check.expect(measured && measured->complete, "the home's storage is not measured");
        m.refreshDisk();
        const DiskInfo mine = m.disk();
        check.expect(mine.total > 60'000'000'000, "the home's disk is not read: " + std::to_string(mine.total));
        const auto samples = [&] { return history->data().samples.size(); };
        check.expect(samples() == 1, "the home's reading is not recorded");

        if (const auto why = stand.replace(other, home)) return test::skipped(*why);
        clock.advance(AppModel::diskInterval * 60);
        m.refreshDisk();
        check.expect(m.disk() == mine, "what stands at the home's path is shown as the user's: " +
                                           std::to_string(m.disk().available) + " free of " +
                                           std::to_string(m.disk().total));
        check.expect(samples() == 1, "the history records another disk: " +
                                         std::to_string(history->data().samples.back().free) + " free");
        check.expect(posts().empty(), "another disk is warned about: " + (posts().empty() ? "" : posts()[0].title));
        check.expect(!m.isScanning() && executor.pending() == 0, "another disk's reading starts a scan");
        check.expect(!m.warnings().warned, "another disk's reading arms the warning");
        check.expect(m.diskAway(), "the model does not say the home is away");
        // A Storage measurement meanwhile brings no reading of that disk either.
        m.measureStorage();
        executor.finishAll();
        check.expect(!m.storageBusy(), "the measurement did not end");
        check.expect(m.disk() == mine && m.diskAway(), "a measurement's reading of another disk is shown: " +
                                                          std::to_string(m.disk().available) + " free");
        check.expect(m.storage() && measured && m.storage()->made == measured->made &&
                         m.storage()->files == measured->files,
                     "Storage measured what stands at the home's path as the user's: " +
                         std::to_string(m.storage() ? m.storage()->files : 0) + " files, the home's " +
                         std::to_string(measured ? measured->files : 0));
        check.expect(m.toast() && m.toast()->text == ModelRules::storageHomeAway,
                     "Storage does not say the home is away: " + (m.toast() ? m.toast()->text : ""));

        if (const auto why = stand.restore(disk, home)) return test::skipped(*why);
        clock.advance(AppModel::diskInterval * 60);
        m.refreshDisk();
        check.expect(m.disk().total == mine.total && !m.diskAway(), "the home back is not read");
        check.expect(samples() == 2 && history->data().samples.back().free == m.disk().available,
                     "the home's reading is not recorded once it is back");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Stands, ModelDiskHome, ::testing::ValuesIn(kStands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
