#include "core/Environment.h"
#include "core/Support.h"
#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::runInChild;

// An empty KESTROVA_SUPPORT is no folder: it counts as unset, like an empty
// HOME or XDG variable, instead of naming the file-system root.
TEST(Environment, EmptyVariablesCountAsUnset) {
    const auto r =
        runInChild({{"KESTROVA_SUPPORT", ""}, {"HOME", "/home/someone"}, {"XDG_DATA_HOME", ""}}, [] {
            const Environment e = Environment::read();
            if (e.supportOverride) return 1;
            if (e.xdgDataHome != "/home/someone/.local/share") return 2;
            if (Support::testing() || Support::dir() != "/home/someone/.local/share/Kestrova") return 3;
            return 0;
        });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(runInChild({{"KESTROVA_SUPPORT", "/tmp/s"}},
                         [] { return Environment::read().supportOverride == "/tmp/s" ? 0 : 1; })
                  .status,
              0);
}

// A forked child is another process: once its environment is set anew it
// reads its own, whatever its parent read before.
TEST(Environment, AForkedChildReadsItsOwn) {
    const std::string home = Environment::current().home;
    const auto r = runInChild({{"HOME", "/home/child"}, {"XDG_DATA_HOME", "/srv/child-data"}}, [] {
        const Environment& e = Environment::current();
        return e.home == "/home/child" && e.xdgDataHome == "/srv/child-data" ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Environment::current().home, home);
}

}  // namespace
}  // namespace kestrova
