/*
 * Checks reading application bundles in three layers: the top-level strings of an Info.plist, the
 * facts of one bundle drawn from them, and a catalog of the bundles found below several folders.
 * Each layer rests on the one before, so a fault in the plist reader can show up in all the tests
 * that build bundles. The bundles are made in a temporary tree. The last test also replaces the
 * current SystemPaths for a moment and has to put them back.
 */
#include "platform/Bundles.h"
#include "platform/SystemPaths.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::FakeTree;

// The body is placed inside the top-level dict as it stands, so callers write their own markup and
// escapes.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// The program file is called "bin" whatever the plist says, so an executable name seen in a test
// can only come from the plist.
void makeBundle(FakeTree& t, const std::string& rel, const std::string& body) {
    t.file(rel + "/Contents/Info.plist", 0, plist(body));
    t.file(rel + "/Contents/MacOS/bin", 0, "#!/bin/sh\n");
}

TEST(Plist, ReadsTopLevelStringsAndBooleansOnly) {
    FakeTree t;
    // The integer, the dict and the array must be skipped as whole values: "Inner" may not surface
    // as a key of its own, and CFBundleName after them must still be found. The commented key must
    // not appear either.
    t.file("Info.plist", 0,
           plist("  <key>CFBundleIdentifier</key>\n  <string>com.example.Editor</string>\n"
                 "  <!-- <key>Commented</key><string>no</string> -->\n"
                 "  <key>Escaped</key><string>A &amp; B &lt;3&gt; &#x263A;&#65;</string>\n"
                 "  <key>Cdata</key><string><![CDATA[<raw> & text]]></string>\n"
                 "  <key>Empty</key><string/>\n"
                 "  <key>LSUIElement</key><true/>\n"
                 "  <key>LSBackgroundOnly</key>\n  <false/>\n"
                 "  <key>Count</key><integer>3</integer>\n"
                 "  <key>Nested</key><dict><key>Inner</key><string>hidden</string></dict>\n"
                 "  <key>List</key><array><string>x</string><dict/></array>\n"
                 "  <key>CFBundleName</key><string>Editor</string>\n"));
    auto keys = readPlistStrings(t.path("Info.plist"));
    // The character reference 263A becomes three UTF-8 bytes, and 65 becomes "A". The literal is
    // split before that "A" because a hex escape takes in every hex digit that follows. Booleans
    // come back as the words "true" and "false".
    EXPECT_EQ(keys, (std::map<std::string, std::string>{
                        {"CFBundleIdentifier", "com.example.Editor"},
                        {"Escaped",
                         "A & B <3> \xE2\x98\xBA"
                         "A"},
                        {"Cdata", "<raw> & text"},
                        {"Empty", ""},
                        {"LSUIElement", "true"},
                        {"LSBackgroundOnly", "false"},
                        {"CFBundleName", "Editor"},
                    }));
}

TEST(Plist, UnreadableOrNonXmlGivesNothing) {
    FakeTree t;
    // The explicit length of 10 covers the eight letters and digits and the two bytes after them.
    t.file("binary.plist", 0, std::string("bplist00\x01\x02", 10));
    t.file("array.plist", 0, "<plist><array><string>a</string></array></plist>");
    // The text ends inside a value, and no partial result may come back for it.
    t.file("broken.plist", 0, "<plist><dict><key>A</key><string>unterminated");
    for (const char* rel : {"binary.plist", "array.plist", "missing.plist", "broken.plist"})
        EXPECT_TRUE(readPlistStrings(t.path(rel)).empty()) << rel;
}

TEST(BundleInfo, NameFallsBackFromDisplayNameToFolderName) {
    FakeTree t;
    makeBundle(t, "Display.app",
               "<key>CFBundleDisplayName</key><string>Shown</string>"
               "<key>CFBundleName</key><string>Plain</string>");
    // A display name that is present but empty counts as missing, so the plain name is used.
    makeBundle(t, "Named.app",
               "<key>CFBundleDisplayName</key><string></string>"
               "<key>CFBundleName</key><string>Plain</string>");
    // With neither name key, the folder name without ".app" is the last resort.
    makeBundle(t, "Bare Tool.app", "<key>CFBundleIdentifier</key><string>x.y</string>");
    struct Case {
        const char* rel;
        const char* name;
    } cases[] = {{"Display.app", "Shown"}, {"Named.app", "Plain"}, {"Bare Tool.app", "Bare Tool"}};
    for (const auto& c : cases) {
        auto b = BundleInfo::read(t.path(c.rel));
        // Stops the test before the optional is dereferenced in the next check.
        ASSERT_TRUE(b.has_value()) << c.rel;
        EXPECT_EQ(b->name, c.name);
    }
    t.folder("NoPlist.app/Contents");
    // The plist itself is well formed; it is the folder name without ".app" that makes the read
    // fail.
    t.file("NotABundle/Contents/Info.plist", 0, plist(""));
    EXPECT_FALSE(BundleInfo::read(t.path("NoPlist.app")).has_value());
    EXPECT_FALSE(BundleInfo::read(t.path("NotABundle")).has_value());
}

