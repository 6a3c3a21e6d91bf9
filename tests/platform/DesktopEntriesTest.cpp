/*
 * Checks how application entries on disk become a catalogue: which files are taken, under which
 * id, and which real program each one resolves to. The tests build throwaway folder trees of entry
 * files, links and small executables, read them through DesktopEntries, and compare the result
 * with literal values. Parsing, Exec splitting, locale choice and the folder list are also called
 * directly, without a tree. Data folders and the PATH are passed in, so the catalogue tests do not
 * depend on the desktop they run on. The later tests cover rereading after a change, link loops,
 * the cap on names read, and paths that mean something different in each process.
 */
#include "platform/DesktopEntries.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

namespace kestrova {
namespace {

using test::FakeTree;

// Wraps the keys in a comment line and a trailing action group. That group has its own Name and
// Exec, so a reader that ignored group borders would report "New" and "x". It would also accept
// nameless.desktop, whose main group has no Name.
std::string entry(const std::string& keys) {
    return "# made by hand\n[Desktop Entry]\nType=Application\n" + keys + "\n[Desktop Action New]\nName=New\nExec=x\n";
}

// The chmod sets the mode outright, so the umask has no say in whether the file is executable.
void executable(FakeTree& t, const std::string& rel) {
    t.file(rel, 0, "#!/bin/sh\n");
    ::chmod(t.path(rel).c_str(), 0755);
}

// Two data folders, the user's first, and a PATH inside the tree.
struct Catalogue {
    // Must stay the first member: members are initialised in order of declaration, and the two
    // paths below call t.path().
    FakeTree t{"desktop"};
    std::string user = t.path("home/.local/share");
    std::string system = t.path("usr/share");

