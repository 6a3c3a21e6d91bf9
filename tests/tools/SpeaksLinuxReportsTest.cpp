// Every report, run on a fixture home, names no other platform's parts.
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ForeignWords.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrova::test {
namespace {

constexpr std::int64_t MB = 1'000'000;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

TEST(SpeaksLinuxReports, NoReportNamesAnotherPlatform) {
    FakeTree t("speaks-linux-reports");
    const auto home = t.fakeHome();
    auto in = [](const std::string& rel) { return "home/" + rel; };
    // A Linux home: user folders, application data, tools, a project, the Trash.
    t.file(in("Videos/clip.mkv"), 40 * MB);
    t.file(in("Pictures/photo.jpg"), 3 * MB);
    t.file(in("Documents/notes.txt"), 0, "notes");
    t.file(in("Downloads/movie.mkv"), 105 * MB);
    t.file(in(".config/editor/settings.json"), 0, "{}");
    t.file(in(".local/share/game/save.dat"), 2 * MB);
    t.file(in(".local/share/Trash/files/old.bin"), 4 * MB);
    t.file(in(".cache/pip/wheels/w.whl"), 11 * MB);
    t.file(in(".npm/_cacache/blob"), 12 * MB);
    t.file(in("code/app/node_modules/dep/index.js"), 22 * MB);
    t.file(in("code/app/package.json"), 0, "{}");
    t.setTimes(in("code/app/package.json"), 1'700'000'000);
    // Copied over from a Mac: its Library rows name what is there.
    t.file(in("Library/Caches/Google/data"), 12 * MB);
    t.file(in("Library/Developer/Xcode/Archives/a/app"), 25 * MB);
    t.file(in("Library/Metadata/CoreSpotlight/index"), 1 * MB);

    auto env = home.env;
    env["TZ"] = "UTC";
    env["KESTROVA_SUPPORT"] = t.folder("support");
    env["XDG_RUNTIME_DIR"] = t.folder("runtime");
    // The rows of the copied Library, by the names of the things they measure.
    const std::vector<std::string> allowed = {"Spotlight data"};

    const std::vector<std::vector<std::string>> runs = {{"--scan"},    {"--speed"},   {"--projects"},
                                                        {"--growth"},  {"--storage"},
                                                        {"--selftest", t.path("selftest")}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args.front());
        const auto r = runProgram(KESTROVA_BINARY, args, env);
        ASSERT_EQ(r.status, 0) << r.output;
        const auto lines = linesOf(r.output);
        if (args.front() != "--projects") {
            ASSERT_FALSE(lines.empty());
        }
        EXPECT_EQ(foreignTexts(lines, allowed), std::vector<std::string>{}) << r.output;
    }
}

}  // namespace
}  // namespace kestrova::test
