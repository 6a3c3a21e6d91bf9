#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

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

    // A damaged file reads as empty and is replaced by the next write.
    std::ofstream(file) << "{not json";
    DefaultsStore damaged(file);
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

}  // namespace
