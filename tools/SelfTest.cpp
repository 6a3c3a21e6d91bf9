/*
 * Builds a small file tree in a given folder, runs size measurement, removal and some text
 * helpers, and prints PASS, FAIL or SKIP for the checks. Since the folder is deleted before and
 * after the run, it is examined first: the path must be free of "..", must not hold the home
 * folder, and may contain nothing but entries of the known tree. The checks share that tree and
 * depend on their order, because the removal checks delete what the measurement checks weigh. One
 * failed check makes the whole result false.
 */
#include "tools/SelfTest.h"

#include "core/FS.h"
#include "core/Finding.h"
#include "core/Fmt.h"
#include "core/Text.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Remover.h"
#include "engine/monitor/Leftovers.h"
#include "platform/FileClone.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "tools/Report.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace kestrova::Tools {

namespace fs = std::filesystem;

namespace {

// Every entry the tree below may ever hold, and whether it is a folder; a
// folder holding anything else is not ours to clear.
const std::map<std::string, bool>& fixtureEntries() {
    // Paths are relative to the folder, and true marks a folder. A file the checks create must be
    // listed here, or a tree left by an interrupted run would be refused by the next one.
    static const std::map<std::string, bool> entries{{"Library", true},
                                                     {"Library/Caches", true},
                                                     {"Library/Caches/AppX", true},
                                                     {"Library/Caches/AppX/one.bin", false},
                                                     {"Library/Caches/AppX/sub", true},
                                                     {"Library/Caches/AppX/sub/two.bin", false},
                                                     {"Documents", true},
                                                     {"Documents/proj", true},
                                                     {"Documents/proj/package.json", false},
                                                     {"Documents/proj/node_modules", true},
                                                     {"Documents/proj/node_modules/pkg", true},
                                                     {"Documents/proj/node_modules/pkg/index.js", false},
                                                     {"Documents/proj/node_modules/pkg/shared.bin", false},
                                                     {"outside", true},
                                                     {"outside/shared.bin", false},
                                                     {"inside", true},
                                                     {"inside/x.bin", false},
                                                     {"inside/y.bin", false},
                                                     {"clones", true},
                                                     {"clones/original.bin", false},
                                                     {"clones2", true},
                                                     {"clones2/copy.bin", false}};
    return entries;
}

// Deletes and rebuilds folder_, so it must be given a path that checkSelftestFolder has accepted.
// That path has no trailing slash, which is why the names passed to at() begin with one.
class Run {
public:
    Run(std::string folder, std::FILE* out) : folder_(std::move(folder)), out_(out) {}

    bool all() {
        clear();
        pass_ = true;
        buildTree();
        measurementChecks();
        cloneCheck();
        // The roots must be set before safetyChecks and removalChecks, which ask Remover about
        // paths inside this folder. Measurement has to come before removal, as node_modules is
        // gone afterwards.
        Remover::setAllowedRoots({folder_});
        safetyChecks();
        removalChecks();
        orderCheck();
        textChecks();
        clear();
        std::fprintf(out_, "%s\n", pass_ ? "ALL PASSED" : "SOME FAILED");
        std::fflush(out_);
        return pass_;
    }

private:
    std::string at(const std::string& rest) const { return folder_ + rest; }

    void check(const std::string& name, bool ok) {
        std::fprintf(out_, "%s %s\n", ok ? "PASS" : "FAIL", name.c_str());
        // Flushed per line, so the results so far are out even if a later check crashes the
        // process.
        std::fflush(out_);
        if (!ok) pass_ = false;
    }

    void skip(const std::string& name, const std::string& why) {
        std::fprintf(out_, "SKIP %s: %s\n", name.c_str(), why.c_str());
        std::fflush(out_);
    }

