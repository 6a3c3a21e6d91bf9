/*
 * Checks how a light or dark tray icon is picked, from the bare decision up to the real sources it
 * draws on. The decision runs on callbacks filled in by hand, so each combination of notifier
 * host, panel colour and scheme can be set freely. The sources are then tried one at a time:
 * pixels read from a virtual X server, and the portal's colour scheme and the notifier host asked
 * over D-Bus. The D-Bus part runs in a second process on its own session bus, while the rest stays
 * in the first.
 */
#include "platform/desktop/TrayShade.h"
#include "tests/support/FixtureApp.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {
namespace {

// Only the presence of this variable counts, not its value: it tells the test that it is already
// the rerun and must do the checks instead of starting itself again.
constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

TEST(TrayShade, ThePanelBehindAnXEmbedIconComesFirstThenTheScheme) {
    const QColor white(240, 240, 240), charcoal(48, 48, 48);
    const QRect icon(900, 0, 22, 22);
    // `want` is the shade of the icon, so it is the opposite of the panel's: a white panel gives
    // dark. A scheme is passed through unchanged: dark gives dark.
    const struct {
        const char* what;
        bool overBus;
        std::optional<QColor> panel;
        std::optional<TrayShade> scheme;
        std::optional<QRect> at;
        TrayShade want;
    } cases[] = {
        {"light panel, dark scheme", false, white, TrayShade::light, icon, TrayShade::dark},
        {"dark panel, light scheme", false, charcoal, TrayShade::dark, icon, TrayShade::light},
        {"panel not seen: the scheme", false, std::nullopt, TrayShade::dark, icon, TrayShade::dark},
        {"icon not placed yet: the scheme", false, white, TrayShade::light, std::nullopt, TrayShade::light},
        {"a notifier host draws it elsewhere: the scheme", true, white, TrayShade::light, icon, TrayShade::light},
        {"nothing known: light, as most panels are dark", false, std::nullopt, std::nullopt, icon, TrayShade::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int looked = 0;
        TrayShadeSource s;
        s.notifierHost = [&] { return c.overBus; };
        s.panelBehind = [&](QRect at) {
            ++looked;
            EXPECT_EQ(at, icon);
            return c.panel;
        };
        s.colorScheme = [&] { return c.scheme; };
        EXPECT_EQ(s.decide(c.at), c.want);
        // The panel must not even be looked at when a notifier host draws the icon or its place is
        // unknown; in the other cases the lookup gets exactly the icon's rectangle.
        if (c.overBus || !c.at) {
            EXPECT_EQ(looked, 0);
        }
    }
}

TEST(TrayShade, ColorSchemeValuesAndPanelLightness) {
    EXPECT_EQ(TrayShades::fromColorScheme(0), std::nullopt);
    EXPECT_EQ(TrayShades::fromColorScheme(1), TrayShade::light);
    EXPECT_EQ(TrayShades::fromColorScheme(2), TrayShade::dark);
    // A value outside 0 to 2 counts as no preference, just as 0 does, and is no error.
    EXPECT_EQ(TrayShades::fromColorScheme(7), std::nullopt);
    EXPECT_EQ(TrayShades::onPanel(QColor(0xF6, 0xF5, 0xF4)), TrayShade::dark);  // a light GNOME-like bar
    EXPECT_EQ(TrayShades::onPanel(QColor(0x30, 0x30, 0x30)), TrayShade::light);
    // One bright channel (blue, 204 of 255) does not make a panel light: this bar still needs a
    // light icon.
    EXPECT_EQ(TrayShades::onPanel(QColor(0x33, 0x66, 0xCC)), TrayShade::light);  // a blue bar
}

// The ring just outside the icon on a real X server is the panel the icon
// sits on, whatever the icon itself draws.
TEST(TrayShade, TheRingAroundTheIconIsThePanel) {
    // A missing server skips the test, but one that is installed and does not start fails it
    // below.
    if (::access(test::xServer, X_OK) != 0)
        GTEST_SKIP() << test::xServer << " is missing (Debian package xvfb, which scripts/setup installs)";
    test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty());
    // xcb_connect never returns null, so failure shows only through xcb_connection_has_error, and
    // even a failed connection has to be disconnected. Declared after `display`, it is closed
    // before the server goes.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(display.name().c_str(), nullptr),
                                                                      &xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    // A light panel along the top, with a white icon on it.
    const auto window = [&](xcb_window_t parent, int x, int y, int w, int h, std::uint32_t pixel) {
        const xcb_window_t id = xcb_generate_id(c.get());
        // The values must stand in the order of their mask bits: back pixel first, then
        // override-redirect. The latter keeps a window manager from moving or framing the window.
        const std::uint32_t values[] = {pixel, 1};
        xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, id, parent, std::int16_t(x), std::int16_t(y),
                          std::uint16_t(w), std::uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c.get(), id);
        return id;
    };
    const xcb_window_t panel = window(screen->root, 0, 0, 320, 30, 0xEEEEEE);
    // Placed relative to the panel, which sits at 0,0, so root coordinates are the same. The icon
    // covers rows 4 to 25 of the panel's 0 to 29, leaving four rows of panel above and below.
    window(panel, 150, 4, 22, 22, 0xFFFFFF);
    window(screen->root, 0, 100, 320, 30, 0x202020);
    xcb_flush(c.get());
    // The server handles one client's requests in order, so once this reply is in, the windows
    // above have been created and mapped. The reply is malloc'ed and belongs to the caller.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));  // all drawn

