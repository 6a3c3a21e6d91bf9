#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// PNG width and height from the header; zeros when it is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    const auto be = [&](int at) {
        return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | h[at + 3];
    };
    return {be(16), be(20)};
}

// The "wrote" lines among what the program printed (Qt may add a warning of its own).
std::string wroteLines(const std::string& output) {
    std::istringstream in(output);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("wrote ", 0) == 0) kept += line + "\n";
    return kept;
}

std::map<std::string, std::string> renderEnv(test::FakeTree& t) {
    return {{"HOME", t.folder("home")},
            {"TZ", "UTC"},
            {"XDG_DATA_HOME", t.folder("data")},
            {"XDG_CONFIG_HOME", t.folder("config")},
            {"XDG_CACHE_HOME", t.folder("cache")},
            {"XDG_RUNTIME_DIR", t.folder("runtime")},
            {"KESTROVA_SUPPORT", t.folder("support")},
            {"QT_QPA_PLATFORM", "offscreen"}};
}

// The pictures --render writes, in the job's order, for the screens built.
const std::vector<std::string> renderedPictures{
    "home.png", "storage.png", "clean.png", "projects.png", "speed.png", "this-week.png", "speed-memory.png",
    "confirm.png", "restart.png", "menu.png"};

// The built program hands its arguments to the dispatch first: --render
// draws the built screens of a fixture home into the folder, made when
// missing; without a folder the option counts as absent and the application
// starts (see the hostile-input tests).
TEST(Program, RenderWritesTheBuiltScreens) {
    test::FakeTree t("program");
    const std::string out = t.path("pictures/new");
    const auto r = test::runProgram(KESTROVA_BINARY, {"--render", out, "--no-growth"}, renderEnv(t));
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string wrote;
    for (const auto& name : renderedPictures) wrote += "wrote " + out + "/" + name + "\n";
    EXPECT_EQ(wroteLines(r.output), wrote);
    for (const auto& name : renderedPictures) {
        SCOPED_TRACE(name);
        const auto size = name == "menu.png" ? std::make_pair(640u, 1200u) : std::make_pair(2120u, 1520u);
        EXPECT_EQ(pngSize(out + "/" + name), size);
    }
    EXPECT_FALSE(fs::exists(t.path("config/Kestrova"))) << "rendering stores no menu shape";
}

TEST(Program, AnUnwritablePictureIsNamedAndFailsTheRun) {
    test::FakeTree t("program");
    std::ofstream(t.path("plain-file")) << "not a folder";
    const std::string out = t.path("plain-file") + "/pictures";
    const auto r = test::runProgram(KESTROVA_BINARY, {"--render", out, "--no-growth"}, renderEnv(t));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(wroteLines(r.output), "") << "no wrote line for a picture that is not there";
    for (const auto& name : renderedPictures)
        EXPECT_NE(r.errors.find("kestrova: could not write " + out + "/" + name + "\n"), std::string::npos)
            << r.errors;
}

}  // namespace
}  // namespace kestrova
