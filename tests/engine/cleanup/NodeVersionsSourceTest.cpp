/*
 * Checks which Node versions under ~/.nvm/versions/node are offered for removal and what an
 * offered row holds. Each case builds its own home with one folder per version and, where given,
 * nvm's default alias, then compares the row ids in order. A second test looks at one row field by
 * field and at the lock a running Node puts on its version.
 */
#include "ScanFixture.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(NodeVersionsSource, OffersAllButTheNewestAndTheDefault) {
    struct Case {
        std::vector<std::string> versions;
        std::optional<std::string> alias;  // none: no default file
        std::vector<std::string> offered;
    };
    // Parts compare as numbers, so v10.0.0 is newer than v9.11.2. An alias matches whole parts
    // after trimming: "18" keeps both v18.17.0 and v18.20.4, while "v16.20.2" doesn't keep
    // v16.20.20. "lts/iron" matches no folder here, so only the newest stays.
    const std::vector<Case> cases{
        {{"v20.11.0"}, std::nullopt, {}},
        {{"v18.17.0", "v20.11.0"}, std::nullopt, {"node:v18.17.0"}},
        {{"v10.0.0", "v9.11.2"}, std::nullopt, {"node:v9.11.2"}},
        {{"v16.20.2", "v18.17.0", "v18.20.4", "v20.11.0"}, "18\n", {"node:v16.20.2"}},
        {{"v16.20.2", "v16.20.20", "v20.11.0"}, "v16.20.2", {"node:v16.20.20"}},
        {{"v18.17.0", "v18.17.1", "v18.20.0", "v20.0.0"}, "  18.17 \n", {"node:v18.20.0"}},
        {{"v18.17.0", "v20.0.0"}, "lts/iron", {"node:v18.17.0"}},
        {{"v20.0.0", "v20.0.0-rc1"},
         std::nullopt,
         {"node:v20.0.0-rc1"}},  // equal parts: the first listed stays newest
        {{"tmp", "v20.0.0"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.versions));
        ScanHome h;
        for (const auto& v : c.versions) h.dir(".nvm/versions/node/" + v);
        if (c.alias) h.file(".nvm/alias/default", 0, *c.alias);
        EXPECT_THAT(ids(rowsOf(NodeVersionsSource(), *h.scanner())), ElementsAreArray(c.offered));
    }
}

TEST(NodeVersionsSource, RowFieldsAndTheRunningLock) {
    ScanHome h;
    for (const char* v : {"v16.20.2", "v18.17.0", "v20.11.0"})
        h.dir(std::string(".nvm/versions/node/") + v + "/bin");
    h.process(42, "node", "/", h.path(".nvm/versions/node/v16.20.2/bin/node"));
    // No folder exists for v16.20.20, so this process must neither add a row nor lock v18.17.0.
    h.process(43, "zsh", "/", h.path(".nvm/versions/node/v16.20.20/bin/zsh"));
    const auto rows = rowsOf(NodeVersionsSource(), *h.scanner());
    ASSERT_THAT(ids(rows), ElementsAre("node:v16.20.2", "node:v18.17.0"));
    EXPECT_EQ(rows[0].lockedReason, "Running right now · kept");
    EXPECT_FALSE(rows[1].lockedReason);
    const auto& r = rows[1];
    EXPECT_EQ(r.tier, Tier::yourCall);
    EXPECT_EQ(r.name, "Node v18.17.0");
    EXPECT_EQ(r.location, "~/.nvm/versions/node/v18.17.0");
    EXPECT_EQ(r.note, "Not your default Node" + middleDot + "nvm can install it again");
    EXPECT_THAT(r.paths, ElementsAre(h.path(".nvm/versions/node/v18.17.0")));
    EXPECT_TRUE(r.removal.isTrash());
    EXPECT_FALSE(r.defaultOn);
    EXPECT_EQ(r.minSize, 20 * MB);
    EXPECT_FALSE(r.cacheKind);
}

}  // namespace
}  // namespace kestrova::test
