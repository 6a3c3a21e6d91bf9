/*
 * Turns text into something a terminal can show in fixed columns, and says on standard error what
 * a report had to leave out. Column text passes through one chain: it is split into escapes and
 * printable runs, the runs into grapheme clusters, and the resulting units are measured and cut
 * whole. The other half checks the home folder before a report runs and afterwards names silent
 * mounts and unreadable folders. Standard output is flushed before those closing notes, so that
 * they come after the report's lines.
 */
#include "tools/Report.h"

#include "platform/Utf8.h"

#include "core/FS.h"
#include "core/Num.h"
#include "platform/DeclaredMounts.h"
#include "platform/MountTable.h"
#include "platform/SilentMounts.h"

#include <sys/stat.h>
#include <QString>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

namespace kestrova::Report {

namespace {

// One piece of a text as a column sees it: an escape, which is never cut and
// counts as wide as it is written, or a run of printable text.
struct Piece {
    std::string text;
    bool escape = false;
};

bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || Utf8::isFormatCharacter(cp);
}

std::string hex(unsigned value) {
    // The longest form is "\U" with eight digits: 10 characters and the closing zero, which fits
    // in 12.
    char buf[12];
    if (value > 0xFFFF)
        std::snprintf(buf, sizeof buf, "\\U%08x", value);
    else if (value > 0xFF)
        std::snprintf(buf, sizeof buf, "\\u%04x", value);
    else
        std::snprintf(buf, sizeof buf, "\\x%02x", value);
    return buf;
}

std::string escapeOf(char32_t cp) {
    switch (cp) {
        case 0x1B: return "\\e";
        case 0x07: return "\\a";
        case '\n': return "\\n";
        case '\t': return "\\t";
        case '\r': return "\\r";
        default: return hex(static_cast<unsigned>(cp));
    }
}

std::vector<Piece> pieces(std::string_view text) {
    std::vector<Piece> out;
    std::string run;
    // A moved-from string holds an unspecified value, so run is cleared before it collects again.
    // An empty run adds no piece.
    const auto flush = [&] {
        if (!run.empty()) out.push_back({std::move(run), false});
        run.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto cp = Utf8::decode(text, i);
        // A byte that starts no valid sequence is escaped alone and the scan moves on by one, so
        // the text after it is still read: "a", 0xFF, "b" gives "a", "\xff", "b".
        if (!cp) {
            flush();
            out.push_back({hex(static_cast<unsigned char>(text[i])), true});
            ++i;
        } else if (isControl(cp->first)) {
            flush();
            out.push_back({escapeOf(cp->first), true});
            i += cp->second;
        } else {
            run.append(text.substr(i, cp->second));
            i += cp->second;
        }
    }
    flush();
    return out;
}

// The grapheme clusters of printable UTF-8 text, each one character wide.
std::vector<std::string> clusters(const std::string& text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<std::string> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toStart();
    qsizetype start = 0;
    for (qsizetype end; (end = finder.toNextBoundary()) != -1; start = end)
        out.push_back(s.mid(start, end - start).toStdString());
    return out;
}

// The units a column is measured and cut in: every escape character by
// character but whole, every grapheme cluster as one character.
struct Unit {
    std::string text;
    int width = 1;
};

std::vector<Unit> units(std::string_view text) {
    std::vector<Unit> out;
    for (auto& p : pieces(text)) {
        if (p.escape)
            out.push_back({p.text, static_cast<int>(p.text.size())});
        else
            for (auto& c : clusters(p.text)) out.push_back({std::move(c), 1});
    }
    return out;
}

}  // namespace

std::string visible(std::string_view text) {
    std::string out;
    for (const auto& p : pieces(text)) out += p.text;
    return out;
}

int characters(std::string_view text) {
    int count = 0;
    for (const auto& u : units(text)) count += u.width;
    return count;
}

