#include "engine/monitor/RunningApp.h"

#include "platform/Bundles.h"

#include <array>
#include <map>
#include <string_view>

namespace kestrova::RunningApps {

namespace {

using BundleCache = std::map<std::string, std::optional<BundleInfo>>;  // one plist read per bundle

std::optional<RunningApp> appOf(std::int32_t pid, const std::string& exe, BundleCache& bundles,
                                std::optional<std::int32_t> activePid) {
    if (exe.empty()) return std::nullopt;
    const auto bundlePath = outermostBundle(exe);
    if (!bundlePath) return std::nullopt;
    auto it = bundles.find(*bundlePath);
    if (it == bundles.end()) it = bundles.emplace(*bundlePath, BundleInfo::read(*bundlePath)).first;
    const auto& info = it->second;
    if (!info || info->executable.empty()) return std::nullopt;
    if (exe != *bundlePath + "/Contents/MacOS/" + info->executable)
        return std::nullopt;  // a helper inside it
    RunningApp app;
    app.pid = pid;
    app.bundlePath = *bundlePath;
    app.bundleIdentifier = info->identifier;
    app.name = trimmedName(info->name);
    app.isAccessory = info->uiElement || info->backgroundOnly;
    app.isActive = activePid && *activePid == pid;
    return app;
}

}  // namespace

std::optional<std::string> outermostBundle(const std::string& exe) {
    const auto at = exe.find(".app/");
    if (at == std::string::npos) return std::nullopt;
    std::string bundle = exe.substr(0, at + 4);
    // ".app" alone as the name of a folder is no bundle.
    if (bundle.size() < 5 || bundle[bundle.size() - 5] == '/') return std::nullopt;
    return bundle;
}

std::string trimmedName(const std::string& name) {
    // UTF-8 of U+200E, U+200F, U+202A, U+202C, then the space.
    static constexpr std::array<std::string_view, 5> marks{"\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                                           "\xE2\x80\xAC", " "};
    std::string_view s = name;
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (auto m : marks) {
            if (s.substr(0, m.size()) == m) {
                s.remove_prefix(m.size());
                cut = true;
            }
            if (s.size() >= m.size() && s.substr(s.size() - m.size()) == m) {
                s.remove_suffix(m.size());
                cut = true;
            }
        }
    }
    return std::string(s);
}

std::vector<RunningApp> fromProcesses(const std::vector<ProcInfo>& processes,
                                      std::optional<std::int32_t> activePid) {
    std::vector<RunningApp> apps;
    BundleCache bundles;
    for (const auto& p : processes) {
        if (auto app = appOf(p.pid, p.exe, bundles, activePid)) apps.push_back(std::move(*app));
    }
    return apps;
}

std::vector<RunningApp> live(std::optional<std::int32_t> activePid) {
    return fromProcesses(FS::processes(), activePid);
}

std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid, const ProcTable& table) {
    return current(activePid, table.entries(false));
}

std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries) {
    std::map<std::int32_t, RunningApp> apps;
    BundleCache bundles;
    for (const auto& e : entries) {
        const auto pid = e.status.pid;
        if (auto app = appOf(pid, e.exe, bundles, activePid)) apps.emplace(pid, std::move(*app));
    }
    return apps;
}

}  // namespace kestrova::RunningApps
