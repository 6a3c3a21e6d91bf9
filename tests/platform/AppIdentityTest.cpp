/*
 * Checks when a program file counts as the installed application. The identifier requires the
 * expected program name in the bin folder of a prefix, together with a desktop entry that is a
 * regular file in that prefix. Whether the prefix is an install location is a separate answer, so
 * a complete prefix in a temporary folder has an identifier and is still not installed. Most tests
 * build small trees and pass the home folder in, so the real home plays no part.
 */
#include "platform/AppIdentity.h"
#include "platform/FileFacts.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrova {
namespace {

using test::FakeTree;

// Relative to the prefix, so it is appended to a prefix name that ends in a slash.
const std::string desktopEntry = "share/applications/app.kestrova.Kestrova.desktop";

TEST(AppIdentity, PrefixWithDesktopEntryHasTheIdentifier) {
    FakeTree t;
    t.file("prefix/bin/kestrova", 0, "#!/bin/sh\n");
    t.file("prefix/" + desktopEntry, 0, "[Desktop Entry]\n");
    const auto id = AppIdentity::of(t.path("prefix/bin/kestrova"), t.path("home"));
    EXPECT_EQ(id.bundleId, std::optional<std::string>("app.kestrova.Kestrova"));
    // The fixture's folder may lie behind a link ($TMPDIR).
    EXPECT_EQ(id.bundlePath, FileFacts::resolveExisting(t.path("prefix")));
    EXPECT_EQ(id.executablePath, FileFacts::resolveExisting(t.path("prefix/bin/kestrova")));
    EXPECT_FALSE(id.installed);  // a prefix under the temp folder is no install prefix
}

TEST(AppIdentity, NoIdentityOutsideAnInstalledPrefix) {
    FakeTree t;
    // Each tree breaks one condition and keeps others intact, so a check that is dropped shows up
    // under its own path.
    t.file("prefix/bin/kestrova", 0, "#!/bin/sh\n");  // no desktop entry
    t.file("build/kestrova", 0, "#!/bin/sh\n");       // a build tree
    t.file("other/bin/kestrova2", 0, "#!/bin/sh\n");  // another name
    t.file("other/" + desktopEntry, 0, "[Desktop Entry]\n");
    t.file("folder/bin/kestrova", 0, "#!/bin/sh\n");  // entry is a folder
    t.folder("folder/" + desktopEntry);
    t.file("relay/bin/placeholder", 0, "");
    t.file("relay/" + desktopEntry, 0, "[Desktop Entry]\n");
    // The prefix around the link has a desktop entry, but the link's target has none: the location
    // is judged after links are resolved.
    t.symlink(t.path("build/kestrova"), "relay/bin/kestrova");  // a link into the build tree
    for (const char* rel : {"prefix/bin/kestrova", "build/kestrova", "other/bin/kestrova2",
                            "folder/bin/kestrova", "relay/bin/kestrova"}) {
        const auto id = AppIdentity::of(t.path(rel), t.path("home"));
        EXPECT_FALSE(id.bundleId) << rel;
        EXPECT_FALSE(id.installed) << rel;
    }
    const auto build = AppIdentity::of(t.path("build/kestrova"), t.path("home"));
    // Without a prefix, the bundle path is the folder that holds the program.
    EXPECT_EQ(build.bundlePath, FileFacts::resolveExisting(t.path("build")));
    EXPECT_FALSE(AppIdentity::of("", t.path("home")).bundleId);
}

TEST(AppIdentity, UserLocalPrefixIsInstalled) {
    FakeTree t;
    t.file("home/.local/bin/kestrova", 0, "#!/bin/sh\n");
    t.file("home/.local/" + desktopEntry, 0, "[Desktop Entry]\n");
    // The home may be spelled through a link; it must still match the resolved location of the
    // program.
    t.symlink(t.path("home"), "linked-home");
    for (const char* home : {"home", "linked-home"}) {
        const auto id = AppIdentity::of(t.path("home/.local/bin/kestrova"), t.path(home));
        EXPECT_TRUE(id.bundleId) << home;
        EXPECT_TRUE(id.installed) << home;
    }
    // The same program with another home is not installed, since .local counts only below the
    // given home.
    EXPECT_FALSE(AppIdentity::of(t.path("home/.local/bin/kestrova"), t.path("elsewhere")).installed);
}

TEST(AppIdentity, InstallPrefixes) {
    // /opt needs at least one folder below it, and the match is by whole path components: /opt/a/b
    // passes, while /opt and /optx/k do not.
    const struct {
        const char* prefix;
        bool installed;
    } cases[] = {
        {"/usr", true},           {"/usr/local", true},      {"/opt/kestrova", true}, {"/opt/a/b", true},
        {"/home/u/.local", true}, {"/opt", false},           {"/optx/k", false},      {"/usr/share", false},
        {"/home/u", false},       {"/home/v/.local", false}, {"/tmp/prefix", false},  {"/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppIdentity::isInstallPrefix(c.prefix, "/home/u"), c.installed) << c.prefix;
    // A trailing slash on the home makes no difference.
    EXPECT_TRUE(AppIdentity::isInstallPrefix("/home/u/.local", "/home/u/"));
    // An empty home must not turn /.local at the root of the disk into an install prefix.
    EXPECT_FALSE(AppIdentity::isInstallPrefix("/.local", ""));
}

TEST(AppIdentity, TheTestBinaryHasNoIdentity) {
    const auto id = AppIdentity::current("/nonexistent-home");
    EXPECT_FALSE(id.bundleId);
    // The program's own path is known even when it has no identity.
    EXPECT_FALSE(id.executablePath.empty());
}

// Run by the install check with the copy it installed; the build tree's
// program stays without an identity.
TEST(AppIdentity, AnInstalledCopyHasOne) {
    const char* installed = std::getenv("KESTROVA_INSTALLED_COPY");
    if (!installed) GTEST_SKIP() << "the install check runs this with an installed copy";
    EXPECT_EQ(AppIdentity::of(installed, "/nonexistent-home").bundleId,
              std::optional<std::string>("app.kestrova.Kestrova"));
    EXPECT_FALSE(AppIdentity::of(KESTROVA_BINARY, "/nonexistent-home").bundleId);
}

}  // namespace
}  // namespace kestrova