    Catalogue() {
        executable(t, "opt/real/app-bin");
        // A relative link counts from its own folder: bin/app leads to opt/link/app, and
        // "../real/app-bin" from there is opt/real/app-bin.
        t.symlink("../real/app-bin", "opt/link/app");
        t.folder("bin");
        t.symlink("../opt/link/app", "bin/app");  // two links to the program
        executable(t, "bin/plain");
        executable(t, "libexec/tool");

        const std::string u = "home/.local/share/applications/";
        const std::string s = "usr/share/applications/";
        // The same id in both folders: the one from the earlier folder, "First", must win.
        t.file(u + "dup.desktop", 0, entry("Name=First\nExec=plain"));
        t.file(s + "dup.desktop", 0, entry("Name=Second\nExec=plain"));
        // Hidden=true in the user's folder also masks the system's entry of that id, so "gone" is
        // missing from the catalogue altogether. NoDisplay on the helper below only sets a flag,
        // and that entry stays.
        t.file(u + "gone.desktop", 0, entry("Name=Gone\nExec=plain\nHidden=true"));
        t.file(s + "gone.desktop", 0, entry("Name=Gone\nExec=plain"));
        t.file(s + "helper.desktop", 0, entry("Name=Helper\nExec=plain --daemon\nNoDisplay=true"));
        // Read with de_DE, so Name[de_AT] does not match although it shares the language; Name[de]
        // gives "Rechner".
        t.file(s + "calc.desktop", 0,
               entry("Name=Calculator\nName[de]=Rechner\nName[de_AT]=Rechenmaschine\nName[fr]=Calculatrice\n"
                     "Exec=app\nTerminal=true\nIcon=accessories-calculator\nStartupWMClass=Calc\n"
                     "Categories=Utility;Calculator;"));
        // The raw string puts two backslashes before each inner quote. The entry's string escaping
        // reduces them to one, and the Exec quoting then turns that into a plain quote: say "hi".
        // %U and %i vanish as whole arguments, --file=%f shrinks to "--file=", 100%% becomes
        // "100%", and the bare "" stays as an empty argument.
        t.file(s + "quoted.desktop", 0,
               entry(R"(Name=Quoted
Exec=plain "Hello World" "say \\"hi\\"" %U --file=%f 100%% "" %i)"));
        // TryExec decides the program here, while exec still comes from Exec. The tool lies
        // outside the PATH and is found by its absolute path.
        t.file(s + "tried.desktop", 0, entry("Name=Tried\nTryExec=" + t.path("libexec/tool") + "\nExec=plain"));
        t.file(s + "missing.desktop", 0, entry("Name=Missing\nExec=no-such-program"));
        t.file(s + "kde/konsole.desktop", 0, entry("Name=Konsole\nExec=plain"));
        t.file(s + "flat.desktop", 0, entry("Name=Flat\nExec=plain run org.example.Flat\nX-Flatpak=org.example.Flat"));
        // Has no Exec, yet is kept because it can be started over D-Bus; its exec and program are
        // empty.
        t.file(s + "bus.desktop", 0, entry("Name=Bus\nDBusActivatable=true"));
        // None of the files from here on may appear: a link instead of an application, a key
        // before the first group, no name, an unclosed quote, more than 10 MiB, and a wrong
        // suffix. The huge file is a valid entry followed by one long comment line, so only its
        // size can rule it out.
        t.file(s + "link.desktop", 0, "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n");
        t.file(s + "malformed.desktop", 0, "Name=No group\n[Desktop Entry]\nType=Application\nExec=plain\n");
        t.file(s + "nameless.desktop", 0, entry("Exec=plain"));
        t.file(s + "open-quote.desktop", 0, entry("Name=Open\nExec=plain \"unclosed"));
        t.file(s + "huge.desktop", 0, entry("Name=Huge\nExec=plain") + std::string(10 * 1024 * 1024, '#'));
        t.file(s + "readme.txt", 0, entry("Name=Text\nExec=plain"));
    }

    // The first PATH folder does not exist, so the search has to go on to the second. The null
    // arguments stand for unset variables, which leaves the last one to give the locale.
    DesktopEntries read() const {
        return DesktopEntries({{user, system}, DesktopEntries::messagesLocale(nullptr, nullptr, "de_DE.UTF-8"),
                               t.path("nowhere") + ":" + t.path("bin")});
    }
};

TEST(DesktopEntries, CatalogueOfTwoDataFolders) {
    Catalogue c;
    const auto catalogue = c.read();
    std::vector<std::string> ids;
    for (const auto& e : catalogue.entries()) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"bus", "calc", "dup", "flat", "helper", "kde-konsole", "missing",
                                             "quoted", "tried"}));

    const std::string plain = c.t.path("bin/plain");
    struct Case {
        std::string id, name;
        std::vector<std::string> exec;
        std::string program;
        std::string file;
        bool noDisplay = false;
    };
    const std::vector<Case> cases{
        {"dup", "First", {"plain"}, plain, c.user + "/applications/dup.desktop"},
        {"helper", "Helper", {"plain", "--daemon"}, plain, c.system + "/applications/helper.desktop", true},
        {"calc", "Rechner", {"app"}, c.t.path("opt/real/app-bin"), c.system + "/applications/calc.desktop"},
        {"quoted",
         "Quoted",
         {"plain", "Hello World", "say \"hi\"", "--file=", "100%", ""},
         plain,
         c.system + "/applications/quoted.desktop"},
        {"tried", "Tried", {"plain"}, c.t.path("libexec/tool"), c.system + "/applications/tried.desktop"},
        {"missing", "Missing", {"no-such-program"}, "", c.system + "/applications/missing.desktop"},
        {"kde-konsole", "Konsole", {"plain"}, plain, c.system + "/applications/kde/konsole.desktop"},
        {"bus", "Bus", {}, "", c.system + "/applications/bus.desktop"},
    };
    // A missing entry ends the whole test at the assertion, since the checks after it dereference
    // the pointer; the trace names the id.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.id);
        const auto* e = catalogue.find(k.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, k.name);
        EXPECT_EQ(e->exec, k.exec);
        EXPECT_EQ(e->program, k.program);
        EXPECT_EQ(e->file, k.file);
        EXPECT_EQ(e->noDisplay, k.noDisplay);
        EXPECT_FALSE(e->hidden);
    }
    const auto* calc = catalogue.find("calc");
    EXPECT_EQ(calc->icon, "accessories-calculator");
    EXPECT_EQ(calc->startupWmClass, "Calc");
    EXPECT_TRUE(calc->terminal);
    EXPECT_FALSE(catalogue.find("dup")->terminal);
    EXPECT_EQ(calc->categories, (std::vector<std::string>{"Utility", "Calculator"}));
    EXPECT_EQ(catalogue.find("flat")->flatpakId, "org.example.Flat");
    // "tried" also runs plain but is not counted, because its program is the one TryExec names.
    // "helper" counts despite NoDisplay.
    EXPECT_EQ(catalogue.withProgram(plain).size(), 5u);  // dup, flat, helper, kde-konsole, quoted
    EXPECT_EQ(catalogue.withProgram(c.t.path("opt/real/app-bin")).front()->id, "calc");
}

