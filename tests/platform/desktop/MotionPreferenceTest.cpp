/*
 * Checks how a desktop's wish for less motion is read from single values, combined into one answer
 * and followed while it changes. The two value tests are plain calls that need no bus. The last
 * test plays a settings portal and runs a real Watcher against it, both in one process but on
 * separate D-Bus connections, so their messages move on only while turnUntil runs the event loop.
 * A Portal has to own its name and hold its values before the Watcher is made, since the first
 * answers are checked as well as later changes.
 */
#include "platform/desktop/MotionPreference.h"
#include "tests/support/FakeTree.h"
#include "tests/support/FixtureApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace kestrova {
namespace {

using MotionPreference::PortalAnswers;

// Only the presence of this variable is tested, so its value does not matter.
constexpr const char* privateBusMark = "KESTROVA_PRIVATE_BUS";

QVariant wrapped(const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); }

TEST(MotionPreferenceValues, WhatEachSourceSays) {
    EXPECT_EQ(MotionPreference::enableAnimations(true), true);
    EXPECT_EQ(MotionPreference::enableAnimations(wrapped(wrapped(false))), false);  // as Read() answers
    EXPECT_EQ(MotionPreference::enableAnimations(QString("false")), std::nullopt);
    EXPECT_EQ(MotionPreference::enableAnimations(QVariant()), std::nullopt);
    EXPECT_EQ(MotionPreference::animationFactor(0.0), 0.0);
    // Text is accepted as a number too, with the variant layer and the spaces around it taken off:
    // " 0.5 " gives 0.5.
    EXPECT_EQ(MotionPreference::animationFactor(wrapped(QString(" 0.5 "))), 0.5);
    EXPECT_EQ(MotionPreference::animationFactor(QString("fast")), std::nullopt);
    // A negative factor counts as no answer rather than as zero, which would mean no animations.
    EXPECT_EQ(MotionPreference::animationFactor(-1.0), std::nullopt);
    EXPECT_EQ(MotionPreference::gtkEnableAnimations("[Settings]\ngtk-enable-animations = 0\n"), false);
    EXPECT_EQ(MotionPreference::gtkEnableAnimations("[Settings]\ngtk-enable-animations=true"), true);
    // The key counts only inside the [Settings] group.
    EXPECT_EQ(MotionPreference::gtkEnableAnimations("[Other]\ngtk-enable-animations=false"), std::nullopt);
    EXPECT_EQ(MotionPreference::gtkEnableAnimations("[Settings]\ngtk-enable-animations=maybe"), std::nullopt);
}

TEST(MotionPreferenceValues, PortalFirstThenTheGtkFile) {
    const std::string off = "[Settings]\ngtk-enable-animations=false\n";
    const std::string on = "[Settings]\ngtk-enable-animations=true\n";
    // The portal field holds GNOME's switch, then KDE's factor, and empty braces mean no answer.
    // With {{}, 1.0} and a file that says false the result is false: one portal answer is enough
    // for the file to be ignored.
    struct Case {
        const char* what;
        PortalAnswers portal;
        std::string gtk;
        bool reduce;
    } cases[] = {
        {"GNOME animations on", {true, {}}, off, false},
        {"GNOME animations off", {false, {}}, on, true},
        {"KDE factor 0", {{}, 0.0}, "", true},
        {"KDE factor 1", {{}, 1.0}, off, false},
        {"either asking for none wins", {true, 0.0}, "", true},
        {"no portal answer: the file", {}, off, true},
        {"no portal answer: the file allows", {}, on, false},
        {"nothing anywhere", {}, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MotionPreference::reduce(c.portal, c.gtk), c.reduce) << c.what;
}

// The portal's Settings object on the private bus: Read answers from a map
// (a variant inside a variant, as the real one does); a missing key is an
// error.
class FakePortal final : public QDBusVirtualObject {
public:
    std::map<std::pair<QString, QString>, QVariant> values;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Read" || message.arguments().size() != 2) return false;
        const auto it = values.find({message.arguments()[0].toString(), message.arguments()[1].toString()});
        if (it == values.end())
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such key"));
        else
            connection.send(message.createReply(wrapped(wrapped(it->second))));
        // An error reply is an answer as well, so a missing key also counts as handled.
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// Uses a connection of its own, so that closing it between rounds leaves the Watcher's session bus
// connection open. The object is registered before the name is claimed, so whoever sees the name
// finds the object behind it.
struct Portal {
    explicit Portal(const QString& name) : name(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        EXPECT_TRUE(bus.registerVirtualObject("/org/freedesktop/portal/desktop", &fake));
        EXPECT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    }
    // Gives the name back so that the next round's Portal can claim it.
    ~Portal() {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus(name);
    }
    // Only sends the signal and leaves fake.values as they were, so a later Read would still give
    // the old value.
    void change(const QString& ns, const QString& key, const QVariant& value) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                 "org.freedesktop.portal.Settings", "SettingChanged");
        signal << ns << key << wrapped(value);
        EXPECT_TRUE(bus.send(signal));
    }
    QString name;
    FakePortal fake;
    QDBusConnection bus;
};

