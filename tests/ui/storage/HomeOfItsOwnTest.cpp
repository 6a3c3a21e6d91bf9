#include "engine/storage/StorageScan.h"
#include "platform/PathText.h"
#include "platform/Trash.h"
#include "ui/storage/StorageRules.h"

#include "tests/support/DiskUsage.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/ui/storage/MeasureOnDisk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sys/stat.h>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::du;
using test::FakeTree;
using test::inOwnMounts;

constexpr std::int64_t MiB = 1024 * 1024;

StorageReport measure(const FakeTree& tree, const std::string& home, std::vector<InstalledApp> installed = {}) {
    return test::measureOnDisk(tree, home, std::move(installed));
}

// A measurement of `home` with one application installed at `editor`.
StorageReport measure(const FakeTree& tree, const std::string& home, const std::string& editor) {
    return measure(tree, home, {InstalledApp{"editor.desktop", "Editor", editor, {}, {}, false}});
}

// A home on a file system of its own, as a separate /home partition is,
// with applications on the system's disk beside it: one unpacked in a
// folder of its own, one whose package lists its files. The home's disk
// holds a program of its own in ~/Applications too. The home disk's bar and
// legend hold only what lies on it; the rest shows apart, named by its disk.
TEST(StorageOnAHomeOfItsOwn, TheHomeDisksBarHoldsOnlyWhatLiesOnIt) {
    FakeTree tree("home-of-its-own");
    tree.folder("home");
    tree.folder("system");
    auto r = inOwnMounts([&] {
        for (const char* at : {"home", "system"})
            if (::mount("tmpfs", tree.path(at).c_str(), "tmpfs", 0, "size=96m") != 0) {
                std::printf("no tmpfs at %s: %s", at, std::strerror(errno));
                return 77;
            }
        const std::string home = tree.folder("home/ada");
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
            tree.folder(std::string("home/ada/") + folder);
        tree.file("home/ada/Documents/letter.pdf", MiB / 2);
        tree.file("home/ada/Downloads/disk.iso", 2 * MiB);
        tree.file("home/ada/Applications/Tool.app/Contents/MacOS/tool", MiB);
        tree.file("system/opt/editor/editor", 12 * MiB);
        tree.file("system/opt/editor/lib/libeditor.so", 6 * MiB);
        tree.file("system/usr/bin/viewer", 10 * MiB);
        tree.file("system/usr/share/applications/viewer.desktop", 4096, "[Desktop Entry]\n");

        const StorageReport report = measure(
            tree, home,
            {InstalledApp{"editor.desktop", "Editor", tree.path("system/opt/editor"), {}, {}, false},
             InstalledApp{"viewer.desktop", "Viewer", tree.path("system/usr/share/applications/viewer.desktop"),
                          {tree.path("system/usr/bin/viewer")}, {}, false}});
        const DiskInfo disk = DiskInfo::of(home);

        ChildChecks check;
        const auto slices = StorageRules::slices(report, disk);
        std::int64_t drawn = 0;
        std::string bar;
        for (const auto& s : slices)
            if (s.id != "free") {
                drawn += s.bytes;
                bar += " " + s.id + " " + std::to_string(s.bytes);
            }
        check.expect(drawn <= disk.used(), "the bar and legend hold" + bar + ", more than the " +
                                               std::to_string(disk.used()) + " bytes the home's disk uses");
        const auto apps = std::find_if(slices.begin(), slices.end(), [](const Slice& s) { return s.id == "apps"; });
        const std::int64_t tool = du(home + "/Applications/Tool.app");
        check.expect(apps != slices.end() && apps->bytes == tool,
                     "the bar's Apps is not the program on the home's disk alone, " + std::to_string(tool));
        check.expect(StorageRules::system(report, disk) == disk.used() - report.measuredOnHomeDisk(),
                     "System data is not the used space less what was measured on the home's disk");

        const std::int64_t outside = du(tree.path("system/opt/editor")) + du(tree.path("system/usr/bin/viewer"));
        const std::vector<StorageRules::Apart> expected{
            {"the disk at " + tree.path("system"), outside, {{StorageKind::apps, outside}}}};
        const auto apart = StorageRules::apart(report);
        std::string shown;
        for (const auto& a : apart) shown += " " + a.disk + " " + std::to_string(a.bytes);
        check.expect(apart == expected, "apart:" + shown + ", not the applications' " + std::to_string(outside) +
                                            " bytes on the disk at " + tree.path("system"));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// All the categories' headlines hold, wherever it lies.
std::int64_t headlines(const StorageReport& report) {
    std::int64_t all = 0;
    for (const auto& c : report.categories) all += c.bytes;
    return all;
}

// Whether the vault whose cipher folder is `cipher` is the user's own files,
// its row and its big files named as the vault `name`; prints what is not.
bool namedAsVault(const StorageReport& report, const std::string& cipher, const std::string& name) {
    bool ok = false, files = false, row = false;
    for (const auto& c : report.categories)
        for (const auto& i : c.items)
            if (i.path == cipher) {
                row = true;
                ok = c.kind == StorageKind::other && i.name == name + " (encrypted vault)";
                if (!ok)
                    std::printf("%s counts as %s, named %s\n", cipher.c_str(), std::string(c.id()).c_str(),
                                i.name.c_str());
            }
    if (!row) std::printf("%s has no row of its own\n", cipher.c_str());
    for (const auto& f : report.biggest)
        if (PathText::isInside(f.path, cipher)) {
            files = true;
            if (f.name != "A file of the encrypted vault " + name) {
                std::printf("%s is named %s\n", f.path.c_str(), f.name.c_str());
                ok = false;
            }
        }
    if (!files) std::printf("no big file of %s\n", cipher.c_str());
    return ok && files;
}

std::string shown(const std::vector<StorageRules::Apart>& apart) {
    std::string out;
    for (const auto& a : apart) out += " " + a.disk + " " + std::to_string(a.bytes);
    return out.empty() ? " nothing" : out;
}

// Bytes lie on the disk whose space the home's bar reads, whatever they are
// reached through: a FUSE home over a folder of the system's disk and the
// applications on that disk are one disk, a folder bound again inside the
// home counts once where it lies, a disk met only at its mount point was not
// measured. Only a home on a disk of its own shows the applications apart.
// The system's disk is an ext4 image, so its used space is the files' own.
TEST(StorageOnAHomeOfItsOwn, OneDiskWhateverTheHomeIsReachedThrough) {
    FakeTree tree("one-disk");
    auto r = inOwnMounts([&] {
        for (const char* at : {"disk", "other"})
            if (const auto why = test::mountImage(tree, at, "/usr/sbin/mkfs.ext4", {"-q", "-F"}, at[0] == 'd' ? 96 : 32)) {
                std::printf("%s", why->c_str());
                return 77;
            }
        const std::string plain = tree.folder("disk/ada");
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info",
                                   "mirror", "mnt", "Documents/letters/inner", "code"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/report.pdf", 20 * MiB);
        tree.file("disk/ada/Downloads/disk.iso", 2 * MiB);
        const std::string editor = tree.folder("disk/opt/editor");
        tree.file("disk/opt/editor/editor", 6 * MiB);
        tree.folder("other/empty");
        tree.file("other/ada/Downloads/film.mkv", 3 * MiB);
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
            tree.folder(std::string("other/ada/") + folder);
        ::sync();

        ChildChecks check;
        const StorageReport reference = measure(tree, plain, editor);
        const std::int64_t plainSystem = StorageRules::system(reference, DiskInfo::of(plain));
        check.expect(StorageRules::apart(reference).empty(), "a plain home shows apart:" + shown(StorageRules::apart(reference)));

        struct Row {
            const char* name;
            std::function<std::optional<std::string>()> mount;  // why it could not, or none
            std::string home;
            // "System and the rest" as for the plain home, with what a mount hides
            std::optional<std::int64_t> systemMore;
            std::vector<StorageRules::Apart> apart;
        };
        std::optional<test::BindfsMount> fuse;
        const auto bind = [](const std::string& from, const std::string& to) -> std::optional<std::string> {
            if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "cannot bind " + from + ": " + std::strerror(errno);
            return std::nullopt;
        };
        const std::int64_t apps = du(editor);
        const std::int64_t underMirror = du(plain + "/mirror");
        const std::vector<Row> rows{
            {"a FUSE home over a folder of the system's disk",
             [&]() -> std::optional<std::string> {
                 fuse.emplace(plain, tree.folder("fuse"));
                 return fuse->problem();
             },
             tree.path("fuse"), 0, {}},
            {"a folder of the home bound again inside it", [&] { return bind(plain + "/Documents", plain + "/mirror"); },
             plain, underMirror, {}},
            {"disks met only at their mount points",
             [&] {
                 if (auto why = bind(tree.path("other/empty"), plain + "/mnt")) return why;
                 return bind(tree.path("other"), plain + "/Documents/letters/inner");
             },
             plain, std::nullopt, {}},
            {"a home on a disk of its own", [] { return std::optional<std::string>(); }, tree.path("other/ada"), std::nullopt,
             {{"the disk at " + tree.path("disk"), apps, {{StorageKind::apps, apps}}}}},
        };
        for (const auto& row : rows) {
            if (const auto why = row.mount()) {
                std::printf("%s: %s", row.name, why->c_str());
                return 77;
            }
            const StorageReport report = measure(tree, row.home, editor);
            const DiskInfo disk = DiskInfo::of(row.home);
            const std::string name = std::string(row.name) + ": ";
            const auto apart = StorageRules::apart(report);
            check.expect(apart == row.apart, name + "apart:" + shown(apart) + ", expected" + shown(row.apart));
            check.expect(report.measuredOnHomeDisk() <= disk.used(),
                         name + "the bar holds " + std::to_string(report.measuredOnHomeDisk()) + " measured bytes, more than the " +
                             std::to_string(disk.used()) + " the disk uses");
            if (row.systemMore)
                check.expect(StorageRules::system(report, disk) == plainSystem + *row.systemMore,
                             name + "System and the rest " + std::to_string(StorageRules::system(report, disk)) +
                                 ", not the plain home's " + std::to_string(plainSystem) + " and " +
                                 std::to_string(*row.systemMore) + " a mount hides");
            for (const auto& c : report.categories)
                for (const auto& item : c.items)
                    check.expect(item.name != "mirror" || item.bytes < MiB,
                                 name + "the folder bound again counts again, " + std::to_string(item.bytes));
        }

        // A disk mounted in the home and measured there shows apart, and a
        // clean there takes its bytes off that disk, not the home's.
        if (const auto why = bind(tree.path("other/ada/Downloads"), plain + "/code")) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const StorageReport report = measure(tree, plain, editor);
        const std::string other = "the disk at " + tree.path("other");
        const auto apartOf = [&](const StorageReport& r) {
            for (const auto& a : StorageRules::apart(r))
                if (a.disk == other) return a.bytes;
            return std::int64_t{0};
        };
        const std::int64_t film = du(plain + "/code/film.mkv"), before = apartOf(report);
        check.expect(before >= film, "the disk mounted at ~/code shows apart:" + shown(StorageRules::apart(report)));
        check.expect(report.diskAt(plain + "/code/film.mkv") == other, "the report does not know ~/code's disk");
        const StorageReport after = report.without(plain + "/code/film.mkv", film, false);
        check.expect(apartOf(after) == before - film && after.measuredOnHomeDisk() == report.measuredOnHomeDisk(),
                     "a clean on ~/code's disk took " + std::to_string(before - apartOf(after)) + " off it and " +
                         std::to_string(report.measuredOnHomeDisk() - after.measuredOnHomeDisk()) +
                         " off the home's, not " + std::to_string(film) + " and 0");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Writes `bytes` of real data at `path`: a vault stores what is written.
bool written(const std::string& path, std::int64_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::string chunk(MiB, 'k');
    bool ok = true;
    for (std::int64_t left = bytes; ok && left > 0; left -= MiB)
        ok = std::fwrite(chunk.data(), 1, static_cast<std::size_t>(std::min<std::int64_t>(left, MiB)), f) ==
             static_cast<std::size_t>(std::min<std::int64_t>(left, MiB));
    return std::fclose(f) == 0 && ok;
}

std::optional<std::string> bound(const std::string& from, const std::string& to) {
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return "cannot bind " + from + ": " + std::strerror(errno);
    return std::nullopt;
}

// A mount inside the home that shows again what the home holds counts once,
// where its bytes lie: a bindfs view of a home folder (bindfs lists a path
// with a space or a comma as "bindfs", naming no folder, and drops a
// backslash from the folder it names), a vault whose cipher folder is in the
// home (EncFS names none either; a vault applet keeps its own deep in the
// home; a user keeps one in a folder of Documents or hidden in a work
// folder), an overlay of home folders (a data-only layer after "::", a comma
// in a layer's path), the home disk's root bound inside the home, a file
// bound at another name. The home disk's figures fit its used space, no
// headline counts more than the home without the mount, and "System and the
// rest" is the home's without the mount, but for the folder the mount hides.
// A vault is the user's own files, named after the folder it is open at. A
// FUSE mount whose folder is not in the home is listed apart, never taken
// for the home's disk on its figures. Move to Trash through a mount never
// says deleting frees space. The disk is an ext4 image, so its used space is
// the files' own.
TEST(StorageOnAHomeOfItsOwn, AViewOfWhatTheHomeHoldsCountsOnce) {
    FakeTree tree("views");
    auto r = inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 224)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::string home = tree.folder("disk/ada");
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info", "view",
                                   ".vault", "Vault", ".lay/lower", ".lay/upper", ".lay/work", "merged", "disk",
                                   "a view", "view, too", ".encfs", "Private", ".only/l1", ".only/data", ".only/upper",
                                   ".only/work", "merged too", ".lay,c/lower", ".lay,c/upper", ".lay,c/work",
                                   "merged, c", "their music", "Vaults/Secrets", "view of it",
                                   "Documents/keys/vault.enc", "Keys", "work/.secret", "Secret"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/doc.bin", 20 * MiB);
        tree.file("disk/ada/.lay/lower/old.bin", 15 * MiB);
        tree.file("disk/ada/.lay/upper/new.bin", 10 * MiB);
        tree.file("disk/bob/Music/song.bin", 10 * MiB);
        tree.file("disk/bob/My Music/tune.bin", 5 * MiB);
        tree.file("disk/ada/Downloads/again.bin", 0);
        tree.file("disk/ada/My Docs/doc.bin", 10 * MiB);
        tree.file("disk/ada/a,b/notes.bin", 5 * MiB);
        tree.file("disk/ada/.only/l1/kept.bin", 5 * MiB);
        tree.file("disk/ada/.only/data/data.bin", 5 * MiB);
        tree.file("disk/ada/.lay,c/lower/low.bin", 5 * MiB);
        tree.file("disk/ada/back\\slash/doc.bin", 10 * MiB);
        const std::string plasma = home + "/.local/share/plasma-vault/Work.enc";
        tree.folder("disk/ada/.local/share/plasma-vault/Work.enc");
        const struct {
            std::string cipher, at, file;
            test::VaultMount::Kind kind;
            int megabytes;
        } vaults[] = {
            {home + "/.vault", home + "/Vault", "secret.bin", test::VaultMount::Kind::gocryptfs, 20},
            {home + "/.encfs", home + "/Private", "diary.bin", test::VaultMount::Kind::encfs, 10},
            {plasma, home + "/Vaults/Secrets", "plan.bin", test::VaultMount::Kind::gocryptfs, 10},
            {home + "/Documents/keys/vault.enc", home + "/Keys", "key.bin", test::VaultMount::Kind::gocryptfs, 10},
            {home + "/work/.secret", home + "/Secret", "note.bin", test::VaultMount::Kind::encfs, 10}};
        for (const auto& v : vaults) {
            test::VaultMount vault(v.cipher, v.at, v.kind);
            if (vault.problem()) {
                std::printf("%s", vault.problem()->c_str());
                return 77;
            }
            if (!written(v.at + "/" + v.file, v.megabytes * MiB)) {
                std::printf("cannot write into the vault");
                return 77;
            }
        }
        ::sync();

        struct Row {
            const char* name;
            std::string hidden;  // the mount point, whose own folder the mount hides
            std::function<std::optional<std::string>()> mount;  // why it could not, or none
            std::string through = {};  // a file moved to the Trash through the mount
            std::string says = {};     // what the words on that move say
            std::string apart = {};    // the disk it is listed apart as
            // A vault's cipher folder, and the names of its row and big
            // files: closed, then open at the mount.
            std::string cipher = {}, closed = {}, open = {};
        };
        std::optional<test::BindfsMount> view;
        std::optional<test::VaultMount> vault;
        const auto overlay = [&](const std::string& at, const std::string& layers) -> std::optional<std::string> {
            if (::mount("overlay", at.c_str(), "overlay", 0, layers.c_str()) != 0)
                return "cannot mount an overlay with " + layers + ": " + std::strerror(errno);
            return std::nullopt;
        };
        const auto layers = [&](const std::string& lower, const std::string& folder) {
            return "lowerdir=" + lower + ",upperdir=" + home + "/" + folder + "/upper,workdir=" + home + "/" + folder +
                   "/work";
        };
        const std::vector<Row> rows{
            {"a bindfs view of a home folder", home + "/view",
             [&] {
                 view.emplace(home + "/Documents", home + "/view");
                 return view->problem();
             }},
            {"a vault whose cipher folder is in the home", home + "/Vault",
             [&] {
                 vault.emplace(home + "/.vault", home + "/Vault");
                 return vault->problem();
             },
             "", "", "", home + "/.vault", "vault", "Vault"},
            {"a vault its applet keeps in the home's data", home + "/Vaults/Secrets",
             [&] {
                 vault.emplace(plasma, home + "/Vaults/Secrets");
                 return vault->problem();
             },
             "", "", "", plasma, "Work", "Secrets"},
            {"a vault kept in a folder of Documents", home + "/Keys",
             [&] {
                 vault.emplace(home + "/Documents/keys/vault.enc", home + "/Keys");
                 return vault->problem();
             },
             "", "", "", home + "/Documents/keys/vault.enc", "vault", "Keys"},
            {"an EncFS vault kept hidden in a work folder", home + "/Secret",
             [&] {
                 vault.emplace(home + "/work/.secret", home + "/Secret", test::VaultMount::Kind::encfs);
                 return vault->problem();
             },
             "", "", "", home + "/work/.secret", "secret", "Secret"},
            {"bindfs over a folder whose name holds a backslash", home + "/view of it",
             [&] {
                 view.emplace(home + "/back\\slash", home + "/view of it");
                 return view->problem();
             },
             home + "/view of it/doc.bin", "the same file as " + home + "/back\\slash/doc.bin"},
            {"an overlay of home folders", home + "/merged",
             [&] { return overlay(home + "/merged", layers(home + "/.lay/lower", ".lay")); },
             home + "/merged/old.bin", "Deleting it here only hides it there"},
            {"the home disk's root bound inside the home", home + "/disk", [&] { return bound(tree.path("disk"), home + "/disk"); }},
            {"a file bound at another name", home + "/Downloads/again.bin",
             [&] { return bound(home + "/Documents/doc.bin", home + "/Downloads/again.bin"); }},
            {"bindfs over paths with a space", home + "/a view",
             [&] {
                 view.emplace(home + "/My Docs", home + "/a view");
                 return view->problem();
             },
             home + "/a view/doc.bin", "the same file as " + home + "/My Docs/doc.bin"},
            {"bindfs over paths with a comma", home + "/view, too",
             [&] {
                 view.emplace(home + "/a,b", home + "/view, too");
                 return view->problem();
             },
             home + "/view, too/notes.bin", "the same file as " + home + "/a,b/notes.bin"},
            {"an EncFS vault", home + "/Private",
             [&] {
                 vault.emplace(home + "/.encfs", home + "/Private", test::VaultMount::Kind::encfs);
                 return vault->problem();
             },
             home + "/Private/diary.bin", "shows what " + home + "/.encfs holds in another form", "",
             home + "/.encfs", "encfs", "Private"},
            {"an overlay with a data-only layer", home + "/merged too",
             [&] {
                 return overlay(home + "/merged too", layers(home + "/.only/l1::" + home + "/.only/data", ".only"));
             },
             home + "/merged too/kept.bin", "Deleting it here only hides it there"},
            {"an overlay with a comma in a layer's path", home + "/merged, c",
             [&] { return overlay(home + "/merged, c", layers(home + "/.lay\\,c/lower", ".lay\\,c")); },
             home + "/merged, c/low.bin", "it is the file " + home + "/.lay,c/lower/low.bin"},
            {"bindfs over a folder out of the home, with a space", home + "/their music",
             [&] {
                 view.emplace(tree.path("disk/bob/My Music"), home + "/their music");
                 return view->problem();
             },
             home + "/their music/tune.bin", "a mount whose files Kestrova cannot place",
             "the mount at " + home + "/their music that Kestrova cannot place"},
        };
        ChildChecks check;
        for (const auto& row : rows) {
            const std::string name = std::string(row.name) + ": ";
            const StorageReport plain = test::measureOnDisk(tree, home, {}, MiB);
            const std::int64_t plainSystem = StorageRules::system(plain, DiskInfo::of(home));
            const std::int64_t hidden = du(row.hidden);
            if (!row.cipher.empty())
                check.expect(namedAsVault(plain, row.cipher, row.closed), name + "closed");
            if (const auto why = row.mount()) {
                std::printf("%s%s", name.c_str(), why->c_str());
                return 77;
            }
            const StorageReport report = test::measureOnDisk(tree, home, {}, MiB);
            const DiskInfo disk = DiskInfo::of(home);
            check.expect(report.measuredOnHomeDisk() <= disk.used(),
                         name + "the home disk holds " + std::to_string(report.measuredOnHomeDisk()) + " bytes on " +
                             std::to_string(disk.used()) + " used");
            check.expect(StorageRules::system(report, disk) == plainSystem + hidden,
                         name + "System and the rest " + std::to_string(StorageRules::system(report, disk)) +
                             ", not the plain home's " + std::to_string(plainSystem) + " and " +
                             std::to_string(hidden) + " the mount hides");
            std::string apartNames;
            for (const auto& a : StorageRules::apart(report)) apartNames += a.disk;
            check.expect(apartNames == row.apart, name + "apart:" + shown(StorageRules::apart(report)));
            if (row.apart.empty())
                check.expect(headlines(report) <= headlines(plain),
                             name + "the headlines count " + std::to_string(headlines(report)) +
                                 " bytes, the home's " + std::to_string(headlines(plain)) +
                                 " without the mount");
            if (!row.cipher.empty()) check.expect(namedAsVault(report, row.cipher, row.open), name + "open");
            if (!row.through.empty()) {
                std::string error;
                const bool moved = Trash::home(home + "/.local/share").moveToTrash(row.through, &error).has_value();
                check.expect(!moved && error.find("free") == std::string::npos &&
                                 error.find(row.says) != std::string::npos,
                             name + "Move to Trash " + (moved ? "took it" : "says: " + error));
            }
            view.reset();
            vault.reset();
            ::umount2(row.hidden.c_str(), MNT_DETACH);
            ::sync();
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A disk is told by what it is, not by figures that merely match: a
// byte-for-byte copy of a FUSE home's disk mounted in that home is another
// disk, and a disk mounted inside the folder a bindfs home shows lies
// apart, though through FUSE its files carry the FUSE mount's device.
TEST(StorageOnAHomeOfItsOwn, DisksToldApartByWhatTheyAreNotByTheirFigures) {
    FakeTree tree("told-apart");
    auto r = inOwnMounts([&] {
        for (const char* at : {"disk", "inner"})
            if (const auto why = test::mountImage(tree, at, "/usr/sbin/mkfs.ext4", {"-q", "-F"}, at[0] == 'd' ? 64 : 32)) {
                std::printf("%s", why->c_str());
                return 77;
            }
        for (const char* folder : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info", "copy",
                                   "inner"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/doc.bin", 8 * MiB);
        tree.file("inner/film.mkv", 3 * MiB);
        // A fresh copy of the home's disk: the same size, the same free counts.
        ::sync();
        const auto copied = test::runProgram("/usr/bin/umount", {tree.path("disk")});
        std::error_code failed;
        std::filesystem::copy_file(tree.path("disk.img"), tree.path("copy.img"), failed);
        tree.folder("copy");
        for (const auto& [image, at] : {std::pair{tree.path("disk.img"), tree.path("disk")},
                                        std::pair{tree.path("copy.img"), tree.path("copy")}})
            if (copied.status != 0 || failed || test::runProgram("/usr/bin/mount", {"-o", "loop", image, at}).status != 0) {
                std::printf("cannot copy the home's disk");
                return 77;
            }
        if (const auto why = bound(tree.path("inner"), tree.path("disk/ada/inner"))) {
            std::printf("%s", why->c_str());
            return 77;
        }
        test::BindfsMount fuse(tree.path("disk/ada"), tree.folder("fuse"));
        if (fuse.problem()) {
            std::printf("%s", fuse.problem()->c_str());
            return 77;
        }
        const std::string home = tree.path("fuse");
        struct Row {
            const char* name;
            std::function<std::optional<std::string>()> mount;
            std::string disk, file;  // the disk shown apart, a file the home reaches on it
        };
        const std::vector<Row> rows{
            {"a disk mounted inside the folder a bindfs home shows", [] { return std::optional<std::string>(); },
             "the disk at " + tree.path("inner"), home + "/inner/film.mkv"},
            {"a fresh copy of the home's disk mounted in a bindfs home",
             [&] { return bound(tree.path("copy"), home + "/copy"); }, "the disk at " + tree.path("copy"),
             home + "/copy/ada/Documents/doc.bin"},
        };
        ChildChecks check;
        for (const auto& row : rows) {
            const std::string name = std::string(row.name) + ": ";
            if (const auto why = row.mount()) {
                std::printf("%s%s", name.c_str(), why->c_str());
                return 77;
            }
            const StorageReport report = measure(tree, home, std::vector<InstalledApp>{});
            const DiskInfo disk = DiskInfo::of(home);
            std::int64_t apart = 0;
            for (const auto& a : StorageRules::apart(report))
                if (a.disk == row.disk) apart = a.bytes;
            check.expect(apart >= du(row.file), name + "not apart on " + row.disk + ":" + shown(StorageRules::apart(report)));
            check.expect(report.diskAt(row.file) == row.disk, name + "the report does not know its disk");
            check.expect(report.measuredOnHomeDisk() <= disk.used(),
                         name + "the home disk holds " + std::to_string(report.measuredOnHomeDisk()) + " bytes on " +
                             std::to_string(disk.used()) + " used");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
