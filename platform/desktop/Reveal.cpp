#include "platform/desktop/Reveal.h"

#include "core/FS.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace kestrova::Desktop {

namespace {

constexpr int showItemsTimeoutMs = 3000;

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

QString local(const std::string& path) { return QString::fromStdString(path); }

// The first folder that exists above `path`, or none.
std::optional<QString> existingFolderAbove(const std::string& path) {
    for (std::string up = parentOf(path); !up.empty(); up = parentOf(up)) {
        if (FS::isDir(up)) return local(up);
        if (up == "/") break;
    }
    return std::nullopt;
}

}  // namespace

RevealPlan planReveal(const std::vector<std::string>& paths) {
    RevealPlan plan;
    for (const auto& p : paths)
        if (!p.empty() && FS::exists(p)) plan.uris << QUrl::fromLocalFile(local(p)).toString(QUrl::FullyEncoded);
    if (paths.empty()) return plan;
    // The folder that held the first path still there, or the nearest one left above the first.
    for (const auto& p : paths)
        if (!p.empty() && FS::exists(p)) {
            plan.folder = existingFolderAbove(p);
            return plan;
        }
    plan.folder = existingFolderAbove(paths.front());
    return plan;
}

void reveal(const std::vector<std::string>& paths, const RevealActions& actions) {
    RevealPlan plan = planReveal(paths);
    const auto openFolder = [folder = plan.folder, open = actions.openFolder] {
        if (folder && open) open(*folder);
    };
    if (plan.uris.isEmpty() || !actions.showItems) return openFolder();
    actions.showItems(plan.uris, [openFolder](bool shown) {
        if (!shown) openFolder();
    });
}

RevealActions desktopActions(const QDBusConnection& bus) {
    RevealActions a;
    a.showItems = [bus](const QStringList& uris, std::function<void(bool)> done) {
        if (!bus.isConnected()) return done(false);
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call.setArguments({uris, QString()});
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* w) {
                             const bool shown = !w->isError();
                             w->deleteLater();
                             done(shown);
                         });
    };
    a.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    return a;
}

void reveal(const std::vector<std::string>& paths) { reveal(paths, desktopActions(QDBusConnection::sessionBus())); }

}  // namespace kestrova::Desktop
