#include "platform/desktop/Reveal.h"

#include "core/FileManagerName.h"
#include "platform/MimeApps.h"
#include "platform/desktop/XcbReplies.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/DebianEntries.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrova {
namespace {

// Records what the desktop was asked; the file manager answers `shows`.
struct Recorder {
    bool shows = true;
    std::vector<QStringList> shown;
    std::vector<std::string> opened;

    Desktop::RevealActions actions() {
        Desktop::RevealActions a;
        a.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            shown.push_back(uris);
            done(shows);
        };
        a.openFolder = [this](const std::string& folder) { opened.push_back(folder); };
        return a;
    }
};

QString uri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
}

class RevealTest : public ::testing::Test {
protected:
    test::FakeTree tree{"reveal"};
    Recorder desk;
};

TEST_F(RevealTest, ExistingPathsSelectedInOrderMissingOnesSkipped) {
    const auto b = tree.file("cache/b");
    const auto a = tree.folder("cache/a dir");
    Desktop::reveal({b, tree.path("cache/gone"), a}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    EXPECT_EQ(desk.shown[0], (QStringList{uri(b), uri(a)}));
    EXPECT_TRUE(desk.shown[0][1].contains("a%20dir"));
    EXPECT_TRUE(desk.opened.empty());
}

TEST_F(RevealTest, FinalSymlinkCountsWithoutBeingFollowed) {
    tree.folder("real");
    const auto dangling = tree.symlink(tree.path("nowhere"), "links/dangling");
    const auto toFolder = tree.symlink(tree.path("real"), "links/folder");
    Desktop::reveal({dangling, toFolder}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    // The links themselves, not what they point at.
    EXPECT_EQ(desk.shown[0], (QStringList{uri(dangling), uri(toFolder)}));
}

TEST_F(RevealTest, NothingLeftOpensTheNearestExistingFolderAbove) {
    const auto keep = tree.folder("keep");
    Desktop::reveal({tree.path("keep/gone/item"), tree.path("other/item")}, desk.actions());
    EXPECT_TRUE(desk.shown.empty());
    EXPECT_EQ(desk.opened, std::vector<std::string>{keep});
}

TEST_F(RevealTest, ParentRightAboveWhenItStillExists) {
    const auto folder = tree.folder("cache");
    Desktop::reveal({tree.path("cache/deleted")}, desk.actions());
    EXPECT_EQ(desk.opened, std::vector<std::string>{folder});
}

TEST_F(RevealTest, NoFileManagerOpensTheFolderHoldingTheFirstExistingPath) {
    desk.shows = false;
    tree.folder("x");
    const auto file = tree.file("y/file.sh", 0, "#!/bin/sh\n");
    Desktop::reveal({tree.path("x/gone"), file}, desk.actions());
    ASSERT_EQ(desk.shown.size(), 1u);
    // Never the script itself.
    EXPECT_EQ(desk.opened, std::vector<std::string>{tree.path("y")});
}

TEST_F(RevealTest, EmptyListAsksNothing) {
    Desktop::reveal({}, desk.actions());
    EXPECT_TRUE(desk.shown.empty());
    EXPECT_TRUE(desk.opened.empty());
    const auto plan = Desktop::planReveal({});
    EXPECT_TRUE(plan.uris.isEmpty());
    EXPECT_FALSE(plan.folder.has_value());
}

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

// The application a test's rerun on a bus of its own runs its body in.
struct RerunApp {
    int argc = 1;
    char name[12] = "reveal-test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// A file manager's org.freedesktop.FileManager1, owned by this process: the
// program it runs is the test's own.
class FakeFileManager final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message.member().toStdString());
        uris = message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<std::string> calls;
    QStringList uris;
};

// Thunar is the mime-apps default and Nautilus is installed beside it, its
// copy running and owning the file manager service (this process plays it).
struct Machine {
    test::FakeTree t{"reveal-manager"};
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string folder = t.folder("work/cache");
    std::string item = t.file("work/cache/report.pdf", 0, "%PDF");

    Machine() {
        t.file("share/applications/thunar.desktop", 0,
               "[Desktop Entry]\nType=Application\nName=Thunar File Manager\nGenericName=File Manager\n"
               "Exec=/bin/true %F\nMimeType=inode/directory;\nCategories=System;FileManager;\n");
        t.file("share/applications/org.gnome.Nautilus.desktop", 0,
               "[Desktop Entry]\nType=Application\nName=Files\nExec=" + self +
                   " --new-window %U\nMimeType=inode/directory;\nCategories=GNOME;GTK;FileManager;\n");
    }
    // The handler the texts name, by the lists of the config folder.
    std::optional<DesktopEntry> manager(const std::string& defaultId) {
        t.file("config/mimeapps.list", 0, "[Default Applications]\ninode/directory=" + defaultId + ".desktop\n");
        const DesktopEntries catalogue({{t.path("share")}, "", "/usr/bin:/bin"});
        const auto files = MimeApps::listFiles(t.path("config"), t.path("none"), t.path("none"), t.path("none"), "");
        const DesktopEntry* e = FileManagerName::handler(catalogue, files, "GNOME");
        name = FileManagerName::forEntry(e);
        return e ? std::optional<DesktopEntry>(*e) : std::nullopt;
    }
    std::string name;
};

struct Revealed {
    std::vector<std::vector<std::string>> launched;
    std::vector<std::string> calls;
    QStringList uris;
};

// Reveals `item` with the real actions for `manager` on the session bus,
// programs started only recorded, and waits until the items were selected or
// a program was started.
std::vector<std::vector<std::string>> revealThrough(const std::optional<DesktopEntry>& manager,
                                                    const std::string& item) {
    std::vector<std::vector<std::string>> launched;
    bool finished = false;
    auto actions = Desktop::desktopActions(QDBusConnection::sessionBus(), manager,
                                           [&](const std::vector<std::string>& argv) {
                                               launched.push_back(argv);
                                               finished = true;
                                               return true;
                                           });
    const auto show = actions.showItems;
    actions.showItems = [&](const QStringList& uris, std::function<void(bool)> done) {
        show(uris, [&, done](bool shown) {
            finished = finished || shown;
            done(shown);
        });
    };
    Desktop::reveal({item}, actions);
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!finished && guard.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return launched;
}

Revealed revealWith(Machine& m, const std::optional<DesktopEntry>& manager, bool serviceRuns = true) {
    Revealed out;
    QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager");
    FakeFileManager service;
    EXPECT_TRUE(owner.registerVirtualObject("/org/freedesktop/FileManager1", &service));
    if (serviceRuns) {
        EXPECT_TRUE(owner.registerService("org.freedesktop.FileManager1"));
    }
    out.launched = revealThrough(manager, m.item);
    out.calls = service.calls;
    out.uris = service.uris;
    owner.unregisterService("org.freedesktop.FileManager1");
    owner.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
    return out;
}

void revealOnThePrivateBus() {
    RerunApp app;
    Machine m;

    // "Show in Thunar" opens Thunar: Nautilus owns the service, so it is
    // never asked; Thunar is started with the folder.
    const auto thunar = m.manager("thunar");
    EXPECT_EQ(m.name, "Thunar");
    auto shown = revealWith(m, thunar);
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_EQ(shown.launched, (std::vector<std::vector<std::string>>{{"/bin/true", m.folder}}));

    // "Show in Files" selects the item in the running Nautilus, which owns it.
    const auto nautilus = m.manager("org.gnome.Nautilus");
    EXPECT_EQ(m.name, "Files");
    shown = revealWith(m, nautilus);
    EXPECT_EQ(shown.calls, std::vector<std::string>{"ShowItems"});
    EXPECT_EQ(shown.uris, QStringList{uri(m.item)});
    EXPECT_TRUE(shown.launched.empty());

    // Nautilus not running: its own program opens the folder.
    shown = revealWith(m, nautilus, false);
    EXPECT_TRUE(shown.calls.empty());
    EXPECT_EQ(shown.launched, (std::vector<std::vector<std::string>>{{m.self, "--new-window", m.folder}}));

    // No file manager known, named "File Manager": whichever owns the service selects.
    shown = revealWith(m, std::nullopt);
    EXPECT_EQ(shown.calls, std::vector<std::string>{"ShowItems"});
}

// The file manager a reveal opens is the one its text names. On a session
// bus of its own, so no real file manager is asked.
TEST(RevealManager, TheFileManagerNamedIsTheOneThatOpens) {
    if (std::getenv(privateBusMark)) return revealOnThePrivateBus();
    test::rerunOnPrivateBus("RevealManager.TheFileManagerNamedIsTheOneThatOpens", privateBusMark);
}

constexpr const char* activationMark = "KESTROVA_REVEAL_TREE";

// The lines the fake file manager at `program` wrote: its start, its calls.
std::vector<std::string> callsOf(const std::string& program) {
    std::vector<std::string> lines;
    std::ifstream in(program + ".calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The bytes a file: URI names, every %XX undone; empty for any other text.
std::string pathIn(const std::string& uri) {
    if (!uri.starts_with("file:///")) return {};
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(uri.substr(7))).toStdString();
}

// Where a name is not UTF-8: a folder "b\xff\xfe" holding "r\xe9port\xff.pdf".
constexpr const char* foreignFolder = "work/b\xff\xfe";
constexpr const char* foreignItem = "work/b\xff\xfe/r\xe9port\xff.pdf";

void revealThroughTheBusStart(const std::string& tree) {
    RerunApp app;
    const std::string caja = tree + "/bin/caja", thunar = tree + "/bin/thunar";
    const std::string item = tree + "/work/report.pdf";
    const DesktopEntries catalogue({{tree + "/share"}, "", "/usr/bin:/bin"});
    const auto none = tree + "/none";
    const DesktopEntry* handler =
        FileManagerName::handler(catalogue, MimeApps::listFiles(none, none, none, none, "MATE"), "MATE");
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(FileManagerName::forEntry(handler), "Caja");
    ASSERT_NE(catalogue.find("thunar"), nullptr);

    // Thunar named while the bus would start Caja: the bus is not asked, and
    // Thunar selects the file from its command line.
    EXPECT_EQ(revealThrough(*catalogue.find("thunar"), item), (std::vector<std::vector<std::string>>{{thunar, item}}));
    EXPECT_TRUE(callsOf(caja).empty());

    // Caja named and not running: the bus starts it, and it selects the item.
    EXPECT_TRUE(revealThrough(*handler, item).empty());
    EXPECT_EQ(callsOf(caja),
              (std::vector<std::string>{"started --no-default-window", "ShowItems " + uri(item).toStdString()}));
}

// MATE as Debian ships it, Caja not running: its service file lets the bus
// start it for org.freedesktop.FileManager1, so a reveal asks the bus, which
// starts Caja to select the item. On a bus of its own whose one service
// starts a fake Caja.
TEST(RevealManager, TheBusStartsTheNamedFileManagerToSelect) {
    if (const char* tree = std::getenv(activationMark)) return revealThroughTheBusStart(tree);
    test::FakeTree t{"reveal-activation"};
    const std::string caja = t.symlink(KESTROVA_TEST_PROGRAMS "/fake_file_manager", "bin/caja");
    const std::string thunar = t.file("bin/thunar", 0, "#!/bin/sh\n");
    t.chmod("bin/thunar", 0755);
    for (const auto& [id, text] : test::cajaEntries)
        t.file("share/applications/" + id + ".desktop", 0, test::withProgramAt(text, "caja", caja));
    t.file("share/applications/thunar.desktop", 0,
           "[Desktop Entry]\nType=Application\nName=Thunar File Manager\nGenericName=File Manager\nExec=" + thunar +
               " %U\nMimeType=inode/directory;\nCategories=System;Core;GTK;FileTools;FileManager;\n");
    const std::string services = t.folder("share/dbus-1/services");
    t.file("share/dbus-1/services/org.mate.freedesktop.FileManager1.service", 0,
           test::withProgramAt(test::cajaService, "caja", caja));
    t.file("work/report.pdf", 0, "%PDF");
    const std::string config = t.file("bus.conf", 0, test::privateBusConfig(services));
    test::rerunOnPrivateBus("RevealManager.TheBusStartsTheNamedFileManagerToSelect", activationMark, config,
                            {{activationMark, t.root()},
                             {"XDG_DATA_DIRS", t.path("share")},
                             {"XDG_DATA_HOME", t.path("data-home")},
                             {"XDG_RUNTIME_DIR", t.folder("runtime", 0700)}});
}

constexpr const char* runtimeMark = "KESTROVA_REVEAL_RUNTIME";

void revealWithTheRuntimeService(const std::string& tree) {
    RerunApp app;
    const std::string caja = tree + "/bin/caja", nemo = tree + "/bin/nemo";
    const std::string item = tree + "/" + foreignItem;
    const DesktopEntries catalogue({{tree + "/share"}, "", "/usr/bin:/bin"});
    ASSERT_NE(catalogue.find("caja-folder-handler"), nullptr);
    ASSERT_NE(catalogue.find("nemo"), nullptr);

    // Caja named, but the bus would start Nemo, whose service the runtime
    // folder holds: the bus is not asked, and Caja opens the item's folder.
    const auto launched = revealThrough(*catalogue.find("caja-folder-handler"), item);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 3u);
    EXPECT_EQ(launched[0][0], caja);
    EXPECT_EQ(launched[0][1], "--no-desktop");
    EXPECT_EQ(pathIn(launched[0][2]), tree + "/" + foreignFolder);
    EXPECT_TRUE(callsOf(nemo).empty());

    // Nemo named: the bus starts it, and it is asked for the very item.
    EXPECT_TRUE(revealThrough(*catalogue.find("nemo"), item).empty());
    const auto calls = callsOf(nemo);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "started");
    ASSERT_TRUE(calls[1].starts_with("ShowItems "));
    EXPECT_EQ(pathIn(calls[1].substr(10)), item);
    EXPECT_TRUE(callsOf(caja).empty());
}

