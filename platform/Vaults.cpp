/*
 * Recognises cipher folders by what lies in or beside them, and pairs them with their open mounts
 * from the mount table. The map that opened builds has cipher folders as keys, and nameOf looks
 * its argument up there, so both must be spelled as the home's paths read.
 */
#include "platform/Vaults.h"

#include "platform/Folder.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <algorithm>
#include <iterator>

namespace kestrova::Vaults {

bool isCipherFolder(const std::string& folder) {
    const auto self = Folder::statPath(folder, StatWant::type);
    if (!self || !self->isFolder()) return false;
    for (const char* marker : kCipherMarkers)
        if (const auto st = Folder::statPath(folder + "/" + marker, StatWant::type); st && st->isFile())
            return true;
    // This kind has no marker file inside, so the folder's name and its neighbour decide.
    if (PathText::lastComponent(folder) != ".Private") return false;
    const auto beside = Folder::statPath(PathText::parent(folder) + "/.ecryptfs", StatWant::type);
    return beside && beside->isFolder();
}

// The letters tested here must cover the first letter of every entry in kCipherMarkers, or a new
// marker is missed.
bool isCipherMarker(std::string_view name) {
    // Asked of every file a walk meets: most fail at their first letter.
    if (name.empty() || (name[0] != 'g' && name[0] != 'c' && name[0] != '.')) return false;
    return std::any_of(std::begin(kCipherMarkers), std::end(kCipherMarkers),
                       [&](const char* marker) { return name == marker; });
}

std::optional<std::string> cipherFolderOf(const std::string& path, const std::string& home) {
    // Starting at the parent means a cipher folder does not count as lying in itself; with nested
    // ones the innermost is found.
    for (std::string at = PathText::parent(path); PathText::isInside(at, home); at = PathText::parent(at))
        if (isCipherFolder(at)) return at;
    return std::nullopt;
}

Opened opened(const HomeMounts& inHome, const MountTable& mounts) {
    Opened open;
    for (const auto& e : mounts.entries()) {
        if (e.fsType != "fuse.gocryptfs" && e.fsType != "fuse.cryfs" && e.fsType != "fuse.encfs" &&
            e.fsType != "ecryptfs")
            continue;
        if (PathText::isInside(e.mountPoint, inHome.resolvedHome())) {
            const std::string at = inHome.asHomeReads(e.mountPoint);
            // A view showing several folders names no single cipher folder, so it adds no entry.
            for (const auto& view : inHome.views())
                if (view.at == at && view.shows.size() == 1) open[view.shows.front()] = at;
            continue;
        }
        // CryFS names its folder "cryfs@/path".
        const std::string source = e.source.starts_with("cryfs@/") ? e.source.substr(6) : e.source;
        if (PathText::isInside(source, inHome.resolvedHome()))
            open[inHome.asHomeReads(source)] = e.mountPoint;
    }
    return open;
}

std::string nameOf(const std::string& cipherFolder, const Opened& open) {
    if (const auto at = open.find(cipherFolder);
        at != open.end() && !PathText::lastComponent(at->second).empty())
        return PathText::lastComponent(at->second);
    std::string name = PathText::lastComponent(cipherFolder);
    // The dot goes first, then the ending: ".Work.enc" becomes "Work.enc", then "Work". The size
    // checks keep the name from becoming empty: ".enc" ends as "enc".
    if (name.size() > 1 && name.front() == '.') name.erase(0, 1);
    if (name.size() > 4 && name.ends_with(".enc")) name.resize(name.size() - 4);
    return name;
}

}  // namespace kestrova::Vaults
