#include "platform/RootIdentity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrova {
namespace {

// Two places of a FUSE or network home, where nothing lasting tells the file
// system: a home mounted anew names its source as the one who mounted it
// spelled it (fstab, a script, by hand).
struct Sources {
    const char* name;
    const char* held;
    const char* now;
    bool same;
};

void PrintTo(const Sources& s, std::ostream* out) { *out << s.name; }

const Sources kSources[] = {
    {"SameText", "server:/export/alice", "server:/export/alice", true},
    {"TrailingSlash", "server:/export/alice", "server:/export/alice/", true},
    {"DoubledSlashes", "server:/export//alice", "server:/export/alice", true},
    {"DotInThePath", "alice@host:./home/alice", "alice@host:home/alice", true},
    {"LocalFolderSpelledAnew", "/srv/homes//alice/", "/srv/homes/./alice", true},
    {"BracketedHost", "[fe80::1]:/export/alice/", "[fe80::1]:/export/alice", true},
    {"AnotherFolder", "server:/export/alice", "server:/export/bob", false},
    {"AnotherHost", "server:/export/alice", "other:/export/alice", false},
    {"RelativeAndAbsolute", "host:home/alice", "host:/home/alice", false},
    {"NoPathTellsNothingMore", "encfs", "encfs/", false},
};

class RootIdentitySources : public ::testing::TestWithParam<Sources> {};

TEST_P(RootIdentitySources, AHomeMountedAnewIsKnownHoweverItsSourceIsSpelled) {
    const auto identity = [](const char* source) {
        RootIdentity id;
        id.inode = 1;
        id.place = MountPlace{source, "fuse.sshfs", "/", ""};
        return id;
    };
    const RootIdentity held = identity(GetParam().held), now = identity(GetParam().now);
    EXPECT_EQ(held.sameAs(now), GetParam().same);
    EXPECT_EQ(held.sameFileSystem(now), GetParam().same);
    RootIdentity otherType = now;
    otherType.place->fsType = "nfs4";
    EXPECT_FALSE(held.sameAs(otherType));
}

INSTANTIATE_TEST_SUITE_P(Places, RootIdentitySources, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// A home mounted anew from one path on a host named another way may be the
// same (an alias) or not: only a name server could tell, so it is refused,
// and said as such.
TEST(RootIdentitySources, OnePathOnHostsNamedApartIsToldFromAnotherSource) {
    EXPECT_TRUE(RootIdentity::samePathOnHostsNamedApart("nas.local:/export/alice", "nas:/export//alice/"));
    EXPECT_TRUE(RootIdentity::samePathOnHostsNamedApart("alice@host:", "alice@10.0.0.2:"));
    EXPECT_TRUE(RootIdentity::samePathOnHostsNamedApart("[fe80::1]:/export", "nas:/export"));
    EXPECT_FALSE(RootIdentity::samePathOnHostsNamedApart("nas:/export/alice", "nas:/export/alice/"));
    EXPECT_FALSE(RootIdentity::samePathOnHostsNamedApart("nas:/export/alice", "other:/export/bob"));
    EXPECT_FALSE(RootIdentity::samePathOnHostsNamedApart("a:home/alice", "b:/home/alice"));
    EXPECT_FALSE(RootIdentity::samePathOnHostsNamedApart("/srv/disk", "/srv/other"));
    EXPECT_FALSE(RootIdentity::samePathOnHostsNamedApart("encfs", "gocryptfs"));
}

}  // namespace
}  // namespace kestrova
