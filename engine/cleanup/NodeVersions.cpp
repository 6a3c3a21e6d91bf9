// The Node-versions source: nvm versions other than the newest and the default.
#include "engine/cleanup/CatalogueSources.h"

#include "core/FS.h"
#include "core/Num.h"
#include "core/Text.h"
#include "platform/PathText.h"

namespace kestrova {

namespace {

// "v20.0.0-rc1" gives 20, 0, 0: a part that is not a decimal integer is 0.
std::vector<std::int64_t> parts(const std::string& folder) {
    std::vector<std::int64_t> out;
    // The first character, the "v", is dropped before splitting, so "v20.11.1" gives 20, 11, 1.
    for (const auto& piece : Text::split(folder.size() > 0 ? folder.substr(1) : std::string(), '.')) {
        bool digits = !piece.empty();
        for (char ch : piece)
            if (ch < '0' || ch > '9') digits = false;
        out.push_back(digits ? Num::parseInt(piece).value_or(0) : 0);
    }
    return out;
}

}  // namespace

std::vector<Candidate> NodeVersionsSource::rows(const SourceInput& in) const {
    const std::string base = in.home + "/.nvm/versions/node";
    std::vector<std::string> versions;
    for (const auto& name : in.children(base))
        if (Text::startsWith(name, "v")) versions.push_back(name);
    // The newest version is always kept, so a single one leaves nothing to offer.
    if (versions.size() < 2) return {};

    // A missing or unreadable alias file gives an empty text, and then only the newest version is
    // held back.
    const std::string def = Text::trim(FS::readUtf8(in.home + "/.nvm/alias/default").value_or(""));

    // Versions compare as lists of numbers, so v9.0.0 ranks below v20.0.0, which plain text order
    // would reverse. On a tie the one listed first stays.
    std::string newest = versions.front();
    for (std::size_t i = 1; i < versions.size(); ++i)
        if (parts(newest) < parts(versions[i])) newest = versions[i];

    std::vector<Candidate> rows;
    for (const auto& v : versions) {
        if (v == newest) continue;
        // The alias may be a full version or just its beginning, with or without the "v": "20"
        // keeps v20.11.1. The added dot stops "2" from keeping it too.
        if (!def.empty() && (v == def || v == "v" + def || Text::startsWith(v, "v" + def + ".") ||
                             Text::startsWith(v, def + ".")))
            continue;
        const std::string folder = base + "/" + v;
        Candidate c;
        c.id = "node:" + v;
        c.tier = Tier::yourCall;
        c.name = "Node " + v;
        c.location = in.tilde(folder);
        c.note = "Not your default Node · nvm can install it again";
        c.paths = {folder};
        c.removal = Removal::trash();
        c.defaultOn = false;
        c.minSize = 20 * MB;
        // One process whose program lies inside the folder is enough to lock the row; it is still
        // listed, with the reason.
        for (const auto& p : in.allProcs)
            if (PathText::isInside(p.exe, folder)) c.lockedReason = "Running right now · kept";
        rows.push_back(std::move(c));
    }
    return rows;
}

}  // namespace kestrova
