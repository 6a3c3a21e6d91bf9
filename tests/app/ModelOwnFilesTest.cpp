// Kestrova's own files go only into the home it measured: with another tree
// standing in the home's place, a change to the history and a clean that is
// refused write nothing there, read nothing from it, and the history the
// home keeps gets every change once the home is back.
#include "tests/app/ModelFixture.h"

#include "tests/app/RealRemoval.h"
#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace kestrova {
namespace {

using test::finding;

int skipped(const std::string& why) {
    std::printf("%s", why.c_str());
    return 77;
}

// Every entry below `folder`, by its path below it.
std::set<std::string> entriesBelow(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(e.path(), folder).string());
    return names;
}

// How another tree comes to stand at the home's path (the home a bindfs
// view of `disk` there), and how the home comes back.
struct Stand {
    const char* name;
    // Puts `other` at `home`; why it could not, or none.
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
    {"AnotherMountInItsPlace",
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
    {"AnotherFolderBoundOverIt",
     [](auto&, const std::string& other, const std::string& at) -> std::optional<std::string> {
         if (::mount(other.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no bind mount here";
         return std::nullopt;
     },
     [](auto&, const std::string&, const std::string& at) { return detach(at); }},
};

class ModelOwnFiles : public test::ModelTest, public ::testing::WithParamInterface<Stand> {};

TEST_P(ModelOwnFiles, GoOnlyIntoTheHomeHeldAndWaitForItWhileAnotherTreeStandsThere) {
    const std::string disk = tree.folder("disk"), other = tree.folder("other"), home = tree.folder("home");
    const std::string theirs = R"({"samples":[],"cleans":[],"snoozed":{"theirs":1900000000},"alerted":{}})";
    tree.file("other/.local/share/Kestrova/history.json", 0, theirs);
    tree.file("disk/.cache/app/blob", 0, "cache");
    const std::set<std::string> otherBefore = entriesBelow(other);
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> mount(std::in_place, disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        test::RealRemoval removal(home);  // the home held from here on, as from the start
        useRemover = &removal.live;
        const std::string support = home + "/.local/share/Kestrova";
        heldSupport = HeldFolder::root(home, false).below(support);
        auto& m = make();
        history->snooze("before", t0 + 86'400);
        const std::string kept = disk + "/.local/share/Kestrova";
        check.expect(History(kept, clock).data().snoozed.count("before") == 1, "the first change not saved");

        if (const auto why = GetParam().replace(mount, other, home)) return skipped(*why);
        history->snooze("meanwhile", t0 + 86'400);
        check.expect(history->save() == Saved::away, "a save with the home away did not say so");
        check.expect(!store->save(StorageReport{}), "the storage report said it was saved");
        check.expect(history->keepAside() == Saved::away, "the change was kept aside somewhere");
        CleanItem cache = finding("cache", Tier::safe, 4096);
        cache.paths = {home + "/.cache/app"};
        cache.removal = Removal::del();
        m.setItems({cache});
        m.clean(m.items());
        executor.finishAll();
        scheduler.advance(AppModel::cleanSettleSeconds);
        check.expect(m.report() && m.report()->failures.size() == 1, "the clean was not refused");
        check.expect(entriesBelow(other) == otherBefore, "Kestrova wrote in the tree in the home's place");
        check.expect(test::slurp(other + "/.local/share/Kestrova/history.json") == theirs,
                     "the history there was changed");
        check.expect(history->data().snoozed.count("theirs") == 0, "the history there was read");
        check.expect(history->unsaved(), "the change is not kept for the home");

        if (const auto why = GetParam().restore(mount, disk, home)) return skipped(*why);
        scheduler.advance(AppModel::historyRetrySeconds);
        check.expect(!history->unsaved(), "the change was not saved once the home was back");
        const HistoryData saved = History(kept, clock).data();
        check.expect(saved.snoozed.count("before") == 1 && saved.snoozed.count("meanwhile") == 1,
                     "the home's history lacks a change");
        check.expect(saved == history->data(), "the home's history is not the one held");
        check.expect(entriesBelow(other) == otherBefore, "the tree that stood there was written later");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, ModelOwnFiles, ::testing::ValuesIn(kStands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
