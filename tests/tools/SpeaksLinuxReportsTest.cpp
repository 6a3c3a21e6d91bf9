// Every report, run on a fixture home, names no other platform's parts.
#include "engine/VendorNames.h"
#include "engine/cleanup/CatalogueSources.h"
#include "engine/storage/Growth.h"
#include "engine/storage/StoragePlan.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ForeignWords.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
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

// The guard knows each word of the other platform, and leaves alone the
// plain words that contain them.
TEST(ForeignWords, KnowsEveryWordOfTheOtherPlatform) {
    const struct {
        const char* text;
        const char* word;
    } found[] = {
        {"Sign in with your Apple ID", "Apple"},        {"Saved to iCloud Drive", "iCloud"},
        {"Back up with Time Machine", "Time Machine"},  {"Stored in your Keychain", "Keychain"},
        {"Open it from Launchpad", "Launchpad"},        {"Gatekeeper blocked it", "Gatekeeper"},
        {"Remove it from Login Items", "Login Items"},  {"Press \u2318Q to quit", "Command key"},
        {"Press Command-Q to quit", "Command key"},     {"Hold the Command key", "Command key"},
        {"Press Cmd+S", "Command key"},                 {"Option-click the icon", "Option key"},
        {"Hold the Option key", "Option key"},          {"Press \u2325 and drag", "Option key"},
        {"Show in Finder", "Finder"},                   {"Restart from the Apple menu", "Apple menu"},
    };
    for (const auto& f : found) {
        const auto words = test::foreignWords(f.text);
        EXPECT_NE(std::find(words.begin(), words.end(), f.word), words.end()) << f.text;
    }
    for (const char* plain : {"Pineapple juice", "Homebrew's own clean-up command", "Options", "Commands",
                              "Open at login", "Drop caches", "the command line", "an optional step",
                              "This machine", "Applications"})
        EXPECT_EQ(test::foreignWords(plain), std::vector<std::string>{}) << plain;
}

// The home-relative paths into ~/Library the program's sources spell: each
// "/Library/..." literal that is a path (not a prefix ending in "/"), and a
// literal added to a variable that holds such a path ("support +
// \"/MobileSync/Backup\"").
std::set<std::string> libraryPathsInSources() {
    namespace fs = std::filesystem;
    const std::regex literal(R"re("/Library/([^"\\]*[^"/\\])")re");
    const std::regex held(R"re((\w+) = [^;]*"/Library/([^"\\]*[^"/\\])";)re");
    std::set<std::string> out;
    for (const char* top : {"engine", "app"})
        for (const auto& entry : fs::recursive_directory_iterator(std::string(KESTROVA_SOURCE_DIR) + "/" + top)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = test::slurp(entry.path().string());
            for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
                out.insert((*m)[1]);
            for (std::sregex_iterator m(text.begin(), text.end(), held), end; m != end; ++m) {
                const std::regex added("\\b" + (*m)[1].str() + R"re( \+ "/([^"\\]+)")re");
                for (std::sregex_iterator a(text.begin(), text.end(), added); a != end; ++a)
                    out.insert((*m)[2].str() + "/" + (*a)[1].str());
            }
        }
    return out;
}

// Every folder of ~/Library the program names, below the Library: the paths
// its sources spell, the folders the storage plan names after what they hold
// or leaves out, the vendors' data and cache folders, and the system's own
// folders the findings scan never offers.
std::set<std::string> libraryFolders() {
    std::set<std::string> out = libraryPathsInSources();
    for (const auto& [folder, name] : StoragePlan::libraryNames()) out.insert(folder);
    for (const auto& folder : StoragePlan::librarySkip()) out.insert(folder);
    for (const auto& row : VendorNames::folders()) {
        out.insert("Application Support/" + std::string(row.folder));
        out.insert("Caches/" + std::string(row.folder));
    }
    for (const auto& folder : SupportCachesSource::systemFolders()) out.insert("Application Support/" + folder);
    for (const auto& folder : CachesSource::systemFolders()) out.insert("Caches/" + folder);
    // The two the storage plan counts as Mail and Messages.
    out.insert({"Mail", "Messages"});
    return out;
}

TEST(SpeaksLinuxReports, TheCopiedLibraryHoldsWhatTheProgramNames) {
    const auto folders = libraryFolders();
    for (const char* folder : {"Biome", "Metadata", "Developer/Xcode/DerivedData", "Application Support/MobileSync/Backup",
                               "Application Support/Google/GoogleUpdater/crx_cache", "Caches/ms-playwright", "Logs",
                               "Application Support/iCloud", "pnpm/store", "Mobile Documents"})
        EXPECT_TRUE(folders.contains(folder)) << folder;
}

// A pattern for `text` in any letter case.
std::string anyCase(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)))
            out += std::string("[") + char(std::tolower(c)) + char(std::toupper(c)) + "]";
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ')
            out += c;
        else
            out += std::string("\\") + c;
    }
    return out;
}

