#include "platform/Vaults.h"

#include "platform/PathText.h"
#include "platform/SilentMounts.h"

#include <sys/stat.h>

namespace kestrova::Vaults {

namespace {

bool isFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool isCipherFolder(const std::string& folder) {
    // A mount that did not answer holds no vault we can see.
    if (SilentMounts::passesOver(folder) || !isFolder(folder)) return false;
    for (const char* config : {"/gocryptfs.conf", "/cryfs.config", "/.encfs6.xml"})
        if (isFile(folder + config)) return true;
    return PathText::lastComponent(folder) == ".Private" && isFolder(PathText::parent(folder) + "/.ecryptfs");
}

std::optional<std::string> cipherFolderOf(const std::string& path, const std::string& home) {
    for (std::string at = PathText::parent(path); PathText::isInside(at, home); at = PathText::parent(at))
        if (isCipherFolder(at)) return at;
    return std::nullopt;
}

std::string nameOf(const std::string& cipherFolder) {
    std::string name = PathText::lastComponent(cipherFolder);
    if (name.size() > 1 && name.front() == '.') name.erase(0, 1);
    if (name.size() > 4 && name.ends_with(".enc")) name.resize(name.size() - 4);
    return name;
}

}  // namespace kestrova::Vaults