TEST(BundleInfo, ReadsEveryField) {
    FakeTree t;
    // LSUIElement is given as the string "1" and LSBackgroundOnly as a boolean, and both forms
    // must read as true.
    makeBundle(t, "Helper.app",
               "<key>CFBundleIdentifier</key><string>com.example.helper</string>"
               "<key>CFBundleExecutable</key><string>Helper</string>"
               "<key>CFBundleShortVersionString</key><string>2.1</string>"
               "<key>LSUIElement</key><string>1</string>"
               "<key>LSBackgroundOnly</key><true/>");
    // The slash added here must be gone from the path that comes back; otherwise the same bundle
    // could have two spellings.
    auto b = BundleInfo::read(t.path("Helper.app") + "/");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->path, t.path("Helper.app"));
    EXPECT_EQ(b->identifier, "com.example.helper");
    EXPECT_EQ(b->executable, "Helper");
    EXPECT_EQ(b->version, "2.1");
    EXPECT_TRUE(b->uiElement);
    EXPECT_TRUE(b->backgroundOnly);
}

TEST(BundleCatalog, DisplayNameIsTheFolderNameWithoutApp) {
    // Only a lower-case ".app" at the end is removed, so "Name.APP" stays whole. A folder called
    // just ".app" leaves an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/Applications/Foo Editor.app", "Foo Editor"},
        {"/Applications/Utilities/Term.app", "Term"},
        {"/Applications/Tool", "Tool"},
        {"/x/Name.APP", "Name.APP"},
        {"/x/.app", ""},
        {"Bare.app", "Bare"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(bundleDisplayName(path), name) << path;

    SystemPaths paths;
    paths.applicationFolders = {"/Applications", "/opt/apps"};
    // The folder in the home comes after the system's folders, which keep their order.
    EXPECT_EQ(applicationFolders("/home/me", paths),
              (std::vector<std::string>{"/Applications", "/opt/apps", "/home/me/Applications"}));
}

TEST(BundleCatalog, MapsIdentifiersAndPathsBothWays) {
    FakeTree t;
    makeBundle(t, "Applications/Editor.app",
               "<key>CFBundleIdentifier</key><string>com.example.Editor</string>"
               "<key>CFBundleName</key><string>Editor Pro</string>");
    makeBundle(t, "Applications/Utilities/Term.app",
               "<key>CFBundleIdentifier</key><string>com.example.term</string>");
    // An application inside another bundle is part of that bundle: it is neither listed nor found
    // by its identifier.
    makeBundle(t, "Applications/Editor.app/Contents/Frameworks/Inner.app",
               "<key>CFBundleIdentifier</key><string>com.example.inner</string>");
    makeBundle(t, "home/Applications/Mine.app", "<key>CFBundleIdentifier</key><string>me.mine</string>");
    makeBundle(t, "elsewhere/Loose.app", "<key>CFBundleIdentifier</key><string>x.loose</string>");
    // The link stands in a folder that is searched, but its target lies elsewhere; it must not add
    // a bundle to the list.
    t.symlink(t.path("elsewhere/Loose.app"), "Applications/Linked.app");

    // The last folder does not exist and simply adds nothing.
    BundleCatalog c({t.path("Applications"), t.path("home/Applications"), t.path("missing")});
    std::vector<std::string> paths;
    for (const auto& b : c.bundles()) paths.push_back(b.path);
    // The order is checked too: the bundles of the first folder come before those of the second.
    EXPECT_EQ(paths, (std::vector<std::string>{t.path("Applications/Editor.app"),
                                               t.path("Applications/Utilities/Term.app"),
                                               t.path("home/Applications/Mine.app")}));
    EXPECT_EQ(c.pathOf("com.example.editor"), t.path("Applications/Editor.app"));  // identifiers ignore case
    EXPECT_EQ(c.pathOf("com.example.inner"), std::nullopt);
    // An empty identifier must find nothing rather than some bundle that lacks one.
    EXPECT_EQ(c.pathOf(""), std::nullopt);
    EXPECT_EQ(c.identifierOf(t.path("Applications/Utilities/Term.app")), "com.example.term");
    EXPECT_EQ(c.identifierOf(t.path("elsewhere/Loose.app")), "x.loose");  // read directly
    EXPECT_EQ(c.identifierOf(t.path("nothing.app")), std::nullopt);

    SystemPaths paths2;
    paths2.applicationFolders = {t.path("home/Applications")};
    // This is a copy, taken before the change. The current paths are shared state, and without the
    // restore below later tests in this process would look in the temporary tree.
    auto saved = SystemPaths::current();
    SystemPaths::setCurrent(paths2);
    // The live catalog has to follow the paths set just above, since the bundle exists only in
    // this tree.
    EXPECT_EQ(BundleCatalog::live().pathOf("me.mine"), t.path("home/Applications/Mine.app"));
    SystemPaths::setCurrent(saved);
}

}  // namespace
}  // namespace kestrova