// The bus reads $XDG_RUNTIME_DIR/dbus-1/services before the data folders,
// so the program it starts for the file manager service is the one named
// there. On a bus of its own that reads the standard session folders from
// the test's variables: Nemo's service in the runtime folder, Caja's in a
// data folder. The item's name is not UTF-8.
TEST(RevealManager, TheBusStartsTheProgramOfTheRuntimeFolderFirst) {
    if (const char* tree = std::getenv(runtimeMark)) return revealWithTheRuntimeService(tree);
    test::FakeTree t{"reveal-runtime"};
    const std::string caja = t.symlink(KESTROVA_TEST_PROGRAMS "/fake_file_manager", "bin/caja");
    // A copy: a second link would resolve to the same program as Caja.
    const std::string nemo = t.path("bin/nemo");
    std::filesystem::copy_file(KESTROVA_TEST_PROGRAMS "/fake_file_manager", nemo);
    for (const auto& [id, text] : test::cajaEntries)
        t.file("share/applications/" + id + ".desktop", 0, test::withProgramAt(text, "caja", caja));
    t.file("share/applications/nemo.desktop", 0, test::withProgramAt(test::nemoEntry, "nemo", nemo));
    t.file("share/dbus-1/services/org.mate.freedesktop.FileManager1.service", 0,
           test::withProgramAt(test::cajaService, "caja", caja));
    t.folder("runtime", 0700);
    t.file("runtime/dbus-1/services/org.freedesktop.FileManager1.service", 0,
           "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + nemo + "\n");
    t.file(foreignItem, 0, "%PDF");
    const std::string config = t.file("bus.conf", 0, test::privateBusConfig({}));
    test::rerunOnPrivateBus("RevealManager.TheBusStartsTheProgramOfTheRuntimeFolderFirst", runtimeMark, config,
                            {{runtimeMark, t.root()},
                             {"XDG_DATA_DIRS", t.path("share")},
                             {"XDG_DATA_HOME", t.path("data-home")},
                             {"XDG_RUNTIME_DIR", t.path("runtime")}});
}

constexpr const char* cajaColdMark = "KESTROVA_REVEAL_CAJA_COLD";

void revealWithCajaNotRunning(const std::string& tree) {
    RerunApp app;
    const DesktopEntries catalogue({{tree + "/share"}, "", "/usr/bin:/bin"});
    const DesktopEntry* caja = catalogue.find("caja-folder-handler");
    ASSERT_NE(caja, nullptr);
    const bool cajaStarts =
        !std::filesystem::exists(tree + "/share/dbus-1/services/org.freedesktop.FileManager1.service");
    const struct {
        std::string item, folder;
    } cases[] = {
        {tree + "/work/r\xc3\xa9sum\xc3\xa9 2023.pdf", tree + "/work"},
        {tree + "/" + foreignItem, tree + "/" + foreignFolder},
        {tree + "/work/cache", tree + "/work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::filesystem::remove(tree + "/bin/caja.calls");
        const auto launched = revealThrough(*caja, c.item);
        ASSERT_EQ(launched.size(), 1u);
        ASSERT_EQ(launched[0].size(), 3u);
        EXPECT_EQ(launched[0][0], tree + "/bin/caja");
        EXPECT_EQ(launched[0][1], "--no-desktop");
        EXPECT_EQ(pathIn(launched[0][2]), c.folder);
        // The bus was asked only where it surely starts Caja, which got the
        // very item and quit unanswered.
        const auto calls = callsOf(tree + "/bin/caja");
        if (!cajaStarts) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0], "started --no-default-window");
        ASSERT_TRUE(calls[1].starts_with("ShowItems "));
        EXPECT_EQ(pathIn(calls[1].substr(10)), c.item);
    }
    EXPECT_TRUE(callsOf(tree + "/bin/nautilus").empty());
}

