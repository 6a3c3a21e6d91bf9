#pragma once

#include "engine/cleanup/FileOps.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kestrova::test {

// The real operations on a Trash, each to be overridden by a test that acts
// at one of them (stops a server, takes a part only) and then goes on.
struct ForwardingOps : FileOps {
    explicit ForwardingOps(Trash trash) : real(std::move(trash)) {}
    bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) override {
        return real.remove(entry, error, left);
    }
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) override {
        return real.moveToTrash(entry, error);
    }
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) override {
        return real.putBack(trashed, original, error);
    }
    bool emptyTrash(std::string* error) override { return real.emptyTrash(error); }
    bool expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                          Expunged* done) override {
        return real.expungeFromTrash(entries, error, done);
    }
    void holdTrashFor(std::uint64_t holding) override { real.holdTrashFor(holding); }

    RealFileOps real;
};

}  // namespace kestrova::test
