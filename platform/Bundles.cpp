#include "platform/Bundles.h"

#include "platform/PathText.h"
#include "platform/SmallFile.h"
#include "platform/SystemPaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>

namespace kestrova {

namespace {

// A small pull reader for the XML property lists bundles carry: enough for
// the top dictionary's keys, strings and Booleans, skipping everything else.
class PlistReader {
public:
    explicit PlistReader(const std::string& text) : s_(text) {}

    std::map<std::string, std::string> topStrings() {
        std::map<std::string, std::string> out;
        // Find the first <dict> before any other value element.
        Tag t;
        for (;;) {
            if (!nextTag(t)) return out;
            if (t.closing) continue;
            if (t.name == "plist") continue;
            if (t.name == "dict" && !t.selfClosing) break;
            return out;  // the top value is not a dictionary
        }
        for (;;) {
            if (!nextTag(t)) return out;
            if (t.closing && t.name == "dict") return out;
            if (t.closing || t.name != "key") return out;  // malformed
            std::string key;
            if (!t.selfClosing) {
                key = textUntilClose("key");
                if (failed_) return out;
            }
            Tag v;
            if (!nextTag(v) || v.closing) return out;
            if (v.name == "string") {
                std::string value = v.selfClosing ? std::string() : textUntilClose("string");
                if (failed_) return out;
                out[key] = value;
            } else if (v.name == "true" || v.name == "false") {
                if (!v.selfClosing && !skipElement(v.name)) return out;
                out[key] = v.name;
            } else if (!v.selfClosing && !skipElement(v.name)) {
                return out;
            }
        }
    }

private:
    struct Tag {
        std::string name;
        bool closing = false;
        bool selfClosing = false;
    };

    // Moves to the next element tag, passing over text, comments,
    // declarations and processing instructions.
    bool nextTag(Tag& tag) {
        for (;;) {
            auto lt = s_.find('<', pos_);
            if (lt == std::string::npos) return false;
            pos_ = lt;
            if (s_.compare(pos_, 4, "<!--") == 0) {
                auto end = s_.find("-->", pos_ + 4);
                if (end == std::string::npos) return false;
                pos_ = end + 3;
                continue;
            }
            if (s_.compare(pos_, 9, "<![CDATA[") == 0) {
                auto end = s_.find("]]>", pos_ + 9);
                if (end == std::string::npos) return false;
                pos_ = end + 3;
                continue;
            }
            if (s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
                auto end = s_.find('>', pos_);
                if (end == std::string::npos) return false;
                pos_ = end + 1;
                continue;
            }
            auto gt = s_.find('>', pos_);
            if (gt == std::string::npos) return false;
            std::string inner = s_.substr(pos_ + 1, gt - pos_ - 1);
            pos_ = gt + 1;
            tag = Tag{};
            if (!inner.empty() && inner[0] == '/') {
                tag.closing = true;
                inner.erase(0, 1);
            }
            if (!inner.empty() && inner.back() == '/') {
                tag.selfClosing = true;
                inner.pop_back();
            }
            auto nameEnd = inner.find_first_of(" \t\r\n");
            tag.name = inner.substr(0, nameEnd);
            return !tag.name.empty();
        }
    }

    // Character data up to </name>, entities and CDATA decoded.
    std::string textUntilClose(const std::string& name) {
        std::string out;
        for (;;) {
            auto lt = s_.find('<', pos_);
            if (lt == std::string::npos) {
                failed_ = true;
                return out;
            }
            out += decode(s_.substr(pos_, lt - pos_));
            pos_ = lt;
            if (s_.compare(pos_, 9, "<![CDATA[") == 0) {
                auto end = s_.find("]]>", pos_ + 9);
                if (end == std::string::npos) {
                    failed_ = true;
                    return out;
                }
                out += s_.substr(pos_ + 9, end - pos_ - 9);
                pos_ = end + 3;
                continue;
            }
            if (s_.compare(pos_, 4, "<!--") == 0) {
                auto end = s_.find("-->", pos_ + 4);
                if (end == std::string::npos) {
                    failed_ = true;
                    return out;
                }
                pos_ = end + 3;
                continue;
            }
            Tag t;
            if (!nextTag(t) || !t.closing || t.name != name) failed_ = true;
            return out;
        }
    }

    // Skips the rest of an element whose start tag was just read.
    bool skipElement(const std::string& name) {
        int depth = 1;
        Tag t;
        while (depth > 0) {
            if (!nextTag(t)) return false;
            if (t.selfClosing) continue;
            if (t.closing) {
                --depth;
                if (depth == 0 && t.name != name) return false;
            } else {
                ++depth;
            }
        }
        return true;
    }

