// Kestrova's own files (history, storage report, settings, autostart entry)
// go only into the home first held: with another tree standing in the
// home's place, or in the place of the disk its support folder lies on, a
// scan and a Storage measurement start, changes are saved and a clean is
// refused; nothing is written there or read from it, and the home gets
// every change once it is back. The process's own folders (Support), as the
// application holds them.
#include "tests/app/ModelFixture.h"

#include "app/LoginItem.h"
#include "core/Support.h"
#include "platform/DeclaredMounts.h"
#include "platform/PathText.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <cstdio>
#include <cstdlib>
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

std::optional<std::string> detach(const std::string& at) {
    if (::umount2(at.c_str(), MNT_DETACH) != 0) return "the mount at " + at + " cannot be detached";
    return std::nullopt;
}

// `folder` shown at `at` by bindfs in place of what is there (a mount there
// detached first).
std::optional<std::string> showAt(std::optional<test::BindfsMount>& mount, const std::string& folder,
                                  const std::string& at) {
    if (mount)
        if (auto why = detach(at)) return why;
    mount.emplace(folder, at);
    return mount->problem();
}

// Where the support folder lies, and what stands in the place of the home
// and of the disk the support folder is on while they are away. The home
// is a bindfs view of a disk; the support folder's own disk, where it has
// one, a bindfs view at `mnt` outside the home, or of a share mounted inside
// the home (~/mnt/data).
struct Row {
    const char* name;
    enum class Support {
        inHome,
        dataLinkedOut,
        ownRoot,
        // ~/.local/share and ~/.config links to folders of a share, one the
        // share holds its own history and settings in.
        dataAndConfigOnAShare,
        dataAndConfigOnAShareInTheHome,
        // ~/.config itself the share's mount point.
        configAMount,
    } support;
    enum class Home { stays, anotherMount, anotherFolderBound } home;
    // notMountedAtStart: the disk is first mounted once the changes wait.
    enum class Disk { stays, swapped, gone, notMountedAtStart } disk;
    // The share's mount point is declared (fstab): what a link leads to, or
    // a folder of the home itself, that stands empty until it is mounted.
    bool declared = false;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"AnotherMountInTheHomesPlace", Row::Support::inHome, Row::Home::anotherMount, Row::Disk::stays},
    {"AnotherFolderBoundOverTheHome", Row::Support::inHome, Row::Home::anotherFolderBound, Row::Disk::stays},
    // ~/.local/share a link to another disk, as dotfile setups keep it.
    {"DataLinkedOutItsDiskSwapped", Row::Support::dataLinkedOut, Row::Home::stays, Row::Disk::swapped},
    {"DataLinkedOutItsDiskGone", Row::Support::dataLinkedOut, Row::Home::stays, Row::Disk::gone},
    {"DataLinkedOutItsDiskSwappedAndTheHome", Row::Support::dataLinkedOut, Row::Home::anotherMount,
     Row::Disk::swapped},
    // KESTROVA_SUPPORT on another disk.
    {"SupportOutsideItsDiskSwappedAndTheHome", Row::Support::ownRoot, Row::Home::anotherMount,
     Row::Disk::swapped},
    // Nothing is made beneath the share's mount point while it is not
    // mounted: it mounts again, and its history holds every change.
    {"OnAShareInTheHomeGoneAndBack", Row::Support::dataAndConfigOnAShareInTheHome, Row::Home::stays,
     Row::Disk::gone},
    {"OnAShareNotMountedAtStart", Row::Support::dataAndConfigOnAShare, Row::Home::stays,
     Row::Disk::notMountedAtStart},
    {"OnAShareInTheHomeNotMountedAtStart", Row::Support::dataAndConfigOnAShareInTheHome, Row::Home::stays,
     Row::Disk::notMountedAtStart},
    {"DataLinkedToADeclaredMountPointNotMountedAtStart", Row::Support::dataLinkedOut, Row::Home::stays,
     Row::Disk::notMountedAtStart, true},
    {"ConfigADeclaredMountPointNotMountedAtStart", Row::Support::configAMount, Row::Home::stays,
     Row::Disk::notMountedAtStart, true},
};

class ModelOwnFiles : public test::ModelTest, public ::testing::WithParamInterface<Row> {};

