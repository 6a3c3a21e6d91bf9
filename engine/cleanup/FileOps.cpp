#include "engine/cleanup/FileOps.h"

#include "platform/Shell.h"
#include "platform/SystemPaths.h"
#include "platform/TreeRemoval.h"

#include <optional>

namespace kestrova {

namespace {
constexpr double kRmLimit = 900;
}  // namespace

RealFileOps::RealFileOps(const Environment& env) : trash_(Trash::home(env.xdgDataHome)) {}
RealFileOps::RealFileOps(Trash trash) : trash_(std::move(trash)) {}

bool RealFileOps::remove(const std::string& path, std::string* error) { return TreeRemoval::remove(path, error); }

void RealFileOps::forceRemove(const std::string& path) {
    // rm's --one-file-system compares devices only and would enter a bind
    // mount of the same disk, so nothing runs where a mount lies below.
    if (TreeRemoval::holdsMount(path)) return;
    Shell::run(SystemPaths::current().rm, {"-rf", "--one-file-system", path}, kRmLimit);
}

std::optional<std::string> RealFileOps::moveToTrash(const std::string& path, std::string* error) {
    return trash_.moveToTrash(path, error);
}

bool RealFileOps::putBack(const std::string& trashed, const std::string& original, std::string* error) {
    return trash_.putBack(trashed, original, error);
}

bool RealFileOps::emptyTrash(std::string* error) { return trash_.empty(error); }

RealFileOps& RealFileOps::shared() {
    static RealFileOps ops;
    return ops;
}

}  // namespace kestrova