    static void appendUtf8(std::string& out, unsigned long cp) {
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    static std::string decode(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&') {
                out.push_back(text[i]);
                continue;
            }
            auto semi = text.find(';', i);
            if (semi == std::string::npos || semi - i > 12) {
                out.push_back('&');
                continue;
            }
            std::string ent = text.substr(i + 1, semi - i - 1);
            if (ent == "amp")
                out.push_back('&');
            else if (ent == "lt")
                out.push_back('<');
            else if (ent == "gt")
                out.push_back('>');
            else if (ent == "quot")
                out.push_back('"');
            else if (ent == "apos")
                out.push_back('\'');
            else if (ent.size() > 1 && ent[0] == '#') {
                bool hex = ent[1] == 'x' || ent[1] == 'X';
                std::string digits = ent.substr(hex ? 2 : 1);
                char* end = nullptr;
                unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (digits.empty() || *end != '\0') {
                    out.push_back('&');
                    continue;
                }
                appendUtf8(out, cp);
            } else {
                out.push_back('&');
                continue;
            }
            i = semi;
        }
        return out;
    }

    const std::string& s_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWithApp(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}

std::vector<std::string> sortedEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool sameIdentifier(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool truthy(const std::map<std::string, std::string>& keys, const char* key) {
    auto it = keys.find(key);
    if (it == keys.end()) return false;
    return it->second == "true" || it->second == "1" || it->second == "YES" || it->second == "yes";
}

}  // namespace

std::map<std::string, std::string> readPlistStrings(const std::string& plistPath) {
    const auto text = SmallFile::read(plistPath, SmallFile::kDocumentCap);
    // Binary property lists are not read.
    if (!text || text->compare(0, 6, "bplist") == 0) return {};
    return PlistReader(*text).topStrings();
}

std::optional<BundleInfo> BundleInfo::read(const std::string& bundlePath) {
    std::string path = PathText::withoutTrailingSlashes(bundlePath);
    if (!endsWithApp(path) || !isFolder(path)) return std::nullopt;
    std::string plist = path + "/Contents/Info.plist";
    struct stat st {};
    if (::stat(plist.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto keys = readPlistStrings(plist);
    auto get = [&](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    BundleInfo b;
    b.path = path;
    b.identifier = get("CFBundleIdentifier");
    b.executable = get("CFBundleExecutable");
    b.version = get("CFBundleShortVersionString");
    b.name = get("CFBundleDisplayName");
    if (b.name.empty()) b.name = get("CFBundleName");
    if (b.name.empty()) {
        const std::string folder = PathText::lastComponent(path);
        b.name = folder.substr(0, folder.size() - 4);
    }
    b.uiElement = truthy(keys, "LSUIElement");
    b.backgroundOnly = truthy(keys, "LSBackgroundOnly");
    return b;
}

BundleCatalog::BundleCatalog(std::vector<std::string> applicationFolders) {
    // Bundles directly in each folder and one level down (Utilities and
    // the like); never inside another bundle.
    for (const auto& folder : applicationFolders) {
        for (const auto& name : sortedEntries(folder)) {
            std::string path = PathText::withoutTrailingSlashes(folder) + "/" + name;
            if (!isFolder(path)) continue;
            if (endsWithApp(name)) {
                if (auto b = BundleInfo::read(path)) bundles_.push_back(std::move(*b));
                continue;
            }
            for (const auto& inner : sortedEntries(path)) {
                if (!endsWithApp(inner)) continue;
                if (auto b = BundleInfo::read(path + "/" + inner)) bundles_.push_back(std::move(*b));
            }
        }
    }
}

BundleCatalog BundleCatalog::live() { return BundleCatalog(SystemPaths::current().applicationFolders); }

std::optional<std::string> BundleCatalog::pathOf(const std::string& identifier) const {
    if (identifier.empty()) return std::nullopt;
    for (const auto& b : bundles_) {
        if (sameIdentifier(b.identifier, identifier)) return b.path;
    }
    return std::nullopt;
}

std::optional<std::string> BundleCatalog::identifierOf(const std::string& bundlePath) const {
    std::string path = PathText::withoutTrailingSlashes(bundlePath);
    for (const auto& b : bundles_) {
        if (b.path == path)
            return b.identifier.empty() ? std::nullopt : std::optional<std::string>(b.identifier);
    }
    // A bundle elsewhere (a running one, a download) is read directly.
    auto b = BundleInfo::read(path);
    if (!b || b->identifier.empty()) return std::nullopt;
    return b->identifier;
}

std::optional<std::string> BundleCatalog::displayName(const std::string& bundlePath) const {
    std::string path = PathText::withoutTrailingSlashes(bundlePath);
    for (const auto& b : bundles_) {
        if (b.path == path) return b.name;
    }
    auto b = BundleInfo::read(path);
    if (!b) return std::nullopt;
    return b->name;
}

}  // namespace kestrova
