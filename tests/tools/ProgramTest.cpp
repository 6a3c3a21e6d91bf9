#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// Every file, folder and link below `root` with its bytes (a link's text),
// so a run that writes, adds or removes anything there shows.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "folder";
        else
            out[rel] = test::slurp(it->path().string());
    }
    return out;
}

// More than a flat fill: a drawn screen has many colours.
bool drawn(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    return colours.size() > 20;
}

// Share of pixels from row `top` down whose channels differ by more than a
// faint shade.
double differing(const QImage& a, const QImage& b, int top = 0) {
    if (a.size() != b.size() || a.isNull() || top >= a.height()) return 1;
    long count = 0;
    for (int y = top; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                ++count;
        }
    return double(count) / (a.width() * (a.height() - top));
}

// The built program hands its arguments to the dispatch first: --render
// draws the built screens of a fixture home into the folder, made when
// missing; without a folder the option counts as absent and the application
// starts (see the hostile-input tests). A folder given with a trailing "/"
// is used as written. Rendering leaves the home, the support and the settings
// folders exactly as they were.
TEST(Program, RenderWritesTheBuiltScreens) {
    test::FakeTree t("program");
    const auto env = renderEnv(t);
    t.file("home/Downloads/movie.mkv", 30'000'000);
    t.file("home/.cache/thumbnails/large/a.png", 2'000'000);
    ASSERT_EQ(test::runProgram(KESTROVA_BINARY, {"--growth"}, env).status, 0) << "a stored growth report";
    t.file("config/Kestrova/settings.json", 0, R"({"prefs":"kept"})");
    const std::vector<std::string> kept{"home", "support", "config", "data"};
    std::map<std::string, std::map<std::string, std::string>> before;
    for (const auto& folder : kept) before[folder] = contents(t.path(folder));
    ASSERT_FALSE(before["support"].empty());

    const std::string out = t.path("pictures/new") + "/";
    const auto r = test::runProgram(KESTROVA_BINARY, {"--render", out}, env);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string wrote;
    for (const auto& name : renderedPictures) wrote += "wrote " + out + "/" + name + "\n";
    EXPECT_EQ(wroteLines(r.output), wrote);
    for (const auto& name : renderedPictures) {
        SCOPED_TRACE(name);
        const auto size = name == "menu.png" ? std::make_pair(640u, 1200u) : std::make_pair(2120u, 1520u);
        EXPECT_EQ(pngSize(out + name), size);
        EXPECT_TRUE(drawn(QImage(QString::fromStdString(out + name))));
    }
    for (const auto& folder : kept) EXPECT_EQ(contents(t.path(folder)), before[folder]) << folder << " changed";
}

// A growth report stored in the history is drawn whether or not "--no-growth"
// is given, as it was stored (the home has changed since: a new measurement
// would look different); without one, "--no-growth" leaves the tab without.
TEST(Program, RenderDrawsTheStoredGrowthReport) {
    test::FakeTree t("program");
    auto stored = renderEnv(t);
    auto none = stored;
    none["KESTROVA_SUPPORT"] = t.folder("empty-support");
    t.file("home/Downloads/big.iso", 400'000'000);
    t.file("home/Projects/app/build.bin", 150'000'000);
    t.setTimes("home/Projects/app/build.bin", std::time(nullptr) - 3 * 86400);
    ASSERT_EQ(test::runProgram(KESTROVA_BINARY, {"--growth"}, stored).status, 0);
    fs::remove(t.path("home/Downloads/big.iso"));
    fs::remove(t.path("home/Projects/app/build.bin"));

    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> flags;
    } runs[] = {{"stored", stored, {}}, {"stored-no-growth", stored, {"--no-growth"}}, {"none", none, {"--no-growth"}}};
    std::map<std::string, QImage> week;
    for (const auto& run : runs) {
        std::vector<std::string> args{"--render", t.path(run.name)};
        args.insert(args.end(), run.flags.begin(), run.flags.end());
        const auto r = test::runProgram(KESTROVA_BINARY, args, run.env);
        EXPECT_EQ(r.status, 0) << run.name << r.errors;
        week[run.name] = QImage(QString::fromStdString(t.path(run.name) + "/this-week.png"));
        ASSERT_FALSE(week[run.name].isNull()) << run.name;
    }
    // Below the pace panel, whose free space moves with the disk between runs.
    const int growthPart = 560;
    EXPECT_LT(differing(week["stored"], week["stored-no-growth"], growthPart), 0.001) << "the same stored report";
    EXPECT_GT(differing(week["stored-no-growth"], week["none"], growthPart), 0.02) << "a report against none";
}

// A picture that cannot be written is named on standard error instead of a
// "wrote" line, and the run fails; for each renderer.
TEST(Program, AnUnwritablePictureIsNamedAndFailsTheRun) {
    std::vector<std::string> icons;
    for (const char* n : {"16x16", "16x16@2x", "32x32", "32x32@2x", "128x128", "128x128@2x", "256x256", "256x256@2x",
                          "512x512", "512x512@2x"})
        icons.push_back("icon_" + std::string(n) + ".png");
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
    } cases[] = {
        {{"--render", "--no-growth"}, renderedPictures},
        {{"--make-icon"}, icons},
        {{"--dmg-background"}, {"background.png", "background@2x.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0]);
        test::FakeTree t("program");
        std::ofstream(t.path("plain-file")) << "not a folder";
        const std::string out = t.path("plain-file") + "/pictures";
        std::vector<std::string> args{c.options[0], out};
        args.insert(args.end(), c.options.begin() + 1, c.options.end());
        const auto r = test::runProgram(KESTROVA_BINARY, args, renderEnv(t));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(wroteLines(r.output), "") << "no wrote line for a picture that is not there";
        for (const auto& name : c.files)
            EXPECT_NE(r.errors.find("kestrova: could not write " + out + "/" + name + ": "), std::string::npos)
                << r.errors;
    }
}

}  // namespace
}  // namespace kestrova