// Caja named and not running. Its --select would only ask
// org.freedesktop.FileManager1 again, for which the bus may start GNOME
// Files, whose service file claims the name too, or a Caja that quits
// unanswered (outside MATE it has no desktop to stay for). So Caja is
// started on the item's folder, for a name in UTF-8 or not, a file or a
// folder. On a bus of its own that starts fake file managers.
TEST(RevealManager, CajaNotRunningOpensTheItemsFolderInCaja) {
    if (const char* tree = std::getenv(cajaColdMark)) return revealWithCajaNotRunning(tree);
    for (const bool gnomeFilesToo : {true, false}) {
        SCOPED_TRACE(gnomeFilesToo ? "GNOME Files's service beside Caja's" : "Caja's service alone");
        test::FakeTree t{"reveal-caja-cold"};
        const std::string caja = t.symlink(KESTROVA_TEST_PROGRAMS "/fake_file_manager", "bin/caja");
        t.file("bin/caja.unanswered", 0, "");
        // A copy: a second link would resolve to the same program as Caja.
        const std::string nautilus = t.path("bin/nautilus");
        std::filesystem::copy_file(KESTROVA_TEST_PROGRAMS "/fake_file_manager", nautilus);
        for (const auto& [id, text] : test::cajaEntries)
            t.file("share/applications/" + id + ".desktop", 0, test::withProgramAt(text, "caja", caja));
        t.file("share/dbus-1/services/org.mate.freedesktop.FileManager1.service", 0,
               test::withProgramAt(test::cajaService, "caja", caja));
        if (gnomeFilesToo)
            t.file("share/dbus-1/services/org.freedesktop.FileManager1.service", 0,
                   test::withProgramAt(test::gnomeFilesService, "nautilus", nautilus));
        t.file("work/r\xc3\xa9sum\xc3\xa9 2023.pdf", 0, "%PDF");
        t.folder("work/cache");
        t.file(foreignItem, 0, "%PDF");
        const std::string config = t.file("bus.conf", 0, test::privateBusConfig(t.path("share/dbus-1/services")));
        test::rerunOnPrivateBus("RevealManager.CajaNotRunningOpensTheItemsFolderInCaja", cajaColdMark, config,
                                {{cajaColdMark, t.root()},
                                 {"XDG_DATA_DIRS", t.path("share")},
                                 {"XDG_DATA_HOME", t.path("data-home")},
                                 {"XDG_RUNTIME_DIR", t.folder("runtime", 0700)}});
    }
}

