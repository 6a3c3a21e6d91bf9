#include "engine/storage/StorageStore.h"

#include "core/RenderingFlag.h"
#include "core/Support.h"
#include "platform/AtomicFile.h"
#include "platform/SmallFile.h"

#include <exception>

namespace kestrova {

StorageStore::StorageStore() : folder_(Support::dir()) {}
StorageStore::StorageStore(std::string folder) : folder_(std::move(folder)) {}

std::optional<StorageReport> StorageStore::load() const {
    const auto text = SmallFile::read(path(), SmallFile::kDocumentCap);
    if (!text) return std::nullopt;
    return StorageReport::fromJson(*text);
}

void StorageStore::save(const StorageReport& report) const {
    if (Tools::rendering) return;
    AtomicFile::makeFolders(folder_);
    std::string text;
    try {
        text = report.toJson();
    } catch (const std::exception&) {
        return;  // a name that is not UTF-8 cannot be written as JSON; the last good file stays
    }
    AtomicFile::write(path(), text);
}

}  // namespace kestrova
