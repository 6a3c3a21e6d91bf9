#include "ui/window/AppShell.h"

#include "app/AppModel.h"
#include "app/DesktopNotifications.h"
#include "app/Launch.h"
#include "app/LoginItem.h"
#include "app/Monitor.h"
#include "app/NotificationAnswers.h"
#include "app/Notifier.h"
#include "app/ProcessFixes.h"
#include "app/QuitSignals.h"
#include "app/ThreadExecutor.h"
#include "app/TimerScheduler.h"
#include "core/DiskInfo.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Support.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/DefaultsStore.h"
#include "platform/Quitting.h"
#include "platform/desktop/MotionPreference.h"
#include "platform/desktop/NotificationServer.h"
#include "platform/desktop/SingleInstance.h"
#include "ui/design/Env.h"
#include "ui/design/Theme.h"
#include "ui/menubar/MenuTray.h"
#include "ui/menubar/Prefs.h"
#include "ui/window/MainView.h"
#include "ui/window/PaintMeter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QShortcut>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kestrova {

namespace {

// How long the way out waits for background work asked to stop.
constexpr double quitGraceSeconds = 1;

// The window scene "main": closing it hides it and the application goes
// back to the tray.
class MainWindow final : public QMainWindow {
public:
    MainWindow(AppModel& model, Monitor& monitor, MainView::Life life) : model_(model) {
        setWindowTitle("Kestrova");
        setObjectName("main");
        // The view's own minimum, its toolbar strip included, is the window's.
        view_ = new MainView(model, monitor);
        view_->setLife(std::move(life));
        setCentralWidget(view_);
        resize(1060, 760);
        auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
        QObject::connect(settings, &QShortcut::activated, this, [this] { model_.openSettings(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        // Un-minimising is no new opening.
        if (!event->spontaneous()) view_->opened();
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        hide();
        view_->closed();
    }

private:
    AppModel& model_;
    MainView* view_;
};

}  // namespace

int AppShell::run(int argc, char** argv, const std::vector<std::string>& arguments) {
    // Logout, shutdown and a stopped service end us through the tray's Quit,
    // so the way out below still runs. Taken before anything starts: a
    // signal during a slow start waits for the tray and quits then, and one
    // while the start waits on a mount that stopped (fonts read from
    // ~/.cache) still ends us within the grace.
    std::function<void()> quitThroughTray;
    bool quitAsked = false;
    QuitSignals signalled([&] {
        if (quitThroughTray)
            quitThroughTray();
        else
            quitAsked = true;
    });
    QApplication app(argc, argv);
    signalled.listen();
    QApplication::setApplicationName("Kestrova");
    QApplication::setDesktopFileName("app.kestrova.Kestrova");
    // Closing the window never quits: the tray stays.
    QApplication::setQuitOnLastWindowClosed(false);
    Theme::install(app);
    PaintMeter::ifAsked();

    const Environment& env = Environment::current();
    const AppIdentity identity = AppIdentity::current(env.home);
    // The desktop's reduce-motion setting, followed while we run.
    MotionPreference::Watcher motion(QDBusConnection::sessionBus(), env.xdgConfigHome,
                                     [](bool reduce) { Env::setReduceMotion(reduce); });

    TimerScheduler scheduler;
    ThreadExecutor executor;
    History& history = History::shared();
    // What an earlier quit could not save goes in before anything reads it.
    history.mergeKeptAside();
    StorageStore store;
    LiveFindingsScanner scanner;
    LiveFindingsRemover remover;
    Monitor& monitor = Monitor::shared();
    LiveRefreshWork work(&monitor);
    LiveProcessFixes fixes(scheduler);

    // Notifications answer into the model, which exists by the time any
    // answer can arrive.
    AppModel* answering = nullptr;
    DBusNotificationServer server;
    DesktopNotifications notifications(
        server, scheduler, SystemClock::shared(), [&](const std::string& action, const NotificationRequest& request) {
            if (!answering) return;
            AppModel& m = *answering;
            NotificationAnswers::answer(action, request,
                                        AnswerTargets{[&m](std::optional<Tab> tab) { m.showWindow(tab); },
                                                      [&m](const std::vector<std::string>& ids) { m.quitFromAlert(ids); },
                                                      [&m] { m.restartNow(); }});
        });
    Notifier notifier(&notifications, Notifier::available(identity));
    monitor.alertThrough(history, notifier);

    ModelServices services;
    services.clock = &SystemClock::shared();
    services.scheduler = &scheduler;
    services.executor = &executor;
    services.scanner = &scanner;
    services.remover = &remover;
    services.history = &history;
    services.defaults = &Support::defaults();
    services.storage = &store;
    services.monitor = &monitor;
    services.notifier = &notifier;
    services.readDisk = [] { return DiskInfo::current(); };
    services.env = env;
    services.work = &work;
    services.fixes = &fixes;
    AppModel model(std::move(services));
    answering = &model;

    MainWindow window(model, monitor, MainView::Life{&scheduler, env});
    ActivationPolicy policy = ActivationPolicy::accessory;
    model.hooks.setActivationPolicy = [&](ActivationPolicy p) {
        policy = p;
        if (p == ActivationPolicy::accessory) window.hide();
    };
    model.hooks.activate = [&] {
        window.raise();
        window.activateWindow();
    };
    const auto openWindow = [&] {
        // A minimised window is still "visible": show() alone leaves it so.
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
    };

    // The tray: its label hands the window over once it is up. Without a
    // tray the window is the only way in, so it opens at once.
    MenuTray tray(model, monitor, Prefs::shared(), SystemClock::shared(), QSystemTrayIcon::isSystemTrayAvailable());
    quitThroughTray = [&tray] {
        if (tray.quit) tray.quit();
    };

    SingleInstance single(env.runtimeDir, scheduler);
    LaunchServices launch;
    launch.env = env;
    launch.identity = identity;
    launch.notifier = &notifier;
    launch.standardDefaults = &Support::standardDefaults();
    launch.anotherCopyShown = [&] { return single.claim() == SingleInstance::Role::second; };
    launch.listenForShow = [&](std::function<void()> show) { single.onShow = std::move(show); };
    launch.removeOlderLoginItems = [&] { LoginItem::removeLegacy(env); };
    launch.setLoginItem = [&](bool on) { model.setLoginItem(on); };
    launch.activationPolicy = [&] { return static_cast<int>(policy); };
    launch.showWindow = [&] { model.showWindow(); };
    launch.start = [&](bool background) { model.start(background); };
    const Parts parts{model, monitor, history, notifier, notifications, scheduler, SystemClock::shared(), tray,
                      openWindow};
    if (!start(parts, std::move(launch), arguments)) return 0;
    if (quitAsked) QTimer::singleShot(0, quitThroughTray);
    // Tests only: a loop that never comes back, as a hung paint or a read
    // that blocks would leave it.
    if (std::getenv("KESTROVA_STUCK_LOOP"))
        QTimer::singleShot(0, [&env] {
            Log::note("main loop stuck", env);
            for (;;) ::pause();
        });
    const int status = app.exec();
    // Every long job stops at its next step. What the stopped ones did still
    // reaches the model (a clean's removals go in the history); work that
    // does not listen is not waited for beyond the grace.
    Quitting::begin();
    const auto graceEnds = std::chrono::steady_clock::now() + std::chrono::duration<double>(quitGraceSeconds);
    bool settled = executor.finish(quitGraceSeconds);
    // A sample still under way reads through the monitor's probes, which go
    // at exit.
    const double left = std::chrono::duration<double>(graceEnds - std::chrono::steady_clock::now()).count();
    settled = Monitor::finishShared(std::max(0.0, left)) && settled;
    QCoreApplication::sendPostedEvents();
    // A change kept back while another writer held the lock is saved on the
    // way out, waiting a moment for that writer; one that holds on longer (a
    // backup) leaves it beside the history for the next start.
    if (history.unsaved()) {
        LockWait moment;
        moment.seconds = 1;
        history.setLockWait(std::move(moment));
        const Saved saved = history.save();
        if (saved == Saved::away || (saved == Saved::busy && history.keepAside() != Saved::written))
            Log::note("history change lost at quit", env);
    }
    // Settings and the autostart entry asked for while the home was away
    // are saved if it is back; otherwise the log says what was not.
    DefaultsStore& settings = Support::defaults();
    if (settings.unsaved() && !settings.save()) Log::note("settings change lost at quit", env);
    DefaultsStore& standard = Support::standardDefaults();
    if (&standard != &settings && standard.unsaved() && !standard.save())
        Log::note("settings change lost at quit", env);
    if (const auto waiting = model.loginItemWaiting()) {
        model.setLoginItem(*waiting);
        if (model.loginItemWaiting()) Log::note("autostart entry change lost at quit", env);
    }
    if (!settled) {
        // A job still runs on what this frame owns: the process ends here,
        // with everything it keeps already saved.
        Log::note("quit without waiting for background work", env);
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

bool AppShell::start(const Parts& parts, LaunchServices launch, const std::vector<std::string>& arguments) {
    if (!Launch(std::move(launch)).run(arguments)) return false;

    // The reminder the user asked for survives a restart of ours, with the
    // figures of the first reading; one that fell due while the machine
    // slept comes at the next disk tick.
    rearmRestartReminderOnFirstReading(parts.history, parts.notifier, parts.monitor, parts.clock);
    DesktopNotifications* notifications = &parts.notifications;
    parts.scheduler.every(AppModel::diskInterval, [notifications] { notifications->catchUp(); });

    // The label is up now (or there is none): the window can be opened.
    parts.model.menuBarReady(parts.openWindow);
    parts.tray.start();
    return true;
}

}  // namespace kestrova
