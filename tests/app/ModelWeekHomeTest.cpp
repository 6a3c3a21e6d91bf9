// This week measures only the home Kestrova holds: with another tree at
// the home's path when it is measured without a scan (the window opening on
// an old report, a background start, "Measure now"), nothing of that tree
// is shown as the user's or stored, the last report stays, and the model
// says the home is away; once the home is back it is measured again, with
// or without a scan since. A scan meanwhile takes the tree there for
// cleaning, never for This week, and a clean of what it found takes
// nothing off This week.
#include "tests/app/ModelFixture.h"

#include "core/Support.h"
#include "engine/storage/Growth.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace kestrova {
namespace {

// How another tree comes to stand at the home's path, and how the home
// comes back; `bindfs`: the home is a bindfs view of the disk folder.
struct Stand {
    const char* name;
    bool bindfs;
    std::function<std::optional<std::string>(std::optional<test::BindfsMount>& home, const std::string& other,
                                             const std::string& at)>
        replace;
    std::function<std::optional<std::string>(std::optional<test::BindfsMount>& home, const std::string& disk,
                                             const std::string& at)>
        restore;
};

void PrintTo(const Stand& stand, std::ostream* out) { *out << stand.name; }

std::optional<std::string> detach(const std::string& at) {
    if (::umount2(at.c_str(), MNT_DETACH) != 0) return "the mount at " + at + " cannot be detached";
    return std::nullopt;
}

const Stand kStands[] = {
    {"AnotherFolderBoundOverIt", false,
     [](auto&, const std::string& other, const std::string& at) -> std::optional<std::string> {
         if (::mount(other.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no bind mount here";
         return std::nullopt;
     },
     [](auto&, const std::string&, const std::string& at) { return detach(at); }},
    {"ATmpfsOverIt", false,
     [](auto&, const std::string&, const std::string& at) -> std::optional<std::string> {
         if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=8m") != 0) return "no tmpfs here";
         std::filesystem::create_directories(at + "/Downloads");
         std::ofstream(at + "/Downloads/theirs.bin") << std::string(64 * 1024, 'x');
         return std::nullopt;
     },
     [](auto&, const std::string&, const std::string& at) { return detach(at); }},
    {"AnotherMountInItsPlace", true,
     [](auto& home, const std::string& other, const std::string& at) -> std::optional<std::string> {
         if (auto why = detach(at)) return why;
         home.emplace(other, at);
         return home->problem();
     },
     [](auto& home, const std::string& disk, const std::string& at) -> std::optional<std::string> {
         if (auto why = detach(at)) return why;
         home.emplace(disk, at);
         return home->problem();
     }},
    {"ItsMountGone", true, [](auto&, const std::string&, const std::string& at) { return detach(at); },
     [](auto& home, const std::string& disk, const std::string& at) -> std::optional<std::string> {
         home.emplace(disk, at);
         return home->problem();
     }},
};

// Whether a scan (which takes what stands at the home's path for cleaning)
// starts before This week is measured: never, each time, or only while the
// other tree stands there (the home then comes back with no scan since).
enum class Scans { none, eachTime, whileAway };

// A stand, and when scans start.
using WeekCase = std::tuple<Stand, Scans>;

class ModelWeekHome : public test::ModelTest, public ::testing::WithParamInterface<WeekCase> {};

TEST_P(ModelWeekHome, IsMeasuredOnlyOnTheHomeHeld) {
    const Stand& stand = std::get<0>(GetParam());
    const Scans scans = std::get<1>(GetParam());
    const std::string disk = tree.folder("disk"), other = tree.folder("other"), home = tree.folder("home");
    const std::string files = stand.bindfs ? "disk" : "home";
    tree.file(files + "/Downloads/mine.bin", 3 * MB, "x");
    tree.file("other/Downloads/theirs.bin", 4 * MB, "x");
    tree.file("other/Videos/theirs.mkv", 2 * MB, "x");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        // The live work reads the process's home, as the app does.
        for (const auto& [name, value] : {std::pair{"HOME", home},
                                          {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"},
                                          {"XDG_CACHE_HOME", home + "/.cache"}})
            ::setenv(name, value.c_str(), 1);
        // Nothing of the caller's own folders: Kestrova's are in this home.
        ::unsetenv("KESTROVA_SUPPORT");
        std::optional<test::BindfsMount> mount;
        if (stand.bindfs) {
            mount.emplace(disk, home);
            if (mount->problem()) return test::skipped(*mount->problem());
        }
        test::RealRemoval removal(home);  // the home held from here on, as from the start
        Support::folder();  // and Kestrova's own folders, as the program holds them at its start
        useRemover = &removal.live;
        LiveRefreshWork live(nullptr);
        moreServices = [&live](ModelServices& s) { s.work = &live; };
        const Date now = SystemClock::shared().now();
        clock.set(now);
        // The last report, an hour old.
        GrowthReport before = Growth::scan(home, home + "/.local/share/Trash", now);
        before.made = now - 3'600;
        HistoryData seeded;
        seeded.growth = before;
        seedHistory(seeded);
        const std::string stored = test::slurp(supportDir() + "/history.json");
        auto& m = make();
        check.expect(m.growth() == before, "This week is not the stored report");
        const auto names = [](const std::optional<GrowthReport>& g) {
            std::string out;
            for (const auto& p : g ? g->biggest : std::vector<GrowthPlace>{})
                out += p.name + " " + std::to_string(p.bytes) + "; ";
            return out;
        };

        if (const auto why = stand.replace(mount, other, home)) return test::skipped(*why);
        if (scans != Scans::none) removal.live.takeHome(Remover::Measurement::findings);
        m.refreshGrowth();
        executor.finishAll();
        check.expect(!m.growthRunning(), "the measurement did not end");
        check.expect(m.growth() == before,
                     "This week shows what stands at the home's path: " + names(m.growth()));
        check.expect(
            test::slurp(supportDir() + "/history.json") == stored && history->data().growth == before,
            "the history keeps another report: " + names(history->data().growth));
        check.expect(m.toast() && m.toast()->text == ModelRules::growthHomeAway,
                     "the model did not say the home is away: " + (m.toast() ? m.toast()->text : "no toast"));

        if (const auto why = stand.restore(mount, disk, home)) return test::skipped(*why);
        if (scans == Scans::eachTime) removal.live.takeHome(Remover::Measurement::findings);
        m.refreshGrowth();
        executor.finishAll();
        const GrowthReport fresh = Growth::scan(home, home + "/.local/share/Trash", clock.now());
        check.expect(
            fresh.total() >= 3 * MB && m.growth() == fresh,
            "the home back is not measured: " + names(m.growth()) + " where a scan finds " + names(fresh));
        check.expect(history->data().growth == fresh, "the home's report is not kept");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Stands, ModelWeekHome,
                         ::testing::Combine(::testing::ValuesIn(kStands),
                                            ::testing::Values(Scans::none, Scans::eachTime,
                                                              Scans::whileAway)),
                         [](const auto& info) {
                             const Scans scans = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (scans == Scans::eachTime    ? "_AfterAScan"
                                     : scans == Scans::whileAway ? "_BackWithNoScanSinceOneTookTheOther"
                                                                 : "");
                         });

class ModelWeekClean : public test::ModelTest, public ::testing::WithParamInterface<Stand> {};

// A scan while another tree stands at the home's path lists what that tree
// holds, and a clean of it may take it; This week, of the home Kestrova's
// own files follow, keeps the user's own ~/.cache/pip, which did not go.
TEST_P(ModelWeekClean, ACleanOfTheTreeAScanTookTakesNothingOffThisWeek) {
    const Stand& stand = GetParam();
    const std::string disk = tree.folder("disk"), other = tree.folder("other"), home = tree.folder("home");
    const std::string files = stand.bindfs ? "disk" : "home";
    tree.file(files + "/.cache/pip/mine.bin", 3 * MB, "x");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        for (const auto& [name, value] : {std::pair{"HOME", home},
                                          {"XDG_DATA_HOME", home + "/.local/share"},
                                          {"XDG_CONFIG_HOME", home + "/.config"},
                                          {"XDG_CACHE_HOME", home + "/.cache"}})
            ::setenv(name, value.c_str(), 1);
        std::optional<test::BindfsMount> mount;
        if (stand.bindfs) {
            mount.emplace(disk, home);
            if (mount->problem()) return test::skipped(*mount->problem());
        }
        test::RealRemoval removal(home);
        useRemover = &removal.live;
        const Date now = SystemClock::shared().now();
        clock.set(now);
        GrowthReport before = Growth::scan(home, home + "/.local/share/Trash", now);
        before.made = now - 3'600;
        HistoryData seeded;
        seeded.growth = before;
        seedHistory(seeded);
        auto& m = make();
        check.expect(m.growth() == before, "This week is not the stored report");

        if (const auto why = stand.replace(mount, other, home)) return test::skipped(*why);
        tree.file("home/.cache/pip/theirs.bin", 2 * MB, "x");
        auto theirs = test::finding("pip", Tier::safe, 2 * MB);
        theirs.paths = {home + "/.cache/pip"};
        scanner.scripts.push_back({{}, {theirs}, 10, false});
        m.scan();
        executor.finishAll();
        m.clean(m.items());
        executor.finishAll();
        scheduler.advance(AppModel::cleanSettleSeconds);
        check.expect(m.report() && m.report()->removedCount == 1, "the clean of what the scan found failed");
        check.expect(m.growth() == before, "This week lost what the clean took of the other tree");
        check.expect(history->data().growth == before, "the history keeps another report");
        // A mount point is mounted on again only while it stands empty.
        std::filesystem::remove_all(home + "/.cache");
        if (const auto why = stand.restore(mount, disk, home)) return test::skipped(*why);
        check.expect(std::filesystem::exists(home + "/.cache/pip/mine.bin"), "the user's pip cache went");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Stands, ModelWeekClean, ::testing::ValuesIn(kStands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
