#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>
#include <string>

namespace kestrova::MotionPreference {

// The desktop's own reduce-motion setting. The XDG desktop portal's
// Settings interface answers for GNOME (org.gnome.desktop.interface
// enable-animations) and KDE (kdeglobals' AnimationDurationFactor, 0 for no
// animations); without either, GTK's settings.ini (gtk-enable-animations).

// What the portal said; none for a key it lacks or a value of the wrong type.
struct PortalAnswers {
    std::optional<bool> enableAnimations;
    std::optional<double> animationFactor;
};

// enable-animations as the portal gives it (a boolean, maybe wrapped in
// variants); anything else is none.
std::optional<bool> enableAnimations(const QVariant& value);
// AnimationDurationFactor: a number (KDE keeps it as text in the file).
std::optional<double> animationFactor(const QVariant& value);
// gtk-enable-animations in the [Settings] group of a settings.ini text.
std::optional<bool> gtkEnableAnimations(const std::string& iniText);
// The text of the first GTK settings.ini under the configuration folder
// (gtk-4.0, then gtk-3.0); empty when there is none.
std::string gtkSettingsText(const std::string& configHome);

// Reduced motion: either portal answer asking for no animations wins; with
// no portal answer, the GTK setting; else off.
bool reduce(const PortalAnswers& portal, const std::string& gtkIniText);

// Reads the setting once, then follows the portal's SettingChanged signal.
// `apply` runs on this thread with the value after the first reading and
// after every change of it.
class Watcher : public QObject {
    Q_OBJECT
public:
    Watcher(const QDBusConnection& bus, std::string configHome, std::function<void(bool reduce)> apply,
            QObject* parent = nullptr);

    bool value() const { return value_; }
    bool ready() const { return ready_; }

private slots:
    void settingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& ns, const QString& key);
    void note(const QString& ns, const QString& key, const QVariant& value);
    void publish();

    QDBusConnection bus_;
    std::string configHome_;
    std::function<void(bool)> apply_;
    PortalAnswers answers_;
    int waiting_ = 0;
    bool ready_ = false;
    bool value_ = false;
};

}  // namespace kestrova::MotionPreference
