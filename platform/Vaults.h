#pragma once

#include <optional>
#include <string>

// Encrypted vaults kept in the home: a cipher folder whose files are the
// vault's, encrypted, shown in plain form only while it is open.
namespace kestrova::Vaults {

// Whether `folder` is a vault's cipher folder: gocryptfs's (gocryptfs.conf),
// CryFS's (cryfs.config), EncFS's (.encfs6.xml), or eCryptfs's .Private
// beside its .ecryptfs.
bool isCipherFolder(const std::string& folder);

// The cipher folder `path` lies in, at or below `home` (not the home
// itself); none where it lies in no vault.
std::optional<std::string> cipherFolderOf(const std::string& path, const std::string& home);

// A vault as a person names it: its cipher folder's name without a leading
// dot or a trailing ".enc" ("~/.Private" is "Private", ".../Work.enc" "Work").
std::string nameOf(const std::string& cipherFolder);

}  // namespace kestrova::Vaults
