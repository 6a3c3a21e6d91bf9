#include "app/AppModel.h"

#include "app/LoginItem.h"
#include "app/ProcessFixes.h"
#include "core/Support.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/DefaultsStore.h"
#include "platform/desktop/RebootPrompt.h"

#include <array>

namespace kestrova {

AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), self_(std::make_shared<AppModel*>(this)) {
    // The home the reading is taken of is the one whose sources are told.
    if (!services_.readDisk && !services_.homeRespelled)
        services_.homeRespelled = [] { return Support::homeFolder().respelledSource(); };
    if (!services_.readDisk) services_.readDisk = [] { return DiskInfo::current(); };
    const auto reading = services_.readDisk();
    disk_ = Observed<DiskInfo>(reading.value_or(DiskInfo{}));
    diskAway_ = Observed<bool>(!reading);
    loginItemOn_ = Observed<bool>(LoginItem::isEnabled(services_.env));
    if (services_.history) {
        growth_ = Observed<std::optional<GrowthReport>, true>(services_.history->data().growth);
        services_.history->onHeldBack([this] { retryHistorySave(); });
    }
    if (services_.defaults) services_.defaults->onHeldBack([this] { retryHistorySave(); });
    if (services_.storage) storage_ = Observed<std::optional<StorageReport>, true>(services_.storage->load());
    scanStarted_ = now();
    // The restart sheet shows what is known when it opens and follows the
    // answer: the bus is never waited on while it is drawn.
    restartNote_ = Observed<std::string>(RebootPrompt::note(std::nullopt));
    if (services_.fixes)
        services_.fixes->watchRestartNote(guarded([this](const std::string& note) { setRestartNote(note); }));
}

AppModel::~AppModel() {
    // Timers and background jobs hold only a weak view of the model.
    self_.reset();
    if (armTimer_) services_.scheduler->cancel(armTimer_);
    if (toastTimer_) services_.scheduler->cancel(toastTimer_);
    if (historyRetry_) services_.scheduler->cancel(historyRetry_);
    if (services_.history) services_.history->onHeldBack({});
    if (services_.defaults) services_.defaults->onHeldBack({});
    if (scanToken_) scanToken_->cancel();
}

void AppModel::retryHistorySave() {
    // Another writer (the command-line tools, a backup) holds the history's
    // lock for a moment, or the home is away; the change is saved once it
    // lets go or the home is back, not at the next change, which may be half
    // an hour away. Each save that is held back again asks anew.
    if (historyRetry_ || !services_.scheduler) return;
    historyRetry_ = services_.scheduler->after(historyRetrySeconds, guarded([this] {
        historyRetry_ = 0;
        if (services_.history && services_.history->unsaved()) services_.history->save();
        if (services_.defaults && services_.defaults->unsaved()) services_.defaults->save();
        if (loginItemWaiting_) setLoginItem(*loginItemWaiting_);
    }));
}

void AppModel::announce(Field field) {
    using Signal = void (AppModel::*)();
    static constexpr std::array<Signal, fieldCount> perField{
        &AppModel::diskChanged,          &AppModel::itemsChanged,           &AppModel::selectedChanged,
        &AppModel::scanProgressChanged,  &AppModel::cleanProgressChanged,   &AppModel::cleanSummaryChanged,
        &AppModel::lastScanChanged,      &AppModel::reportChanged,          &AppModel::expandedChanged,
        &AppModel::confirmingChanged,    &AppModel::emptyingTrashChanged,   &AppModel::loginItemOnChanged,
        &AppModel::tabChanged,           &AppModel::actingChanged,          &AppModel::batchChanged,
        &AppModel::doneTodayChanged,     &AppModel::armedChanged,           &AppModel::toastChanged,
        &AppModel::whoModeChanged,       &AppModel::restartSheetChanged,    &AppModel::projectsChanged,
        &AppModel::projectsBusyChanged,  &AppModel::sharedChanged,          &AppModel::showHowChanged,
        &AppModel::sharedCheckedChanged, &AppModel::growthChanged,          &AppModel::growthRunningChanged,
        &AppModel::weekDayChanged,       &AppModel::freedProjectsChanged,   &AppModel::snoozeTickChanged,
        &AppModel::recentlyFreedChanged, &AppModel::lastScanSecondsChanged, &AppModel::failedRecChanged,
        &AppModel::settingsOpenChanged,  &AppModel::storageChanged,         &AppModel::storageLiveChanged,
        &AppModel::storageBusyChanged,   &AppModel::trashingChanged,        &AppModel::homeUnreadableChanged,
        &AppModel::unreadableFoldersChanged, &AppModel::restartNoteChanged, &AppModel::trashOffChanged};
    (this->*perField[static_cast<std::size_t>(field)])();
    emit changed(field);
}

std::optional<double> AppModel::scanFraction() const {
    std::int64_t folders = 0;
    if (services_.defaults)
        if (auto stored = services_.defaults->integer("scanFolders")) folders = *stored;
    return ModelRules::scanFraction(scanProgress(), folders);
}

}  // namespace kestrova
