/*
 * Checks how the login entry is written, switched and removed. parseExec undoes the quoting of an
 * Exec value, so the tests compare the arguments a desktop would run and not the exact escapes. It
 * is applied both to execLine directly and to the file the model writes. The other tests work on
 * files in a fake tree and check which program path is chosen, that the model's flag follows the
 * file, and which entries removal deletes.
 */
#include "app/LoginItem.h"
#include "tests/app/ModelFixture.h"
#include "tests/support/FakeTree.h"

#include <unistd.h>

#include <filesystem>

namespace kestrova {
namespace {

// Reads an Exec value back as a desktop would: the string escapes first,
// then the quoted arguments, then the doubled "%".
std::vector<std::string> parseExec(const std::string& value) {
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            line += value[i];
            continue;
        }
        const char c = value[++i];
        // Other escaped characters stand for themselves, so two backslashes become one. With the
        // second pass below, four backslashes inside quotes end up as a single one.
        line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    std::vector<std::string> args;
    std::string arg;
    // `any` records that the current argument had quotes, so "" counts as an empty argument while
    // repeated spaces add none.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a backslash escapes only these four characters; before another character
        // it is kept as text.
        if (quoted && c == '\\' && i + 1 < line.size() && std::string("\"`$\\").find(line[i + 1]) != std::string::npos) {
            arg += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !arg.empty()) args.push_back(arg);
            arg.clear();
            any = false;
        } else if (c == '%') {
            // A single "%" would begin a field code that the desktop replaces, so each one from a
            // path must arrive doubled.
            EXPECT_TRUE(i + 1 < line.size() && line[i + 1] == '%') << "a field code in " << line;
            arg += '%';
            ++i;
        } else {
            arg += c;
        }
    }
    EXPECT_FALSE(quoted) << line;
    // The last argument has no space after it to push it.
    if (any || !arg.empty()) args.push_back(arg);
    return args;
}

TEST(LoginItem, TheExecLineRunsExactlyThatFile) {
    for (const std::string exe : {"/usr/bin/kestrova", "/home/a b/Downloads/x y/bin/kestrova",
                                  "/home/a/it's \"here\"/kestrova", "/home/a/$HOME/`id`/kestrova",
                                  "/home/a/100%/%f %u/kestrova", "/home/a/back\\slash\\/kestrova"}) {
        SCOPED_TRACE(exe);
        // Each path must come back as one unchanged argument, whatever spaces, quotes, dollar
        // signs, percent signs or backslashes it holds.
        EXPECT_EQ(parseExec(LoginItem::execLine(exe)), (std::vector<std::string>{exe, "--background"}));
    }
}

// After an upgrade replaced the running binary, /proc/self/exe reads
// "<path> (deleted)": the entry must name the installed program, which the
// upgrade put back at the same place.
TEST(LoginItem, TheEntryNamesTheInstalledProgramNeverADeletedFile) {
    test::FakeTree tree("login-exe");
    const std::string installed = tree.file("opt/kestrova/bin/kestrova", 0, "new build");
    // The installed cases expect the canonical path, while the build, with no desktop file beside
    // it, expects its path as given, less any suffix.
    const std::string resolved = std::filesystem::canonical(installed).string();
    tree.file("opt/kestrova/share/applications/app.kestrova.Kestrova.desktop", 0, "[Desktop Entry]\n");
    const std::string build = tree.file("build/kestrova", 0, "a build");
    const struct {
        std::string link, expected;
    } cases[] = {
        {installed + " (deleted)", resolved},
        {installed, resolved},
        {build + " (deleted)", build},
        {build, build},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(LoginItem::executableFor(c.link), c.expected);
        EXPECT_EQ(LoginItem::executableFor(c.link).find("(deleted)"), std::string::npos);
    }
}

class LoginItemModel : public test::ModelTest {};

TEST_F(LoginItemModel, OnAndOffTwiceFollowTheFile) {
    auto& m = make();
    const std::string file = tree.path("home/.config/autostart/app.kestrova.Kestrova.desktop");
    // Removes the folder too, so switching on has to create it again.
    std::filesystem::remove_all(tree.path("home/.config/autostart"));
    m.setLoginItem(true);
    m.setLoginItem(true);
    EXPECT_TRUE(m.loginItemOn());
    EXPECT_EQ(count(AppModel::Field::loginItemOn), 1) << "told only when the flag changes";
    const std::string text = test::slurp(file);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Kestrova\n"), std::string::npos) << text;
    const auto exec = text.find("Exec=");
    ASSERT_NE(exec, std::string::npos);
    // Skips the five characters of "Exec=" and stops before the line break: with the key at 10 and
    // the break at 17, it takes 17 - 10 - 5 = 2 characters from 15.
    const std::string value = text.substr(exec + 5, text.find('\n', exec) - exec - 5);
    EXPECT_EQ(parseExec(value), (std::vector<std::string>{LoginItem::executable(), "--background"}));

    m.setLoginItem(false);
    m.setLoginItem(false);
    EXPECT_FALSE(m.loginItemOn());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Four calls give two changes, one on and one off; repeating a state tells nobody.
    EXPECT_EQ(count(AppModel::Field::loginItemOn), 2);
}

TEST_F(LoginItemModel, AnEntryThatCannotBeWrittenLeavesTheSwitchOff) {
    auto& m = make();
    std::filesystem::remove_all(tree.path("home/.config/autostart"));
    tree.file("home/.config/autostart", 0, "not a folder");  // so nothing can be written inside
    m.setLoginItem(true);
    // The flag shows what is on disk and not what was asked for, and since it never changed, no
    // change is reported.
    EXPECT_FALSE(m.loginItemOn());
    EXPECT_EQ(count(AppModel::Field::loginItemOn), 0);
}

TEST(LoginItem, TheOlderBuildsEntriesAreDeletedAndOursKept) {
    test::FakeTree tree("login");
    Environment env;
    env.home = tree.folder("home");
    // Keeps the lookup of the autostart folder inside the fake tree.
    env.xdgConfigHome = tree.folder("home/.config");
    const auto oldEntry = tree.file("home/.config/autostart/com.velmarin.Brushwheel.desktop", 0, "x");
    const auto oldAgent = tree.file("home/Library/LaunchAgents/com.velmarin.Brushwheel.plist", 0, "x");
    const auto ours = tree.file("home/.config/autostart/app.kestrova.Kestrova.desktop", 0, "x");
    LoginItem::removeLegacy(env);
    LoginItem::removeLegacy(env);  // nothing left to delete is no error
    EXPECT_FALSE(std::filesystem::exists(oldEntry));
    EXPECT_FALSE(std::filesystem::exists(oldAgent));
    EXPECT_TRUE(std::filesystem::exists(ours));
    // The file holds just "x", so its presence is enough to count as enabled.
    EXPECT_TRUE(LoginItem::isEnabled(env));
}

}  // namespace
}  // namespace kestrova