constexpr const char* realCajaMark = "KESTROVA_REVEAL_REAL_CAJA";
constexpr const char* realItemMark = "KESTROVA_REVEAL_REAL_ITEM";

struct ShownWindow {
    std::string windowClass;  // WM_CLASS's second half
    std::string title;        // _NET_WM_NAME
};

std::string textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    Xcb::Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr));
    if (!reply) return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The windows shown right under the root: with no window manager, the
// applications' own.
std::vector<ShownWindow> shownWindows(const Xcb::Display& d) {
    xcb_connection_t* c = d.get();
    std::vector<ShownWindow> shown;
    Xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, d.screen->root), nullptr));
    if (!tree) return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // The instance, then the class, each ended by a NUL.
        const std::string both = textProperty(c, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const auto end = both.find('\0');
        const std::string windowClass = end == std::string::npos ? "" : both.substr(end + 1);
        shown.push_back({windowClass.substr(0, windowClass.find('\0')),
                         textProperty(c, children[i], Xcb::atom(c, "_NET_WM_NAME"), Xcb::atom(c, "UTF8_STRING"))});
    }
    return shown;
}

std::string described(const std::vector<ShownWindow>& windows) {
    std::string text;
    for (const auto& w : windows) text += " [" + w.windowClass + " \"" + w.title + "\"]";
    return text.empty() ? " none" : text;
}