// The words of another platform in a row of the copied Library, apart from
// the name of the folder it measures (in any letter case: "ICloud data")
// and the names the storage plan gives what such a folder holds: those name
// what is there.
std::vector<std::string> foreignInRow(const std::string& text, const std::string& folder) {
    std::vector<std::string> allowed{anyCase(std::filesystem::path(folder).filename().string())};
    for (const auto& [place, name] : StoragePlan::libraryNames()) allowed.push_back(name);
    return test::foreignWords(text, allowed);
}

// Reports show a category's or a day's biggest rows only; the rows the
// storage plan and the growth scan make of the copied Library are read here
// one by one.
TEST(SpeaksLinuxReports, EveryRowOfTheCopiedLibraryNamesWhatItMeasures) {
    FakeTree t("speaks-linux-library");
    const auto folders = libraryFolders();
    const std::string home = t.folder("home");
    for (const auto& folder : folders) t.file("home/Library/" + folder + "/data", 4096);

    StoragePlanContext context;
    context.home = home;
    const auto units = StoragePlan::libraryUnits(home + "/Library", context);
    EXPECT_GT(units.size(), folders.size() / 2);
    for (const auto& u : units) {
        const std::string text = u.name + "  " + u.detail.value_or("");
        EXPECT_EQ(foreignInRow(text, u.path), std::vector<std::string>{}) << text << " for " << u.path;
    }

    // The growth scan names its five biggest places: one small home per five
    // folders shows each.
    std::vector<std::string> list(folders.begin(), folders.end());
    int places = 0;
    for (std::size_t from = 0; from < list.size(); from += 5) {
        const std::string batch = "growth-" + std::to_string(from);
        for (std::size_t i = from; i < std::min(list.size(), from + 5); ++i)
            t.file(batch + "/Library/" + list[i] + "/data", 4096);
        const auto report = Growth::scan(t.path(batch), t.path("no-trash"), std::time(nullptr) + 60);
        for (const auto& place : report.biggest) {
            ++places;
            const std::string text = place.name + "  " + place.location;
            EXPECT_EQ(foreignInRow(text, place.location), std::vector<std::string>{}) << text;
        }
    }
    EXPECT_GT(places, int(list.size() / 2));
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
    // Copied over from a Mac: every Library folder the program names, each
    // holding a file.
    for (const auto& folder : libraryFolders()) t.file(in("Library/" + folder + "/data"), 12 * MB);

    auto env = home.env;
    env["TZ"] = "UTC";
    env["KESTROVA_SUPPORT"] = t.folder("support");
    env["XDG_RUNTIME_DIR"] = t.folder("runtime");
    // The rows of the copied Library name the things they measure: a place
    // in it (up to the column's end, two blanks), and the names the storage
    // plan gives what it holds.
    std::vector<std::string> allowed = {R"(~/Library[^ ]*( [^ ]+)*)"};
    for (const auto& [folder, name] : StoragePlan::libraryNames()) allowed.push_back(name);
    // --speed lists the machine's processes, among them the test programs
    // CTest runs beside this one (ui_menubar_tests): names, not our words.
    allowed.push_back(R"(\b[a-z_]+_tests\b)");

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
