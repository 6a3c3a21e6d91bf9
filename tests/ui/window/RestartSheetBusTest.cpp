#include "app/ProcessFixes.h"
#include "app/TimerScheduler.h"
#include "platform/desktop/RebootPrompt.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/RenderScene.h"
#include "ui/window/RestartModal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

// Turns the event loop until `done`; false when a long guard ran out first.
bool until(const std::function<bool()>& done) {
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!done() && guard.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

// Asks the bus something no one else asks, so its place in the monitor's
// log marks a moment of the test.
void mark(const char* name) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "NameHasOwner");
    call.setArguments({QString(name)});
    QDBusConnection::sessionBus().call(call);
}

void openOnThePrivateBus() {
    test::designApp();
    Tools::rendering = true;
    test::FakeTree tree("restart-sheet-bus");
    const test::BusMonitor monitor(tree.path("bus.log"));
    ASSERT_TRUE(monitor.watching());

    // KDE's logout prompt is on the bus before Kestrova starts.
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
    ASSERT_TRUE(desktop.registerService("org.kde.LogoutPrompt"));
    const test::ScopedEnv current{{"XDG_CURRENT_DESKTOP", std::nullopt}};
    TimerScheduler scheduler;
    LiveProcessFixes fixes(scheduler);
    RenderScene scene(tree.folder("scene"), nullptr, {}, &fixes);
    const std::string kde = RebootPrompt::note("kde");
    ASSERT_TRUE(until([&] { return scene.model().restartNote() == kde; })) << scene.model().restartNote();
    MainView& view = scene.view();
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1060, 760);
    view.show();

    // The sheet is built between the two marks, with what is known.
    mark("app.kestrova.SheetOpens");
    ASSERT_TRUE(scene.apply("restart"));
    auto* sheet = qobject_cast<RestartModal*>(view.layer(MainView::Layer::restart)->card());
    mark("app.kestrova.SheetOpened");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->note().toStdString(), kde);

    // Nothing was asked of the bus while it was built.
    ASSERT_TRUE(monitor.saw("app.kestrova.SheetOpened"));
    const auto seen = monitor.messages();
    const auto at = [&](const char* name) {
        return std::find_if(seen.begin(), seen.end(),
                            [name](const std::string& m) { return m.find(name) != std::string::npos; });
    };
    const auto opens = at("app.kestrova.SheetOpens"), opened = at("app.kestrova.SheetOpened");
    ASSERT_LT(opens, opened);
    for (auto m = opens + 1; m != opened; ++m) EXPECT_NE(m->rfind("method call", 0), 0u) << *m;

    // The desktop changes hands while the sheet shows: its note follows.
    ASSERT_TRUE(desktop.registerService("org.lxqt.session"));
    ASSERT_TRUE(desktop.unregisterService("org.kde.LogoutPrompt"));
    const std::string lxqt = RebootPrompt::note("lxqt");
    EXPECT_TRUE(until([&] { return sheet->note().toStdString() == lxqt; })) << sheet->note().toStdString();
    QDBusConnection::disconnectFromBus("desktop");
}

// The restart sheet's note tells what the desktop will do, found on the bus
// without ever waiting for it: on a session bus of its own, watched by
// dbus-monitor.
TEST(RestartSheet, IsBuiltWithoutAskingTheBusAndFollowsIt) {
    if (std::getenv(privateBusMark)) return openOnThePrivateBus();
    if (::access(test::busMonitorProgram, X_OK) != 0)
        GTEST_SKIP() << test::busMonitorProgram
                     << " is missing (Debian package dbus-bin, which scripts/setup installs)";
    test::rerunOnPrivateBus("RestartSheet.IsBuiltWithoutAskingTheBusAndFollowsIt", privateBusMark);
}

}  // namespace
}  // namespace kestrova