TEST(DesktopEntries, NameFollowsTheLocaleMatchingOrder) {
    const std::string keys = "Name=Plain\nName[sr]=Lang\nName[sr@latin]=LangMod\nName[sr_YU]=LangCountry\n"
                             "Name[sr_YU@latin]=All\nExec=x";
    // The encoding is ignored, even between country and modifier. For sr_ME@latin no key has the
    // country, so the modifier match "LangMod" goes before the bare language "Lang".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sr_YU.UTF-8@latin", "All"}, {"sr_YU", "LangCountry"}, {"sr_ME@latin", "LangMod"}, {"sr_ME.UTF-8", "Lang"},
        {"sr", "Lang"},          {"de_DE.UTF-8", "Plain"},     {"C", "Plain"},           {"", "Plain"},
    };
    for (const auto& [locale, name] : cases) {
        SCOPED_TRACE(locale);
        const auto e = DesktopEntries::parse(entry(keys), locale);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name, name);
    }
    // An empty value counts as unset and passes the choice on, while "C" is a real value and ends
    // it.
    EXPECT_EQ(DesktopEntries::messagesLocale("", "fr_FR", "de_DE"), "fr_FR");
    EXPECT_EQ(DesktopEntries::messagesLocale("C", "fr_FR", "de_DE"), "C");
}

TEST(DesktopEntries, ExecQuotingAndFieldCodes) {
    using Args = std::vector<std::string>;
    // These strings are past the entry file's own escaping, so one backslash escapes a quote. A
    // quoted "%u" expands to nothing and its argument goes, but a written "" stays. An unclosed
    // quote gives no value, unlike an empty string, which gives an empty list.
    const std::vector<std::pair<std::string, std::optional<Args>>> cases{
        {"prog %f", Args{"prog"}},
        {"prog  -a\t-b", Args{"prog", "-a", "-b"}},
        {R"("/opt/My App/run" --x)", Args{"/opt/My App/run", "--x"}},
        {R"(prog "a \"b\" \$c \`d\` \\e")", Args{"prog", "a \"b\" $c `d` \\e"}},
        {"prog %U %F %i %c %k %m", Args{"prog"}},
        {"prog 50%%", Args{"prog", "50%"}},
        {"prog \"%u\"", Args{"prog"}},
        {"prog \"\"", Args{"prog", ""}},
        {"prog \"open", std::nullopt},
        {"", Args{}},
    };
    for (const auto& [exec, args] : cases) {
        SCOPED_TRACE(exec);
        EXPECT_EQ(DesktopEntries::splitExec(exec), args);
    }
}

