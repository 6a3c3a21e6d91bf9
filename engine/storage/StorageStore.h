#pragma once

#include "engine/storage/Saving.h"
#include "engine/storage/StorageReport.h"
#include "platform/HeldFolder.h"

#include <optional>
#include <string>

namespace kestrova {

// "storage.json" in the support folder: the last complete measurement.
// Keeps nothing in memory; the file is the only copy. Read and written only
// through the folder held: while its home is away, nothing is read or written.
class StorageStore {
public:
    explicit StorageStore(Saving saving = Saving::on);  // in Support::folder()
    explicit StorageStore(HeldFolder folder, Saving saving = Saving::on);
    // A folder held as a root of its own.
    explicit StorageStore(const std::string& folder, Saving saving = Saving::on);

    std::string path() const { return folder_.path() + "/storage.json"; }
    // None when the file is missing, unreadable or does not decode.
    std::optional<StorageReport> load() const;
    // Atomic and compact; does nothing with saving off, and a failed write
    // leaves the previous file in place. False when the file was not written.
    bool save(const StorageReport& report) const;

private:
    HeldFolder folder_;
    Saving saving_;
};

}  // namespace kestrova
