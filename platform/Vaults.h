#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Encrypted vaults kept in the home: a cipher folder whose files are the
// vault's, encrypted, shown in plain form only while it is open.
namespace kestrova {
class HomeMounts;
class MountTable;
}  // namespace kestrova

namespace kestrova::Vaults {

// Whether `folder` is a vault's cipher folder: gocryptfs's (gocryptfs.conf),
// CryFS's (cryfs.config), EncFS's (.encfs6.xml), or eCryptfs's .Private
// beside its .ecryptfs.
bool isCipherFolder(const std::string& folder);

// Whether a file of this name makes the folder holding it a vault's cipher
// folder, as isCipherFolder asks: a walk that lists the folder anyway asks
// this of the names it reads, with no look of its own.
bool isCipherMarker(std::string_view name);
inline constexpr const char* kCipherMarkers[] = {"gocryptfs.conf", "cryfs.config", ".encfs6.xml"};

// The cipher folder `path` lies in, at or below `home` (not the home
// itself); none where it lies in no vault.
std::optional<std::string> cipherFolderOf(const std::string& path, const std::string& home);

// The folder each open vault of the home is open at, by its cipher folder,
// both as the home's paths read.
using Opened = std::map<std::string, std::string>;

// The vaults of the home open now: each gocryptfs, CryFS, EncFS or eCryptfs
// mount whose cipher folder lies in the home. One mounted in the home is
// known from `inHome`, which found even the folder EncFS does not name; one
// open elsewhere from the folder its entry names. Nothing is read.
Opened opened(const HomeMounts& inHome, const MountTable& mounts);

// A vault as a person names it: after the folder it is open at, where
// `open` has one; else its cipher folder's name without a leading dot or a
// trailing ".enc" ("~/.Private" is "Private", ".../Work.enc" "Work").
std::string nameOf(const std::string& cipherFolder, const Opened& open = {});

}  // namespace kestrova::Vaults