TEST_P(ModelOwnFiles, GoOnlyIntoTheHomeHeldAndWaitForItWhileAnotherTreeStandsThere) {
    const Row row = GetParam();
    const std::string disk = tree.folder("disk"), other = tree.folder("other"), home = tree.folder("home");
    const bool onShare = row.support == Row::Support::dataAndConfigOnAShare ||
                         row.support == Row::Support::dataAndConfigOnAShareInTheHome;
    const std::string data = tree.folder("data"), otherData = tree.folder("otherData");
    const std::string mnt = row.support == Row::Support::dataAndConfigOnAShareInTheHome
                                ? (tree.folder("disk/mnt/data"), home + "/mnt/data")
                            : row.support == Row::Support::configAMount
                                ? (tree.folder("disk/.config"), home + "/.config")
                                : tree.folder("mnt");
    // Where the history and the settings lie on the share, which may hold its own.
    const bool historyOnDisk =
        row.support != Row::Support::inHome && row.support != Row::Support::configAMount;
    const bool configOnDisk = onShare || row.support == Row::Support::configAMount;
    const std::string theirs = R"({"samples":[],"cleans":[],"snoozed":{"theirs":1900000000},"alerted":{}})";
    tree.file("other/.local/share/Kestrova/history.json", 0, theirs);
    tree.file("otherData/Kestrova/history.json", 0, theirs);
    tree.file("disk/.cache/app/blob", 0, "cache");
    if (row.support == Row::Support::dataLinkedOut) tree.symlink(mnt, "disk/.local/share");
    if (onShare) {
        tree.folder("disk/.local");
        tree.symlink(mnt + "/share", "disk/.local/share");
        tree.symlink(mnt + "/config", "disk/.config");
        tree.file("data/share/Kestrova/history.json", 0,
                  R"({"samples":[],"cleans":[],"snoozed":{"shares":1900000000},"alerted":{}})");
        tree.folder("data/config/autostart");
    }
    if (row.declared && historyOnDisk)
        tree.file("data/Kestrova/history.json", 0,
                  R"({"samples":[],"cleans":[],"snoozed":{"shares":1900000000},"alerted":{}})");
    DeclaredMounts::Sources declared;
    declared.fstab = tree.file(
        "fstab", 0, "UUID=ab12 / ext4 defaults 0 1\nnas:/data " + mnt + " nfs4 noauto,_netdev 0 0\n");
    // Where the history and the settings are kept, seen on the disks themselves.
    const std::string kept = !historyOnDisk ? disk + "/.local/share/Kestrova"
                             : onShare      ? data + "/share/Kestrova"
                                            : data + "/Kestrova";
    const std::string config = onShare                                     ? data + "/config"
                               : row.support == Row::Support::configAMount ? data
                                                                           : disk + "/.config";
    const std::string entry = config + "/autostart/" + kBundleIdentifier + ".desktop";
    const std::set<std::string> otherBefore = entriesBelow(other), otherDataBefore = entriesBelow(otherData);
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        if (row.declared) DeclaredMounts::use(declared);
        std::optional<test::BindfsMount> homeMount, diskMount;
        if (const auto why = showAt(homeMount, disk, home)) return skipped(*why);
        if (row.support != Row::Support::inHome && row.disk != Row::Disk::notMountedAtStart)
            if (const auto why = showAt(diskMount, data, mnt)) return skipped(*why);
        // The application's environment, read anew in this process.
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
        if (row.support == Row::Support::ownRoot)
            ::setenv("KESTROVA_SUPPORT", (mnt + "/Kestrova").c_str(), 1);
        else
            ::unsetenv("KESTROVA_SUPPORT");
        ::setenv("BRUSHWHEEL_LOG", logPath().c_str(), 1);
        test::RealRemoval removal(home);  // the home held from here on, as from the start
        useRemover = &removal.live;
        heldSupport = Support::folder();
        heldConfig = Support::configFolder();
        defaultsName = PathText::lastComponent(Support::defaultsFile());
        moreServices = [](ModelServices& s) {
            s.env = Environment::current();
            s.executable = [] { return std::string("/usr/bin/kestrova"); };
        };
        auto& m = make();
        history->snooze("before", t0 + 86'400);
        const bool historyAwayAtStart = historyOnDisk && row.disk == Row::Disk::notMountedAtStart;
        const bool configAwayAtStart = configOnDisk && row.disk == Row::Disk::notMountedAtStart;
        if (historyAwayAtStart)
            check.expect(history->save() == Saved::away, "a save with the share not mounted did not say so");
        else
            check.expect(History(kept, clock).data().snoozed.count("before") == 1,
                         "the first change not saved");
        if (configAwayAtStart)
            check.expect(!defaults->set("before", true), "the first setting said it was saved");
        else
            check.expect(defaults->set("before", true), "the first setting not saved");

        switch (row.home) {
            case Row::Home::stays: break;
            case Row::Home::anotherMount:
                if (const auto why = showAt(homeMount, other, home)) return skipped(*why);
                break;
            case Row::Home::anotherFolderBound:
                if (::mount(other.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return skipped("no bind mount here");
                break;
        }
        switch (row.disk) {
            case Row::Disk::stays:
            case Row::Disk::notMountedAtStart: break;
            case Row::Disk::swapped:
                if (const auto why = showAt(diskMount, otherData, mnt)) return skipped(*why);
                break;
            case Row::Disk::gone:
                if (const auto why = detach(mnt)) return skipped(*why);
                diskMount.reset();
                break;
        }
        // Measurements start as the window opens; each takes the home as it stands.
        scanFinding({});
        m.measureStorage();
        executor.finishAll();
        history->snooze("meanwhile", t0 + 86'400);
        // Kestrova's own files that wait: those of the home away, or on the share.
        const bool historyWaits =
            row.home != Row::Home::stays || (historyOnDisk && row.disk != Row::Disk::stays);
        if (historyWaits) {
            check.expect(history->save() == Saved::away, "a save with the home away did not say so");
            check.expect(!store->save(StorageReport{}), "the storage report said it was saved");
            check.expect(history->keepAside() == Saved::away, "the change was kept aside somewhere");
        }
        defaults->set("meanwhile", std::int64_t{7});
        m.setLoginItem(true);
        if (row.home != Row::Home::stays) {
            check.expect(!defaults->save(), "the setting said it was saved with the home away");
            CleanItem cache = finding("cache", Tier::safe, 4096);
            cache.paths = {home + "/.cache/app"};
            cache.removal = Removal::del();
            m.setItems({cache});
            m.clean(m.items());
            executor.finishAll();
            scheduler.advance(AppModel::cleanSettleSeconds);
            check.expect(m.report() && m.report()->failures.size() == 1, "the clean was not refused");
        }
        check.expect(entriesBelow(other) == otherBefore, "Kestrova wrote in the tree in the home's place");
        check.expect(entriesBelow(otherData) == otherDataBefore,
                     "Kestrova wrote in the tree in its disk's place");
        if (row.disk == Row::Disk::gone || row.disk == Row::Disk::notMountedAtStart)
            check.expect(entriesBelow(mnt).empty(), "Kestrova wrote beneath its disk's mount point: " +
                                                        test::slurp(mnt + "/share/Kestrova/history.json"));
        check.expect(test::slurp(other + "/.local/share/Kestrova/history.json") == theirs &&
                         test::slurp(otherData + "/Kestrova/history.json") == theirs,
                     "a history there was changed");
        check.expect(history->data().snoozed.count("theirs") == 0, "a history there was read");
        if (historyWaits) check.expect(history->unsaved(), "the change is not kept for the home");

        // Bringing them back fails where Kestrova wrote into an empty mount
        // point ("mountpoint is not empty"): that is the fault, no skip.
        const auto notBack = [&](const std::string& why) {
            const int status = check.status();
            return status ? status : skipped(why);
        };
        if (row.disk != Row::Disk::stays)
            if (const auto why = showAt(diskMount, data, mnt)) return notBack(*why);
        if (row.home == Row::Home::anotherMount)
            if (const auto why = showAt(homeMount, disk, home)) return notBack(*why);
        if (row.home == Row::Home::anotherFolderBound)
            if (const auto why = detach(home)) return notBack(*why);
        scheduler.advance(AppModel::historyRetrySeconds);
        check.expect(!history->unsaved(), "the change was not saved once the home was back");
        const HistoryData saved = History(kept, clock).data();
        check.expect(saved.snoozed.count("before") == 1 && saved.snoozed.count("meanwhile") == 1,
                     "the home's history lacks a change");
        if (onShare || (row.declared && historyOnDisk))
            check.expect(saved.snoozed.count("shares") == 1, "the share's own history was lost");
        check.expect(saved == history->data(), "the home's history is not the one held");
        check.expect(!defaults->unsaved(), "the setting was not saved once the home was back");
        const std::string settings = test::slurp(config + "/Kestrova/" + defaultsName);
        check.expect(settings.find("\"before\"") != std::string::npos &&
                         settings.find("\"meanwhile\"") != std::string::npos,
                     "the home's settings lack a change: " + settings);
        check.expect(std::filesystem::exists(entry), "the autostart entry is not in the home");
        check.expect(m.loginItemOn() && !m.loginItemWaiting(), "the autostart entry still waits");
        check.expect(entriesBelow(other) == otherBefore, "the tree in the home's place was written later");
        check.expect(entriesBelow(otherData) == otherDataBefore,
                     "the tree in its disk's place was written later");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, ModelOwnFiles, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A FUSE home mounted anew with its source spelled another way (fstab and a
// script may spell it "/srv//vault/" and "/srv/vault") is the home held: the
// history, the settings and the autostart entry are saved in it at once, with
// no restart and no new measurement.
class ModelOwnFilesRespelled : public test::ModelTest {
protected:
    // The vault at `cipher` mounted anew with the source `respelled(cipher)`.
    void keepsThem(const std::function<std::string(const std::string& cipher)>& respelled);
    // The application's environment on `home`, read anew in this process.
    void environmentOn(const std::string& home) {
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "KESTROVA_SUPPORT"})
            ::unsetenv(name);
        ::setenv("BRUSHWHEEL_LOG", logPath().c_str(), 1);
    }
    // Its own files held through `removal`, as from the start.
    void holdThrough(test::RealRemoval& removal) {
        useRemover = &removal.live;
        heldSupport = Support::folder();
        heldConfig = Support::configFolder();
        defaultsName = PathText::lastComponent(Support::defaultsFile());
    }
};

TEST_F(ModelOwnFilesRespelled, AFuseHomeMountedAnewUnderAnotherSpellingOfItsSourceKeepsThem) {
    keepsThem([](const std::string& cipher) {
        return PathText::parent(cipher) + "//" + PathText::lastComponent(cipher) + "/./";
    });
}

// The source named by a link to the same folder (a script that mounts it
// through ~/vault-cipher): resolved, it is the same source.
TEST_F(ModelOwnFilesRespelled, AFuseHomeMountedAnewFromItsSourceReachedThroughALinkKeepsThem) {
    keepsThem([this](const std::string& cipher) { return tree.symlink(cipher, "linked/cipher"); });
}

void ModelOwnFilesRespelled::keepsThem(
    const std::function<std::string(const std::string& cipher)>& respelled) {
    const std::string cipher = tree.folder("cipher"), home = tree.folder("home");
    tree.folder("linked");
    const std::string kept = home + "/.local/share/Kestrova";
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::VaultMount> vault;
        vault.emplace(cipher, home);
        if (vault->problem()) return skipped(*vault->problem());
        environmentOn(home);
        test::RealRemoval removal(home);
        holdThrough(removal);
        moreServices = [](ModelServices& s) {
            s.env = Environment::current();
            s.executable = [] { return std::string("/usr/bin/kestrova"); };
        };
        auto& m = make();
        history->snooze("before", t0 + 86'400);
        check.expect(History(kept, clock).data().snoozed.count("before") == 1, "the first change not saved");

        if (const auto why = detach(home)) return skipped(*why);
        vault.reset();
        vault.emplace(cipher, home, test::VaultMount::Kind::gocryptfs, respelled(cipher));
        if (vault->problem()) return skipped(*vault->problem());
        history->snooze("meanwhile", t0 + 86'400);
        check.expect(history->save() == Saved::written, "the history waits for a home that is back");
        check.expect(History(kept, clock).data().snoozed.count("meanwhile") == 1,
                     "the home's history lacks the change");
        check.expect(defaults->set("meanwhile", true), "the setting waits for a home that is back");
        m.setLoginItem(true);
        check.expect(m.loginItemOn() && !m.loginItemWaiting(), "the autostart entry waits");
        check.expect(std::filesystem::exists(home + "/.config/autostart/" + kBundleIdentifier + ".desktop"),
                     "the autostart entry is not in the home");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The home mounted anew from a host's alias ("nas:" for "nas.local:"):
// without a name server Kestrova cannot tell it is the same source, so its
// own files keep waiting, and This week and Storage say so, naming both.
TEST_F(ModelOwnFilesRespelled, AFuseHomeMountedAnewFromAHostsAliasSaysSo) {
    const std::string cipher = tree.folder("cipher"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::VaultMount> vault;
        vault.emplace(cipher, home, test::VaultMount::Kind::gocryptfs, "nas.local:/vault");
        if (vault->problem()) return skipped(*vault->problem());
        environmentOn(home);
        test::RealRemoval removal(home);
        holdThrough(removal);
        LiveRefreshWork live(nullptr);
        moreServices = [&live](ModelServices& s) {
            s.env = Environment::current();
            s.executable = [] { return std::string("/usr/bin/kestrova"); };
            s.readDisk = nullptr;
            s.work = &live;
        };
        auto& m = make();
        history->snooze("before", t0 + 86'400);
        check.expect(history->save() == Saved::written, "the first change not saved");

        if (const auto why = detach(home)) return skipped(*why);
        vault.reset();
        vault.emplace(cipher, home, test::VaultMount::Kind::gocryptfs, "nas:/vault");
        if (vault->problem()) return skipped(*vault->problem());
        history->snooze("meanwhile", t0 + 86'400);
        check.expect(history->save() == Saved::away,
                     "the history was saved in a home not told to be the same");
        const std::string named =
            "your home folder is mounted again from nas:/vault, not from nas.local:/vault";
        m.refreshGrowth();
        executor.finishAll();
        const std::string week = m.toast() ? m.toast()->text : "";
        check.expect(week.find(named) != std::string::npos, "This week does not name the case: " + week);
        m.measureStorage();
        executor.finishAll();
        const std::string storage = m.toast() ? m.toast()->text : "";
        check.expect(storage.find(named) != std::string::npos && storage.rfind("Storage", 0) == 0,
                     "Storage does not name the case: " + storage);
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
