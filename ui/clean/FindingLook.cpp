#include "ui/clean/FindingLook.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace kestrova::FindingLook {

namespace {

constexpr Color browserBlue = Color::hex(0x5B9BF8);
// A lilac of its own, a touch off the palette's purple.
constexpr Color chatLilac = Color::hex(0xA48BFA);

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool containsAny(std::string_view s, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [s](std::string_view p) { return s.find(p) != s.npos; });
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string_view downloadSymbol(std::string_view note) {
    if (startsWith(note, "Installer")) return "opticaldisc";
    if (startsWith(note, "Video")) return "film";
    if (startsWith(note, "Archive")) return "doc.zipper";
    if (startsWith(note, "App")) return "app.dashed";
    if (startsWith(note, "Folder")) return "folder";
    return "doc";
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != s.npos; at = hit + from.size()) {
        out.append(s, at, hit - at);
        out.append(to);
    }
    out.append(s, at, s.npos);
    s = std::move(out);
}

}  // namespace

Kind kind(const CleanItem& item) {
    const std::string_view id = item.id;
    if (startsWith(id, "project:")) return {"folder", Palette::indigo};
    if (startsWith(id, "download:")) return {downloadSymbol(item.note), Palette::rose};
    if (id == "claude-vm") return {"display", Palette::claude};
    if (endsWith(id, "-model")) return {"cpu", browserBlue};
    if (startsWith(id, "node:")) return {"terminal", Palette::mint};
    if (startsWith(id, "models:")) return {"cube", Palette::claude};
    if (startsWith(id, "pnpm-store")) return {"square.stack.3d.up", Palette::pink};
    if (id == "docker") return {"shippingbox", Palette::slate};
    if (id == "ios-backups") return {"iphone", Palette::rose};
    if (startsWith(id, "xcode") || id == "sim-caches" || id == "device-support") return {"hammer", Palette::teal};
    if (id == "simulators") return {"iphone", Palette::teal};
    if (id == "logs") return {"doc.text", Palette::slate};
    if (id == "brew") return {"mug", Palette::mint};

    const std::string name = lowered(item.name);
    if (containsAny(name, {"update files"})) return {"arrow.down.to.line", Palette::slate};
    if (containsAny(name, {"chrome", "edge", "brave", "firefox", "google", "playwright", "puppeteer"}))
        return {"globe", browserBlue};
    if (containsAny(name, {"slack", "discord", "whatsapp", "teams", "zoom", "telegram"}))
        return {"bubble.left", chatLilac};
    if (containsAny(name, {"claude", "codex", "chatgpt", "openai"})) return {"sparkle", Palette::claude};
    if (containsAny(name, {"code", "cursor", "typescript", "zed", "jetbrains", "antigravity", "windsurf"}))
        return {"chevron.left.forwardslash.chevron.right", Palette::teal};
    if (containsAny(name, {"npm", "npx", "pnpm", "yarn", "bun", "pip", "cargo", "gradle", "cocoapods", "go build",
                           "deno", "uv "}))
        return {"shippingbox", Palette::pink};
    if (containsAny(name, {"node", "convex", "prisma", "turbo"})) return {"terminal", Palette::mint};
    if (containsAny(name, {"spotify", "music"})) return {"waveform", Palette::rose};
    return {"shippingbox", Palette::slate};
}

bool isOpen(const CleanItem& item) { return item.note.find("open now") != std::string::npos; }

std::optional<std::string> recentLabel(const CleanItem& item) {
    if (item.note.find("changed today") != std::string::npos) return "Changed today";
    if (item.note.find("changed yesterday") != std::string::npos) return "Changed yesterday";
    return std::nullopt;
}

std::string shortNote(const CleanItem& item) {
    std::string s = item.note;
    replaceAll(s, " \u00B7 open now", "");
    replaceAll(s, " \u00B7 changed today", "");
    replaceAll(s, " \u00B7 changed yesterday", "");
    replaceAll(s, " \u00B7 ", ", ");
    return s;
}

const std::vector<std::string_view>& symbols() {
    static const std::vector<std::string_view> all{
        "folder",      "opticaldisc",        "film",        "doc.zipper", "app.dashed", "doc",
        "display",     "cpu",                "terminal",    "cube",       "square.stack.3d.up",
        "shippingbox", "iphone",             "hammer",      "doc.text",   "mug",
        "arrow.down.to.line", "globe",       "bubble.left", "sparkle",
        "chevron.left.forwardslash.chevron.right", "waveform"};
    return all;
}

}  // namespace kestrova::FindingLook
