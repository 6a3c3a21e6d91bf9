// A program's or folder's last use is read from its access time, so nothing
// the reports or the window read or list may move one: a user deciding what
// to remove by "Used" would see every tool Kestrova looked at as used today.
#include "engine/storage/StorageStore.h"
#include "tests/support/FakeTree.h"
#include "tests/tools/ProgramRun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {
namespace {

constexpr std::time_t kChanged = 1'700'000'000;  // Nov 2023
constexpr std::time_t kRead = 1'600'000'000;     // Sep 2020: older than the change

std::int64_t accessTime(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_atim.tv_sec : -1;
}

// Reads the file as any program does, without O_NOATIME.
bool plainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char c;
    const bool read = ::read(fd, &c, 1) == 1;
    ::close(fd);
    return read;
}

TEST(AccessTimes, NoReportNorTheWindowMovesAnAccessTimeInTheHome) {
    FakeTree t("atimes");
    const std::string h = "home/";
    const std::string home = t.folder("home");
    const auto program = [&](const std::string& rel, const std::string& text = "#!/bin/sh\nexit 0\n") {
        t.file(h + rel, 0, text);
        t.chmod(h + rel, 0755);
    };
    const auto entry = [&](const std::string& id, const std::string& exec, const std::string& icon) {
        t.file(h + ".local/share/applications/" + id + ".desktop", 0,
               "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" +
                   (icon.empty() ? "" : "Icon=" + icon + "\n"));
    };
    // Programs no theme icon is named after: the icon search falls back to
    // their kind of file, and an entry's picture file is read.
    program(".local/bin/sketch");
    program(".local/bin/never-run-tool");
    program(".cargo/bin/ripthing", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(4096, '\0'));
    program("Applications/Viewer.AppImage", std::string("\x7f" "ELFAI\x02", 7) + std::string(4096, '\0'));
    program(".local/bin/Other.AppImage", std::string("\x7f" "ELFAI\x02", 7) + std::string(4096, '\0'));
    t.file(h + "Pictures/viewer-logo.png", 0, std::string("\x89PNG\r\n\x1a\n", 8) + "not a real picture");
    entry("sketch", home + "/.local/bin/sketch %F", "");
    entry("ripthing", home + "/.cargo/bin/ripthing", "no-such-icon-name");
    entry("appimagekit-viewer", home + "/Applications/Viewer.AppImage", home + "/Pictures/viewer-logo.png");
    entry("appimagekit-other", home + "/.local/bin/Other.AppImage", "");
    // Projects, build folders, downloads and application data.
    t.file(h + "code/web/package.json", 0, "{\"name\": \"web\", \"scripts\": {\"dev\": \"vite\"}}\n");
    t.file(h + "code/web/node_modules/dep/index.js", 2 * MiB, "module.exports = 1;\n");
    t.file(h + "code/web/.git/HEAD", 0, "ref: refs/heads/main\n");
    t.file(h + "code/rs/Cargo.toml", 0, "[package]\nname = \"rs\"\nversion = \"0.1.0\"\n");
    t.file(h + "code/rs/target/debug/rs", 3 * MiB, "built");
    t.file(h + "Downloads/archive.zip", 1 * MiB, "PK\x03\x04");
    t.file(h + ".config/someapp/settings.json", 0, "{}\n");
    t.file(h + ".config/otherapp/state", 64 * 1024, "x");
    t.file(h + ".cache/someapp/blob", 1 * MiB, "x");
    t.file(h + ".local/share/someapp/db", 64 * 1024, "x");

    // Every file and folder of the home, read long before its last change,
    // so under relatime any read or listing would move its access time. A
    // folder's own time is set after what it holds was made.
    std::vector<std::string> entries;
    const auto collect = [&](const auto& self, const std::string& rel) -> void {
        struct stat st {};
        ASSERT_EQ(::lstat(t.path(rel).c_str(), &st), 0) << rel;
        if (S_ISDIR(st.st_mode)) {
            // Listed by the test itself before the times are set.
            const int fd = ::open(t.path(rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0) << rel;
            DIR* dir = ::fdopendir(fd);
            ASSERT_NE(dir, nullptr);
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir))
                if (std::string n = e->d_name; n != "." && n != "..") names.push_back(rel + "/" + n);
            ::closedir(dir);
            for (const auto& n : names) self(self, n);
        }
        entries.push_back(rel);  // below its contents: set last
    };
    collect(collect, "home");
    for (const auto& rel : entries) t.setTimes(rel, kChanged, kRead);

    // A read without O_NOATIME must move an access time here, or this file
    // system keeps none (noatime) and the test cannot tell anything.
    t.file("control", 0, "control");
    t.setTimes("control", kChanged, kRead);
    ASSERT_TRUE(plainRead(t.path("control")));
    if (accessTime(t.path("control")) == kRead)
        GTEST_SKIP() << t.root() << " is mounted without access times (noatime): nothing to check";

    // A measurement the window shows in its Storage tab, its Apps panel
    // listing the home's applications, whose icons are looked for then.
    StorageReport stored;
    stored.made = static_cast<Date>(::time(nullptr));
    stored.complete = true;
    stored.diskTotal = 100'000'000'000;
    stored.categories = {{StorageKind::apps, 40'000'000, {}, 0}};
    stored.apps = {{"sketch", home + "/.local/bin/sketch", "sketch", 10'000'000, 0, std::nullopt},
                   {"ripthing", home + "/.cargo/bin/ripthing", "ripthing", 9'000'000, 0, std::nullopt},
                   {"Viewer", home + "/Applications/Viewer.AppImage", "appimagekit-viewer", 8'000'000, 0, std::nullopt},
                   {"Other", home + "/.local/bin/Other.AppImage", "appimagekit-other", 7'000'000, 0, std::nullopt},
                   {"never-run-tool", home + "/.local/bin/never-run-tool", std::nullopt, 6'000'000, 0, std::nullopt}};
    ASSERT_TRUE(StorageStore(t.folder("support")).save(stored));

    const Launch base{.env = {{"HOME", home},
                              {"TZ", "UTC"},
                              {"XDG_RUNTIME_DIR", t.folder("runtime", 0700)},
                              {"KESTROVA_SUPPORT", t.path("support")},
                              // The system's applications stay out, so the Apps
                              // panel's rows are the home's.
                              {"XDG_DATA_DIRS", t.folder("share")},
                              {"QT_QPA_PLATFORM", "offscreen"}},
                      .unset = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}};
    const std::vector<std::vector<std::string>> runs{{"--scan"},    {"--storage"}, {"--projects"},
                                                     {"--growth"},  {"--render", t.path("pictures")}};
    for (const auto& args : runs) {
        Launch launch = base;
        launch.args = args;
        const Outcome run = runKestrova(launch);
        ASSERT_EQ(run.status, 0) << args.front() << "\n" << run.err;
        for (const auto& rel : entries)
            EXPECT_EQ(accessTime(t.path(rel)), kRead) << rel << " read by " << args.front();
    }
}

}  // namespace
}  // namespace kestrova::test
