/*
 * Keeps the fixed tables that tie folder names, bundle identifiers and desktop ids to application
 * names, and the linear searches over them. The macOS lookups take a Use bit and pass over rows
 * whose set lacks it, so a folder can have a name in one place and none in another. The Linux
 * lookups have no such filter: they match a folder, a desktop id, or first one and then the other.
 * Each table is a function-local static built on the first call and const afterwards, so
 * references and views into it stay good. Where a key repeats, the first matching row wins.
 */
#include "engine/VendorNames.h"

namespace kestrova::VendorNames {

const std::vector<Folder>& folders() {
    // Browsers.
    constexpr unsigned chrome =
        cleanCaches | cleanSupport | cleanOwner | byIdentifier | storageData | growthSupport | growthCaches;
    // Without byIdentifier and growthCaches, unlike Chrome's set:
    // applicationOf("com.brave.Browser", byIdentifier) finds nothing, while
    // application("BraveSoftware", storageData) answers "Brave".
    constexpr unsigned brave = cleanCaches | cleanSupport | cleanOwner | storageData | growthSupport;
    constexpr unsigned edge = cleanCaches | cleanSupport | cleanOwner | growthSupport;
    // Applications every place names by their folder.
    constexpr unsigned everywhere = cleanSupport | cleanOwner | byIdentifier | storageData | growthSupport;
    // One application may need two rows, because its folder has a different name in each place.
    // "Claude" serves the Application Support uses and "com.anthropic.claudefordesktop" serves
    // growthCaches; both carry the same identifier, so the Use bit decides which row answers.
    // Adding a bit to a row changes what the place behind that bit shows.
    static const std::vector<Folder> table{
        {"Google", "Chrome", "com.google.Chrome", chrome},
        {"Mozilla", "Firefox", "org.mozilla.firefox", cleanCaches},
        {"Firefox", "Firefox", "org.mozilla.firefox", cleanCaches},
        {"BraveSoftware", "Brave", "com.brave.Browser", brave},
        {"Microsoft Edge", "Edge", "com.microsoft.edgemac", edge},
        {"Code", "VS Code", "com.microsoft.VSCode", everywhere | growthUpdates},
        {"Code - Insiders", "VS Code Insiders", "com.microsoft.VSCodeInsiders", everywhere | growthUpdates},
        {"discord", "Discord", "com.hnc.Discord", everywhere},
        {"zoom.us", "Zoom", "us.zoom.xos", everywhere},
        {"Slack", "Slack", "com.tinyspeck.slackmacgap",
         cleanOwner | byIdentifier | growthSupport | growthUpdates},
        {"Cursor", "Cursor", "com.todesktop.230313mzl4w4u92", cleanOwner | byIdentifier | growthSupport},
        {"CursorWork", "Cursor (work)", "", cleanSupport | growthSupport},
        {"CursorPersonal", "Cursor (personal)", "", cleanSupport},
        {"com.openai.chat", "ChatGPT", "com.openai.chat", cleanSupport | byIdentifier | growthSupport},
        {"com.openai.codex", "Codex", "com.openai.codex", cleanSupport | growthSupport},
        {"Claude", "Claude", "com.anthropic.claudefordesktop", cleanOwner | byIdentifier | storageData},
        {"com.anthropic.claudefordesktop", "Claude", "com.anthropic.claudefordesktop", growthCaches},
        {"com.docker.docker", "Docker", "com.docker.docker", storageData},
        {"com.raycast.macos", "Raycast", "com.raycast.macos", byIdentifier | growthSupport | growthCaches},
        {"com.github.GitHubClient", "GitHub Desktop", "com.github.GitHubClient", byIdentifier},
        {"Spotify", "Spotify", "com.spotify.client", cleanOwner | byIdentifier},
        {"WhatsApp", "WhatsApp", "net.whatsapp.WhatsApp", cleanOwner | byIdentifier},
        {"Notion", "Notion", "notion.id", cleanOwner},
        {"Figma", "Figma", "com.figma.Desktop", cleanOwner},
        {"Postman", "Postman", "com.postmanlabs.mac", cleanOwner},
        {"Obsidian", "Obsidian", "md.obsidian", cleanOwner},
        {"Signal", "Signal", "org.whispersystems.signal-desktop", cleanOwner},
        {"Arc", "Arc", "company.thebrowser.Browser", cleanOwner},
    };
    return table;
}

namespace {
// Use and folder are tested together, so a row with the right folder but the wrong use doesn't end
// the search. Names compare byte for byte: "slack" doesn't find "Slack". The pointer leads into
// the static table and is null when no row fits.
const Folder* find(std::string_view folder, Use use) {
    for (const auto& row : folders())
        if ((row.uses & use) && row.folder == folder) return &row;
    return nullptr;
}
}  // namespace

std::optional<std::string_view> application(std::string_view folder, Use use) {
    if (const Folder* row = find(folder, use)) return row->application;
    return std::nullopt;
}

std::optional<std::string_view> bundleID(std::string_view folder, Use use) {
    // A row without an identifier counts as no answer, so callers never receive an empty one. For
    // "CursorWork" with cleanSupport, application() gives "Cursor (work)" and this gives none.
    if (const Folder* row = find(folder, use); row && !row->bundleID.empty()) return row->bundleID;
    return std::nullopt;
}

std::optional<std::string_view> applicationOf(std::string_view identifier, Use use) {
    // Some rows have an empty identifier. Without this test, an empty argument with cleanSupport
    // would match the "CursorWork" row and come back as "Cursor (work)".
    if (identifier.empty()) return std::nullopt;
    for (const auto& row : folders())
        if ((row.uses & use) && row.bundleID == identifier) return row.application;
    return std::nullopt;
}

// The two names of a row may differ, and rows may share one: ".cargo" is "Rust packages" for
// storage and "Rust toolchain" for growth, and ".rustup" has that same growth name. Test the
// growth name for empty before showing it.
const std::vector<HomeFolder>& homeFolders() {
    static const std::vector<HomeFolder> table{
        {".npm", "npm", "npm cache"},
        {".nvm", "Node versions", "Node versions"},
        {".bun", "Bun", "Bun"},
        {".cargo", "Rust packages", "Rust toolchain"},
        {".rustup", "Rust toolchains", "Rust toolchain"},
        {".vscode", "VS Code extensions", "VS Code extensions"},
        {".vscode-insiders", "VS Code Insiders extensions", "VS Code Insiders extensions"},
        {".cursor", "Cursor extensions", "Cursor extensions"},
        {".codex", "Codex", "Codex data"},
        {".claude", "Claude Code", "Claude Code data"},
        {".docker", "Docker", "Docker data"},
        {".gradle", "Gradle", "Gradle cache"},
        {".pnpm-store", "pnpm store", "pnpm package store"},
        {".local", "Local tools", "Local tools"},
        {".cache", "Tool caches", "Tool caches"},
        {".android", "Android tools", ""},
        {".m2", "Maven packages", ""},
        {".ollama", "Ollama models", ""},
        {".lmstudio", "LM Studio models", ""},
        {".pyenv", "Python versions", ""},
        {".rbenv", "Ruby versions", ""},
        {".expo", "Expo", ""},
        {".yarn", "Yarn", ""},
        {".deno", "Deno", ""},
        {".gem", "Ruby gems", ""},
        {".conda", "Conda", ""},
        {".swiftpm", "Swift packages", ""},
    };
    return table;
}

const std::vector<LinuxFolder>& linuxFolders() {
    // An application has a row for each folder name it is known by; Firefox has "mozilla",
    // ".mozilla" and its Flatpak id. Rows that share a desktop id must also share the application
    // name, since a search by id stops at the first of them. Give each row at least one id,
    // because desktopIDsOf reports an unknown folder as an empty list.
    static const std::vector<LinuxFolder> table{
        {"mozilla", "Firefox", {"firefox", "firefox-esr"}},
        {".mozilla", "Firefox", {"firefox", "firefox-esr"}},
        {"thunderbird", "Thunderbird", {"thunderbird"}},
        {".thunderbird", "Thunderbird", {"thunderbird"}},
        {"google-chrome", "Chrome", {"google-chrome"}},
        {"google-chrome-beta", "Chrome Beta", {"google-chrome-beta"}},
        {"chromium", "Chromium", {"chromium"}},
        {"microsoft-edge", "Edge", {"microsoft-edge"}},
        {"BraveSoftware", "Brave", {"brave-browser"}},
        {"vivaldi", "Vivaldi", {"vivaldi-stable"}},
        {"opera", "Opera", {"opera"}},
        {"Code", "VS Code", {"code"}},
        {"Code - Insiders", "VS Code Insiders", {"code-insiders"}},
        {"VSCodium", "VSCodium", {"codium"}},
        {"Cursor", "Cursor", {"cursor"}},
        {"Steam", "Steam", {"steam"}},
        {".steam", "Steam", {"steam"}},
        {"TelegramDesktop", "Telegram", {"org.telegram.desktop"}},
        {"discord", "Discord", {"discord"}},
        {"Slack", "Slack", {"slack"}},
        {"spotify", "Spotify", {"spotify"}},
        {"Signal", "Signal", {"signal-desktop"}},
        {"obsidian", "Obsidian", {"obsidian"}},
        // Flatpaks' folders in ~/.var/app, named by their ids.
        {"org.mozilla.firefox", "Firefox", {"org.mozilla.firefox"}},
        {"org.mozilla.Thunderbird", "Thunderbird", {"org.mozilla.Thunderbird"}},
        {"com.google.Chrome", "Chrome", {"com.google.Chrome"}},
        {"org.chromium.Chromium", "Chromium", {"org.chromium.Chromium"}},
        {"com.microsoft.Edge", "Edge", {"com.microsoft.Edge"}},
        {"com.brave.Browser", "Brave", {"com.brave.Browser"}},
        {"com.visualstudio.code", "VS Code", {"com.visualstudio.code"}},
        {"com.spotify.Client", "Spotify", {"com.spotify.Client"}},
        {"com.slack.Slack", "Slack", {"com.slack.Slack"}},
        {"com.discordapp.Discord", "Discord", {"com.discordapp.Discord"}},
        {"com.valvesoftware.Steam", "Steam", {"com.valvesoftware.Steam"}},
        {"org.telegram.desktop", "Telegram", {"org.telegram.desktop"}},
        {"org.signal.Signal", "Signal", {"org.signal.Signal"}},
        {"md.obsidian.Obsidian", "Obsidian", {"md.obsidian.Obsidian"}},
        {"us.zoom.Zoom", "Zoom", {"us.zoom.Zoom"}},
    };
    return table;
}

std::optional<std::string_view> linuxApplication(std::string_view folder) {
    for (const auto& row : linuxFolders())
        if (row.folder == folder) return row.application;
    return std::nullopt;
}

std::optional<std::string_view> linuxApplicationOf(std::string_view desktopID) {
    for (const auto& row : linuxFolders())
        for (auto id : row.desktopIDs)
            if (id == desktopID) return row.application;
    return std::nullopt;
}

std::optional<std::string_view> linuxFolderApplication(std::string_view folder) {
    // The folder column goes first, then the name is tried as a desktop id. "code" is no folder of
    // the table, as case counts, but it is the id of the "Code" row, so the answer is "VS Code".
    if (auto app = linuxApplication(folder)) return app;
    return linuxApplicationOf(folder);
}

const std::map<std::string, std::vector<std::string>, std::less<>>& linuxDataFolders() {
    // The lambda runs once, on the first call, and its result is const from then on. Initialising
    // a local static is thread-safe, so scans on several threads may call this without a lock.
    static const auto table = [] {
        std::map<std::string, std::vector<std::string>, std::less<>> byID;
        // Turns the table round, keeping its order within each id: "firefox" collects "mozilla"
        // and then ".mozilla". The strings are copies, while std::less<> lets a caller look up by
        // string_view without building a string.
        for (const auto& row : linuxFolders())
            for (auto id : row.desktopIDs) byID[std::string(id)].emplace_back(row.folder);
        return byID;
    }();
    return table;
}

// Returns a copy of the row's list in its order, so the front is the preferred id. An empty list
// means that no row has this folder.
std::vector<std::string_view> desktopIDsOf(std::string_view folder) {
    for (const auto& row : linuxFolders())
        if (row.folder == folder) return row.desktopIDs;
    return {};
}

}  // namespace kestrova::VendorNames
