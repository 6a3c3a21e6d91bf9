#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <sys/mount.h>
#include <cstdio>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

TEST(DefaultsStore, TypedValuesSurviveAReload) {
    test::FakeTree tree{"defaults"};
    const fs::path dir = tree.root();
    const std::string file = (dir / "nested/app.kestrova.Kestrova.json").string();
    {
        DefaultsStore store(file);
        EXPECT_FALSE(store.value("prefs"));
        EXPECT_TRUE(store.set("prefs", DefaultsData{{'{', '}', 0, 0xFF}}));
        EXPECT_TRUE(store.set("loginItemOffered", true));
        EXPECT_TRUE(store.set("scanFolders", std::int64_t{1234}));
        EXPECT_TRUE(store.set("label", std::string("Free space")));
        EXPECT_TRUE(store.set("scanFolders", std::int64_t{99}));
    }
    DefaultsStore again(file);
    EXPECT_EQ(again.data("prefs"), (DefaultsData{{'{', '}', 0, 0xFF}}));
    EXPECT_FALSE(again.string("prefs"));  // a data value never reads back as text
    EXPECT_EQ(again.boolean("loginItemOffered"), true);
    EXPECT_EQ(again.integer("scanFolders"), 99);
    EXPECT_EQ(again.string("label"), "Free space");
    EXPECT_TRUE(again.remove("label"));
    EXPECT_FALSE(DefaultsStore(file).value("label"));

    // A damaged file reads as empty; the next write sets it aside first.
    std::ofstream(file) << "{not json";
    DefaultsStore damaged(file, [] { return 1'800'000'000.5; });
    EXPECT_FALSE(damaged.value("scanFolders"));
    EXPECT_TRUE(damaged.set("scanFolders", std::int64_t{1}));
    EXPECT_EQ(DefaultsStore(file).integer("scanFolders"), 1);

    // Integers follow the rule of every stored file: whole numbers only, in range.
    std::ofstream(file) << R"({"a":{"type":"integer","value":12.0},"b":{"type":"integer","value":12.5},)"
                           R"("c":{"type":"integer","value":9223372036854775808}})";
    DefaultsStore typed(file);
    EXPECT_EQ(typed.integer("a"), 12);
    EXPECT_FALSE(typed.value("b"));
    EXPECT_FALSE(typed.value("c"));

    // Text that is not UTF-8 is kept with a replacement character.
    EXPECT_TRUE(damaged.set("lastFolder", std::string("/home/caf\xE9")));
    EXPECT_EQ(DefaultsStore(file).string("lastFolder"), "/home/caf\xEF\xBF\xBD");
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A settings file that cannot be read is never lost: the first write moves
// it to "<name>.corrupt-<time>" and only then writes the new file.
TEST(DefaultsStore, AnUnreadableFileIsSetAsideBeforeTheFirstWrite) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a trailing comma", R"({"menuLayout":{"type":"string","value":"x"},})"},
        {"cut short", R"({"menuLayout":{"type":"str)"},
        {"not an object", R"([{"type":"bool","value":true}])"},
        {"empty", ""},
        // Kept entries are written back level by level: one this deep would
        // overflow the stack at every start.
        {"nested 100,000 deep", R"({"menuLayout":{"type":"string","value":"x"},"deep":)" +
                                    std::string(100'000, '[') + std::string(100'000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeTree tree{"defaults-bad"};
        const std::string file = tree.path("app.kestrova.Kestrova.json");
        std::ofstream(file) << c.text;
        DefaultsStore store(file, [] { return 1'800'000'000.75; });
        EXPECT_FALSE(store.value("menuLayout"));
        EXPECT_EQ(slurp(file), c.text) << "untouched by reading";
        EXPECT_TRUE(store.set("scanFolders", std::int64_t{3}));
        EXPECT_EQ(slurp(file + ".corrupt-1800000000"), c.text);
        EXPECT_EQ(DefaultsStore(file).integer("scanFolders"), 3);
        EXPECT_TRUE(store.set("scanFolders", std::int64_t{4}));
        EXPECT_FALSE(fs::exists(file + ".corrupt-1800000000-1")) << "only the bad file is set aside";
    }
}

// Keys and entries this program does not know are written back unchanged.
TEST(DefaultsStore, EntriesItCannotReadAreKept) {
    test::FakeTree tree{"defaults-keep"};
    const std::string file = tree.path("app.kestrova.Kestrova.json");
    const nlohmann::json before = nlohmann::json::parse(R"({
        "scanFolders": {"type": "integer", "value": 5},
        "windowFrame": {"type": "rect", "value": [0, 0, 800, 600]},
        "fromANewerVersion": {"layout": ["disk", "memory"]},
        "plain": 7
    })");
    std::ofstream(file) << before.dump();
    DefaultsStore store(file);
    EXPECT_TRUE(store.set("scanFolders", std::int64_t{6}));
    nlohmann::json after = nlohmann::json::parse(slurp(file));
    EXPECT_EQ(after["scanFolders"]["value"], 6);
    for (const char* key : {"windowFrame", "fromANewerVersion", "plain"}) EXPECT_EQ(after[key], before[key]) << key;
    EXPECT_TRUE(store.remove("plain"));
    after = nlohmann::json::parse(slurp(file));
    EXPECT_FALSE(after.contains("plain"));
    EXPECT_TRUE(after.contains("windowFrame"));
    EXPECT_TRUE(store.set("windowFrame", std::string("replaced")));
    EXPECT_EQ(DefaultsStore(file).string("windowFrame"), "replaced");
}

// Kept in a held folder: with another tree bound over the home, nothing is
// read from it or written into it, the changes wait in memory (also in a
// store first read while the home was away), and once the home is back
// they are saved whole over what the home's file held.
TEST(DefaultsStore, InAHeldFolderWaitsForItsHomeAndSavesWhole) {
    test::FakeTree tree{"defaults-held"};
    const std::string home = tree.folder("home"), other = tree.folder("other");
    tree.file("home/.config/Kestrova/settings.json", 0, R"({"kept":{"type":"bool","value":true}})");
    const std::string theirs = R"({"theirs":{"type":"bool","value":true}})";
    tree.file("other/.config/Kestrova/settings.json", 0, theirs);
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        const HeldFolder folder = HeldFolder::root(home, false).below(home + "/.config/Kestrova");
        DefaultsStore early(folder, "settings.json");
        DefaultsStore late(folder, "settings.json");
        check.expect(early.boolean("kept") == true, "the home's file was not read");
        if (::mount(other.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::printf("no bind mount here");
            return 77;
        }
        check.expect(!early.set("early", true) && early.unsaved(),
                     "a change with the home away was not kept");
        check.expect(!late.set("late", true) && late.unsaved(),
                     "a change before the first read was not kept");
        check.expect(!late.boolean("theirs") && late.boolean("late") == true,
                     "the other tree's file was read");
        check.expect(!early.save(), "a save with the home away said it was done");
        check.expect(test::slurp(other + "/.config/Kestrova/settings.json") == theirs,
                     "the other tree's file changed");
        if (::umount2(home.c_str(), MNT_DETACH) != 0) return 77;
        check.expect(early.save() && !early.unsaved(), "not saved once the home was back");
        check.expect(late.save() && !late.unsaved(),
                     "the change made before the first read not saved once the home was back");
        DefaultsStore reread(home + "/.config/Kestrova/settings.json");
        check.expect(reread.boolean("kept") == true && reread.boolean("early") == true &&
                         reread.boolean("late") == true && !reread.boolean("theirs"),
                     "the home's file lacks a change or holds the other tree's");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
