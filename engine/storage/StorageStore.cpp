/*
 * Loads and saves one storage report as JSON, opening the held folder anew on each call and
 * reaching the file by name relative to it.
 */
#include "engine/storage/StorageStore.h"

#include "core/Support.h"
#include "platform/AtomicFile.h"
#include "platform/SmallFile.h"

#include <exception>

namespace kestrova {

namespace {
constexpr const char* kName = "storage.json";
}  // namespace

StorageStore::StorageStore(Saving saving) : StorageStore(Support::folder(), saving) {}
StorageStore::StorageStore(HeldFolder folder, Saving saving) : folder_(std::move(folder)), saving_(saving) {}
StorageStore::StorageStore(const std::string& folder, Saving saving)
    : StorageStore(HeldFolder::root(folder, true), saving) {}

std::optional<StorageReport> StorageStore::load() const {
    const auto folder = folder_.open(false);
    if (!folder) return std::nullopt;
    // The descriptor comes from `folder`, so keep that object alive until the read returns.
    const auto text = SmallFile::readAt(folder->fd(), kName, SmallFile::kDocumentCap);
    if (!text) return std::nullopt;
    return StorageReport::fromJson(*text);
}

bool StorageStore::save(const StorageReport& report) const {
    // Reports success before the folder is opened, so true alone does not prove a file exists.
    if (saving_ == Saving::off) return true;
    const auto folder = folder_.open(true);
    // A folder that did not open gives false here, before the report is turned into JSON.
    return folder && AtomicFile::writeIn(*folder, kName, report.toJson());
}

}  // namespace kestrova
