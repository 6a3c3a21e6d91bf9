#include "engine/monitor/Leftovers.h"

#include "core/Text.h"
#include "platform/PathText.h"

namespace kestrova::Leftovers {

namespace {
// The last component without trailing slashes, then without its extension;
// a leading dot does not start an extension.
std::string baseName(const std::string& path) {
    std::string last = PathText::lastComponent(PathText::withoutTrailingSlashes(path));
    const auto dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0) last.erase(dot);
    return last;
}

// Characters, not bytes: a label argument is judged by what the user reads.
std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string packageName(const std::string& script, const std::string& fallback) {
    const std::string marker = "node_modules/";
    const std::string after = script.substr(script.find(marker) + marker.size());
    std::vector<std::string> parts;
    for (auto& part : Text::split(after, '/'))
        if (part != ".bin" && part != "..") parts.push_back(part);
    if (parts.empty()) return fallback;
    if (Text::startsWith(parts[0], "@") && parts.size() > 1) return parts[0] + "/" + parts[1];
    return parts[0];
}
}  // namespace

std::string label(const std::vector<std::string>& args, const std::string& fallback) {
    if (args.size() < 2) return fallback;
    std::size_t i = 1;
    for (; i < args.size() && Text::startsWith(args[i], "-"); ++i) {
        if (args[i] == "-m" && i + 1 < args.size()) return args[i + 1];
    }
    if (i >= args.size()) return fallback;
    const std::string& script = args[i];
    std::string name =
        Text::contains(script, "node_modules/") ? packageName(script, fallback) : baseName(script);
    if (name.empty()) name = fallback;
    for (std::size_t j = i + 1; j < args.size(); ++j) {
        const std::string& a = args[j];
        if (!Text::startsWith(a, "-") && !Text::contains(a, "/") && charCount(a) < 24) return name + " " + a;
    }
    return name;
}

}  // namespace kestrova::Leftovers