    void clear() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    void file(const std::string& path, std::size_t size) {
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        const std::string chunk(64 * 1024, '\x07');
        // Writes blocks of 65,536 bytes and a shorter last one: 1,000,000 bytes take 15 full
        // blocks and 16,960 bytes. A stream that fails ends the loop early.
        for (std::size_t left = size; left > 0 && f;) {
            const std::size_t n = std::min(left, chunk.size());
            f.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }

    void link(const std::string& from, const std::string& to) {
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
    }

    void buildTree() {
        file(at("/Library/Caches/AppX/one.bin"), 1'000'000);
        file(at("/Library/Caches/AppX/sub/two.bin"), 2'000'000);
        file(at("/Documents/proj/package.json"), 10);
        file(at("/Documents/proj/node_modules/pkg/index.js"), 3'000'000);
        file(at("/outside/shared.bin"), 4'000'000);
        // A hard link needs its target folder and the source file in place, so index.js, whose
        // writing creates pkg, and outside/shared.bin come first.
        link(at("/outside/shared.bin"), at("/Documents/proj/node_modules/pkg/shared.bin"));
        file(at("/inside/x.bin"), 5'000'000);
        link(at("/inside/x.bin"), at("/inside/y.bin"));
    }

    void measurementChecks() {
        // node_modules holds 3,000,000 bytes of its own and a link to 4,000,000 bytes that also
        // have a name in outside. Counting the link as freed would give at least 7,000,000, past
        // the upper bound.
        const auto one = FS::measure({at("/Documents/proj/node_modules")});
        check("a hard link held elsewhere is not counted (" + std::to_string(one.exclusive) + " / shared " +
                  std::to_string(one.shared) + ")",
              one.exclusive >= 3'000'000 && one.exclusive <= 3'999'999 && one.shared >= 4'000'000);
        // Both names of the 5,000,000-byte file lie inside the measured folder, so it is
        // exclusive; counting it per name would give 10,000,000.
        const auto two = FS::measure({at("/inside")});
        check("two links inside one item count once (" + std::to_string(two.exclusive) + ")",
              two.exclusive >= 5'000'000 && two.exclusive <= 5'999'999 && two.shared == 0);
        const auto both = FS::measure({at("/Documents/proj/node_modules"), at("/outside")});
        check("selecting both sides frees the shared file (" + std::to_string(both.exclusive) + ")",
              both.exclusive >= 7'000'000 && both.shared == 0);
    }

    void cloneCheck() {
        const std::string name = "a reflink clone of a file kept elsewhere frees nothing";
        file(at("/clones/original.bin"), 6'000'000);
        std::error_code ec;
        fs::create_directories(at("/clones2"), ec);
        // The clone itself is the probe: ext4, tmpfs, overlay and an XFS made
        // without reflink refuse it. Nothing there is wrong, the check just
        // cannot be made; the type of the file system alone cannot tell.
        int code = 0;
        const bool cloned = FileClone::clone(at("/clones/original.bin"), at("/clones2/copy.bin"), nullptr, &code);
        // Only a refusal by the file system skips the check. A clone that failed for another
        // reason goes on with cloned false and is reported as FAIL.
        if (!cloned && FileClone::refused(code)) {
            skip(name, fileSystemName() + " refuses reflink clones");
            return;
        }
        // The copy is 6,000,000 bytes long but shares its blocks with the original, so measuring
        // the copy alone must stay under 100,000.
        const auto m = FS::measure({at("/clones2")});
        check(name + " (" + std::to_string(m.exclusive) + ")", cloned && m.exclusive < 100'000);
    }

    // The type of the file system holding the folder, as the mount table names it.
    std::string fileSystemName() const {
        std::error_code ec;
        // Links are resolved so that the mount table is asked about the real location. If that
        // fails, or no type is known, the general wording is returned.
        const std::string real = fs::canonical(folder_, ec).string();
        if (!ec)
            if (const auto mount = MountTable::read().mountOf(real); mount && !mount->fsType.empty())
                return "this file system (" + Report::visible(mount->fsType) + ")";
        return "this file system";
    }

    void safetyChecks() {
        check("refuses the root itself", !Remover::isSafe(folder_));
        check("refuses one level below the root", !Remover::isSafe(at("/outside")));
        check("refuses protected folders",
              !Remover::isSafe(at("/Library/Caches")) && !Remover::isSafe(at("/Documents")));
        check("refuses paths outside the root", !Remover::isSafe("/tmp/a/b") && !Remover::isSafe("/"));
        // After its two dot-dots the first path names x, one level below the root; the second
        // reaches the protected Documents through a doubled slash.
        check("refuses dot-dot tricks",
              !Remover::isSafe(at("/Library/Caches/../../x")) && !Remover::isSafe(folder_ + "//Documents"));
        check("accepts a cache folder", Remover::isSafe(at("/Library/Caches/AppX")));
    }

    CleanItem item(const std::string& id, std::vector<std::string> paths, Removal removal) const {
        CleanItem i;
        i.id = id;
        i.tier = Tier::safe;
        // Name and id are the same, so one word finds an item both in the failure texts and in
        // removedIDs.
        i.name = id;
        i.paths = std::move(paths);
        i.removal = std::move(removal);
        i.size = 1;
        i.defaultOn = true;
        return i;
    }

    void removalChecks() {
        const std::vector<CleanItem> items{
            item("cache", {at("/Library/Caches/AppX")}, Removal::del()),
            item("project", {at("/Documents/proj/node_modules")}, Removal::del()),
            item("protected", {at("/Documents")}, Removal::del()),
            item("command", {}, Removal::command({"/usr/bin/true"})),
            item("missing", {at("/Library/Caches/Nope")}, Removal::del()),
        };
        // Five items go in and four must count as removed: the cache folder, node_modules, the
        // command, and the missing path, where the wanted state already holds. Documents must be
        // refused as a whole although node_modules inside it may go.
        const RemovalResult r = Remover::run(items, [](int, const std::string&) {});
        check("deleted the cache folder",
              !FS::exists(at("/Library/Caches/AppX")) && FS::exists(at("/Library/Caches")));
        check("deleted node_modules and kept the project",
              !FS::exists(at("/Documents/proj/node_modules")) &&
                  FS::exists(at("/Documents/proj/package.json")));
        check("the shared file survives through its other link", FS::exists(at("/outside/shared.bin")));
        const bool refused = FS::exists(at("/Documents")) &&
                             std::any_of(r.failures.begin(), r.failures.end(), [](const std::string& f) {
                                 return Text::startsWith(f, "protected");
                             });
        check("refused the protected folder", refused);
        check("command and missing path count as done (" + std::to_string(r.removed) + " removed)",
              r.removed == 4);
        check("removed items are named, refused ones are not",
              r.removedIDs == std::set<std::string>{"cache", "project", "command", "missing"});
    }

    void orderCheck() {
        // The given order t, c, d is neither the expected one nor its reverse, so leaving or
        // reversing the list fails the check.
        const auto ordered = Remover::order({item("t", {}, Removal::trash()),
                                             item("c", {}, Removal::command({"/usr/bin/true"})),
                                             item("d", {}, Removal::del())});
        std::vector<std::string> ids;
        for (const auto& i : ordered) ids.push_back(i.id);
        check("deletions go first, then the Trash, then commands",
              ids == std::vector<std::string>{"d", "t", "c"});
    }

    void textChecks() {
        check("days read as words", Fmt::days(1) == "1 day" && Fmt::days(3) == "3 days");
        check("memory in binary units",
              Fmt::ram(17'179'869'184) == "16 GB" && Fmt::ram(8'589'934'592) == "8 GB");
        // The expected label keeps the script's name without its folders and ".js", then the first
        // argument after it; the remaining arguments are dropped.
        check("leftover label reads the tool and its command",
              Leftovers::label({"node", "node_modules/.bin/../wrangler/bin/wrangler.js", "tail", "venhold",
                                "--format", "json"},
                               "node") == "wrangler tail");
        check("leftover label for a python module",
              Leftovers::label({"python3", "-m", "http.server", "8000"}, "python3") == "http.server");
        const std::string& home = FS::home();
        // Both apps start with the folder's own name, lume, so the group gets it. a-cf and b-cf do
        // not start with worktrees, so that folder must give no name.
        const auto lume = Projects::groupName(
            home + "/Documents/GitHub/lume",
            {home + "/Documents/GitHub/lume/lume-admin", home + "/Documents/GitHub/lume/lume-member"});
        check("a group needs a folder named like its apps",
              lume == std::optional<std::string>("lume") &&
                  !Projects::groupName(home + "/Documents/GitHub/worktrees",
                                       {home + "/Documents/GitHub/worktrees/a-cf",
                                        home + "/Documents/GitHub/worktrees/b-cf"}));
    }

    std::string folder_;
    std::FILE* out_;
    bool pass_ = true;
};

// The folder's components without empty and "." ones; none when one is "..":
// a ".." cannot be checked without resolving the path, and a path that
// resolves differently later would let the clear reach outside the folder.
std::optional<std::vector<std::string>> plainComponents(const std::string& folder) {
    std::vector<std::string> parts;
    for (const auto& part : Text::split(folder, '/')) {
        if (part == "..") return std::nullopt;
        if (part != ".") parts.push_back(part);
    }
    return parts;
}
}  // namespace

SelftestFolder checkSelftestFolder(const std::string& folder, const std::string& home) {
    const auto refuse = [](std::string why) { return SelftestFolder{{}, std::move(why)}; };
    if (folder.empty() || folder[0] != '/') return refuse("it is not an absolute path");
    const auto parts = plainComponents(folder);
    if (!parts) return refuse("it has a \"..\" component");
    if (parts->empty()) return refuse("it is the root folder");
    // Rebuilt from its parts, the path has no trailing slash; with one, lstat would follow a link
    // instead of describing it. "/tmp/./st/" becomes "/tmp/st".
    const std::string plain = "/" + Text::join(*parts, "/");

    struct stat st {};
    const int err = ::lstat(plain.c_str(), &st) == 0 ? 0 : errno;
    const bool missing = err == ENOENT;
    if (err != 0 && !missing)
        return refuse(std::string("it cannot be examined (") + std::strerror(err) + ")");
    std::error_code ec;
    // Without "..", resolving can only follow links, which is what a clear
    // through this path would reach.
    const std::string real = fs::weakly_canonical(plain, ec).string();
    if (ec) return refuse("it cannot be examined (" + ec.message() + ")");
    const std::string realHome = PathText::withoutTrailingSlashes(fs::weakly_canonical(home, ec).string());
    if (ec) return refuse("the home folder cannot be examined (" + ec.message() + ")");
    if (real == "/") return refuse("it is the root folder");
    // The home must not equal the folder or lie in it: with the home /home/user, "/home" is
    // refused and "/home/user/st" passes this test.
    if (PathText::isSameOrInside(realHome, real)) return refuse("it holds the home folder");
    if (missing) return {plain, {}};
    // st comes from lstat, so a link at the path itself is refused here even when it leads to a
    // folder.
    if (!S_ISDIR(st.st_mode)) return refuse("it is not a folder");

    // With these options links to folders are not entered. They are also refused below, as
    // symlink_status reports the link itself and the table expects a folder or a regular file.
    fs::recursive_directory_iterator it(plain, fs::directory_options::none, ec);
    if (ec) return refuse("it cannot be read");
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return refuse("it cannot be read");
        const std::string rel = it->path().lexically_relative(plain).generic_string();
        const auto known = fixtureEntries().find(rel);
        const auto type = it->symlink_status(ec).type();
        if (ec || known == fixtureEntries().end() ||
            type != (known->second ? fs::file_type::directory : fs::file_type::regular))
            return refuse("it holds files that are not the self-test's own");
    }
    // A step that fails turns the iterator into the end one, so the loop can leave with the error
    // still in ec.
    if (ec) return refuse("it cannot be read");
    return {plain, {}};
}

bool selftest(const std::string& folder) { return selftest(folder, stdout); }

bool selftest(const std::string& folder, std::FILE* out) {
    // Nothing is deleted before this answer. The run gets the rebuilt path, not the text passed
    // in, and a refusal ends with the same last line as a failed run.
    const SelftestFolder checked = checkSelftestFolder(folder, FS::home());
    if (checked.refusal) {
        std::fprintf(out, "FAIL will not clear %s: %s\n", Report::visible(folder).c_str(),
                     checked.refusal->c_str());
        std::fprintf(out, "SOME FAILED\n");
        std::fflush(out);
        return false;
    }
    return Run(checked.path, out).all();
}

}  // namespace kestrova::Tools
