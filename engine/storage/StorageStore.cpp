#include "engine/storage/StorageStore.h"

#include "core/Support.h"
#include "platform/AtomicFile.h"
#include "platform/SmallFile.h"

#include <exception>

namespace kestrova {

StorageStore::StorageStore(Saving saving) : StorageStore(Support::dir(), saving) {}
StorageStore::StorageStore(std::string folder, Saving saving) : folder_(std::move(folder)), saving_(saving) {}

std::optional<StorageReport> StorageStore::load() const {
    const auto text = SmallFile::read(path(), SmallFile::kDocumentCap);
    if (!text) return std::nullopt;
    return StorageReport::fromJson(*text);
}

bool StorageStore::save(const StorageReport& report) const {
    if (saving_ == Saving::off) return true;
    AtomicFile::makeFolders(folder_);
    return AtomicFile::write(path(), report.toJson());
}

}  // namespace kestrova