TEST(DesktopEntries, DataFoldersHonourTheEnvironmentAndAddTheExportFolders) {
    // The last argument is put before the system's export folders only, not before the default
    // data folders or the home's.
    EXPECT_EQ(DesktopEntries::dataFoldersFor("/home/u", "", "", "/r"),
              (std::vector<std::string>{"/home/u/.local/share", "/usr/local/share", "/usr/share",
                                        "/home/u/.local/share/flatpak/exports/share",
                                        "/r/var/lib/flatpak/exports/share", "/r/var/lib/snapd/desktop"}));
    // The relative folder is dropped and the trailing slash removed. The flatpak folder listed by
    // hand keeps its place and is not added a second time.
    EXPECT_EQ(DesktopEntries::dataFoldersFor("/home/u", "/data", "relative:/var/lib/flatpak/exports/share/:/usr/share"),
              (std::vector<std::string>{"/data", "/var/lib/flatpak/exports/share", "/usr/share",
                                        "/home/u/.local/share/flatpak/exports/share", "/var/lib/snapd/desktop"}));
}

TEST(DesktopEntries, ReadAgainOnlyWhenAnApplicationsFolderChanged) {
    Catalogue c;
    c.t.setTimes("usr/share/applications/kde", 1700000000);
    const DesktopEntries::Sources sources{{c.user, c.system, c.t.path("later")}, "", c.t.path("bin")};
    auto first = DesktopEntries::refreshed(nullptr, sources);
    EXPECT_FALSE(first->stale());
    // Compares the pointers: with nothing changed, the same catalogue is handed back rather than
    // an equal new one.
    EXPECT_EQ(DesktopEntries::refreshed(first, sources), first);

    // A sub-folder's change is seen too.
    c.t.file("usr/share/applications/kde/new.desktop", 0, entry("Name=New\nExec=plain"));
    // Adding a file changes the time of kde, not of the applications folder above it, so each
    // sub-folder needs its own watch. The fixed times, 100 seconds apart, keep the check
    // independent of clock resolution.
    c.t.setTimes("usr/share/applications/kde", 1700000100);
    EXPECT_TRUE(first->stale());
    const auto second = DesktopEntries::refreshed(first, sources);
    EXPECT_NE(second, first);
    EXPECT_NE(second->find("kde-new"), nullptr);
    EXPECT_FALSE(second->stale());

    // A data folder that had no applications folder yet.
    c.t.file("later/applications/mine.desktop", 0, entry("Name=Mine\nExec=plain"));
    EXPECT_TRUE(second->stale());
    EXPECT_NE(DesktopEntries::refreshed(second, sources)->find("mine"), nullptr);
}

TEST(DesktopEntries, LinkLoopsReadEachRealFolderOnce) {
    FakeTree t{"loops"};
    executable(t, "bin/plain");
    const std::string a = "share/applications/";
    t.file(a + "a.desktop", 0, entry("Name=A\nExec=plain"));
    t.file(a + "b.desktop", 0, entry("Name=B\nExec=plain"));
    // Followed blindly, such a link would yield the same files again under ids like "self-a" and
    // "self-self-a". The links below add a way back up from kde and a circle between one and two.
    t.symlink(".", a + "self");
    t.symlink(".", a + "again");
    t.file(a + "kde/konsole.desktop", 0, entry("Name=Konsole\nExec=plain"));
    t.symlink("..", a + "kde/up");
    t.file(a + "one/first.desktop", 0, entry("Name=First\nExec=plain"));
    t.symlink("../two", a + "one/next");
    t.file(a + "two/second.desktop", 0, entry("Name=Second\nExec=plain"));
    t.symlink("../one", a + "two/next");
    t.folder("alias");
    t.symlink("../share/applications", "alias/applications");  // a second data folder, the same folder

    const DesktopEntries catalogue({{t.path("share"), t.path("alias"), t.path("later")}, "", t.path("bin")});
    std::vector<std::string> ids;
    std::set<std::string> files;
    for (const auto& e : catalogue.entries()) {
        ids.push_back(e.id);
        files.insert(e.file);
    }
    // "two" is met first through the link in "one", and named so.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "kde-konsole", "one-first", "one-next-second"}));
    EXPECT_EQ(files.size(), ids.size());
    // The alias is absent because its real folder was already read, and two appears by the path it
    // was reached through. The missing later/applications is listed so that its creation is
    // noticed.
    EXPECT_EQ(catalogue.watchedFolders(),
              (std::vector<std::string>{t.path("share/applications"), t.path(a + "kde"), t.path(a + "one"),
                                        t.path(a + "one/next"), t.path("later/applications")}));
    EXPECT_FALSE(catalogue.stale());
    // A folder read through a link is still watched.
    t.file(a + "two/third.desktop", 0, entry("Name=Third\nExec=plain"));
    t.setTimes(a + "two", 1700000000);
    EXPECT_TRUE(catalogue.stale());
}

