#include "engine/monitor/RunningApp.h"

#include "platform/Bundles.h"

#include <map>

namespace kestrova::RunningApps {

std::optional<std::string> outermostBundle(const std::string& exe) {
    const auto at = exe.find(".app/");
    if (at == std::string::npos) return std::nullopt;
    std::string bundle = exe.substr(0, at + 4);
    // ".app" alone as the name of a folder is no bundle.
    if (bundle.size() < 5 || bundle[bundle.size() - 5] == '/') return std::nullopt;
    return bundle;
}

std::vector<RunningApp> fromProcesses(const std::vector<ProcInfo>& processes,
                                      std::optional<std::int32_t> activePid) {
    std::vector<RunningApp> apps;
    std::map<std::string, std::optional<BundleInfo>> bundles;  // one plist read per bundle
    for (const auto& p : processes) {
        if (p.exe.empty()) continue;
        const auto bundlePath = outermostBundle(p.exe);
        if (!bundlePath) continue;
        auto it = bundles.find(*bundlePath);
        if (it == bundles.end()) it = bundles.emplace(*bundlePath, BundleInfo::read(*bundlePath)).first;
        const auto& info = it->second;
        if (!info || info->executable.empty()) continue;
        if (p.exe != *bundlePath + "/Contents/MacOS/" + info->executable) continue;  // a helper inside it
        RunningApp app;
        app.pid = p.pid;
        app.bundlePath = *bundlePath;
        app.bundleIdentifier = info->identifier;
        app.name = info->name;
        app.isAccessory = info->uiElement;
        app.isActive = activePid && *activePid == p.pid;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::vector<RunningApp> live(std::optional<std::int32_t> activePid) {
    return fromProcesses(FS::processes(), activePid);
}

}  // namespace kestrova::RunningApps
