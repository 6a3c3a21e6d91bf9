/*
 * Works out whether motion should be reduced and reports it when it changes. The Watcher sends two
 * asynchronous portal reads, and note() parses each reply or later signal into answers_. Once no
 * read is pending, publish() passes the answers to reduce(), with the GTK text only if the portal
 * gave nothing usable. The parsing functions keep no state and return none for what they cannot
 * use, which is what lets the next source decide.
 */
#include "platform/desktop/MotionPreference.h"

#include "platform/desktop/GtkSettings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <cmath>

namespace kestrova::MotionPreference {

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto portalSettings = "org.freedesktop.portal.Settings";
constexpr auto gnomeNamespace = "org.gnome.desktop.interface";
constexpr auto gnomeKey = "enable-animations";
constexpr auto kdeNamespace = "org.kde.kdeglobals.KDE";
constexpr auto kdeKey = "AnimationDurationFactor";

// Read() answers a variant inside a variant; the signal one level less.
QVariant unwrap(QVariant v) {
    // Four rounds at most: a value nested deeper stays wrapped, and the callers' type checks then
    // turn it into none.
    for (int i = 0; i < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    return v;
}

}  // namespace

std::optional<bool> enableAnimations(const QVariant& value) {
    const QVariant v = unwrap(value);
    if (v.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return v.toBool();
}

std::optional<double> animationFactor(const QVariant& value) {
    const QVariant v = unwrap(value);
    bool ok = false;
    double f = 0;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: f = v.toDouble(&ok); break;
    // Text such as " 0.5 " gives 0.5; text that is no number leaves ok false.
    case QMetaType::QString: f = v.toString().trimmed().toDouble(&ok); break;
    default: break;
    }
    if (!ok || !std::isfinite(f) || f < 0) return std::nullopt;
    return f;
}

std::optional<bool> gtkEnableAnimations(const std::string& iniText) {
    const auto v = GtkSettings::value(iniText, "gtk-enable-animations");
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    return std::nullopt;
}

std::string gtkSettingsText(const std::string& configHome) {
    return GtkSettings::textSetting(configHome, "gtk-enable-animations");
}

bool reduce(const PortalAnswers& portal, const std::string& gtkIniText) {
    // An empty optional equals neither false nor 0.0, so a missing answer never asks for
    // reduction. Animations true with a factor of 0 still reduces, while a factor of 0.5 alone
    // does not, and the GTK text is then ignored.
    if (portal.enableAnimations || portal.animationFactor)
        return portal.enableAnimations == false || portal.animationFactor == 0.0;
    return gtkEnableAnimations(gtkIniText) == false;
}

Watcher::Watcher(const QDBusConnection& bus, std::string configHome, std::function<void(bool)> apply, QObject* parent)
    : QObject(parent), bus_(bus), configHome_(std::move(configHome)), apply_(std::move(apply)) {
    if (bus_.isConnected()) {
        // Subscribed before the reads are sent, so a change made while they are under way is not
        // missed.
        bus_.connect(portalService, portalPath, portalSettings, "SettingChanged", this,
                     SLOT(settingChanged(QString, QString, QDBusVariant)));
        read(gnomeNamespace, gnomeKey);
        read(kdeNamespace, kdeKey);
    } else {
        // Without a bus the GTK setting decides at once: apply_ runs before the constructor
        // returns.
        publish();
    }
}

void Watcher::read(const QString& ns, const QString& key) {
    // Both reads are counted in the constructor before the event loop can deliver a reply, so the
    // first publish() waits for the two of them.
    ++waiting_;
    auto msg = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, "Read");
    msg << ns << key;
    // A desktop without a portal must not hold the start up.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(msg, 2000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, ns, key] {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            note(ns, key, reply.arguments().first());
        // Errors and timeouts count down too; otherwise a missing portal would leave the watcher
        // never ready.
        if (--waiting_ == 0) publish();
    });
}

void Watcher::note(const QString& ns, const QString& key, const QVariant& value) {
    // A value of the wrong type resets the answer to none, which can bring the GTK setting back
    // into play.
    if (ns == gnomeNamespace && key == gnomeKey) answers_.enableAnimations = enableAnimations(value);
    if (ns == kdeNamespace && key == kdeKey) answers_.animationFactor = animationFactor(value);
}

void Watcher::settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
    note(ns, key, value.variant());
    // While a read is pending the signal's value is only stored; the last reply publishes it.
    if (waiting_ == 0) publish();
}

void Watcher::publish() {
    const bool on = reduce(answers_, answers_.enableAnimations || answers_.animationFactor
                                         ? std::string()
                                         : gtkSettingsText(configHome_));
    // ready_ lets the first result through even when it is false, the value value_ starts with.
    if (ready_ && on == value_) return;
    // Set before the callback, so apply_ sees the new state through ready() and value().
    ready_ = true;
    value_ = on;
    if (apply_) apply_(on);
}

}  // namespace kestrova::MotionPreference