TEST(DesktopEntries, ReadingStopsAtTheNameCap) {
    FakeTree t{"many"};
    for (int i = 0; i < 30; ++i)
        t.file("share/applications/app" + std::to_string(i) + ".desktop", 0, entry("Name=App\nExec=x"));
    t.symlink(".", "share/applications/loop");
    const DesktopEntries all({{t.path("share")}, "", ""});
    EXPECT_EQ(all.entries().size(), 30u);
    const DesktopEntries capped({{t.path("share")}, "", ""}, 10);
    // Only an upper bound: the order in which a folder yields its names is not fixed, and the loop
    // link is a name without an entry of its own.
    EXPECT_LE(capped.entries().size(), 10u);
}

TEST(DesktopEntries, PerProcessPathsAreNoPrograms) {
    // Resolved in Kestrova's own process they would name its program or its
    // files, so its own processes would pass for the entry's application.
    FakeTree t{"own"};
    executable(t, "bin/plain");
    t.symlink("/proc/self/exe", "bin/sneaky");
    t.symlink("/dev/stdin", "bin/input");
    // Held open until the end so that the two descriptor paths below really lead to bin/plain;
    // otherwise they would come back empty merely for not existing.
    const int fd = ::open(t.path("bin/plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The forms differ on purpose: a check of the leading text alone would miss the path with
    // "..", the link in bin, and the bare names found through the PATH.
    const std::vector<std::string> names{
        "/proc/self/exe",
        "/proc/thread-self/exe",
        "/proc/" + std::to_string(::getpid()) + "/exe",
        "/proc/self/root" + t.path("bin/plain"),
        "/proc/self/fd/" + std::to_string(fd),
        "/dev/fd/" + std::to_string(fd),
        "/usr/../proc/self/exe",
        t.path("bin/sneaky"),
        "sneaky",
        "input",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DesktopEntries::resolveProgram(name, t.path("bin")), "");
        EXPECT_EQ(DesktopEntries::findInPath(name, t.path("bin")), "");
    }
    EXPECT_EQ(DesktopEntries::resolveProgram("plain", "/proc/self/root" + t.path("bin")), "");

    // The refused TryExec must leave the program empty, with no fallback to the resolvable Exec.
    // Both entries still stay in the catalogue.
    t.file("share/applications/tiny.desktop", 0, entry("Name=Tiny Tool\nTryExec=/proc/self/exe\nExec=plain"));
    t.file("share/applications/small.desktop", 0, entry("Name=Small Tool\nExec=/proc/self/exe --storage"));
    const DesktopEntries catalogue({{t.path("share")}, "", t.path("bin")});
    ASSERT_EQ(catalogue.entries().size(), 2u);
    for (const auto& e : catalogue.entries()) EXPECT_EQ(e.program, "") << e.id;
    // A program behind ordinary links still resolves.
    t.symlink("plain", "bin/alias");
    EXPECT_EQ(DesktopEntries::resolveProgram("alias", t.path("bin")), t.path("bin/plain"));
    ::close(fd);
}

}  // namespace
}  // namespace kestrova
