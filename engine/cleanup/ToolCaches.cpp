// The tool-cache source: package-manager and build-tool download caches, npx
// folders no process uses, pnpm stores, logs and ~/.cache.
#include "engine/cleanup/CatalogueSources.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/VendorNames.h"
#include "engine/cleanup/ScanText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>

namespace kestrova {

namespace {

// How a fixed row gets its cache kind: age asks the input's age rule for a kind and a date,
// leftover sets that kind without a date, and none keeps the Candidate's defaults.
enum class KindRule { age, leftover, none };

// The folder begins with "/" because it is appended straight to a home path that has no trailing
// one.
struct FixedRow {
    const char* id;
    const char* folder;  // under the home folder
    Tier tier;
    const char* name;
    const char* note;
    KindRule rule;
};

// The npm row must stay first: rows() adds index 0, then the npx row, then the rest from index 1.
// A row under "/.cache/" also gives cacheFolderName() its title, and rows() must skip that folder
// in its own pass over ~/.cache, as it does for puppeteer.
constexpr std::array<FixedRow, 8> fixedRows{{
    {"npm", "/.npm/_cacache", Tier::safe, "npm cache", "Refills on the next install", KindRule::age},
    {"bun", "/.bun/install/cache", Tier::safe, "Bun cache", "Refills on the next install", KindRule::age},
    {"yarn-berry", "/.yarn/berry/cache", Tier::safe, "Yarn cache", "Refills on the next install",
     KindRule::age},
    {"gradle", "/.gradle/caches", Tier::safe, "Gradle cache", "Refills on the next build", KindRule::age},
    {"cargo", "/.cargo/registry/cache", Tier::safe, "Cargo download cache", "Refills on the next build",
     KindRule::age},
    {"google-updater", "/Library/Application Support/Google/GoogleUpdater/crx_cache", Tier::safe,
     "Google Updater downloads", "Installers it already used", KindRule::leftover},
    {"playwright", "/Library/Caches/ms-playwright", Tier::rebuildable, "Playwright browsers",
     "Downloaded again by your next test run", KindRule::none},
    {"puppeteer", "/.cache/puppeteer", Tier::rebuildable, "Puppeteer browsers",
     "Downloaded again by your next test run", KindRule::none},
}};

// More than one may exist; each that does gets a row of its own.
constexpr std::array<const char*, 3> pnpmStores{"/Library/pnpm/store", "/.local/share/pnpm/store",
                                                "/.pnpm-store"};

// Titles for folders in ~/.cache, matched by the whole name and by case. A title changes only what
// the row is called, not its tier or minimum size.
const std::map<std::string, std::string>& cacheDirNames() {
    static const std::map<std::string, std::string> table{
        {"convex", "Convex binaries"},
        {"codex-runtimes", "Codex runtimes"},
        {"node", "Node.js cache"},
        {"uv", "uv cache"},
        {"pre-commit", "pre-commit environments"},
        {"prisma", "Prisma engines"},
        {"turbo", "Turborepo cache"},
        {"pip", "pip cache"},
        {"ms-playwright", "Playwright browsers"},
        {"composer", "Composer cache"},
        {"pypoetry", "Poetry cache"},
        {"ccache", "ccache compiler cache"},
        {"bazel", "Bazel cache"},
        {"golangci-lint", "golangci-lint cache"},
    };
    return table;
}

// Being listed here changes how a folder is treated, not just its name: rows() makes it the user's
// call, off by default, removed to the trash and shown only from 100 MB. A name also put in
// cacheDirNames() would take its title from there and still be treated as models.
const std::set<std::string>& modelDirs() {
    static const std::set<std::string> names{"huggingface",
                                             "lm-studio",
                                             "ollama",
                                             "torch",
                                             "whisper",
                                             "llama.cpp",
                                             "gpt4all",
                                             "kagglehub",
                                             "modelscope",
                                             "clip",
                                             "sentence_transformers",
                                             "diffusers",
                                             "mlx"};
    return names;
}

// An application that keeps the folder runs: by its desktop id, or by its name.
bool runs(const SourceInput& in, std::string_view folder, std::string_view application) {
    // The name test is a substring match without regard to case, so "foo" also matches a running
    // "Foo Beta". A loose match only marks the row as open.
    return in.ownerRuns(folder) || std::any_of(in.running.begin(), in.running.end(), [&](const ScanApp& app) {
               return Text::contains(Text::lower(app.name), Text::lower(application));
           });
}

}  // namespace

bool ToolCachesSource::namesCacheFolder(std::string_view name) { return cacheFolderName(name).has_value(); }

// The first match wins: fixed rows, then the title table, then the model names, then the names
// CachesSource knows. The prefix "/.cache/" has 8 characters, so "/.cache/puppeteer" is compared
// as "puppeteer".
std::optional<std::string> ToolCachesSource::cacheFolderName(std::string_view name) {
    for (const auto& row : fixedRows) {
        const std::string_view folder(row.folder);
        if (folder.starts_with("/.cache/") && folder.substr(8) == name) return std::string(row.name);
    }
    const std::string key(name);
    if (const auto titled = cacheDirNames().find(key); titled != cacheDirNames().end()) return titled->second;
    // For example, "ollama" becomes "Ollama models".
    if (modelDirs().count(key)) return ScanText::capitalised(key) + " models";
    return CachesSource::toolCache(name);
}

std::vector<Candidate> ToolCachesSource::rows(const SourceInput& in) const {
    std::vector<Candidate> rows;

    // Adds a row only if the folder exists. Nothing is measured here: minSize is the threshold the
    // scanner applies once it has sized the row.
    auto fixed = [&](const FixedRow& f) {
        const std::string folder = in.home + f.folder;
        if (!FS::isDir(folder)) return;
        Candidate c;
        c.id = f.id;
        c.tier = f.tier;
        c.name = f.name;
        c.location = in.tilde(folder);
        c.note = f.note;
        c.paths = {folder};
        c.minSize = 10 * MB;
        if (f.rule == KindRule::leftover) {
            c.cacheKind = CacheKind::leftover;
        } else if (f.rule == KindRule::age) {
            const auto [k, date] = in.ageRule(folder);
            c.cacheKind = k;
            c.lastUsed = date;
        }
        rows.push_back(std::move(c));
    };

    // Added on its own so that the npx row comes right after it.
    fixed(fixedRows[0]);

    // npx: the fetched tools no running process uses.
    {
        const std::string root = in.home + "/.npm/_npx";
        int visible = 0;
        std::vector<std::string> paths;
        for (const auto& name : in.children(root)) {
            if (Text::startsWith(name, ".")) continue;
            // Counted before the busy test, so the difference from the paths kept is the number in
            // use. With 5 visible folders and 2 busy, 3 paths remain and the note says "2 in use
            // are kept".
            ++visible;
            if (!in.busyNpx.count(name)) paths.push_back(root + "/" + name);
        }
        // When every folder is in use there is nothing to offer, and no row is added.
        if (!paths.empty()) {
            const int busy = visible - static_cast<int>(paths.size());
            std::string note = "Tools npx fetched once";
            if (busy > 0)
                note += std::string(Text::noteSeparator) + std::to_string(busy) + " in use " +
                        (busy == 1 ? "is" : "are") + " kept";
            Candidate c;
            c.id = "npx";
            c.tier = Tier::safe;
            c.name = "npx cache";
            c.location = in.tilde(root);
            c.note = note;
            // Lists the single folders rather than the root, since clearing the root would take
            // the busy ones with it.
            c.paths = std::move(paths);
            c.reveal = {root};
            c.minSize = 10 * MB;
            const auto [k, date] = in.ageRule(root);
            c.cacheKind = k;
            c.lastUsed = date;
            rows.push_back(std::move(c));
        }
    }

    // Starts at 1 because the npm row is already in. Adding it again would give two rows with one
    // id, which the scanner's merge would join with the same path listed twice.
    for (std::size_t i = 1; i < fixedRows.size(); ++i) fixed(fixedRows[i]);

    for (const char* store : pnpmStores) {
        const std::string folder = in.home + store;
        if (!FS::isDir(folder)) continue;
        Candidate c;
        // The folder is part of the id, so two stores stay two rows when the scanner merges rows
        // by id.
        c.id = "pnpm-store:" + folder;
        c.tier = Tier::rebuildable;
        c.name = "pnpm package store";
        c.location = in.tilde(folder);
        c.note = "Packages no project links to now. Downloaded again if needed";
        c.paths = {folder};
        c.minSize = 20 * MB;
        rows.push_back(std::move(c));
    }

    {
        const std::string root = in.home + "/Library/Logs";
        std::vector<std::string> paths;
        // Takes files and folders alike, but not hidden entries. The Logs folder itself is not
        // among the paths, only what lies in it.
        for (const auto& name : in.children(root))
            if (!Text::startsWith(name, ".")) paths.push_back(root + "/" + name);
        if (!paths.empty()) {
            Candidate c;
            c.id = "logs";
            c.tier = Tier::safe;
            c.name = "Logs and crash reports";
            c.location = in.tilde(root);
            c.note = "Old log files";
            c.paths = std::move(paths);
            c.reveal = {root};
            c.minSize = 50 * MB;
            c.cacheKind = CacheKind::leftover;
            rows.push_back(std::move(c));
        }
    }

    {
        const std::string root = in.home + "/.cache";
        auto names = in.children(root);
        // Makes the row order independent of the order in which the folder is listed.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // Puppeteer already has a fixed row. Its id would differ from "xdg:puppeteer", so the
            // merge would not join the two and the folder would be counted twice.
            if (Text::startsWith(name, ".") || name == "puppeteer") continue;
            // Without a Homebrew executable the folder falls through and gets an ordinary row
            // below.
            if (in.brew && Text::lower(name) == "homebrew") continue;  // the Homebrew clean-up row covers it
            const std::string path = root + "/" + name;
            if (!FS::isDir(path)) continue;
            Candidate c;
            c.location = in.tilde(path);
            c.paths = {path};
            const auto tool = cacheFolderName(name);
            if (modelDirs().count(name)) {
                c.id = "models:" + name;
                c.tier = Tier::yourCall;
                // Has a value here: cacheFolderName() finds a name for each folder in modelDirs().
                c.name = *tool;
                c.note = "Downloaded models. Slow to fetch again";
                c.removal = Removal::trash();
                c.defaultOn = false;
                c.minSize = 100 * MB;
            } else {
                // This prefix is not one the scanner merges by name, so two folders with the same
                // title stay separate rows.
                c.id = "xdg:" + name;
                c.tier = Tier::safe;
                c.minSize = 10 * MB;
                c.note = "Downloaded again when needed";
                // Looked up even when the folder has a title of its own, because the open test
                // below needs the application. The title still wins as the name, and the row then
                // keeps the general note.
                const auto app = VendorNames::linuxFolderApplication(name);
                if (tool) {
                    c.name = *tool;
                } else if (app) {
                    c.name = std::string(*app) + " cache";
                    c.note = "Rebuilt as you use " + std::string(*app);
                } else {
                    // A folder nothing recognises is still offered under its own name: "foo"
                    // becomes "Foo cache".
                    c.name = ScanText::capitalised(name) + " cache";
                }
                // An open application settles the kind as active, with the scan's time as last
                // use, and the age rule is not asked. A known application that is not running goes
                // by the folder's age, like an unknown one.
                if (app && runs(in, name, *app)) {
                    c.note += std::string(Text::noteSeparator) + "open now";
                    c.cacheKind = CacheKind::active;
                    c.lastUsed = in.now;
                } else {
                    const auto [k, date] = in.ageRule(path);
                    c.cacheKind = k;
                    c.lastUsed = date;
                }
            }
            rows.push_back(std::move(c));
        }
    }

    return rows;
}

}  // namespace kestrova
