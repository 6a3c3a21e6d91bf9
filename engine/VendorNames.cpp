#include "engine/VendorNames.h"

namespace kestrova::VendorNames {

const std::vector<Folder>& folders() {
    // Browsers.
    constexpr unsigned chrome =
        cleanCaches | cleanSupport | cleanOwner | byIdentifier | storageData | growthSupport | growthCaches;
    constexpr unsigned brave = cleanCaches | cleanSupport | cleanOwner | storageData | growthSupport;
    constexpr unsigned edge = cleanCaches | cleanSupport | cleanOwner | growthSupport;
    // Applications every place names by their folder.
    constexpr unsigned everywhere = cleanSupport | cleanOwner | byIdentifier | storageData | growthSupport;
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
        {"com.raycast.macos", "Raycast", "com.raycast.macos", growthSupport},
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
    if (const Folder* row = find(folder, use); row && !row->bundleID.empty()) return row->bundleID;
    return std::nullopt;
}

std::optional<std::string_view> applicationOf(std::string_view identifier, Use use) {
    if (identifier.empty()) return std::nullopt;
    for (const auto& row : folders())
        if ((row.uses & use) && row.bundleID == identifier) return row.application;
    return std::nullopt;
}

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
        {".cache", "Tool caches", ""},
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

const std::map<std::string, std::vector<std::string>, std::less<>>& linuxDataFolders() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"firefox", {".mozilla", "mozilla"}},
        {"firefox-esr", {".mozilla", "mozilla"}},
        {"thunderbird", {".thunderbird", "thunderbird"}},
        {"google-chrome", {"google-chrome"}},
        {"chromium", {"chromium"}},
        {"code", {"Code"}},
        {"steam", {"Steam", ".steam"}},
        {"org.telegram.desktop", {"TelegramDesktop"}},
        {"discord", {"discord"}},
        {"slack", {"Slack"}},
        {"spotify", {"spotify"}}};
    return table;
}

std::vector<std::string_view> desktopIDsOf(std::string_view folder) {
    std::vector<std::string_view> ids;
    for (const auto& [id, folders] : linuxDataFolders())
        for (const auto& f : folders)
            if (f == folder) ids.push_back(id);
    return ids;
}

}  // namespace kestrova::VendorNames