void revealInRealCaja(const std::string& tree) {
    RerunApp app;
    test::becomeSubreaper();
    const std::string item = std::getenv(realItemMark);
    const std::string folder = item.substr(0, item.rfind('/'));
    const std::string folderName = folder.substr(folder.rfind('/') + 1);
    {
        const test::VirtualDisplay x("1280x800x24");
        ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
        const test::ScopedEnv display({{"DISPLAY", x.name()}});
        const auto desk = Xcb::open(x.name());
        ASSERT_TRUE(desk.has_value());
        const test::BusMonitor monitor(tree + "/bus.log");
        ASSERT_TRUE(monitor.watching());
        const DesktopEntries catalogue({{"/usr/share"}, "", "/usr/bin:/bin"});
        const DesktopEntry* caja = catalogue.find("caja-folder-handler");
        ASSERT_NE(caja, nullptr);

        Desktop::reveal({item}, Desktop::desktopActions(QDBusConnection::sessionBus(), *caja));
        const auto cajaOnTheFolder = [&](const std::vector<ShownWindow>& windows) {
            return std::any_of(windows.begin(), windows.end(), [&](const ShownWindow& w) {
                return w.windowClass == "Caja" && w.title == folderName;
            });
        };
        std::vector<ShownWindow> windows;
        QElapsedTimer guard;  // against a hang only
        guard.start();
        while (!cajaOnTheFolder(windows = shownWindows(*desk)) && guard.elapsed() < 120000) {
            QCoreApplication::processEvents();
            ::usleep(20000);
        }
        EXPECT_TRUE(cajaOnTheFolder(windows)) << "windows:" << described(windows);
        // Caja's windows only, and GNOME Files was never asked anything.
        for (const auto& w : windows) EXPECT_EQ(w.windowClass, "Caja") << "windows:" << described(windows);
        const auto messages = monitor.messages();
        EXPECT_EQ(test::callsTo(messages, {"org.gnome.Nautilus"}), std::vector<std::string>{});
        // The service was asked only where the bus surely starts Caja for it,
        // so the bus had no call for which to start GNOME Files.
        const bool cajaStarts =
            !std::filesystem::exists(tree + "/share/dbus-1/services/org.freedesktop.FileManager1.service");
        EXPECT_EQ(test::callsTo(messages, {"org.freedesktop.FileManager1"}).size(), cajaStarts ? 1u : 0u);
    }
    // Caja, started detached and so adopted by us.
    test::reapAdopted();
}

