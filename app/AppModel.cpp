#include "app/AppModel.h"

#include "core/Support.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/DefaultsStore.h"

#include <sys/stat.h>

#include <array>

namespace kestrova {

namespace {

// The login item is on exactly when its autostart entry exists.
bool autostartEntryExists(const Environment& env) {
    const std::string path = env.xdgConfigHome + "/autostart/" + kBundleIdentifier + ".desktop";
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), self_(std::make_shared<AppModel*>(this)) {
    if (!services_.readDisk) services_.readDisk = [] { return DiskInfo::current(); };
    disk_ = Observed<DiskInfo>(services_.readDisk());
    loginItemOn_ = Observed<bool>(autostartEntryExists(services_.env));
    if (services_.history)
        growth_ = Observed<std::optional<GrowthReport>, true>(services_.history->data().growth);
    if (services_.storage) storage_ = Observed<std::optional<StorageReport>, true>(services_.storage->load());
    scanStarted_ = now();
}

AppModel::~AppModel() {
    // Timers and background jobs hold only a weak view of the model.
    self_.reset();
    if (armTimer_) services_.scheduler->cancel(armTimer_);
    if (toastTimer_) services_.scheduler->cancel(toastTimer_);
    if (scanToken_) scanToken_->cancel();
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
        &AppModel::storageBusyChanged,   &AppModel::trashingChanged};
    (this->*perField[static_cast<std::size_t>(field)])();
    emit changed(field);
}

std::optional<double> AppModel::scanFraction() const {
    std::int64_t folders = 0;
    if (services_.defaults)
        if (auto stored = services_.defaults->integer("scanFolders")) folders = *stored;
    return ModelRules::scanFraction(scanProgress(), folders);
}

// --- Toasts and two-click arming.

void AppModel::say(const std::string& text, Toast::Kind kind, std::optional<std::string> action,
                   std::function<void()> perform) {
    toastPerform_ = std::move(perform);  // an earlier toast's action is dropped unrun
    const double seconds = action ? toastWithActionSeconds : toastSeconds;
    setToast(Toast{text, kind, std::move(action), seconds, ++lastToastId_});
    dismissToast(seconds);
}

void AppModel::dismissToast(double seconds) {
    services_.scheduler->cancel(toastTimer_);
    std::optional<std::uint64_t> shown;
    if (toast()) shown = toast()->id;
    toastTimer_ = services_.scheduler->after(seconds, guarded([this, shown] {
                                                 toastTimer_ = 0;
                                                 std::optional<std::uint64_t> now;
                                                 if (toast()) now = toast()->id;
                                                 // A dismissal meant for an older toast never removes a newer
                                                 // one.
                                                 if (now != shown) return;
                                                 setToast(std::nullopt);
                                                 toastPerform_ = nullptr;
                                             }));
}

void AppModel::holdToast(bool hovering) {
    if (hovering) {
        services_.scheduler->cancel(toastTimer_);
        toastTimer_ = 0;
    } else {
        dismissToast(toastAfterHoverSeconds);
    }
}

void AppModel::runToastAction() {
    auto action = std::move(toastPerform_);
    toastPerform_ = nullptr;
    services_.scheduler->cancel(toastTimer_);
    toastTimer_ = 0;
    setToast(std::nullopt);
    if (action) action();
}

void AppModel::arm(const std::string& key, const std::function<void()>& action) {
    services_.scheduler->cancel(armTimer_);
    armTimer_ = 0;
    if (armed() == key) {
        setArmed(std::nullopt);
        if (action) action();
        return;
    }
    setArmed(key);
    armTimer_ = services_.scheduler->after(armSeconds, guarded([this, key] {
                                               armTimer_ = 0;
                                               if (armed() == key) setArmed(std::nullopt);
                                           }));
}

// --- Selection.

std::int64_t AppModel::total(Tier tier) const {
    std::int64_t sum = 0;
    for (const auto& item : items())
        if (item.tier == tier && !item.isLocked()) sum += item.size;
    return sum;
}

std::int64_t AppModel::ticked(Tier tier) const {
    std::int64_t sum = 0;
    for (const auto& item : items())
        if (item.tier == tier && !item.isLocked() && selected().count(item.id)) sum += item.size;
    return sum;
}

std::int64_t AppModel::cleanable() const {
    std::int64_t sum = 0;
    for (Tier tier : TierInfo::allCases) sum += total(tier);
    return sum;
}

std::vector<CleanItem> AppModel::selectedItems() const {
    std::vector<CleanItem> out;
    for (const auto& item : items())
        if (!item.isLocked() && selected().count(item.id)) out.push_back(item);
    return out;
}

bool AppModel::allSelected(Tier tier) const {
    bool any = false;
    for (const auto& item : items()) {
        if (item.tier != tier || item.isLocked()) continue;
        if (!selected().count(item.id)) return false;
        any = true;
    }
    return any;
}

void AppModel::toggle(const CleanItem& item) {
    if (item.isLocked()) return;
    const bool on = !selected().count(item.id);
    modifySelected([&](std::set<std::string>& ids) {
        if (on)
            ids.insert(item.id);
        else
            ids.erase(item.id);
    });
    overrides_[item.id] = on;
}

void AppModel::setAll(Tier tier, bool on) {
    for (const auto& item : itemsOf(tier)) {
        if (item.isLocked()) continue;
        modifySelected([&](std::set<std::string>& ids) {
            if (on)
                ids.insert(item.id);
            else
                ids.erase(item.id);
        });
        overrides_[item.id] = on;
    }
}

}  // namespace kestrova