    const auto light = TrayShades::ringAround(QRect(150, 4, 22, 22), display.name());
    ASSERT_TRUE(light);
    // Exactly the panel's 0xEE: any of the icon's own 0xFF mixed in would show here.
    EXPECT_EQ(*light, QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(TrayShades::onPanel(*light), TrayShade::dark);
    // No icon window exists on the dark bar; the rectangle alone says where to look.
    const auto dark = TrayShades::ringAround(QRect(150, 104, 22, 22), display.name());
    ASSERT_TRUE(dark);
    EXPECT_EQ(TrayShades::onPanel(*dark), TrayShade::light);
    EXPECT_EQ(TrayShades::ringAround(QRect(150, 4, 22, 22), std::string(":4093")), std::nullopt) << "no display";
}

// The desktop portal's settings, as xdg-desktop-portal answers them: ReadOne
// with the value, or (an older portal) only Read with it wrapped once more.
class FakePortal final : public QDBusVirtualObject {
public:
    FakePortal(std::optional<quint32> scheme, bool readOne) : scheme_(scheme), readOne_(readOne) {}
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const bool asksScheme = message.arguments().size() == 2 &&
                                message.arguments()[0].toString() == "org.freedesktop.appearance" &&
                                message.arguments()[1].toString() == "color-scheme";
        // `Read` is answered even when `ReadOne` is refused, which is how the older portal is
        // played. Without a scheme both are refused.
        if (!asksScheme || !scheme_ || (message.member() == "ReadOne" && !readOne_)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no"));
            return true;
        }
        // For scheme 2, `ReadOne` carries a variant holding 2, and `Read` a variant holding that
        // variant, so a reader has to unwrap once more.
        QVariant value = QVariant::fromValue(QDBusVariant(QVariant::fromValue(*scheme_)));
        if (message.member() == "Read") value = QVariant::fromValue(QDBusVariant(value));
        connection.send(message.createReply(QVariantList{value}));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    std::optional<quint32> scheme_;
    bool readOne_;
};

void readOnThePrivateBus() {
    // QCoreApplication keeps references to `argc` and `argv`, so they have to outlive it.
    int argc = 1;
    char name[] = "tray-shade-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    EXPECT_EQ(TrayShades::portalScheme(bus), std::nullopt) << "no portal";
    EXPECT_FALSE(TrayShades::notifierHost(bus));

    // The portal answers from a thread of its own while the reader waits.
    QThread thread;
    thread.start();
    const struct {
        std::optional<quint32> scheme;
        bool readOne;
        std::optional<TrayShade> want;
    } cases[] = {
        {2, true, TrayShade::dark},  {1, true, TrayShade::light}, {0, true, std::nullopt},
        {2, false, TrayShade::dark}, {std::nullopt, true, std::nullopt},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        const QString connection = QString("portal%1").arg(round++);
        QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        ASSERT_TRUE(service.isConnected());
        FakePortal portal(c.scheme, c.readOne);
        // Done before registering, so that calls are handled in the other thread; portalScheme
        // blocks this one until its answer comes.
        portal.moveToThread(&thread);
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
        ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));
        EXPECT_EQ(TrayShades::portalScheme(bus), c.want);
        // Name and object are given up before `portal` goes out of scope, and the next round can
        // take the same name on a new connection.
        service.unregisterService("org.freedesktop.portal.Desktop");
        service.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus(connection);
    }
    thread.quit();
    thread.wait();

    QDBusConnection watcher = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "watcher");
    // Owning the name is enough to count as a notifier host: no object is registered behind it.
    ASSERT_TRUE(watcher.registerService("org.kde.StatusNotifierWatcher"));
    EXPECT_TRUE(TrayShades::notifierHost(bus));
    QDBusConnection::disconnectFromBus("watcher");
}

// The checks need a session bus of their own: the test runs itself again
// under dbus-run-session, so the real desktop's portal is never asked.
TEST(TrayShade, ThePortalsColorSchemeOnAPrivateBus) {
    if (std::getenv(privateBusMark)) return readOnThePrivateBus();
    test::rerunOnPrivateBus("TrayShade.ThePortalsColorSchemeOnAPrivateBus", privateBusMark);
}

}  // namespace
}  // namespace kestrova