// "Show in Caja" with Caja not running opens Caja, and no other file
// manager, for a name in UTF-8 and one that is not: the real Caja on a
// display of its own, GNOME Files installed beside it, their Debian service
// files both claiming org.freedesktop.FileManager1, or Caja's met first, so
// the bus starts a Caja that quits without a window. On a bus of its own
// that reads the standard session folders from the test's variables.
TEST(RevealManager, ShowInCajaOpensCajaAndNoOtherFileManager) {
    if (const char* tree = std::getenv(realCajaMark)) return revealInRealCaja(tree);
    const std::string services = "/usr/share/dbus-1/services/";
    const std::string cajaService = services + "org.mate.freedesktop.FileManager1.service";
    const std::string gnomeFilesService = services + "org.freedesktop.FileManager1.service";
    for (const std::string& needed : {std::string(test::xServer), std::string("/usr/bin/caja"),
                                      std::string("/usr/bin/nautilus"), cajaService, gnomeFilesService})
        if (::access(needed.c_str(), R_OK) != 0)
            GTEST_SKIP() << needed << " is missing (Debian's xvfb, caja and nautilus, which scripts/setup installs)";
    const struct {
        std::string item;
        bool gnomeFilesToo;
    } cases[] = {
        {"work/r\xc3\xa9sum\xc3\xa9 2023.pdf", true},
        {"rapports/rapport-\xe9t\xe9-2023.pdf", true},
        {"rapports/rapport-\xe9t\xe9-2023.pdf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item + (c.gnomeFilesToo ? ", GNOME Files's service beside Caja's" : ", Caja's service first"));
        test::FakeTree t{"reveal-real-caja"};
        const std::string item = t.file(c.item, 0, "%PDF");
        const std::string own = t.folder("share/dbus-1/services");
        std::filesystem::copy_file(cajaService, own + "/org.mate.freedesktop.FileManager1.service");
        if (c.gnomeFilesToo)
            std::filesystem::copy_file(gnomeFilesService, own + "/org.freedesktop.FileManager1.service");
        const std::string home = t.folder("home", 0700);
        const std::string config = t.file("bus.conf", 0, test::privateBusConfig({}));
        test::rerunOnPrivateBus("RevealManager.ShowInCajaOpensCajaAndNoOtherFileManager", realCajaMark, config,
                                {{realCajaMark, t.root()},
                                 {realItemMark, item},
                                 {"HOME", home},
                                 {"XDG_CONFIG_HOME", home + "/.config"},
                                 {"XDG_CACHE_HOME", home + "/.cache"},
                                 {"XDG_DATA_HOME", home + "/.local/share"},
                                 // Before /usr/share, whose services the bus reads too.
                                 {"XDG_DATA_DIRS", t.path("share") + ":/usr/share"},
                                 {"XDG_RUNTIME_DIR", t.folder("runtime", 0700)},
                                 {"XDG_CURRENT_DESKTOP", ""},
                                 {"GSETTINGS_BACKEND", "memory"}});
    }
}

// The folders the bus reads service files from, in its order, as
// dbus-daemon(1) lists its standard session ones.
TEST(RevealManager, TheBusServiceFoldersInTheBusOrder) {
    const std::string home = "/home/u/.local/share/dbus-1/services";
    const struct {
        std::optional<std::string> runtime;
        std::string dataDirs;
        std::vector<std::string> folders;
    } cases[] = {
        {"/run/user/1000",
         "",
         {"/run/user/1000/dbus-1/services", home, "/usr/local/share/dbus-1/services", "/usr/share/dbus-1/services"}},
        // /usr/share always, and once.
        {std::nullopt, "/opt/share:/usr/share/", {home, "/opt/share/dbus-1/services", "/usr/share/dbus-1/services"}},
        {"/run/user/1000",
         "/var/lib/flatpak/exports/share:relative",
         {"/run/user/1000/dbus-1/services", home, "/var/lib/flatpak/exports/share/dbus-1/services",
          "/usr/share/dbus-1/services"}},
        {"relative", "/usr/share", {home, "/usr/share/dbus-1/services"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataDirs);
        EXPECT_EQ(Desktop::busServiceFolders(c.runtime, "/home/u/.local/share", c.dataDirs), c.folders);
    }
}

// With no service to start it, each file manager selects the item from its
// own command line as its Debian package has it, and one without a way to
// (Caja's --select only asks the service) opens the folder: never the item
// itself, never an item read as an option.
TEST(RevealManager, TheCommandLineEachFileManagerSelectsWith) {
    test::FakeTree t{"reveal-command-line"};
    const std::string folder = t.folder("work");
    const std::string file = t.file("work/--help", 0, "text");
    const std::string sub = t.folder("work/cache");
    const auto installed = [&](const std::string& program, const std::string& arguments) {
        const std::string path = t.file("bin/" + program, 0, "#!/bin/sh\n");
        t.chmod("bin/" + program, 0755);
        DesktopEntry e;
        e.id = program;
        e.name = program;
        e.exec = *DesktopEntries::splitExec(path + arguments);
        e.program = path;
        return e;
    };
    const std::string f = uri(file).toStdString(), d = uri(sub).toStdString();
    const struct {
        std::string program, arguments, item;
        std::vector<std::string> launched;  // after the program's path
    } cases[] = {
        {"nautilus", " --new-window %U", file, {"--select", f}},
        {"nautilus", " --new-window %U", sub, {"--select", d}},
        {"dolphin", " %u", file, {"--select", f}},
        {"dolphin", " %u", sub, {"--select", d}},
        {"caja", " --no-desktop %U", file, {"--no-desktop", uri(folder).toStdString()}},
        {"caja", " --no-desktop %U", sub, {"--no-desktop", uri(folder).toStdString()}},
        {"nemo", " %U", file, {f}},
        {"nemo", " %U", sub, {uri(folder).toStdString()}},
        {"thunar", " %U", file, {file}},
        {"thunar", " %U", sub, {folder}},
        {"pcmanfm", " %U", file, {folder}},
        {"pcmanfm-qt", " %U", file, {folder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.item);
        std::vector<std::vector<std::string>> launched;
        // No bus: nothing can be shown through it.
        const auto actions = Desktop::desktopActions(QDBusConnection(QString()), installed(c.program, c.arguments),
                                                     [&](const std::vector<std::string>& argv) {
                                                         launched.push_back(argv);
                                                         return true;
                                                     });
        Desktop::reveal({c.item}, actions);
        std::vector<std::string> expected{t.path("bin/" + c.program)};
        expected.insert(expected.end(), c.launched.begin(), c.launched.end());
        EXPECT_EQ(launched, std::vector<std::vector<std::string>>{expected});
    }
}

// Each file manager is handed the form it reads, for a name in UTF-8 and
// one that is not: Nautilus, Dolphin and Nemo a file: URI (Nemo refuses a
// path that is not UTF-8), Thunar the path itself (it reads a URI escaping
// other bytes as a name in its working folder); a folder opened instead of
// the item the same way, and Caja's as a file: URI (it refuses such a path
// too).
TEST(RevealManager, EachFileManagerIsHandedTheFormItReads) {
    test::FakeTree t{"reveal-forms"};
    const std::string work = t.folder("work");
    const std::string utf8 = t.file("work/r\xc3\xa9sum\xc3\xa9 2023.pdf", 0, "%PDF");
    const std::string latin = t.file("work/rapport-\xe9t\xe9-2023.pdf", 0, "%PDF");
    const std::string latinFolder = t.folder("work/dossier-\xe9t\xe9");
    const std::string inLatinFolder = t.folder("work/dossier-\xe9t\xe9/cache");
    const std::string utf8Uri = "file://" + work + "/r%C3%A9sum%C3%A9%202023.pdf";
    const std::string latinUri = "file://" + work + "/rapport-%E9t%E9-2023.pdf";
    const std::string latinFolderUri = "file://" + work + "/dossier-%E9t%E9";
    const struct {
        std::string program, arguments, item;
        std::vector<std::string> launched;  // after the program's path
    } cases[] = {
        {"nautilus", " --new-window %U", utf8, {"--select", utf8Uri}},
        {"nautilus", " --new-window %U", latin, {"--select", latinUri}},
        {"dolphin", " %u", utf8, {"--select", utf8Uri}},
        {"dolphin", " %u", latin, {"--select", latinUri}},
        {"caja", " --no-desktop %U", latin, {"--no-desktop", "file://" + work}},
        {"caja", " --no-desktop %U", inLatinFolder, {"--no-desktop", latinFolderUri}},
        {"nemo", " %U", utf8, {utf8Uri}},
        {"nemo", " %U", latin, {latinUri}},
        {"nemo", " %U", inLatinFolder, {latinFolderUri}},
        {"thunar", " %U", utf8, {utf8}},
        {"thunar", " %U", latin, {latin}},
        {"thunar", " %U", inLatinFolder, {latinFolder}},
        {"pcmanfm", " %U", latin, {work}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.item);
        const std::string program = t.file("bin/" + c.program, 0, "#!/bin/sh\n");
        t.chmod("bin/" + c.program, 0755);
        DesktopEntry manager;
        manager.exec = *DesktopEntries::splitExec(program + c.arguments);
        manager.program = program;
        std::vector<std::vector<std::string>> launched;
        // No bus: the command line is the only way.
        Desktop::reveal({c.item}, Desktop::desktopActions(QDBusConnection(QString()), manager,
                                                          [&](const std::vector<std::string>& argv) {
                                                              launched.push_back(argv);
                                                              return true;
                                                          }));
        std::vector<std::string> expected{program};
        expected.insert(expected.end(), c.launched.begin(), c.launched.end());
        EXPECT_EQ(launched, std::vector<std::vector<std::string>>{expected});
    }
}

// What a file manager started on its command line gets for a name that is
// not UTF-8: a URI or a folder that names the very bytes, from the program
// actually started too.
TEST(RevealManager, ANameThatIsNotUtf8ReachesTheCommandLineWhole) {
    test::FakeTree t{"reveal-bytes"};
    const std::string folder = t.folder(foreignFolder);
    const std::string item = t.file(foreignItem, 0, "%PDF");
    const std::string sub = t.folder(std::string(foreignFolder) + "/cache");
    // Programs started only recorded, or, with `start`, started.
    const auto run = [](const DesktopEntry& manager, const std::string& path, bool start = false) {
        std::vector<std::vector<std::string>> launched;
        Desktop::Launch record = [&](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        };
        Desktop::reveal({path}, Desktop::desktopActions(QDBusConnection(QString()), manager,
                                                        start ? Desktop::Launch() : record));
        return launched;
    };
    DesktopEntry nautilus;
    nautilus.exec = {t.symlink("/bin/true", "bin/nautilus"), "--new-window"};
    auto launched = run(nautilus, item);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 3u);
    EXPECT_EQ(launched[0][1], "--select");
    EXPECT_EQ(pathIn(launched[0][2]), item);

    DesktopEntry nemo;
    nemo.exec = {t.symlink("/bin/true", "bin/nemo")};
    launched = run(nemo, sub);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(pathIn(launched[0][1]), folder);

    // A manager with no way to select opens the folder: the program started
    // writes what it was given into a pipe.
    const std::string pipe = t.path("given");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DesktopEntry writer;
    writer.exec = {"/bin/sh", "-c", "printf %s \"$1\" > '" + pipe + "'", "sh"};
    EXPECT_TRUE(run(writer, item, true).empty());
    std::string given;
    char buffer[4096];
    // Until the writer closes; the limit guards against a hang only.
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 60000) > 0;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        given.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    EXPECT_EQ(given, folder);
}

}  // namespace
}  // namespace kestrova