// Turns the event loop until done holds or ten seconds have passed. A plain sleep would not do, as
// the fake portal answers from this same thread. The condition is asked once more at the end, so
// false means it still did not hold.
template <typename F>
bool turnUntil(F done) {
    QElapsedTimer guard;  // against a hang only
    guard.start();
    while (!done() && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Returns void because the ASSERT macros leave the function with a bare return.
void followOnThePrivateBus() {
    int argc = 1;
    char name[] = "motion-preference-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::FakeTree tree("motion");
    const std::string config = tree.folder("config");
    // The file asks for no animations, while no source at all would give false. A true in the
    // absent and malformed rounds therefore shows that the file was read.
    tree.file("config/gtk-3.0/settings.ini", 0, "[Settings]\ngtk-enable-animations=false\n");
    const QString gnome = "org.gnome.desktop.interface", kde = "org.kde.kdeglobals.KDE";

    struct Case {
        const char* what;
        std::map<std::pair<QString, QString>, QVariant> values;
        bool reduce;
    } cases[] = {
        {"GNOME true", {{{gnome, "enable-animations"}, true}}, false},
        {"GNOME false", {{{gnome, "enable-animations"}, false}}, true},
        {"KDE factor 0", {{{kde, "AnimationDurationFactor"}, 0.0}}, true},
        {"absent: the GTK file", {}, true},
        {"malformed: the GTK file", {{{gnome, "enable-animations"}, QString("off")}}, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        Portal portal(QString("portal%1").arg(round++));
        portal.fake.values = c.values;
        // Declared before the watcher, whose callback refers to it, and so destroyed after it.
        std::vector<bool> applied;
        MotionPreference::Watcher watcher(QDBusConnection::sessionBus(), config,
                                          [&](bool on) { applied.push_back(on); });
        ASSERT_TRUE(turnUntil([&] { return watcher.ready(); })) << c.what;
        EXPECT_EQ(watcher.value(), c.reduce) << c.what;
        // The callback must have run exactly once by now, even when the first value is false.
        EXPECT_EQ(applied, std::vector<bool>{c.reduce}) << c.what;
    }

    // A change on the desktop reaches a running watcher, both ways.
    Portal portal("live");
    portal.fake.values = {{{gnome, "enable-animations"}, true}};
    std::vector<bool> applied;
    MotionPreference::Watcher watcher(QDBusConnection::sessionBus(), config, [&](bool on) { applied.push_back(on); });
    ASSERT_TRUE(turnUntil([&] { return watcher.ready(); }));
    EXPECT_FALSE(watcher.value());
    portal.change(gnome, "enable-animations", false);
    ASSERT_TRUE(turnUntil([&] { return watcher.value(); }));
    portal.change("org.gnome.desktop.other", "enable-animations", true);  // not ours
    portal.change(gnome, "enable-animations", true);
    ASSERT_TRUE(turnUntil([&] { return !watcher.value(); }));
    // Animations on, off and on again give reduce false, true, false, the first entry being the
    // value found at the start.
    EXPECT_EQ(applied, (std::vector<bool>{false, true, false}));
}

// The bus checks need a session bus of their own: the test runs itself again
// under dbus-run-session, so the real desktop's portal is never asked.
TEST(MotionPreference, FollowsAFakePortalOnAPrivateBus) {
    // Without this check the inner run would start yet another run of itself.
    if (std::getenv(privateBusMark)) return followOnThePrivateBus();
    // The string repeats this test's suite and name, so renaming the test means changing it here
    // too.
    test::rerunOnPrivateBus("MotionPreference.FollowsAFakePortalOnAPrivateBus", privateBusMark);
}

}  // namespace
}  // namespace kestrova
