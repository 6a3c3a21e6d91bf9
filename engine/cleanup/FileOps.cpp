/*
 * Passes the file operations of a clean on to the platform layer: permanent removal goes to
 * TreeRemoval, and everything about the Trash goes to the one Trash object the instance owns.
 * Results and error texts come back unchanged.
 */
#include "engine/cleanup/FileOps.h"

#include "platform/TreeRemoval.h"

#include <optional>

namespace kestrova {

RealFileOps::RealFileOps(const Environment& env) : trash_(Trash::home(env.xdgDataHome, env.home)) {}
RealFileOps::RealFileOps(Trash trash) : trash_(std::move(trash)) {}

bool RealFileOps::remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) {
    return TreeRemoval::remove(entry, error, left);
}

std::optional<TrashedEntry> RealFileOps::moveToTrash(const PinnedEntry& entry, std::string* error) {
    return trash_.moveToTrash(entry, error);
}

bool RealFileOps::putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) {
    return trash_.putBack(trashed, original, error);
}

bool RealFileOps::emptyTrash(std::string* error) { return trash_.empty(error); }

bool RealFileOps::expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                                   Expunged* done) {
    return trash_.expunge(entries, error, done);
}

void RealFileOps::holdTrashFor(std::uint64_t holding) { trash_.holdFor(holding); }

RealFileOps& RealFileOps::shared() {
    // Built on the first call, from the environment as it is then. Later calls return the same
    // object, so its callers share one trash_.
    static RealFileOps ops;
    return ops;
}

}  // namespace kestrova
