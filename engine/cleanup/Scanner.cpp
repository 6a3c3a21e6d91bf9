#include "engine/cleanup/Scanner.h"

#include "core/FS.h"
#include "core/Text.h"
#include "platform/WalkQueue.h"
#include "platform/PathText.h"

#include <cmath>
#include <map>
#include <unordered_map>

namespace kestrova {

namespace {

constexpr double kThirtyDays = 2'592'000;
constexpr double kThrottle = 0.1;

const std::unordered_map<std::string, std::string>& appNames() {
    static const std::unordered_map<std::string, std::string> table{
        {"com.github.GitHubClient", "GitHub Desktop"},
        {"com.microsoft.VSCodeInsiders", "VS Code Insiders"},
        {"com.microsoft.VSCode", "VS Code"},
        {"com.tinyspeck.slackmacgap", "Slack"},
        {"com.todesktop.230313mzl4w4u92", "Cursor"},
        {"net.whatsapp.WhatsApp", "WhatsApp"},
        {"com.hnc.Discord", "Discord"},
        {"us.zoom.xos", "Zoom"},
        {"com.spotify.client", "Spotify"},
        {"com.openai.chat", "ChatGPT"},
        {"com.anthropic.claudefordesktop", "Claude"},
        {"com.google.Chrome", "Chrome"},
    };
    return table;
}

}  // namespace

const std::set<std::string>& Scanner::shells() {
    static const std::set<std::string> names{"zsh",    "-zsh", "bash", "-bash", "sh",    "fish",
                                             "tcsh",   "csh",  "dash", "nu",    "login", "tmux",
                                             "screen", "less", "man",  "sudo",  "ssh"};
    return names;
}

Scanner::Scanner(ScanContext context, const ScanToken* cancel) : ctx_(std::move(context)), cancel_(cancel) {
    home_ = PathText::withoutTrailingSlashes(ctx_.home);
    if (!ctx_.clock) ctx_.clock = &SystemClock::shared();
    now_ = ctx_.now;

    allProcs_ = ctx_.processes;
    for (const auto& p : allProcs_)
        if (!shells().count(p.name)) procs_.push_back(p);

    // npx folders some process (shells included) is running from.
    static constexpr std::string_view marker = "/.npm/_npx/";
    if (ctx_.arguments) {
        for (const auto& p : allProcs_) {
            for (const auto& arg : ctx_.arguments(p.pid)) {
                const auto at = arg.find(marker);
                if (at == std::string::npos) continue;
                const auto pieces = Text::split(std::string_view(arg).substr(at + marker.size()), '/');
                if (!pieces.empty()) busyNpx_.insert(pieces.front());
            }
        }
    }

    running_ = appsOf(ctx_.running);
    brew_ = ctx_.brew;
}

Scanner::Scanner(std::vector<RunningApp> running, const ScanToken* cancel)
    : Scanner(ScanContext::live(std::move(running)), cancel) {}

Scanner::Scanner() : Scanner(ScanContext::live(), nullptr) {}

std::vector<Scanner::App> Scanner::appsOf(const std::vector<RunningApp>& running) {
    std::vector<App> apps;
    for (const auto& r : running)
        if (!r.bundleIdentifier.empty()) apps.push_back({r.bundleIdentifier, r.name});
    return apps;
}

std::vector<Scanner::App> Scanner::runningApps() { return appsOf(RunningApps::live()); }

std::optional<Date> Scanner::lastUsed(const std::string&) { return std::nullopt; }

std::optional<Date> Scanner::touched(const std::string& folder) {
    std::optional<Date> newest;
    auto take = [&](const std::string& path) {
        if (auto t = FS::mtime(path)) {
            const Date d = static_cast<Date>(*t);
            if (!newest || d > *newest) newest = d;
        }
    };
    take(folder);
    const auto names = FS::children(folder);
    const std::size_t n = std::min<std::size_t>(names.size(), 300);
    for (std::size_t i = 0; i < n; ++i) take(folder + "/" + names[i]);
    return newest;
}

std::string Scanner::tilde(const std::string& path) const { return FS::tilde(path, home_); }

Date Scanner::currentTime() const { return ctx_.clock->now(); }

std::pair<CacheKind, std::optional<Date>> Scanner::kind(const std::optional<std::string>& bundleID,
                                                        const std::string& folder) const {
    if (bundleID) {
        for (const auto& app : running_)
            if (app.id == *bundleID) return {CacheKind::active, now_};
        const auto path = ctx_.appPath ? ctx_.appPath(*bundleID) : std::nullopt;
        if (!path) return {CacheKind::orphan, std::nullopt};
        if (const auto used = ctx_.lastUsed ? ctx_.lastUsed(*path) : std::nullopt)
            return {now_ - *used > kThirtyDays ? CacheKind::idle : CacheKind::active, used};
    }
    const auto t = touched(folder);
    if (t && now_ - *t > kThirtyDays) return {CacheKind::idle, t};
    return {CacheKind::active, t};
}

std::pair<CacheKind, std::optional<Date>> Scanner::ageRule(const std::string& folder) const {
    const auto t = touched(folder);
    if (!t || now_ - *t <= kThirtyDays) return {CacheKind::active, t};
    return {CacheKind::idle, t};
}

std::optional<std::string> Scanner::appName(const std::string& bundleID) const {
    const auto& table = appNames();
    if (auto it = table.find(bundleID); it != table.end()) return it->second;
    const auto path = ctx_.appPath ? ctx_.appPath(bundleID) : std::nullopt;
    if (!path) return std::nullopt;
    std::optional<std::string> name = ctx_.displayName ? ctx_.displayName(*path) : std::nullopt;
    if (!name) name = PathText::lastComponent(*path);
    if (Text::endsWith(*name, ".app")) name->resize(name->size() - 4);
    return name;
}

void Scanner::publish(bool force, const std::function<void(ScanProgress&)>& update) {
    ScanProgress copy;
    {
        std::lock_guard lock(progressLock_);
        update(current_);
        const Date t = currentTime();
        const double since = t - lastReport_;
        if (!force && (std::isnan(since) || since < kThrottle)) return;
        lastReport_ = t;
        copy = current_;
    }
    if (report_) report_(copy);
}

int Scanner::checkedFolders() const {
    std::lock_guard lock(progressLock_);
    return current_.checked;
}

std::vector<Candidate> Scanner::mergeSameApp(const std::vector<Candidate>& rows) {
    std::vector<std::string> order;
    std::map<std::string, Candidate> byKey;
    std::set<std::string> merged;
    for (const auto& row : rows) {
        const bool cache = Text::startsWith(row.id, "cache:") || Text::startsWith(row.id, "appcache:");
        const std::string key = cache ? "merge|" + row.name : "id|" + row.id;
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            byKey.emplace(key, row);
            order.push_back(key);
            continue;
        }
        Candidate& first = it->second;
        first.paths.insert(first.paths.end(), row.paths.begin(), row.paths.end());
        first.reveal.insert(first.reveal.end(), row.reveal.begin(), row.reveal.end());
        if (!Text::contains(first.note, "open now") && Text::contains(row.note, "open now"))
            first.note = row.note;
        merged.insert(key);
    }
    std::vector<Candidate> out;
    out.reserve(order.size());
    for (const auto& key : order) {
        Candidate c = std::move(byKey.at(key));
        if (merged.count(key)) c.location = std::string(CleanItem::mergedLocation);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<CleanItem> Scanner::measureAll(const std::vector<Candidate>& rows) {
    const std::size_t n = rows.size();
    struct Results {
        std::mutex lock;
        std::vector<std::optional<std::int64_t>> sizes;
        int done = 0;
        std::int64_t found = 0;
    } results;
    results.sizes.resize(n);

    publish(true, [&](ScanProgress& p) {
        p.stage = ScanProgress::Stage::measuring;
        p.done = 0;
        p.total = static_cast<int>(n);
        p.label = n > 0 ? rows.front().name : std::string();
    });

    parallelFor(n, [&](std::size_t i) {
        const Candidate& row = rows[i];
        std::optional<std::int64_t> size;
        if (!cancelled()) {
            if (!row.measure.isTree())
                size = row.measure.custom();
            else
                size = FS::measure(row.paths, cancel_).exclusive;
        }
        int done = 0;
        std::int64_t found = 0;
        {
            std::lock_guard lock(results.lock);
            results.sizes[i] = size;
            done = ++results.done;
            if (size && *size >= row.minSize && !row.lockedReason) results.found += *size;
            found = results.found;
        }
        publish(done == static_cast<int>(n), [&](ScanProgress& p) {
            p.done = done;
            p.found = found;
            p.label = row.name;
        });
    });

    if (cancelled()) return {};
    std::vector<CleanItem> items;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& size = results.sizes[i];
        if (size && *size >= rows[i].minSize) items.push_back(rows[i].item(*size));
    }
    return items;
}

using Source = std::vector<Candidate> (Scanner::*)() const;

std::vector<CleanItem> Scanner::run(Progress progress) {
    report_ = std::move(progress);
    publish(true, [](ScanProgress& p) { p = ScanProgress(); });

    std::vector<Candidate> rows;
    for (Source source :
         {&Scanner::userCaches, &Scanner::appCaches, &Scanner::toolCaches, &Scanner::developerData}) {
        auto part = (this->*source)();
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }

    publish(false, [](ScanProgress& p) { p.label = "Looking for build folders in your projects"; });
    buildDirs_ = findBuildDirs();

    for (Source source :
         {&Scanner::projects, &Scanner::bigItems, &Scanner::downloads, &Scanner::nodeVersions}) {
        auto part = (this->*source)();
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }

    rows = mergeSameApp(rows);
    if (cancelled()) return {};
    return measureAll(rows);
}

}  // namespace kestrova