std::string pad(std::string_view text, int width) {
    const auto all = units(text);
    int count = 0;
    for (const auto& u : all) count += u.width;
    std::string out;
    if (count <= width) {
        for (const auto& u : all) out += u.text;
        return out + std::string(static_cast<std::size_t>(width - count), ' ');
    }
    // One column is set aside for the ellipsis. With width 8, six letters followed by a newline
    // and "xyz" measure 11; 7 columns are kept, the letters use 6 and the 2-wide "\n" would reach
    // 8, so the result is the letters, the ellipsis and one blank.
    const int keep = width > 0 ? width - 1 : 0;
    int used = 0;
    for (const auto& u : all) {
        if (used + u.width > keep) break;
        out += u.text;
        used += u.width;
    }
    // An escape that does not fit is left out whole; blanks keep the width.
    out += "\u2026";
    return out + std::string(static_cast<std::size_t>(keep - used), ' ');
}

std::string tail(std::string_view text, int count) {
    const auto all = units(text);
    int used = 0;
    auto first = all.end();
    // Walks back from the end and stops at the first unit that does not fit, so the result is an
    // unbroken end of the text. With count 1, a text ending in a newline gives an empty string, as
    // "\n" needs 2.
    while (first != all.begin() && used + std::prev(first)->width <= count) {
        --first;
        used += first->width;
    }
    std::string out;
    for (auto it = first; it != all.end(); ++it) out += it->text;
    return out;
}

void line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

std::string seconds(double s) { return Num::fixed(s, 1); }

bool homeIsFolder(const std::string& home) {
    struct stat st {};
    // stat follows links, so a home that is a link to a folder passes. errno is taken at once,
    // before later calls can change it.
    const int err = ::stat(home.c_str(), &st) == 0 ? 0 : errno;
    std::string why;
    if (err == 0 && !S_ISDIR(st.st_mode))
        why = "is not a folder";
    else if (err == 0 && !FS::canList(home))
        // Unlisted, it would read as a home with nothing in it.
        why = std::string("cannot be read (") + std::strerror(errno == 0 ? EACCES : errno) + ")";
    else if (err == 0)
        why = "";
    else if (err == ENOENT || err == ENOTDIR)
        why = "does not exist";
    else
        why = std::string("cannot be read (") + std::strerror(err) + ")";
    // An empty folder where the system mounts the home (a FUSE or network
    // home not mounted yet) is not the user's home to report on.
    if (const auto empty = why.empty() ? DeclaredMounts::emptyAtOrAbove(home) : std::nullopt)
        why = "is away: " + visible(empty->second) + " mounts a disk or share at " + visible(empty->first) +
              " and nothing is mounted there yet, so Kestrova read and wrote nothing in it. Run this again "
              "once it "
              "is mounted.";
    if (why.empty()) return true;
    std::fprintf(stderr, "kestrova: the home folder %s %s\n", visible(home).c_str(), why.c_str());
    return false;
}

std::vector<std::string> silentMounts(const std::string& home) {
    return SilentMounts::inside(home, MountTable::read()).paths();
}

void leftOut(const std::vector<std::string>& mounts, const std::string& home) {
    std::fflush(stdout);
    for (const auto& at : mounts)
        std::fprintf(stderr, "kestrova: %s\n", visible(SilentMounts::leftOut(FS::tilde(at, home))).c_str());
}

void unreadableFolders(const UnreadableFolders& folders) {
    std::fflush(stdout);
    for (const auto& path : folders.first) {
        // Asked again for the reason: the walk kept only the path.
        std::string why;
        // A folder that can be listed by now is still named, just without a reason.
        if (!FS::canList(path)) why = std::string(" (") + std::strerror(errno) + ")";
        std::fprintf(stderr, "kestrova: could not read %s%s\n", visible(path).c_str(), why.c_str());
    }
    // first may hold fewer paths than were counted: 12 counted and 5 named gives "7 more folders".
    // A capped count is a lower bound, hence the "at least" wording.
    const int more = folders.count - static_cast<int>(folders.first.size());
    if (folders.capped)
        std::fprintf(stderr, "kestrova: at least %d more folders in the home folder could not be read\n",
                     UnreadableFolders::told - static_cast<int>(folders.first.size()));
    else if (more >= 1)
        std::fprintf(stderr, "kestrova: %d more %s in the home folder could not be read\n", more,
                     more == 1 ? "folder" : "folders");
}

}  // namespace kestrova::Report
