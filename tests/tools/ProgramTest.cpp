#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <vector>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The built program hands its arguments to the dispatch first. --render has
// no renderer in this build: it says so and leaves its folder alone; without
// a folder the option counts as absent and the application starts (see the
// hostile-input tests).
TEST(Program, RenderSaysItIsNotAvailableAndWritesNothing) {
    test::FakeTree t("program");
    t.folder("empty");
    const std::string empty = t.path("empty"), missing = t.path("missing");
    const std::string notYet = "kestrova: --render is not available in this build yet\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string errors;
    } cases[] = {
        {"an empty folder", {"--render", empty}, notYet},
        {"a missing folder", {"--render", missing}, notYet},
        {"without growth", {"--render", empty, "--no-growth"}, notYet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = test::runProgram(KESTROVA_BINARY, c.args, {{"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.output, r.errors) << "nothing on standard output";
        EXPECT_TRUE(fs::is_empty(empty));
        EXPECT_FALSE(fs::exists(missing));
    }
}

}  // namespace
}  // namespace kestrova
